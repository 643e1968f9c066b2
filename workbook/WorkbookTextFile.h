#pragma once
// A text file of the web and text readers: its encoding decided up front (a byte-order mark,
// a label the file carries, or its bytes), then the file decoded block by block.
#include "Workbook.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringDecoder>
#include <functional>

namespace Workbook {

class TextFile {
public:
    // What a spreadsheet reads first to tell the kind and encoding of a file.
    static constexpr qint64 HeadSize = 64 * 1024;
    static constexpr qsizetype MaxCellChars = Workbook::MaxCellChars;

    // Throws WorkbookError when the file cannot be opened.
    explicit TextFile(const QString& path);
    // Text from an open device that can go back to its start and knows its size (a part of
    // another file); `path` names the file in messages.
    TextFile(QIODevice& source, const QString& path);

    // The encoding named by a byte-order mark at the start of `head`; empty when none.
    static QByteArray encodingOfBom(const QByteArray& head, int* length = nullptr);
    // The decoder for an encoding's label; the Chinese labels GB2312 and GBK read as their
    // superset GB18030. Empty when the label names no known encoding.
    static QByteArray encodingOfLabel(QByteArrayView label);

    const QByteArray& head() const { return m_head; }
    // The bytes as they are, to look through before decode, which goes back to their start.
    QIODevice& device() { return *m_source; }
    const QString& path() const { return m_path; }
    // Decodes from the start, after the byte-order mark, in the mark's encoding, else in
    // `label`'s; without either, UTF-8 when the whole file is valid UTF-8, else GB18030.
    void decode(QByteArrayView label = {});
    QByteArray encoding() const { return m_encoding; }
    // The next block of text; false at the end of the file.
    bool next(QString& block);

    WorkbookError tooLong() const { return Workbook::tooLong(m_path); }

private:
    bool wholeFileIsUtf8();

    QString m_path;
    QFile m_file;
    QIODevice* m_source = &m_file;
    QByteArray m_head;
    QByteArray m_encoding;
    QStringDecoder m_decoder;
    QString m_held;
};

// The text of the style sheet a page's <link rel=stylesheet href=…> names, from the file the
// page is part of; empty when that file holds none there.
using StyleSheets = std::function<QString(const QString& href)>;
// The style sheets a page links to are read whole, all of them within this; a workbook's
// holds a rule of a few lines for each of its cell formats (at most 64,000).
constexpr qint64 MaxStyleSheetBytes = qint64(8) << 20;
// A linked style sheet's text, whole, from `sheet` at its start; `charset` as readHtml's.
QString styleSheetText(QIODevice& sheet, const QString& path, QByteArrayView charset);

// What a workbook's frame page tells, as Excel saves a workbook of several sheets as a web
// page: the address of its active sheet's page (its workbook settings name the sheet, else
// the sheet frame shows it), and its date system.
struct Frameset {
    QString activeSheet;   // empty when the page is no frame page, or names no sheet
    bool date1904 = false;
};
// The frame page `file` is (not yet decoded), decoded by `charset` else by its own label.
Frameset readFrameset(TextFile& file, QByteArrayView charset);
// Whether Excel's workbook settings (<x:ExcelWorkbook>) in `text` count its dates from 1904.
bool countsFrom1904(QByteArrayView text);

// A web page that is part of another file (`path`, for messages), read as readHtml reads a
// file; `charset` is the label the page came with (a MIME part's), which wins over the one the
// page names, as a browser takes it; empty when it came with none. The rules of the style
// sheets it links to (by `styleSheets`, when given) count under the page's own. `date1904`:
// the workbook the page is a sheet of counts its dates from 1904 (a sheet's page of its own
// says so in its head).
void readHtml(QIODevice& page, const QString& path, const QByteArray& charset, int columns, const RowSink& sink,
              const StyleSheets& styleSheets = {}, bool date1904 = false);

}
