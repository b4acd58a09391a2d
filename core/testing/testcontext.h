#pragma once
// The running program as the record core asks for it, for tests: a logged-in user, settings, a
// captured log, a dictionary, a main connection the test hands over, builds, and folders in the
// scratch area.
// Install it with AppContextScope for the life of a test.
#include "base/appcontext.h"
#include "base/errors.h"
#include "db/dbmodel.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace beacon::coretest {

class TestContext : public AppContext
{
public:
    int user = 7;
    bool administrator = false;
    std::uint32_t rightsMask = 0;
    int programBuild = 1;
    int lastDbBuild = 1;
    QString programDir = QDir::tempPath() + u'/';
    QString appDir;        // empty: the program folder
    QString iniFileName;   // empty: settings.ini in the program folder
    // Settings by name; with strictSettings a setting not in the map cannot be set (a typo in a
    // setting's name fails the test instead of passing unseen).
    std::map<QString, QString> settings;
    bool strictSettings = false;
    // The main connection (borrowed) and how a worker's own connection is made (none when unset).
    TZelDBModel* connection = nullptr;
    std::function<std::unique_ptr<TZelDBModel>()> newConnection;

    // Dictionary texts by key; a key not in the map translates to its default text.
    std::map<QString, QString> dictionary;

    // The lines written to the log. WriteLog may come from any thread; the test reads the lines
    // once the threads that write them have ended.
    QStringList log;

    QString ProgramDir() const override { return programDir; }
    QString GetAppDir() const override { return appDir.isEmpty() ? programDir : appDir; }
    QString GetUsrDir() const override { return GetAppDir(); }
    QString GetLanguageDir() override { return GetAppDir() + QStringLiteral("Language/"); }
    QString GetIniFileName() override
    {
        return iniFileName.isEmpty() ? programDir + QStringLiteral("settings.ini") : iniFileName;
    }
    void WriteLog(const QString& text) override
    {
        QMutexLocker lock(&m_logMutex);
        log << text;
    }
    QString Translate(const QString& key, const QString& defaultText) override
    {
        const auto it = dictionary.find(key);
        return it == dictionary.end() ? defaultText : it->second;
    }
    QString GetSetting(const QString& name) const override
    {
        const auto it = settings.find(name);
        return it == settings.end() ? QString() : it->second;
    }
    void SetSetting(const QString& name, const QString& text) override
    {
        if (strictSettings && !settings.count(name))
            throw AbortError(QStringLiteral("unknown setting ") + name);
        settings[name] = text;
    }
    TZelDBModel& GetConnection() override
    {
        if (!connection)
            throw std::logic_error("the test gave its context no main connection");
        return *connection;
    }
    std::unique_ptr<TZelDBModel> NewConnection() override { return newConnection ? newConnection() : nullptr; }
    int ProgramBuild() const override { return programBuild; }
    int LastDbBuild() const override { return lastDbBuild; }
    void LoadLastDbBuild() override {}
    void StoreDbBuild(int, TZelDBModel&) override {}
    int CurrentUserIdent() const override { return user; }
    std::uint32_t RightsMask() const override { return administrator ? 0xFFFFFFFFu : rightsMask; }
    bool IsAdministrator() const override { return administrator; }

private:
    QMutex m_logMutex;
};

} // namespace beacon::coretest
