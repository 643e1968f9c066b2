#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The about box: version and a link to the maker's site.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* Label2;            // version
    QPushButton* CurtButton2;  // the maker's site, as a link
    QPushButton* Command1;     // 确定

public slots:
    void CurtButton2_Click();
    void Command1_Click();

protected:
    void paintEvent(QPaintEvent* event) override;
};
