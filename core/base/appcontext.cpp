/*
 * Holds the process's one context in an atomic slot: App, WriteLog and Translate read it, and
 * SetAppContext swaps it and returns the old pointer so a scope can restore it. The other
 * functions are helpers on top of the abstract interface: one-bit tests of 32-bit masks and page
 * addresses on the web server.
 */
#include "base/appcontext.h"

#include "base/formatsettings.h"

#include <atomic>

namespace beacon {

namespace {

// Read by worker threads (WriteLog, Translate) while the main thread may replace it in tests.
std::atomic<AppContext*> currentContext{nullptr};

} // namespace

AppContext::~AppContext() = default;

bool AppContext::HasRight(int bit) const
{
    // A shift by a negative count or by 32 or more is undefined, so such bits answer false before
    // any shift.
    if (bit < 0 || bit > 31)
        return false;
    return (RightsMask() >> bit) & 1u;
}

bool AppContext::HasProperty(int bit) const
{
    if (bit < 0 || bit > 31)
        return false;
    int properties = 0;
    if (!Fmt().TryStrToInt(GetSetting(QStringLiteral("properties")).trimmed(), properties))
        return false;
    return (static_cast<std::uint32_t>(properties) >> bit) & 1u;
}

AppContext* CurrentAppContext()
{
    return currentContext.load(std::memory_order_acquire);
}

AppContext& App()
{
    AppContext* context = CurrentAppContext();
    if (!context)
        throw AbortError(QStringLiteral("No application context is set"));
    return *context;
}

AppContext* SetAppContext(AppContext* context)
{
    // Pairs with the acquire load: a thread that sees the new pointer also sees the object as it
    // was built.
    return currentContext.exchange(context, std::memory_order_acq_rel);
}

void WriteLog(const QString& text)
{
    if (AppContext* context = CurrentAppContext())
        context->WriteLog(text);
}

QString Translate(const QString& key, const QString& defaultText)
{
    if (AppContext* context = CurrentAppContext())
        return context->Translate(key, defaultText);
    return defaultText;
}

const QString kDefaultWebServer = QStringLiteral("https://www.officebeacon.cz");

QString WebServerPage(const AppContext* context, const QString& path)
{
    QString server = context ? context->GetSetting(QStringLiteral("web-server")).trimmed() : QString();
    if (server.isEmpty())
        server = kDefaultWebServer;
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server + path;
}

} // namespace beacon
