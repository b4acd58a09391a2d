#pragma once
// The text of a caught exception for a log line: the message of an AbortError, what() of any other
// standard exception, a fixed text for anything else. Log lines only: a user sees an AbortError's
// Czech message, never what() of a programmer's error.
#include <QString>
#include <exception>

namespace beacon {

QString ExceptionText(const std::exception_ptr& failure);

} // namespace beacon
