#pragma once
// The bytes of a workbook's XML read through a bound: a size the stream may not pass, the
// longest run of bytes without '<' or '>', and the most attributes in one tag. A cell holds at
// most 32,767 characters, so a longer run is no spreadsheet's, and it would grow one text of
// the parser without bound. The parser compares each attribute of a tag with all before it,
// so a tag of tens of thousands keeps it busy for seconds; a spreadsheet's tags have a few.
#include <QIODevice>
#include <functional>

class BoundedStream : public QIODevice {
public:
    static constexpr qint64 RunLimit = qint64(1) << 20;
    static constexpr int AttributeLimit = 256;
    enum Fault { None, TooLarge, TooLongRun, TooManyAttributes, Unreadable };

    // `failed` (may be empty) tells of a fault of the source that its read does not report.
    BoundedStream(QIODevice& source, qint64 limit, std::function<bool()> failed = {})
        : m_source(source), m_limit(limit), m_failed(std::move(failed))
    {
        open(QIODevice::ReadOnly);
    }
    Fault fault() const { return m_fault; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (m_fault != None) return -1;
        // At most one byte beyond the limit is read, enough to know it was passed.
        const qint64 room = m_limit - m_total;
        const qint64 n = m_source.read(data, room < max ? room + 1 : max);
        if (n < 0 || (m_failed && m_failed())) {
            m_fault = Unreadable;
            return -1;
        }
        m_total += n;
        if (m_total > m_limit) {
            m_fault = TooLarge;
            return -1;
        }
        for (qint64 i = 0; i < n; ++i) {
            const char c = data[i];
            m_run = c == '<' || c == '>' ? 0 : m_run + 1;
            tag(c);
        }
        if (m_run > RunLimit) m_fault = TooLongRun;
        else if (m_attributes > AttributeLimit) m_fault = TooManyAttributes;
        return m_fault == None ? n : -1;
    }
    // Counts the attributes of the tag being read by their '=' outside quoted values; comments,
    // CDATA and declarations (<!) are no tags.
    void tag(char c)
    {
        if (m_quote) {
            if (c == m_quote) m_quote = 0;
            return;
        }
        if (m_opened) {
            m_opened = false;
            m_inTag = c != '!';
        }
        switch (c) {
        case '<':
            m_opened = true;
            m_attributes = 0;
            break;
        case '>': m_inTag = false; break;
        case '"':
        case '\'':
            if (m_inTag) m_quote = c;
            break;
        case '=':
            if (m_inTag) ++m_attributes;
            break;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }

private:
    QIODevice& m_source;
    qint64 m_limit;
    std::function<bool()> m_failed;
    qint64 m_total = 0;
    qint64 m_run = 0;
    bool m_opened = false;   // '<' was the last byte
    bool m_inTag = false;
    char m_quote = 0;        // the quote of the attribute value being read
    int m_attributes = 0;
    Fault m_fault = None;
};
