#pragma once
#include <QString>

// Account passwords are kept only as salted PBKDF2-HMAC-SHA256 hashes. The password is
// first reduced to letters and digits by the caller; it is compared without regard to case,
// as the account databases always did.
QString HashPassword(const QString& reducedPassword);
bool VerifyPassword(const QString& reducedPassword, const QString& stored);

// Remembered sign-in: a random token goes into sys.ini, only its hash into the database.
QString NewLoginToken();
QString HashLoginToken(const QString& token);
