/*
 * Shared helpers for dialogs and commands: an upper-case GUID text, text cut down to ASCII letters
 * and digits, selecting a control's text, emptying a folder, copying a file's bytes, and row tests
 * for a value in use or a permission. It also holds the standard refusal texts. The file helpers
 * report failure by throwing std::runtime_error with a Chinese message. The database tests hand
 * their SQL and bound values to Db::hasRow.
 */
#include "Pub_Common.h"
#include "Db.h"
#include "Session.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QUuid>
#include <stdexcept>

QString NewGuidText()
{
    const QUuid u = QUuid::createUuid();
    // A null UUID gives an empty string, so callers must not assume a non-empty result.
    if (u.isNull()) return {};
    // Id128 is the 32 hex digits without braces or hyphens; toUpper makes the letters A–F capital.
    return u.toString(QUuid::Id128).toUpper();
}

QString KeepAlnum(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Only ASCII ranges pass, so "Ab-1 é" becomes "Ab1"; accented or CJK letters are dropped
        // too.
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) out += c;
    }
    return out;
}

void SelectAllText(QWidget* control)
{
    if (auto* e = qobject_cast<QLineEdit*>(control)) e->selectAll();
    else if (auto* t = qobject_cast<QTextEdit*>(control)) t->selectAll();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(control)) p->selectAll();
    else if (auto* c = qobject_cast<QComboBox*>(control)) { if (c->lineEdit()) c->lineEdit()->selectAll(); }
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(control)) s->selectAll();
}

void ClearFolder(const QString& path)
{
    QDir dir(path);
    if (dir.exists()) {
        // Files only; a file still open elsewhere may refuse and simply stays.
        const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        // The result of remove is ignored, so a file that cannot be deleted does not stop the
        // rest.
        for (const QString& f : files) dir.remove(f);
    }
    // Runs whether or not the folder existed, so a missing folder is created empty.
    QDir().mkpath(path);
}

void CopyFileBytes(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("无法打开文件 %1").arg(source).toStdString());
    const QByteArray bytes = in.readAll();
    in.close();
    // The whole file is read into memory first; a zero-byte source is refused like an unreadable
    // one.
    if (bytes.isEmpty())
        throw std::runtime_error(QStringLiteral("文件 %1 是空的").arg(source).toStdString());
    QFile out(target);
    // A short write, fewer bytes than read, counts as a failure just like a failed open.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("无法写入文件 %1").arg(target).toStdString());
}

bool IsValueInUse(int id, const QString& table, const QString& column)
{
    // Only the id is bound; the table and column names are formatted into the text after passing
    // through Db::checkedTable and Db::checkedColumn.
    return Db::hasRow(QStringLiteral("select * from %1 where %2 = ?").arg(Db::checkedTable(table), Db::checkedColumn(column)), {id});
}

bool HasPurview(const QString& account, int purviewId)
{
    const SqlDialect d = SqlDialect::of(Db::connection());
    // The dialect supplies the account comparison; the two ? take the account, then the purview
    // id, in that order.
    return Db::hasRow(QStringLiteral("select * from T_UserPurview where %1 and Purview_ID = ?").arg(d.equalsNoCase(QStringLiteral("user_zh"))),
                      {account, purviewId});
}

bool RegexTest(const QString& pattern, const QString& text)
{
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    // An invalid pattern yields false instead of an error; the match is unanchored, so "abc"
    // matches "xABCx".
    return re.isValid() && re.match(text).hasMatch();
}

QString NoPurviewText()
{
    // A deleted account has no rights left; saying so is plainer.
    if (!UserCode.isEmpty() && !AccountExists(UserCode)) return AccountGoneText();
    return QStringLiteral("对不起，你没有权限(请与系统管理员联系)。");
}

QString EmailFormatText() { return QStringLiteral("邮箱不正确。正确邮箱格式如:service@example.com"); }
