#pragma once
// The text of a failure caught as an exception_ptr (a job's failure carried across threads) for a
// log line: ErrorText of a standard exception, a fixed text for anything else. Log lines only: a
// user sees an AbortError's Czech message, never what() of a programmer's error.
#include <QString>
#include <exception>

namespace beacon {

QString ExceptionText(const std::exception_ptr& failure);

} // namespace beacon
