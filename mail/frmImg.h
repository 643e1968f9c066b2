#pragma once
#include <QDialog>

class MailBodyEdit;
class QLineEdit;
class QPushButton;

// Inserts a picture by its web address into the mail body.
class frmImg : public QDialog {
    Q_OBJECT
public:
    frmImg(MailBodyEdit* editor, QWidget* parent = nullptr);
    QLineEdit* Text1;
    QPushButton* Command1;
private:
    void Command1_Click();
    MailBodyEdit* m_editor;
};
