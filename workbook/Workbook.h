#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

// A workbook that cannot be read; message() is the description the user sees.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }
private:
    QString m_message;
};

// The user stopped the import (while its workbook was read or its rows stored) before it
// ended; nothing was stored.
class ImportCancelled : public std::runtime_error {
public:
    ImportCancelled() : std::runtime_error("import cancelled") {}
};

// Reading the cells of an Excel workbook as text, without Excel: the program's own record
// reading for the binary .xls format, the zip package with its XML parts for .xlsx, the XML
// stream of Excel's XML Spreadsheet 2003, libxml2's HTML parser for a web page's table saved
// as .xls, and comma- or tab-separated text. Workbooks come from outside,
// so everything a file claims (rows, columns, sizes, chains) is bounded, and the program
// reads them in a child process (readIsolated).
namespace Workbook {

// One sheet as text: rows from row 1 down, each row with exactly the asked number of cells
// (A, B, ...); an empty cell is "". Row 1 is a heading; the list ends before the first row
// below it whose column A is empty, and nothing after that row is read.
using Cells = QList<QStringList>;

// A spreadsheet's own limits; a file that claims more is refused.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// The message for a file that claims more rows or columns ("行", "列") than a sheet holds.
WorkbookError beyondLimit(const QString& path, const char* what, int limit);
// The message for a file that is no workbook of any kind the program reads.
WorkbookError notWorkbook(const QString& path);
// The message for a file that cannot be opened, with the system's reason.
WorkbookError cannotOpen(const QString& path, const QString& why);
// The message for a workbook without a sheet.
WorkbookError noSheets(const QString& path);
// Whether a file begins as a compound document (the container of .xls and of encrypted .xlsx).
bool isCompoundDocument(const QByteArray& head);
// The message for a workbook whose active sheet is a chart: it holds no cells.
WorkbookError chartSheet(const QString& path);
// A cell holds at most 32,767 characters; text far beyond that is no spreadsheet's.
constexpr qsizetype MaxCellChars = 1 << 18;
// The message for a run of text longer than any cell holds, or a tag beyond any writer's.
WorkbookError tooLong(const QString& path);

// Takes the rows of a sheet one at a time, in order from row 1, as they are read.
using RowSink = std::function<void(const QStringList& row)>;

// The sheet the workbook stored as active (else the first), read by the file's content,
// not its name, in this process, each row handed to `sink` as soon as it is read. Throws
// WorkbookError (also after rows were handed over).
void readActiveSheet(const QString& path, int columns, const RowSink& sink);
Cells readActiveSheet(const QString& path, int columns);
void readXls(const QString& path, int columns, const RowSink& sink);
// A bare BIFF record stream (Excel 2.1 to 4.0 files): a BOF record, of its version's length
// and a sheet's or workbook's type, at the start of `head` (its first 8 bytes).
bool isBiffStream(const QByteArray& head);
void readXlsx(const QString& path, int columns, const RowSink& sink);
// The first table of a web page, each <tr> a row, each cell's text as the page shows it, a
// table inside a cell on the rows and columns from the cell's place on; for a workbook's frame
// page (Excel's web page of several files), its active sheet's page from the folder beside it.
// Style sheets it links to are read from the page's own folder alone.
void readHtml(const QString& path, int columns, const RowSink& sink);
// Comma- or tab-separated text, each field as its text.
void readText(const QString& path, int columns, const RowSink& sink);
// Whether the first bytes of a file (`head`, at most the first 64 KiB) begin a web page, or
// are text a spreadsheet opens as rows and not a picture, a document or other binary data.
bool looksLikeHtml(const QByteArray& head);
bool looksLikeText(const QByteArray& head);
// A single-file web page (.mht), MIME parts told by the header block the file begins with;
// the page that opens is read as readHtml reads one (for a workbook, its active sheet), with
// the number formats of the style sheets it links to within the file.
bool looksLikeMht(const QByteArray& head);
void readMht(const QString& path, int columns, const RowSink& sink);
// XML Spreadsheet 2003, told by its first bytes as above.
bool looksLikeXml2003(const QByteArray& head);
void readXml2003(const QString& path, int columns, const RowSink& sink);

// What a reading in a child process may use before it is stopped.
struct Limits {
    int memoryMiB = 2048;   // address space of the child
    int seconds = 60;       // processor time of the child, and the time spent waiting for it
};
// What a reading in a child process used.
struct ReadReport {
    long peakKiB = 0;       // the child's largest resident size
    double seconds = 0;
};
// readActiveSheet run by the helper program beside this one (tkw-readbook) under the
// limits, the rows handed back over a pipe and to `sink` as they arrive, so neither
// process holds the whole sheet: a crash, a hang or an over-limit in the reading ends in
// a WorkbookError naming the file, and this process is untouched. The time `sink` takes
// does not count against the reading's limit; the child ends with this process.
// `keepWaiting` (may be empty) is called at least ten times a second while the child reads; when it returns
// false the child is stopped and ImportCancelled is thrown. Whatever `sink` throws stops
// the child and is thrown on.
void streamIsolated(const QString& path, int columns, const RowSink& sink, const std::function<bool()>& keepWaiting = {},
                    const Limits& limits = {}, ReadReport* report = nullptr);
// The same, all rows at once.
Cells readIsolated(const QString& path, int columns, const std::function<bool()>& keepWaiting = {},
                   const Limits& limits = {}, ReadReport* report = nullptr);
// The helper program's main: tkw-readbook --columns N --memory-mib N --seconds N --parent PID -- PATH
int readerMain(int argc, char** argv);

// How a cell value becomes text: as a spreadsheet shows it. A number in plain decimal, a
// date in the short date form (with its time when it has one), a time of day as H:mm:ss,
// a boolean as TRUE or FALSE, text as it stands.
enum class ValueKind { Number, Date, Time };
QString numberText(double value);
QString dateTimeText(const QDateTime& value);
QString timeText(const QTime& value);
QString booleanText(bool value);
// What a spreadsheet shows for a field of a web page or text file written as a text formula,
// ="…" (the form web exports give long account numbers so that every digit is kept): the
// literal's text, a doubled quote inside standing for one. Any other field, other formulas
// too, as it stands.
QString textFormulaValue(const QString& field);
// A number as its number format's kind shows it: a number as a number; under a date or a
// time format alike, the date-time the number is, whole: the date alone at midnight, the
// time alone on 1899-12-30 (a serial below 1 of the 1900 system), else both; a number that
// is no date (below 0, after 9999-12-31) as a number. Dates are serials of the workbook (days
// since 1899-12-30, or since 1904-01-01 in the 1904 system); serialDateTime is invalid for a
// number that is no date.
QString valueText(double value, ValueKind kind, bool date1904);
QDateTime serialDateTime(double serial, bool date1904);
// The serial of an ISO 8601 date, date and time, or time of day (2024-03-05T13:05:00.000Z);
// a time on 1899-12-31, Excel's day 0, is a time of day; `ok` false when the text is none
// of these or lies before the workbook's first day.
double isoSerial(const QString& text, bool date1904, bool* ok);
// The kind a number format gives: a format the file defines (a code) by the date and time
// codes (a weekday's aaa among them) of its first section outside quoted text, escapes and
// brackets; a built-in format the file does not define (no code) by its ID.
ValueKind formatKind(int id, const QString& code);
// The code of a number format Excel names in place of a code (Short Date, Percent, ...) in
// XML Spreadsheet 2003 and web pages, of the same kind; an empty name is General.
QString namedFormatCode(const QString& format);

}
