#pragma once
// The map pictures of the client's reports: the report window (shell/forms) knows nothing of the
// web engine and draws a place's map only through a provider; the client, which carries both the
// report window and the map-page browser, installs one that opens the location page of the
// system's web server in a browser kept off the screen and draws it.
//
// A report waits for its map a bounded time: a web server that is not there gives no map at once,
// one that does not answer gives none after the wait, and the report is drawn without the map.
#include <QImage>
#include <QSize>
#include <QString>

namespace beacon {

// How long a report waits for one map page (milliseconds).
inline constexpr int kReportMapTimeoutMs = 15000;

// The location page of the place at the zoom, drawn in a browser of the given size; a null image
// when the page did not load within the time or the web server's setting is not a web address
// (both written to the log).
QImage DrawMapPage(const QString& location, const QSize& size, int zoom, int timeoutMilliseconds);

// Makes the report window draw its map pictures through DrawMapPage.
void InstallReportMaps(int timeoutMilliseconds = kReportMapTimeoutMs);

} // namespace beacon
