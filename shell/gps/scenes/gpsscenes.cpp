// The scene of the map page: the browser at the size of the report's map picture, showing the
// stand-in location page served on loopback, with the coordinates it reported in its caption.
#include "shell/scenes/scenes.h"

#include "shell/gps/gpsbrowser.h"
#include "shell/gps/testing/mappageserver.h"
#include "testing/testcontext.h"

#include <stdexcept>

namespace beacon {

namespace {

std::unique_ptr<QWidget> MapPageScene()
{
    PrepareWebEngine();
    auto browser = std::make_unique<TGPSBrowser>();
    browser->resize(420, 280);
    auto* server = new gpstest::MapPageServer(browser.get());
    server->SetPosition(QStringLiteral("49.1951"), QStringLiteral("16.6068"));
    TGPSBrowser* shown = browser.get();
    browser->OnGetGPS = [shown](double, double, const QString& text) {
        shown->setWindowTitle(QStringLiteral("Mapa – %1").arg(text));
    };
    coretest::TestContext context;
    context.settings[QStringLiteral("web-server")] = server->Address();
    {
        AppContextScope scope(&context);
        browser->Go(QStringLiteral("Brno, Náměstí Svobody 1"));
    }
    browser->show();
    if (browser->Snapshot(gpstest::kEngineWait).isNull())
        throw std::runtime_error("the map page did not load");
    return browser;
}

} // namespace

void RegisterGpsScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("gps-browser"), MapPageScene);
}

} // namespace beacon
