#pragma once
#include <QString>

// Account passwords are kept only as salted PBKDF2-HMAC-SHA256 hashes. The password is
// first reduced to letters and digits by the caller; it is compared without regard to case,
// as the account databases always did.
QString HashPassword(const QString& reducedPassword);
bool VerifyPassword(const QString& reducedPassword, const QString& stored);

// Remembered sign-in: a random token goes into sys.ini, only its hash into the database
// (T_LoginToken, one row per remembered computer).
QString NewLoginToken();
QString HashLoginToken(const QString& token);

// The password reduced exactly as the sign-in window reduces what is typed.
QString ReducedPassword(const QString& typed);

// Sets an account's password (account without regard to case): stores the salted hash of the
// password reduced as sign-in reduces it and revokes every remembered sign-in of the account.
// Returns false and changes nothing when nothing is left after the reduction.
bool SetAccountPassword(const QString& account, const QString& password, const QString& connectionName = QString());
// Forgets every remembered sign-in of an account (its password changed, or the account goes).
void RevokeLoginTokens(const QString& account, const QString& connectionName = QString());
