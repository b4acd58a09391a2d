/*
 * Holds the single process-wide UiServices and gives the base class its headless defaults, each of
 * which declines, does nothing or only logs. Ui reads the held services and SetUiServices swaps
 * them, substituting HeadlessUiServices for null so that Ui can always dereference. RunAndWait
 * runs a job on a fresh thread while the caller's thread keeps serving its own events.
 */
#include "base/uiservices.h"

#include <QtGlobal>

#include "base/errors.h"

#include <QEventLoop>
#include <QThread>
#include <QUrl>

#include <exception>

namespace beacon {

namespace {

// A function-local static, so the headless default exists before any caller uses it and is built
// only once.
std::unique_ptr<UiServices>& slot()
{
    static std::unique_ptr<UiServices> services = std::make_unique<HeadlessUiServices>();
    return services;
}

} // namespace

UiServices::~UiServices() = default;

void UiServices::ShowMessage(const QString& text)
{
    qWarning("%s", qUtf8Printable(text));
}

// An empty path from the single-file dialog means cancelled, so it yields an empty list.
QStringList UiServices::SelectOpenFiles(const FileDialogRequest& request)
{
    const QString path = SelectOpenFile(request);
    return path.isEmpty() ? QStringList() : QStringList{path};
}

bool UiServices::StartProgram(const QString&, const QStringList&)
{
    return false;
}

void UiServices::RequestTerminate()
{
}

UiAnswer UiServices::Ask(const QString&, UiButtons buttons)
{
    return buttons == UiButtons::YesNoCancel ? UiAnswer::Cancel : UiAnswer::No;
}

std::optional<QString> UiServices::InputText(const QString&, const QString&, const QString&)
{
    return std::nullopt;
}

bool UiServices::OpenPath(const QString&)
{
    return false;
}

void UiServices::ShowBalloon(TBalloonIconType, const QString&, const QString&)
{
}

void UiServices::PlaySound(int)
{
}

// The address is trimmed both for the check and before it reaches OpenWebAddress.
bool UiServices::OpenUrl(const QString& address)
{
    return IsWebAddress(address) && OpenWebAddress(address.trimmed());
}

bool UiServices::OpenWebAddress(const QString&)
{
    return false;
}

void UiServices::RunAndWait(const QString&, const std::function<void()>& job)
{
    std::exception_ptr failure;
    // failure is captured by reference and read only after wait, once the worker has ended.
    QThread* worker = QThread::create([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // finished is emitted on the worker thread, so quit reaches this loop as a queued call served
    // inside exec; a job that has already ended skips the loop.
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // wait makes sure the thread has fully ended before it is deleted.
    worker->wait();
    delete worker;
    if (failure)
        std::rethrow_exception(failure);
}

bool IsWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // StrictMode rejects malformed text, and requiring a host excludes addresses such as
    // "http:path" that have no "//" part.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

UiServices& Ui()
{
    return *slot();
}

std::unique_ptr<UiServices> SetUiServices(std::unique_ptr<UiServices> services)
{
    std::unique_ptr<UiServices> previous = std::move(slot());
    slot() = services ? std::move(services) : std::make_unique<HeadlessUiServices>();
    return previous;
}

} // namespace beacon
