#pragma once
// The failures the whole system raises. AbortError carries a message meant for the user (mostly
// Czech); ConvertError is a failed text conversion (a number or date that does not read);
// DatabaseError is a statement the database engine refused, with the engine's own text apart
// from the message (which also names the statement), so that a caller can say in Czech what
// failed without showing the statement; WriteConflictError is a write another connection's row
// refused (a key a unique index already holds, or a row another transaction holds): the caller
// may read again and retry; ConnectionLostError is a connection to the database that broke;
// SilentAbort ends an action without showing anything.
#include <QString>
#include <stdexcept>

namespace beacon {

class AbortError : public std::runtime_error
{
public:
    explicit AbortError(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

class ConvertError : public AbortError
{
public:
    using AbortError::AbortError;
};

class DatabaseError : public AbortError
{
public:
    // The reason is the engine's text; without one, the message.
    explicit DatabaseError(const QString& message, const QString& reason = QString());
    const QString& reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

class WriteConflictError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// The connection to the database broke (network, server or database gone): the statement was not
// at fault and nothing more goes through that connection; a new connection may work.
class ConnectionLostError : public AbortError
{
public:
    using AbortError::AbortError;
};

class SilentAbort : public std::exception
{
public:
    const char* what() const noexcept override { return "silent abort"; }
};

// The message of a failure: an AbortError's own message, else the text of what() (UTF-8, as the
// libraries we use write it).
QString ErrorText(const std::exception& e);

// Raises an AbortError with the context, CR LF and the failure's message: how an operation reports
// the failure of the statement, file or step it names. A DatabaseError (a WriteConflictError too)
// stays of its kind, with its reason; a ConnectionLostError stays one.
[[noreturn]] void ThrowWithContext(const QString& context, const std::exception& e);

} // namespace beacon
