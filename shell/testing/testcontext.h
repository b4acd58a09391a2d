#pragma once
// A program context for shell tests that need settings, a dictionary and a log but no database:
// settings and dictionary entries are what the test puts in, log lines are recorded (from any
// thread). Asking it for a connection is a test fault.
//
//     ShellTestContext context;            // set as the process's context for its lifetime
//     context.settings["threaded"] = "true";
#include "base/appcontext.h"
#include "base/errors.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <map>

namespace beacon::test {

class ShellTestContext : public AppContext
{
public:
    ShellTestContext() : m_scope(this) {}

    std::map<QString, QString> settings;    // by lower-case name
    std::map<QString, QString> dictionary;  // key -> text

    QStringList Log() const
    {
        QMutexLocker lock(&m_mutex);
        return m_log;
    }

    QString ProgramDir() const override { return QDir::tempPath() + u'/'; }
    QString GetAppDir() const override { return ProgramDir(); }
    QString GetUsrDir() const override { return ProgramDir(); }
    QString GetLanguageDir() override { return ProgramDir(); }
    void WriteLog(const QString& text) override
    {
        QMutexLocker lock(&m_mutex);
        m_log << text;
    }
    QString Translate(const QString& key, const QString& defaultText) override
    {
        QMutexLocker lock(&m_mutex);
        const auto found = dictionary.find(key);
        return found == dictionary.end() ? defaultText : found->second;
    }
    QString GetSetting(const QString& name) const override
    {
        const auto found = settings.find(name.toLower());
        return found == settings.end() ? QString() : found->second;
    }
    void SetSetting(const QString& name, const QString& text) override { settings[name.toLower()] = text.trimmed(); }
    TZelDBModel& GetConnection() override { throw std::logic_error("the shell test context has no database"); }
    std::unique_ptr<TZelDBModel> NewConnection() override
    {
        throw std::logic_error("the shell test context has no database");
    }
    int ProgramBuild() const override { return 1; }
    int LastDbBuild() const override { return 1; }
    void LoadLastDbBuild() override {}
    void StoreDbBuild(int, TZelDBModel&) override {}
    int CurrentUserIdent() const override { return 1; }
    std::uint32_t RightsMask() const override { return 0; }
    bool IsAdministrator() const override { return false; }

private:
    mutable QMutex m_mutex;
    QStringList m_log;
    AppContextScope m_scope;
};

} // namespace beacon::test
