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

} // namespace sp
