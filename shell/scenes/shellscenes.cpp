// The scenes of the shell's own windows: the wait window (with progress, blinking and
// "Přerušit"), the error window in both modes, and the in-application balloon of a desktop
// without a tray.
#include "shell/scenes/scenes.h"

#include "shell/errors/errorwindow.h"
#include "shell/jobs/waitwindow.h"
#include "shell/tray/inappballoon.h"

#include <QIcon>

namespace beacon {

namespace {

// Progress is set to 3 of 10. The blinking variant passes an empty text and starts the window's
// timer, while the other shows a caption instead.
std::unique_ptr<QWidget> WaitScene(bool blinking)
{
    auto window = std::make_unique<TFrmWait>(nullptr);
    window->Progress(3, 10, blinking ? QString() : QStringLiteral("importují se události ..."));
    if (blinking)
        window->tmrStartTimer();
    return window;
}

// Work that may be stopped: the window offers "Přerušit".
std::unique_ptr<QWidget> WaitCancelScene()
{
    // The cancel button is turned on before the progress is set to 412 of 1000.
    auto window = std::make_unique<TFrmWait>(nullptr);
    window->ShowCancel(true);
    window->Progress(412, 1000, QStringLiteral("Ukládám záznamy (řádků: 41250)"));
    return window;
}

// The message is set before the mode. The registrations pass mode 0 for the scene named critical
// and mode 1 for the one named noncritical.
std::unique_ptr<QWidget> ErrorScene(int mode, const QString& text)
{
    auto window = std::make_unique<TFrmError>(nullptr);
    window->SetMessage(text);
    window->SetMode(mode);
    return window;
}

// The title and text go through NormaliseBalloon with kBalloonTimeoutMax before the balloon shows
// them, with an empty icon.
std::unique_ptr<QWidget> BalloonScene(TBalloonIconType kind, const QString& title, const QString& text)
{
    auto balloon = std::make_unique<TInAppBalloon>(nullptr);
    balloon->ShowBalloon(NormaliseBalloon(kind, title, text, kBalloonTimeoutMax), QIcon());
    return balloon;
}

} // namespace

// WaitCancelScene already has the builder's signature, so it is passed as it is. The other scenes
// need a lambda to bind their arguments. The texts break lines with "\r\n".
void RegisterShellScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("shell-wait-progress"), [] { return WaitScene(false); });
    registry.Add(QStringLiteral("shell-wait-blinking"), [] { return WaitScene(true); });
    registry.Add(QStringLiteral("shell-wait-cancel"), WaitCancelScene);
    registry.Add(QStringLiteral("shell-error-critical"), [] {
        return ErrorScene(0, QStringLiteral("Chyba při čtení z databáze: connection lost to database\r\n"
                                            "SELECT * FROM evizak WHERE typobj=4 AND (nazev LIKE '%šroub%')\r\n"
                                            "Připojení: Server=db.firma.cz;User=SYSDBA;Password=tajneheslo"));
    });
    registry.Add(QStringLiteral("shell-error-noncritical"), [] {
        return ErrorScene(1, QStringLiteral("Pole „Datum splatnosti“ musí být vyplněno a nesmí předcházet datu "
                                            "vystavení dokladu, jinak fakturu nelze uložit.\r\n"
                                            "Opravte údaj na záložce Platba a uložte znovu.\r\n\r\n"
                                            "Nejedná se o kritickou chybu!"));
    });
    registry.Add(QStringLiteral("shell-balloon-warning"), [] {
        return BalloonScene(biWarning, QStringLiteral("Office Calendar"),
                            QStringLiteral("Upozornění na 2 nové události\r\n[14.3.2024 10:00] Porada obchodního "
                                           "oddělení\r\n[14.3.2024 13:30] Schůzka s dodavatelem – Žďár nad Sázavou"));
    });
    registry.Add(QStringLiteral("shell-balloon-info"), [] {
        return BalloonScene(biInfo, QStringLiteral("Nové upozornění"),
                            QStringLiteral("Připomenutí „Kontrola smlouvy č. 2024/117“ bylo vytvořeno na 21.3.2024."));
    });
}

} // namespace beacon
