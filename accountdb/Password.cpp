/*
 * Hashes and checks sign-in passwords with OpenSSL's PBKDF2-HMAC-SHA256 in the
 * "pbkdf2$iterations$salt$hash" form, and scrambles text for the station connection password.
 * derive is shared by hashing and checking; parse is the one test of the stored form, used by both
 * isPasswordHash and verifyPassword.
 */
#include "accountdb/Password.h"

#include "platform/GbkCodec.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace sp {
namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored value could have been edited by hand; an absurd iteration count
// must not hang the sign-in.
constexpr int kMaxIterations = 10000000;

QByteArray derive(const QString& text, const QByteArray& salt, int iterations)
{
    // Upper-cased before UTF-8 encoding, so "abc" and "ABC" derive the same hash.
    const QByteArray secret = text.toUpper().toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString& stored, Parsed& p)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Exactly four '$'-separated parts; any other shape is not a hash.
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2"))
        return false;
    bool ok = false;
    p.iterations = parts.at(1).toInt(&ok);
    if (!ok || p.iterations < 1 || p.iterations > kMaxIterations)
        return false;
    const auto salt =
        QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash =
        QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The hash must decode to exactly 32 bytes; the salt may be any non-empty length.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    p.salt = salt.decoded;
    p.hash = hash.decoded;
    return true;
}

} // namespace

QString hashPassword(const QString& text)
{
    QByteArray salt(kSaltBytes, '\0');
    // Without random bytes no hash is produced: the call throws.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("no random bytes for a password salt");
    const QByteArray hash = derive(text, salt, kPasswordIterations);
    return QStringLiteral("pbkdf2$%1$%2$%3")
        .arg(kPasswordIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool isPasswordHash(const QString& stored)
{
    Parsed p;
    return parse(stored, p);
}

bool verifyPassword(const QString& text, const QString& stored)
{
    Parsed p;
    // Anything parse rejects, a malformed hash string included, is compared as clear text,
    // ignoring case.
    if (!parse(stored, p))
        return text.toUpper() == stored.toUpper();
    const QByteArray candidate = derive(text, p.salt, p.iterations);
    // CRYPTO_memcmp compares all 32 bytes in time that does not depend on where they differ.
    return CRYPTO_memcmp(candidate.constData(), p.hash.constData(), kHashBytes) == 0;
}

QString scrambleText(const QString& text, quint16 key)
{
    // The scrambling works on the bytes of the ANSI (GBK) text.
    const QByteArray bytes = toGbk(text);
    QString out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // Each byte is XORed with the key's high byte; the key then advances from that result,
        // wrapping at 16 bits.
        const auto b = static_cast<quint8>(static_cast<quint8>(ch) ^ static_cast<quint8>(key >> 8));
        key = static_cast<quint16>((static_cast<quint32>(b) + key) * 63841u + 27493u);
        // Two letters per byte, 'A' + b / 26 and 'A' + b % 26: 0 gives "AA", 27 gives "BB", 255
        // gives "JV".
        out += QChar(65 + b / 26);
        out += QChar(65 + b % 26);
    }
    return out;
}

} // namespace sp
