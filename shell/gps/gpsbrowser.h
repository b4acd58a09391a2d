#pragma once
// The map page of a place: a web view that opens the location page of the system's web server
// (setting "web-server") for a location text and reads the coordinates the page writes into the
// inputs `egpssox` and `egpssoy` of its form "form" while the user moves the map. Dialogs of
// records with a place (organisations, calendar events) show it and store the coordinates; the
// report window draws the page into its map pictures.
//
// Only this library links the web engine, so only what shows a map carries it.
//
// The page is outside input. It is loaded only from http(s) addresses, in a profile of its own
// kept in memory (no cookies or cache on disk), with no access to local files, no plug-ins,
// windows, clipboard, full screen or device permissions, and no object of ours is published to
// its scripts. Our reading of the inputs runs in a script world of its own that the page's scripts
// cannot see.
//
// The page signals no change of its inputs, so they are read on every change the engine reports
// (load progress, title, address, hovered links) and by a poll while the page is loaded.
#include <QImage>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <optional>

namespace beacon {

// The location page for a location text: the web server's address followed by
// "/gps/get_gps.asp?q=<location>&w=<width>&h=<height>", with "&zoom=<zoom>" after q when a zoom
// is given. The location is percent-encoded, so "&", "#" or "?" in an address stay part of q.
// AbortError when the web server's address is not an http(s) address.
QUrl GpsPageUrl(const QString& webServer, const QString& location, int width, int height,
                std::optional<int> zoom = std::nullopt);

// One coordinate as the page writes it: a decimal point or a decimal comma, read with the
// system's decimal comma. Nothing for a text that is not a number or lies outside -180..180.
std::optional<double> ReadGpsCoordinate(const QString& text);

using THndlOnGetGPS = std::function<void(double x, double y, const QString& txt)>;

class TGPSBrowser : public QWebEngineView
{
    Q_OBJECT

public:
    explicit TGPSBrowser(QWidget* owner = nullptr);
    ~TGPSBrowser() override;

    // Fired when both coordinates differ from the last ones: x, y and the two input texts as read,
    // joined by ", ".
    THndlOnGetGPS OnGetGPS;
    // The last coordinates read (0 until the first).
    double GPS_X = 0;
    double GPS_Y = 0;

    // Opens the location page for the text on the system's web server (WebServerPage), sized to
    // the control (width - 50, height - 40), with the zoom when one is given. Clears the
    // page-loaded flag. AbortError when the setting "web-server" is not an http(s) address;
    // nothing is loaded then.
    void Go(const QString& location, std::optional<int> zoom = std::nullopt);
    // Whether the page opened by the last navigation has loaded.
    bool PageLoaded() const { return m_pageLoaded; }
    // Asks the page for its two inputs; the answer comes back on the GUI thread and fires
    // OnGetGPS when both coordinates changed. Nothing before the page has loaded.
    void GetGPS();
    // How often the inputs are read while the page is loaded (milliseconds; default 500).
    void SetPollInterval(int milliseconds);

    // The page as drawn, once it has loaded and painted, waiting at most the given time; a null
    // image when the page did not load in that time or its load failed (a server that is not
    // there ends the wait at once). The control must be shown (a window kept off the screen with
    // Qt::WA_DontShowOnScreen will do).
    QImage Snapshot(int timeoutMilliseconds);

private:
    void PageLoadStarted();
    void PageLoadFinished(bool ok);
    void TakeInputs(const QVariant& values);

    bool m_pageLoaded = false;
    // The load of the last navigation ended without a page.
    bool m_loadFailed = false;
    // The address of the page that loaded last, whether a page was loaded when the current
    // navigation started, and whether a navigation since has been refused: a refused navigation
    // ends as a failed load that leaves the loaded page in place.
    QUrl m_loadedUrl;
    bool m_loadedBefore = false;
    bool m_refused = false;
    // Counts navigations, so an answer of a page that was left since it was asked is dropped.
    quint64 m_navigation = 0;
    QTimer m_poll;
};

// What a program that shows the map does before it makes its QApplication: the engine draws
// through OpenGL contexts shared between windows, and as root (where CI runs) Chromium's sandbox
// cannot start, so it is turned off there (the pages shown are the system's own web server's).
// After the application object exists only the sandbox part takes effect, until the first map.
void PrepareWebEngine();

} // namespace beacon
