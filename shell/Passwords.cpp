/*
 * Turns passwords into salted PBKDF2 hashes kept in T_User and checks typed passwords against
 * them, and makes the random tokens of remembered sign-in whose SHA-256 hashes T_LoginToken holds.
 * A hash is stored as one string of four fields split by '$': the scheme, the iteration count, the
 * base64 salt and the base64 key, so VerifyPassword reads back the count it was made with.
 * SetAccountPassword writes the new hash and revokes the account's tokens in one transaction.
 */
#include "Passwords.h"
#include "Db.h"
#include "Pub_Common.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {
// Used for new hashes only; VerifyPassword uses the count stored with each hash, so changing this
// leaves older hashes valid.
constexpr int Iterations = 20000;
constexpr int KeyLength = 32;

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    // Fills n / 4 words; every caller here passes a multiple of four (16, 32), so each byte is
    // written.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    // Lowercasing before derivation is what makes the comparison ignore case.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toLower().toUtf8(), salt,
                                              iterations, KeyLength);
}

// Comparison that takes the same time wherever the first difference lies.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
}

QString HashPassword(const QString& reducedPassword)
{
    const QByteArray salt = randomBytes(16);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(Iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(reducedPassword, salt, Iterations).toBase64()));
}

bool VerifyPassword(const QString& reducedPassword, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations <= 0) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    return sameBytes(derive(reducedPassword, salt, iterations), expected);
}

QString NewLoginToken()
{
    // 32 random bytes as 64 hex characters; only HashLoginToken's result goes to the database.
    return QString::fromLatin1(randomBytes(32).toHex());
}

QString HashLoginToken(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

QString ReducedPassword(const QString& typed)
{
    return KeepAlnum(typed);
}

bool SetAccountPassword(const QString& account, const QString& password, const QString& connectionName)
{
    const QString reduced = ReducedPassword(password);
    if (reduced.isEmpty()) return false;
    const SqlDialect d = SqlDialect::of(Db::connection(connectionName));
    // The new hash and the revoked tokens commit as one transaction.
    Db::Transaction tx(connectionName);
    Db::exec(QStringLiteral("update T_User set Pwd = ? where %1").arg(d.equalsNoCase(QStringLiteral("Zh"))),
             {HashPassword(reduced), account}, connectionName);
    RevokeLoginTokens(account, connectionName);
    tx.commit();
    return true;
}

void RevokeLoginTokens(const QString& account, const QString& connectionName)
{
    const SqlDialect d = SqlDialect::of(Db::connection(connectionName));
    Db::exec(QStringLiteral("delete from T_LoginToken where %1").arg(d.equalsNoCase(QStringLiteral("User_ZH"))),
             {account}, connectionName);
}
