#pragma once
// Users' login passwords as stored in `usride.usrpwd`: a salted, slow hash
//
//     pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
//
// (PBKDF2-HMAC-SHA256 through OpenSSL, a random 16-byte salt, a 32-byte hash). Rows written before
// passwords were hashed hold the password itself; such a row is still accepted (compared in
// constant time) and the login replaces it with a hash. An empty stored value means "no password"
// and matches only an empty password. No function here logs or returns a password.
#include <QString>

namespace beacon {

// The iterations every new hash uses.
inline constexpr int kPasswordIterations = 600000;

// A new hash of the password with a fresh salt. The iterations default to the product's count; a
// lower count is only for test fixtures that prepare many rows (a login rehashes such a row).
QString HashPassword(const QString& password, int iterations = kPasswordIterations);

// Whether the stored text is a hash of this scheme (any other non-empty text is a clear-text row).
bool IsPasswordHash(const QString& stored);

// Whether the password matches the stored text (hash, clear text or empty). A hash that does not
// read (bad fields, iterations out of range: at most ten million) matches nothing.
bool VerifyPassword(const QString& password, const QString& stored);

// The work of checking a password against a hash of the product's count, with no result: a login
// of a name no user has takes as long as one of a known name, so the time does not tell which
// names exist.
void VerifyAgainstNoUser(const QString& password);

// Whether a matching stored text should be replaced by a new hash: a clear-text row, or a hash with
// fewer iterations than the product uses. An empty value stays empty ("no password").
bool PasswordNeedsRehash(const QString& stored);

} // namespace beacon
