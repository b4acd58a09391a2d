/*
 * Rethrows the stored failure to learn its type: a standard exception gives ErrorText, anything
 * else a fixed text, and a null pointer an empty string.
 */
#include "shell/base/exceptiontext.h"

#include "base/errors.h"

namespace beacon {

QString ExceptionText(const std::exception_ptr& failure)
{
    if (!failure)
        return QString();
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return ErrorText(e);
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace beacon
