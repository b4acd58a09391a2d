#pragma once
// Internal: one status object of the client library with a check that turns an error into
// beacon::fb::Error (status-vector text, SQL code, engine code).
#include <firebird/Interface.h>

#include <QString>

namespace beacon::fb {

class Status
{
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* w() { return &m_wrapper; }
    bool failed() const;
    // Throws Error when the last call failed; context, when given, prefixes the message.
    void check(const QString& context = QString());

private:
    Firebird::IStatus* m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

} // namespace beacon::fb
