#pragma once
// The one failure the report layer raises: a bad template, an unknown band, a picture that does not
// decode, an output file that cannot be written. The message is meant for the user (Czech).
#include <QString>
#include <functional>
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

// The user stopped a long layout, export or print (ReportProgress answered false). Nothing was
// written: an export leaves no file behind. Not a failure to show.
class ReportCancelled : public ReportError
{
public:
    ReportCancelled() : ReportError(QStringLiteral("Sestava byla přerušena")) {}
};

// Called as a long layout, export or print goes on: `done` of `total` steps (bands laid out,
// pages drawn). Answering false stops the work with ReportCancelled. Empty: no progress wanted.
using ReportProgress = std::function<bool(int done, int total)>;

// Calls the progress when there is one; raises ReportCancelled when it says stop.
inline void reportStep(const ReportProgress& progress, int done, int total)
{
    if (progress && !progress(done, total))
        throw ReportCancelled();
}

} // namespace beacon::report
