/*
 * Hashes and checks login passwords with PBKDF2-HMAC-SHA256 from OpenSSL, storing them as four
 * '$'-separated fields: scheme, iteration count, base64 salt and base64 hash. HashPassword draws a
 * fresh random salt and derives. VerifyPassword splits a stored text through Parse, derives again
 * with the stored salt and count, and compares through SameBytes. PasswordNeedsRehash reuses Parse
 * to find old rows. Derive does the slow work, so VerifyAgainstNoUser takes the same time by
 * verifying against a hash it made itself.
 */
#include "rights/passwords.h"

#include "base/errors.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace beacon {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Above this a stored count would only make a login hang (ten million take seconds already).
constexpr int kMaxIterations = 10000000;

QByteArray Derive(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QByteArray out(kHashBytes, '\0');
    // Any OpenSSL failure becomes an AbortError, so the zero-filled buffer is never returned as a
    // hash.
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw AbortError(QStringLiteral("Heslo nelze zpracovat (knihovna OpenSSL selhala)."));
    return out;
}

bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    // The length test comes first because CRYPTO_memcmp needs equal sizes; only then are the bytes
    // compared in a time that does not depend on where they first differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool Parse(const QString& stored, Parsed& parsed)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // A well-formed value splits into exactly four parts, e.g. "pbkdf2-sha256$600000$<24 base64
    // chars>$<44 base64 chars>" for the 16-byte salt and 32-byte hash that HashPassword writes.
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    parsed.iterations = parts[1].toInt(&ok);
    if (!ok || parsed.iterations < 1 || parsed.iterations > kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A base64 error, an empty salt or a hash of any length other than 32 bytes makes the value
    // unreadable, and VerifyPassword then matches nothing.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    parsed.salt = salt.decoded;
    parsed.hash = hash.decoded;
    return true;
}

} // namespace

QString HashPassword(const QString& password, int iterations)
{
    if (iterations < 1 || iterations > kMaxIterations)
        throw AbortError(QStringLiteral("Neplatný počet opakování pro heslo."));
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw AbortError(QStringLiteral("Heslo nelze zpracovat (chybí náhodná data)."));
    const QByteArray hash = Derive(password.toUtf8(), salt, iterations);
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool IsPasswordHash(const QString& stored)
{
    return stored.startsWith(kScheme + QLatin1Char('$'));
}

bool VerifyPassword(const QString& password, const QString& stored)
{
    // This is checked before the scheme test because an empty stored value is a row with no
    // password.
    if (stored.isEmpty())
        return password.isEmpty();
    // Text without the scheme prefix is a clear-text row and is compared directly with the UTF-8
    // bytes of the password.
    if (!IsPasswordHash(stored))
        return SameBytes(password.toUtf8(), stored.toUtf8());
    Parsed parsed;
    if (!Parse(stored, parsed))
        return false;
    return SameBytes(Derive(password.toUtf8(), parsed.salt, parsed.iterations), parsed.hash);
}

// The static is built on the first call, so that call also runs a full HashPassword and costs
// about two derivations; later calls cost one.
void VerifyAgainstNoUser(const QString& password)
{
    // A hash of the product's count made once per run; nothing can match it, since the result is
    // thrown away.
    static const QString unmatched = HashPassword(QString());
    (void)VerifyPassword(password, unmatched);
}

bool PasswordNeedsRehash(const QString& stored)
{
    if (stored.isEmpty())
        return false;
    if (!IsPasswordHash(stored))
        return true;
    Parsed parsed;
    // An unreadable hash gives false here, in line with VerifyPassword, which accepts no password
    // for it.
    return Parse(stored, parsed) && parsed.iterations < kPasswordIterations;
}

} // namespace beacon
