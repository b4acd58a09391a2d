#pragma once
// Shared pieces of the global object's tests: a scratch installation (program folder, user data
// folder, common data folder) under the test scratch folder, a fixed clock and user-interface
// services that record what they were asked.
#include "global/clientglobal.h"
#include "base/utilities.h"
#include "base/uiservices.h"
#include "testing/recordingui.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace beacon::globaltest {

// 31 March 2024, a Sunday, 10:15:30.123.
inline QDateTime FixedNow()
{
    return QDateTime(QDate(2024, 3, 31), QTime(10, 15, 30, 123));
}

using testfiles::WriteBytes;
// The settings and logs a test reads may be missing: then they read empty.
inline QByteArray ReadFile(const QString& path)
{
    return testfiles::ReadBytesOrEmpty(path);
}

// A scratch installation: XDG_DATA_HOME and BEACON_COMMON_DATA_DIR point into it, the program
// folder is its "prog" folder, and user-interface calls are recorded.
class GlobalFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(qEnvironmentVariable("BEACON_TEST_TMP"));
        m_dir = std::make_unique<QTemporaryDir>(qEnvironmentVariable("BEACON_TEST_TMP") + QStringLiteral("/global-XXXXXX"));
        ASSERT_TRUE(m_dir->isValid());
        root = m_dir->path() + QLatin1Char('/');
        programDir = root + QStringLiteral("prog/");
        userData = root + QStringLiteral("xdg");
        commonData = root + QStringLiteral("common");
        QDir().mkpath(programDir);
        qputenv("XDG_DATA_HOME", userData.toUtf8());
        qputenv("BEACON_COMMON_DATA_DIR", commonData.toUtf8());
        SetCommonAppDataFolder(QString());
        m_ui = std::make_unique<coretest::UiServicesScope<>>();
        ui = &**m_ui;
    }

    void TearDown() override
    {
        global.reset();
        m_ui.reset();
        SetCommonAppDataFolder(QString());
        qunsetenv("BEACON_COMMON_DATA_DIR");
        qunsetenv("XDG_DATA_HOME");
    }

    // A global object on the scratch installation with the fixed clock (not yet InitNew).
    TLNVGlobal& MakeGlobal(const QStringList& arguments = QStringList())
    {
        global = NewSQLObject<TLNVGlobal>();
        global->Clock = [this] { return now; };
        global->SetProgramDir(programDir);
        global->SetArguments(arguments);
        return *global;
    }

    QString UserFolder() const { return userData + QStringLiteral("/Office Beacon/"); }
    QString CommonFolder() const { return commonData + QStringLiteral("/Office Beacon/"); }

    QString root;
    QString programDir;
    QString userData;
    QString commonData;
    QDateTime now = FixedNow();
    coretest::RecordingUi* ui = nullptr;
    std::unique_ptr<TLNVGlobal> global;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<coretest::UiServicesScope<>> m_ui;
};

} // namespace beacon::globaltest
