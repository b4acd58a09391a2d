#pragma once
// The one failure the report layer raises: a bad template, an unknown band, a picture that does not
// decode, an output file that cannot be written. The message is meant for the user (Czech).
#include <QString>
#include <stdexcept>

namespace beacon::report {

class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace beacon::report
