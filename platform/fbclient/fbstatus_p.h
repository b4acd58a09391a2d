#pragma once
// Internal: one status object of the client library with a check that turns an error into
// beacon::fb::Error (status-vector text, SQL code, engine code).
#include <firebird/Interface.h>

#include <QString>
#include <utility>

#include "fbclient.h"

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

// Ends a handle of the client library with the call that ends it on the server (detach, roll
// back, close, free). When that call fails the handle cannot be used any more either way: it is
// released, cleared and the failure raised. A null handle is left alone.
template <class Interface, class EndCall>
void EndHandle(Interface*& handle, EndCall end)
{
    if (!handle)
        return;
    Status st;
    end(handle, st.w());
    Interface* ended = std::exchange(handle, nullptr);
    if (st.failed()) {
        ended->release();
        st.check();
    }
}

// Runs an ending call where a failure cannot be reported (destructors, moves): the handle is gone
// either way.
template <class Call>
void IgnoringErrors(Call call) noexcept
{
    try {
        call();
    } catch (const Error&) {
    }
}

} // namespace beacon::fb
