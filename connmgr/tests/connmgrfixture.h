#pragma once
// The scratch installation the connection manager's tests run on: a program folder, the user's data
// folder (XDG_DATA_HOME) holding the configuration folder and the common data folder, scripted
// user-interface services, and the window made on that installation.
#include "connmgr/frmconnmgr.h"
#include "db/firebird/firebirdmodel.h"
#include "shell/controls/boundcontrols.h"
#include "shell/testing/scriptedui.h"
#include "testfiles.h"
#include "base/utilities.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace beacon::connmgrtest {

using testfiles::ReadBytes;
using testfiles::WriteBytes;

class ConnMgrFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNativeInterbase();
        m_dir = testfiles::ScratchDir(QStringLiteral("connmgr"));
        root = m_dir->path() + QLatin1Char('/');
        programDir = root + QStringLiteral("prog/");
        QDir().mkpath(programDir);
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("xdg")).toUtf8());
        qputenv("BEACON_COMMON_DATA_DIR", (root + QStringLiteral("common")).toUtf8());
        SetCommonAppDataFolder(QString());
    }

    void TearDown() override
    {
        window.reset();
        SetCommonAppDataFolder(QString());
        qunsetenv("BEACON_COMMON_DATA_DIR");
        qunsetenv("XDG_DATA_HOME");
    }

    // The folder the client reads its settings files from (user folders on).
    QString ConfigFolder() const { return root + QStringLiteral("xdg/Office Beacon/"); }
    QString LanguageFolder() const { return root + QStringLiteral("common/Office Beacon/Language/"); }

    void WriteConfig(const QString& name, const QByteArray& text) { WriteBytes(ConfigFolder() + name, text); }

    TFrmConnMgr& MakeWindow(const QStringList& arguments = {})
    {
        window = std::make_unique<TFrmConnMgr>(programDir, arguments);
        window->AskAdministrator = [this](const QString& server) -> std::optional<TAdminCredentials> {
            adminQuestions << server;
            return administrator;
        };
        return *window;
    }

    template <class T = QLineEdit>
    T& Child(const char* name) const
    {
        T* child = window->findChild<T*>(QString::fromLatin1(name));
        if (!child)
            throw std::logic_error(std::string("no child ") + name);
        return *child;
    }

    // Types into a bound edit as a user does: the text, then the focus leaves (Commit).
    void Type(const char* name, const QString& text)
    {
        auto& edit = Child<TTvEdit>(name);
        edit.setText(text);
        edit.Commit();
    }

    QString root;
    QString programDir;
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    std::unique_ptr<TFrmConnMgr> window;
    std::optional<TAdminCredentials> administrator;
    QStringList adminQuestions;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace beacon::connmgrtest
