#pragma once
// User-interface services for tests of windows and of code that asks the user: the core's
// RecordingUi (messages, started programs, opened addresses, file dialogs) plus what the desktop
// asks besides. Answers to questions and input boxes come from queues the test fills before the
// action; a question or input box without a queued answer fails the test (an unexpected dialog)
// and is answered as a user who cancels. Run-and-wait jobs run through the shell's real
// run-and-wait with its wait window, so no test ever waits in a dialog.
//
//     coretest::UiServicesScope<ScriptedUi> ui;
//     ui->answers.push_back(UiAnswer::Yes);
//     ... the action ...
//     EXPECT_EQ(ui->questions, QStringList{"Opravdu odstranit?"});
//
// Balloons and sounds may come from any thread (take Snapshot(balloons) while threads run); everything else
// is asked on the GUI thread.
#include "testing/recordingui.h"

#include <QMutex>
#include <QStringList>
#include <deque>
#include <optional>

namespace beacon::shelltest {

class ScriptedUi : public coretest::RecordingUi
{
public:
    // --- answers, taken from the front ------------------------------------------------------
    std::deque<UiAnswer> answers;
    std::deque<std::optional<QString>> inputs; // nothing: the user cancels
    bool openPathSucceeds = true;

    // --- records ----------------------------------------------------------------------------
    QStringList questions;
    QStringList inputPrompts;  // caption + "|" + prompt + "|" + proposed text
    QStringList paths;         // local files and folders handed to the desktop
    QStringList balloons;      // kind + "|" + title + "|" + text
    QStringList waitCaptions;

    void RunAndWait(const QString& caption, const std::function<void()>& job) override;
    UiAnswer Ask(const QString& text, UiButtons buttons) override;
    std::optional<QString> InputText(const QString& caption, const QString& prompt, const QString& text) override;
    bool OpenPath(const QString& path) override;
    void ShowBalloon(TBalloonIconType kind, const QString& title, const QString& text) override;
    // Recorded in `sounds` under the lock (sounds too may come from any thread).
    void PlaySound(int kind) override;

    // A copy of a record list taken under the lock.
    QStringList Snapshot(const QStringList& records) const;

private:
    mutable QMutex m_mutex;
};

} // namespace beacon::shelltest
