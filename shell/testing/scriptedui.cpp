#include "shell/testing/scriptedui.h"

#include "shell/jobs/runandwait.h"

#include <QMutexLocker>
#include <gtest/gtest.h>

namespace beacon::test {

namespace {

ScriptedUi* Install(std::unique_ptr<UiServices>& previous)
{
    auto scripted = std::make_unique<ScriptedUi>();
    ScriptedUi* raw = scripted.get();
    previous = SetUiServices(std::move(scripted));
    return raw;
}

} // namespace

QString ScriptedUi::SelectOpenFile(const FileDialogRequest& request)
{
    QMutexLocker lock(&m_mutex);
    openRequests.push_back(request);
    if (openFiles.empty()) {
        ADD_FAILURE() << "unexpected open dialog for " << request.filterMask.toStdString();
        return QString();
    }
    const QString answer = openFiles.front();
    openFiles.pop_front();
    return answer;
}

QString ScriptedUi::SelectSaveFile(const FileDialogRequest& request)
{
    QMutexLocker lock(&m_mutex);
    saveRequests.push_back(request);
    if (saveFiles.empty()) {
        ADD_FAILURE() << "unexpected save dialog for " << request.fileName.toStdString();
        return QString();
    }
    const QString answer = saveFiles.front();
    saveFiles.pop_front();
    return answer;
}

void ScriptedUi::RunAndWait(const QString& caption, const std::function<void()>& job)
{
    {
        QMutexLocker lock(&m_mutex);
        waitCaptions << caption;
    }
    beacon::RunAndWait(job);
}

void ScriptedUi::ShowMessage(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    messages << text;
}

bool ScriptedUi::StartProgram(const QString& absolutePath, const QStringList& arguments)
{
    QMutexLocker lock(&m_mutex);
    programs << (QStringList{absolutePath} + arguments).join(QLatin1Char(' '));
    return startProgramResult;
}

void ScriptedUi::RequestTerminate()
{
    QMutexLocker lock(&m_mutex);
    ++terminateRequests;
}

UiAnswer ScriptedUi::Ask(const QString& text, UiButtons buttons)
{
    QMutexLocker lock(&m_mutex);
    questions << text;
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
    const bool confirmed = inputs.front().has_value();
    const QString answer = inputs.front().value_or(QString());
    inputs.pop_front();
    if (!confirmed)
        return std::nullopt;
    return answer;
}

bool ScriptedUi::OpenPath(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    paths << path;
    return openPathResult;
}

void ScriptedUi::ShowBalloon(TBalloonIconType kind, const QString& title, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    balloons << QStringList{QString::number(kind), title, text}.join(QLatin1Char('|'));
}

QStringList ScriptedUi::Snapshot(const QStringList& records) const
{
    QMutexLocker lock(&m_mutex);
    return records;
}

bool ScriptedUi::OpenWebAddress(const QString& address)
{
    QMutexLocker lock(&m_mutex);
    urls << address;
    return openUrlResult;
}

ScriptedUiScope::ScriptedUiScope()
    : ui(*Install(m_previous))
{
}

ScriptedUiScope::~ScriptedUiScope()
{
    SetUiServices(std::move(m_previous));
}

} // namespace beacon::test
