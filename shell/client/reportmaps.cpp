/*
 * Draws a place's map page into an image with a browser kept off the screen, and installs that
 * drawing as the report window's map provider. InstallReportMaps captures the timeout in the
 * provider, so every later map the report window asks for waits at most that long.
 */
#include "shell/client/reportmaps.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "shell/forms/frmreport.h"
#include "shell/gps/gpsbrowser.h"

namespace beacon {

QImage DrawMapPage(const QString& location, const QSize& size, int zoom, int timeoutMilliseconds)
{
    TGPSBrowser browser;
    // The engine paints only a shown view; this one is never on the screen.
    browser.setAttribute(Qt::WA_DontShowOnScreen);
    browser.resize(size);
    browser.show();
    // A refused location gives a null image at once, with the reason logged, and no wait.
    try {
        browser.Go(location, zoom);
    } catch (const AbortError& e) {
        WriteLog(QStringLiteral("Map picture of \"%1\" not drawn: %2").arg(location, e.message()));
        return QImage();
    }
    // A null picture means the page did not load within the timeout; it is still returned, so the
    // report is drawn without the map.
    QImage picture = browser.Snapshot(timeoutMilliseconds);
    if (picture.isNull())
        WriteLog(QStringLiteral("Map picture of \"%1\" not drawn: the page %2 did not load (waited at most %3 ms)")
                     .arg(location, browser.url().toDisplayString())
                     .arg(timeoutMilliseconds));
    return picture;
}

void InstallReportMaps(int timeoutMilliseconds)
{
    TFormReport::SetMapSnapshotProvider([timeoutMilliseconds](const QString& location, const QSize& size, int zoom) {
        return DrawMapPage(location, size, zoom, timeoutMilliseconds);
    });
}

} // namespace beacon
