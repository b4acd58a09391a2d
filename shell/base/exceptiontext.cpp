#include "shell/base/exceptiontext.h"

#include "base/errors.h"

namespace beacon {

QString ExceptionText(const std::exception_ptr& failure)
{
    if (!failure)
        return QString();
    try {
        std::rethrow_exception(failure);
    } catch (const AbortError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace beacon
