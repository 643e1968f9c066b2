#pragma once
#include <QDialog>

class ListGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds a sending account of the signed-in user. The password is echoed as "*".
class frmEmail : public QDialog {
    Q_OBJECT
public:
    // The send window's account grid is refilled after a save.
    explicit frmEmail(ListGrid* accountGrid, QWidget* parent = nullptr);
    QLineEdit* email;
    QLineEdit* username;
    QLineEdit* pwd;
    QLineEdit* port;
    QLineEdit* smtp;
    QLineEdit* sl;
    QCheckBox* isqy;
    QLabel* Label7;
    QPushButton* Command2;
    QPushButton* Command3;
protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
private:
    void Command2_Click();
    ListGrid* m_grid;
};
