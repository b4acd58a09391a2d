#pragma once
// Shared pieces of the global object's tests: a scratch installation (program folder, user data
// folder, common data folder) under the test scratch folder, a fixed clock and user-interface
// services that record what they were asked.
#include "global/clientglobal.h"
#include "base/utilities.h"
#include "base/uiservices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace beacon::globaltest {

struct RecordingUi : UiServices
{
    QStringList messages;
    QStringList started;      // absolute path + arguments joined by blanks
    QStringList opened;       // web addresses handed over
    int terminateRequests = 0;
    QString fileToChoose;     // answer of the open dialog
    QStringList dialogMasks;

    QString SelectOpenFile(const FileDialogRequest& request) override
    {
        dialogMasks << request.filterMask;
        return fileToChoose;
    }
    QString SelectSaveFile(const FileDialogRequest&) override { return QString(); }
    void ShowMessage(const QString& text) override { messages << text; }
    bool StartProgram(const QString& path, const QStringList& arguments) override
    {
        started << (QStringList{path} + arguments).join(QLatin1Char(' '));
        return true;
    }
    void RequestTerminate() override { ++terminateRequests; }

protected:
    bool OpenWebAddress(const QString& address) override
    {
        opened << address;
        return true;
    }
};

// 31 March 2024, a Sunday, 10:15:30.123.
inline QDateTime FixedNow()
{
    return QDateTime(QDate(2024, 3, 31), QTime(10, 15, 30, 123));
}

inline void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(content);
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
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
        auto recording = std::make_unique<RecordingUi>();
        ui = recording.get();
        m_previousUi = SetUiServices(std::move(recording));
    }

    void TearDown() override
    {
        global.reset();
        SetUiServices(std::move(m_previousUi));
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
    RecordingUi* ui = nullptr;
    std::unique_ptr<TLNVGlobal> global;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UiServices> m_previousUi;
};

} // namespace beacon::globaltest
