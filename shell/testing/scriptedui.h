#pragma once
// User-interface services for tests of windows and of code that asks the user: the answers come
// from queues the test fills before the action, and everything asked or shown is recorded, so no
// test waits in a dialog. A question, input box or file dialog without a queued answer fails the
// test (an unexpected dialog) and is answered as a user who cancels. Run-and-wait jobs run
// through the shell's real run-and-wait with its wait window.
//
//     ScriptedUiScope scope;
//     scope.ui.answers.push_back(UiAnswer::Yes);
//     ... the action ...
//     EXPECT_EQ(scope.ui.questions, QStringList{"Opravdu odstranit?"});
//
// Records may be written from any thread; read them after the action has finished.
#include "base/uiservices.h"

#include <QMutex>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace beacon::test {

class ScriptedUi : public UiServices
{
public:
    // --- answers, taken from the front ------------------------------------------------------
    std::deque<UiAnswer> answers;
    std::deque<std::optional<QString>> inputs; // nothing: the user cancels
    std::deque<QString> openFiles;             // empty text: the user cancels
    std::deque<QString> saveFiles;
    bool openUrlResult = true;
    bool openPathResult = true;
    bool startProgramResult = true;

    // --- records ----------------------------------------------------------------------------
    QStringList messages;
    QStringList questions;
    QStringList inputPrompts;  // caption + "|" + prompt + "|" + proposed text
    QStringList urls;          // addresses that passed the http(s) check
    QStringList paths;
    QStringList programs;      // path and arguments joined by blanks
    QStringList balloons;      // kind + "|" + title + "|" + text
    QStringList waitCaptions;
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    int terminateRequests = 0;

    QString SelectOpenFile(const FileDialogRequest& request) override;
    QString SelectSaveFile(const FileDialogRequest& request) override;
    void RunAndWait(const QString& caption, const std::function<void()>& job) override;
    void ShowMessage(const QString& text) override;
    bool StartProgram(const QString& absolutePath, const QStringList& arguments) override;
    void RequestTerminate() override;
    UiAnswer Ask(const QString& text, UiButtons buttons) override;
    std::optional<QString> InputText(const QString& caption, const QString& prompt, const QString& text) override;
    bool OpenPath(const QString& path) override;
    void ShowBalloon(TBalloonIconType kind, const QString& title, const QString& text) override;

    // A copy of a record list, taken under the lock (for records written by other threads).
    QStringList Snapshot(const QStringList& records) const;

protected:
    bool OpenWebAddress(const QString& address) override;

private:
    mutable QMutex m_mutex;
};

// Installs a ScriptedUi for its lifetime and restores the services before it.
class ScriptedUiScope
{
public:
    ScriptedUiScope();
    ~ScriptedUiScope();
    ScriptedUiScope(const ScriptedUiScope&) = delete;
    ScriptedUiScope& operator=(const ScriptedUiScope&) = delete;

private:
    std::unique_ptr<UiServices> m_previous; // set before ui is

public:
    ScriptedUi& ui;
};

} // namespace beacon::test
