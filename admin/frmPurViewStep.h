#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class ListGrid;

// The permissions, contract kinds and managed users of one account, ticked in three lists;
// saving replaces all three sets at once.
class frmPurViewStep : public QDialog {
    Q_OBJECT
public:
    explicit frmPurViewStep(const QString& account, QWidget* parent = nullptr);

    QTabWidget* SSTab1;
    QLabel* Label3;
    ListGrid* VS1;    // permissions
    QLabel* Label2;
    ListGrid* Vs2;    // contract kinds
    QLabel* Label5;
    ListGrid* Vs3;    // managed users
    QFrame* Frame1;
    QLabel* Label4;
    QPushButton* Command1;
    QPushButton* Command2;

    QString account() const { return m_account; }
    void Command1_Click();

private:
    void loadGrids();
    QString m_account;
};
