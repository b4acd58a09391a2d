/*
 * Implements the scripted UI's overrides. Each one records its call into a list under m_mutex, and
 * questions and input boxes then take their answer from the front of the test's queues. When a
 * queue is empty, the test fails and the call is answered as a user who cancels. Run-and-wait jobs
 * go to the shell's real RunAndWait.
 */
#include "shell/testing/scriptedui.h"

#include "shell/jobs/runandwait.h"

#include <QMutexLocker>
#include <gtest/gtest.h>

namespace beacon::shelltest {

// The lock is held only while the caption is appended and is released before the job runs. A job
// that records a balloon or sound takes m_mutex again, and that would block if the lock were still
// held.
void ScriptedUi::RunAndWait(const QString& caption, const std::function<void()>& job)
{
    {
        QMutexLocker lock(&m_mutex);
        waitCaptions << caption;
    }
    beacon::RunAndWait(job);
}

UiAnswer ScriptedUi::Ask(const QString& text, UiButtons buttons)
{
    QMutexLocker lock(&m_mutex);
    questions << text;
    // With no queued answer, YesNoCancel gets Cancel and every other button set gets No.
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return buttons == UiButtons::YesNoCancel ? UiAnswer::Cancel : UiAnswer::No;
    }
    const UiAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedUi::InputText(const QString& caption, const QString& prompt, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    inputPrompts << QStringList{caption, prompt, text}.join(QLatin1Char('|'));
    if (inputs.empty()) {
        ADD_FAILURE() << "unexpected input box: " << caption.toStdString();
        return std::nullopt;
    }
    const std::optional<QString> answer = inputs.front();
    inputs.pop_front();
    return answer;
}

// Only records the path; the result is whatever the test set in openPathSucceeds.
bool ScriptedUi::OpenPath(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    paths << path;
    return openPathSucceeds;
}

void ScriptedUi::ShowBalloon(TBalloonIconType kind, const QString& title, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    balloons << QStringList{QString::number(kind), title, text}.join(QLatin1Char('|'));
}

// The base class records the sound, and the lock makes that safe from other threads.
void ScriptedUi::PlaySound(int kind)
{
    QMutexLocker lock(&m_mutex);
    coretest::RecordingUi::PlaySound(kind);
}

// The list is returned by value while the lock is still held.
QStringList ScriptedUi::Snapshot(const QStringList& records) const
{
    QMutexLocker lock(&m_mutex);
    return records;
}

} // namespace beacon::shelltest
