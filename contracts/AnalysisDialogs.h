#pragma once
#include <QDate>
#include <QDialog>
#include <QString>

#include "SubRecordDialogs.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSqlRecord;
class QWidget;
class ListGrid;

// What the dialogs of the contracts' second share have in common: the key handling (' and
// | are dropped, Enter also moves to the next control), controls named as designed, and a
// form grid of labelled rows.
class AnalysisDialog : public QDialog {
    Q_OBJECT
public:
    explicit AnalysisDialog(QWidget* parent, const QString& name, const QString& caption);

protected:
    // Call once every control exists.
    void installKeyHandling();
    // Tab and Enter go through the controls in this order, as the form reads.
    void focusOrder(const QList<QWidget*>& controls);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* lineEdit(const QString& name, int maxLength = 0);
    QPlainTextEdit* textArea(const QString& name, int maxLength = 0);
    QComboBox* comboBox(const QString& name, bool editable = false);
    QDateEdit* datePicker(const QString& name);
    QPushButton* button(const QString& name, const QString& caption);
    QLabel* label(const QString& text, const QString& name = QString());
    // A panel with the two pickers and "至" between them; *between gets that label.
    QWidget* dateRange(const QString& name, QDateEdit* from, QDateEdit* to, QLabel** between = nullptr);
    // The option buttons Option1_0 (show all, with its caption) and Option1_1 (chosen), on
    // the first two rows of the form.
    void optionPair(QRadioButton* (&options)[2], const QString& allCaption);
    // Label and control on the next row of the form, in the given column pair (0 or 1).
    void addRow(const QString& caption, QWidget* control, int pair = 0, int columnSpan = 1);
    // The OK and Cancel buttons at the foot of the form.
    void addButtons(QPushButton* ok, QPushButton* cancel);
    // Only digits, "." and Backspace pass (other typed characters beep and are dropped).
    void acceptOnlyNumberKeys(QWidget* control);

    QGridLayout* m_form = nullptr;
    int m_rows[2] = {0, 0};
};

// The common part of the sub-record dialogs: opened from the contract editor with a
// request, writing their row back into the editor's grid.
class SubRecordDialog : public AnalysisDialog {
    Q_OBJECT
public:
    SubRecordDialog(QWidget* parent, const QString& name, const QString& caption, const QString& modifyCaption);
    QString Tag;
    QPushButton* Command1 = nullptr;   // OK
    QPushButton* Command2 = nullptr;   // Cancel
    bool isModify() const { return windowTitle() == m_modifyCaption; }

protected:
    // OK and Cancel (which closes without saving) at the foot of the form.
    void addOkCancel();
    // Caption, tag, grid and row from the request; the stored record when modifying.
    QSqlRecord takeRequest(const SubRecordDialogs::Request& r, const QString& table);
    // Appends (new) or overwrites columns 2.. of the request's row (modify).
    void writeBack(int id, const QStringList& dataCells);
    // Writes the row; shows notFoundText and returns 0 when the record to modify is gone.
    int store(const QString& table, const QStringList& columns, const QVariantList& values, const QString& notFoundText);

    ListGrid* m_grid = nullptr;
    int m_row = -1;

private:
    QString m_modifyCaption;
};

// The payment plan and actual settlement dialogs: code combos, the contract total, the sum
// and open amount, the percentage and amount kept in step, and the balance question.
class SettlementDialog : public SubRecordDialog {
    Q_OBJECT
public:
    SettlementDialog(QWidget* parent, const QString& name, const QString& caption, const QString& modifyCaption,
                     const QString& sumCaption, const QString& openCaption, const QString& ratioCaption,
                     const QString& hintName, int remarkLimit);

    QComboBox* Combo1 = nullptr;   // settlement method
    QComboBox* Combo2 = nullptr;   // settlement nature
    QLineEdit* Text1 = nullptr;    // contract total
    QLineEdit* Text2 = nullptr;    // sum of the other records
    QLineEdit* Text5 = nullptr;    // open amount
    QComboBox* Combo3 = nullptr;   // percentage
    QLineEdit* Text3 = nullptr;    // amount
    QDateEdit* DTPicker1 = nullptr;
    QPlainTextEdit* Text7 = nullptr;   // remark
    QLabel* Hint = nullptr;        // Label11 / Label8

    void percentToAmount();
    void amountToPercent();

protected:
    // Combos, totals, hint and ratio items; the stored method, nature, ratio and amount
    // when modifying.
    QSqlRecord prepare(const SubRecordDialogs::Request& r, const QString& table);
    // Steps shared by both saves: combos, balance question, amount present and storable.
    // False when the save stops here.
    bool checkCommon(const QString& missingAmountText, bool focusAmountWhenMissing);
    int styleId() const;
    int kindId() const;
    double ratio() const;
    QVariant amount() const;   // the amount as the database stores it
    // The cells from the method to the amount as the grids show them.
    QStringList amountCells() const;
};
