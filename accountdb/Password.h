#pragma once
#include <QString>

// Sign-in passwords are kept as salted PBKDF2-HMAC-SHA256 hashes in
// BasEmployee.fPassword: "pbkdf2$<iterations>$<salt, base64>$<hash, base64>".
// Sign-in is case-insensitive, so the upper-cased text is what gets hashed.
namespace sp {

inline constexpr int kPasswordIterations = 600000;

// A fresh hash of the text (new random salt each call).
QString hashPassword(const QString& text);
// True when the typed text matches the stored value. A stored value that is
// no hash is an old clear-text password: it is compared case-insensitively,
// and the caller should then replace it with hashPassword(text).
bool verifyPassword(const QString& text, const QString& stored);
// True when the stored value has the hash form (and so needs no re-hashing).
bool isPasswordHash(const QString& stored);

// connect.ini keeps the server login's password scrambled (capital letters,
// two per byte of the GBK text), and that scrambled text is what a station
// sends to the server as the password. A server role for the stations must
// therefore have the scrambled form of what is typed at the stations.
QString scrambleText(const QString& text, quint16 key);
inline constexpr quint16 kConnectPasswordKey = 2938;
// What the connection dialog stores and sends for a typed password.
inline QString stationPasswordForm(const QString& typed)
{
    return scrambleText(typed.trimmed(), kConnectPasswordKey);
}

} // namespace sp
