// The scenes of the connection manager: its window on a scratch installation with two configuration
// files (the page "Připojení" with the chosen file, and the page "Firebird"), and the question for
// the server administrator's login. Nothing here opens a database.
#include "shell/scenes/scenes.h"

#include "connmgr/frmconnmgr.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

namespace beacon {

namespace {

// A program folder whose global.ini keeps the settings files next to the program.
QString SceneProgramFolder()
{
    static QTemporaryDir folder;
    static const QString program = [] {
        const QString path = folder.path() + QStringLiteral("/office-beacon/");
        QDir().mkpath(path);
        auto write = [&](const QString& name, const QByteArray& text) {
            QFile file(path + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        };
        write(QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\nIniFileName=firma.ini\n");
        write(QStringLiteral("beacon.ini"), "[setting]\nconnection-type=NATIVE-INTERBASE\n"
                                            "connection-string=localhost:/var/lib/firebird/3.0/data/beacon.gdb\n"
                                            "connection-login=sysdba\nconnection-passwd=heslo\n");
        write(QStringLiteral("firma.ini"), "[setting]\nconnection-type=NATIVE-INTERBASE\n"
                                           "connection-string=server.firma.cz:/srv/firebird/firma.fdb\n"
                                           "connection-login=OBEACON\nconnection-passwd=Tajne-Heslo\n");
        return path;
    }();
    return program;
}

std::unique_ptr<QWidget> Window(int page)
{
    auto window = std::make_unique<TFrmConnMgr>(SceneProgramFolder(), QStringList());
    window->findChild<QTabWidget*>(QStringLiteral("pcMain"))->setCurrentIndex(page);
    return window;
}

} // namespace

void RegisterConnMgrScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("connmgr-connection"), [] { return Window(0); });
    registry.Add(QStringLiteral("connmgr-firebird"), [] { return Window(1); });
    registry.Add(QStringLiteral("connmgr-administrator"),
                 [] { return std::make_unique<TFrmAdminLogin>(QStringLiteral("server.firma.cz")); });
}

} // namespace beacon
