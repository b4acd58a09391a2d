#include "shell/gps/gpsbrowser.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/uiservices.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <QCoreApplication>

#include <cmath>
#include <unistd.h>

namespace beacon {

namespace {

const QString kLocationPagePath = QStringLiteral("/gps/get_gps.asp");

// No coordinate is written with more characters than this; a longer text is not one.
constexpr qsizetype kLongestCoordinate = 64;

// Reads the two inputs in our own script world: the page's scripts cannot see or replace what
// runs here, and all it hands back is two texts (or null when the form or an input is missing).
const QString kReadInputs = QStringLiteral(
    "(function () {"
    "  var form = document.forms['form'];"
    "  if (!form) return null;"
    "  var x = form.elements['egpssox'], y = form.elements['egpssoy'];"
    "  if (!x || !y || x.value === undefined || y.value === undefined) return null;"
    "  return [String(x.value), String(y.value)];"
    "})()");

bool IsWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The page of the control: only web addresses are loaded, no window is opened, no file is chosen
// for an upload and every device permission is refused.
class MapPage : public QWebEnginePage
{
public:
    // Called when a navigation of the whole page is refused.
    std::function<void()> OnRefused;

    MapPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // Frames the page builds for itself start empty ("about:blank", "about:srcdoc").
        if (!isMainFrame && url.scheme() == QLatin1String("about"))
            return true;
        if (IsWebScheme(url))
            return true;
        WriteLog(QStringLiteral("Map page: not a web address, not loaded: %1").arg(url.toDisplayString()));
        if (isMainFrame && OnRefused)
            OnRefused();
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
};

void LockDown(QWebEngineSettings& settings)
{
    settings.setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings.setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings.setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings.setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings.setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings.setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings.setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings.setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings.setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings.setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings.setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    settings.setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings.setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings.setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    // A file dropped on the map would otherwise open it in the view.
    settings.setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

// Not one colour all over: the page has painted.
bool HasContent(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// Lets the event loop run for a short while (the engine works in its own process and answers
// through events).
void WaitAMoment()
{
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

QUrl GpsPageUrl(const QString& webServer, const QString& location, int width, int height, std::optional<int> zoom)
{
    const QString server = webServer.trimmed();
    if (!IsWebAddress(server))
        throw AbortError(QStringLiteral("Adresa webového serveru „%1“ není webová adresa (http nebo https), mapa se nenačte.")
                             .arg(server));
    QUrl url(server);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + kLocationPagePath);
    QString query = QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(location));
    if (zoom)
        query += QStringLiteral("&zoom=") + QString::number(*zoom);
    query += QStringLiteral("&w=%1&h=%2").arg(width).arg(height);
    url.setQuery(query, QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

std::optional<double> ReadGpsCoordinate(const QString& text)
{
    if (text.size() > kLongestCoordinate)
        return std::nullopt;
    const FormatSettings& format = FormatSettings::Czech();
    QString number = text;
    number.replace(QLatin1Char('.'), format.DecimalSeparator());
    double value = 0;
    if (!format.TryStrToFloat(number, value) || !std::isfinite(value) || value < -180 || value > 180)
        return std::nullopt;
    return value;
}

TGPSBrowser::TGPSBrowser(QWidget* owner) : QWebEngineView(owner)
{
    // A profile without a storage name is kept in memory: nothing of the page stays on disk.
    auto* profile = new QWebEngineProfile(this);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    auto* page = new MapPage(profile, this);
    page->OnRefused = [this] { m_refused = true; };
    LockDown(*page->settings());
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);

    m_poll.setInterval(500);
    connect(&m_poll, &QTimer::timeout, this, &TGPSBrowser::GetGPS);
    connect(page, &QWebEnginePage::loadStarted, this, &TGPSBrowser::PageLoadStarted);
    connect(page, &QWebEnginePage::loadFinished, this, &TGPSBrowser::PageLoadFinished);
    // Every change the engine reports while the page works is a moment the inputs may have moved.
    connect(page, &QWebEnginePage::loadProgress, this, &TGPSBrowser::GetGPS);
    connect(page, &QWebEnginePage::titleChanged, this, &TGPSBrowser::GetGPS);
    connect(page, &QWebEnginePage::urlChanged, this, &TGPSBrowser::GetGPS);
    connect(page, &QWebEnginePage::linkHovered, this, &TGPSBrowser::GetGPS);
}

TGPSBrowser::~TGPSBrowser()
{
    m_poll.stop();
    // Answers still on their way belong to no navigation of ours any more.
    ++m_navigation;
    m_pageLoaded = false;
    // The page goes before its profile, as the engine requires (children would go in the order
    // they were made, the profile first).
    delete page();
}

void TGPSBrowser::Go(const QString& location, std::optional<int> zoom)
{
    const QUrl url = GpsPageUrl(WebServerPage(&App(), QString()), location, width() - 50, height() - 40, zoom);
    ++m_navigation;
    m_pageLoaded = false;
    m_loadFailed = false;
    m_loadedBefore = false;
    m_refused = false;
    m_poll.stop();
    load(url);
}

void TGPSBrowser::SetPollInterval(int milliseconds)
{
    m_poll.setInterval(milliseconds);
}

void TGPSBrowser::PageLoadStarted()
{
    ++m_navigation;
    m_loadedBefore = m_loadedBefore || m_pageLoaded;
    m_pageLoaded = false;
    m_loadFailed = false;
    m_poll.stop();
}

void TGPSBrowser::PageLoadFinished(bool ok)
{
    // A navigation we refused leaves the page that was there, loaded as it was.
    const bool keptPage = !ok && m_refused && m_loadedBefore && url() == m_loadedUrl;
    m_refused = false;
    m_loadedBefore = false;
    if (!ok && !keptPage) {
        m_loadFailed = true;
        return;
    }
    if (ok)
        m_loadedUrl = url();
    m_pageLoaded = true;
    m_poll.start();
    GetGPS();
}

void TGPSBrowser::GetGPS()
{
    if (!m_pageLoaded)
        return;
    const quint64 navigation = m_navigation;
    const QPointer<TGPSBrowser> self(this);
    page()->runJavaScript(kReadInputs, QWebEngineScript::ApplicationWorld, [self, navigation](const QVariant& values) {
        if (self && self->m_navigation == navigation)
            self->TakeInputs(values);
    });
}

void TGPSBrowser::TakeInputs(const QVariant& values)
{
    if (!m_pageLoaded)
        return;
    const QVariantList inputs = values.toList();
    if (inputs.size() != 2 || inputs[0].typeId() != QMetaType::QString || inputs[1].typeId() != QMetaType::QString)
        return;
    const QString xText = inputs[0].toString();
    const QString yText = inputs[1].toString();
    const std::optional<double> x = ReadGpsCoordinate(xText);
    const std::optional<double> y = ReadGpsCoordinate(yText);
    if (!x || !y || *x == GPS_X || *y == GPS_Y)
        return;
    GPS_X = *x;
    GPS_Y = *y;
    if (!OnGetGPS)
        return;
    // The answer arrives from the engine, not from a window's event: a failure meant for the user
    // is shown here rather than left to unwind through the engine.
    try {
        OnGetGPS(*x, *y, xText + QStringLiteral(", ") + yText);
    } catch (const AbortError& e) {
        Ui().ShowMessage(e.message());
    }
}

QImage TGPSBrowser::Snapshot(int timeoutMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_pageLoaded && !m_loadFailed && clock.elapsed() < timeoutMilliseconds)
        WaitAMoment();
    if (!m_pageLoaded)
        return QImage();
    // The engine paints a moment after the page reports itself loaded.
    QImage image = grab().toImage();
    while (!HasContent(image) && clock.elapsed() < timeoutMilliseconds) {
        WaitAMoment();
        image = grab().toImage();
    }
    return image;
}

void PrepareWebEngine()
{
    // The attribute counts only before the application object is made (the scenes program makes
    // its own first and lives without it).
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace beacon
