#pragma once
// A running client for tests: the global object of a scratch installation under the given folder
// (its program folder, user data and common data folders), whose settings file names the test's
// database, set as the process's application context for the life of the object. The environment
// it changes (XDG_DATA_HOME, BEACON_COMMON_DATA_DIR) is put back when it goes.
#include "base/appcontext.h"
#include "base/utilities.h"
#include "global/clientglobal.h"
#include "testfiles.h"

#include <QString>
#include <memory>

namespace beacon::coretest {

class ScratchClient
{
public:
    // root: a folder of the test, ending with "/"; database: the embedded database file.
    ScratchClient(const QString& root, const QString& database)
    {
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("xdg")).toUtf8());
        qputenv("BEACON_COMMON_DATA_DIR", (root + QStringLiteral("common")).toUtf8());
        SetCommonAppDataFolder(QString());
        const QString programDir = root + QStringLiteral("prog/");
        testfiles::WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
        testfiles::WriteBytes(programDir + QStringLiteral("firma.ini"),
                              "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=" + database.toUtf8() +
                                  "\nconnection-login=\nconnection-passwd=\n");
        m_global = NewSQLObject<TLNVGlobal>();
        m_global->SetProgramDir(programDir);
        m_global->SetArguments({QStringLiteral("firma.ini")});
        m_global->InitNew();
        m_global->LoadSettings();
        m_scope = std::make_unique<AppContextScope>(m_global.get());
    }

    ~ScratchClient()
    {
        m_scope.reset();
        m_global.reset();
        SetCommonAppDataFolder(QString());
        qunsetenv("BEACON_COMMON_DATA_DIR");
        qunsetenv("XDG_DATA_HOME");
    }

    ScratchClient(const ScratchClient&) = delete;
    ScratchClient& operator=(const ScratchClient&) = delete;

    TLNVGlobal& Global() const { return *m_global; }

private:
    std::unique_ptr<TLNVGlobal> m_global;
    std::unique_ptr<AppContextScope> m_scope;
};

} // namespace beacon::coretest
