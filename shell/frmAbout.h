#pragma once
#include <QDialog>

// The about box: version and a link to the maker's site.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
};
