#include "scripts.h"

#include "base/errors.h"
#include "scriptobjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QSaveFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace beacon::objects {

namespace {

std::atomic<int> g_makerIdents{1};
TPelScriptMaker* g_currentMaker = nullptr;

// Stops a run that takes longer than its limit.
class Watchdog
{
public:
    Watchdog(int milliseconds, std::function<void()> expire)
    {
        if (milliseconds <= 0)
            return;
        m_thread = std::thread([this, milliseconds, expire = std::move(expire)] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_finished; }))
                expire();
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace

// ------------------------------------------------------------------------------------------------
// Processor

namespace {

// A frame of the engine's stack trace, "function:row:column:file": its row and column (0 when
// the engine gives none).
void ReadTraceFrame(const QString& frame, int& row, int& column)
{
    const QStringList parts = frame.split(u':');
    if (parts.size() >= 3) {
        row = parts[1].toInt();
        column = qMax(0, parts[2].toInt());
    }
}

} // namespace

struct TPelProcesor::Host
{
    explicit Host(TPelProcesor* processor) : host(processor) {}
    TPelScriptHost host;
    QString program;              // the compiled source as a function expression
    std::shared_ptr<bool> alive; // true while a run lasts
};

TPelProcesor::TPelProcesor(TPelScriptMaker* maker)
    : m_maker(maker), m_engine(std::make_unique<QJSEngine>()), m_host(std::make_unique<Host>(this))
{
    // The host is a member of the processor: an engine that owned it would delete it once a
    // garbage collection found its wrapper unreferenced (at the next turn of the event loop), and
    // the processor would delete it a second time.
    QJSEngine::setObjectOwnership(&m_host->host, QJSEngine::CppOwnership);
    // Nothing but the language itself: no console, no Qt object, no module loading.
    QJSValue host = m_engine->newQObject(&m_host->host);
    m_engine->globalObject().setProperty(QStringLiteral("Writeln"), host.property(QStringLiteral("Writeln")));
    m_engine->globalObject().setProperty(QStringLiteral("WriteToLog"), host.property(QStringLiteral("WriteToLog")));
}

TPelProcesor::~TPelProcesor()
{
    m_engine->collectGarbage();
}

void TPelProcesor::CollectGarbage()
{
    m_engine->collectGarbage();
}

TZelFields& TPelProcesor::Values()
{
    if (!m_values)
        m_values = std::make_unique<TZelFields>();
    return *m_values;
}

void TPelProcesor::ResetError()
{
    ErrorFlag = false;
    ErrorRow = 0;
    ErrorColumn = 0;
    ErrorText.clear();
}

void TPelProcesor::Write(const QString& text)
{
    if (OnWrite)
        OnWrite(text);
    if (TPelApplication* app = m_maker ? m_maker->GetApplication() : nullptr)
        WriteFrameworkLog(*app, text);
}

void TPelProcesor::Interrupt()
{
    m_engine->setInterrupted(true);
}

QStringList TPelProcesor::ExpandIncludes(const QStringList& source) const
{
    QString folder;
    if (m_maker) {
        const QString file = m_maker->GetScriptFileName();
        if (!file.isEmpty())
            folder = QFileInfo(file).absolutePath();
        else if (TPelApplication* app = m_maker->GetApplication())
            folder = ExpandPathMacros(*app, app->Setting(QStringLiteral("scripts_directory")));
    }
    QStringList out;
    for (const QString& line : source) {
        const QString lowered = line.trimmed().toLower();
        if (!lowered.startsWith(QStringLiteral("{$include "))) {
            out << line;
            continue;
        }
        QString name = line.trimmed().mid(10).trimmed();
        if (name.endsWith(u'}'))
            name.chop(1);
        name = name.trimmed();
        if (folder.isEmpty() || name.isEmpty())
            continue;
        // Only files below the script's own folder can be included.
        const QString root = QFileInfo(folder).canonicalFilePath();
        const QString path = QFileInfo(QDir(folder).filePath(name)).canonicalFilePath();
        if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + u'/'))
            continue;
        out << ReadTextLines(path);
    }
    return out;
}

bool TPelProcesor::Compile(const QStringList& source)
{
    ResetError();
    m_compiled = false;
    m_engine->setInterrupted(false); // an interruption asked for between runs is void
    const QStringList lines = ExpandIncludes(source);
    // The script is the body of a function: its first line is line 1 and "return" ends it.
    const QString program = QStringLiteral("(function () {\n") + lines.join(u'\n') + QStringLiteral("\n})");
    QStringList trace;
    const QJSValue function = m_engine->evaluate(program, QStringLiteral("script"), 0, &trace);
    if (function.isError() || !function.isCallable()) {
        ErrorFlag = true;
        ErrorText = function.toString();
        ErrorRow = function.property(QStringLiteral("lineNumber")).toInt();
        if (!trace.isEmpty())
            ReadTraceFrame(trace.front(), ErrorRow, ErrorColumn);
        if (TPelApplication* app = m_maker ? m_maker->GetApplication() : nullptr)
            WriteFrameworkLog(*app, QStringLiteral("[%1:%2] %3").arg(ErrorRow).arg(ErrorColumn).arg(ErrorText));
        return false;
    }
    m_host->program = program;
    m_compiled = true;
    return true;
}

void TPelProcesor::Bind()
{
    QJSValue global = m_engine->globalObject();
    // A fresh flag per run: the wrappers of the last run stop answering.
    m_host->alive = std::make_shared<bool>(true);
    const std::shared_ptr<const bool> alive = m_host->alive;
    const QJSValue bound = TPelScriptObject::Wrap(m_engine.get(), BoundObject, alive);
    global.setProperty(QStringLiteral("Self"), bound);
    global.setProperty(QStringLiteral("Data"), bound);
    global.setProperty(QStringLiteral("Values"), m_engine->newQObject(new TPelScriptValues(&Values(), nullptr, alive)));
    TPelApplication* app = m_maker ? m_maker->GetApplication() : nullptr;
    if (!app && BoundObject)
        app = BoundObject->GetApplication();
    global.setProperty(QStringLiteral("Projects"), m_engine->newQObject(new TPelScriptProjects(m_engine.get(), app, alive)));
    global.setProperty(QStringLiteral("Properties"),
                       app ? m_engine->newQObject(new TPelScriptValues(nullptr, &app->Settings, alive)) : QJSValue(QJSValue::NullValue));
    QJSValue names = m_engine->newArray(uint(ActionNames.size()));
    for (qsizetype i = 0; i < ActionNames.size(); ++i)
        names.setProperty(quint32(i), ActionNames[i]);
    global.setProperty(QStringLiteral("ActionNames"), names);
}

bool TPelProcesor::Execute(const QStringList& source)
{
    if (!m_compiled && !Compile(source))
        return false;
    ResetError();
    Bind();
    m_engine->setInterrupted(false);
    m_timedOut = false;
    m_running = true;
    QJSValue result;
    // The stack trace of an exception the script let out; empty when it ended normally. Any
    // value can be thrown ("throw 'text'", "throw 42"), and QJSValue::call hands a thrown value
    // back as if the function had returned it, with the engine's exception already cleared; so
    // the run is evaluated, which reports whether it ended by an exception.
    QStringList thrown;
    {
        Watchdog watchdog(TimeLimit, [this] {
            m_timedOut = true;
            m_engine->setInterrupted(true);
        });
        result = m_engine->evaluate(m_host->program + QStringLiteral("()"), QStringLiteral("script"), 0, &thrown);
    }
    *m_host->alive = false;
    m_running = false;
    const bool interrupted = m_engine->isInterrupted();
    m_engine->setInterrupted(false);
    if (interrupted || !thrown.isEmpty() || result.isError()) {
        ErrorFlag = true;
        if (result.isError()) {
            ErrorRow = result.property(QStringLiteral("lineNumber")).toInt();
            ErrorText = result.toString();
        } else {
            if (!thrown.isEmpty())
                ReadTraceFrame(thrown.front(), ErrorRow, ErrorColumn);
            ErrorText = QStringLiteral("Skript vyvolal výjimku %1").arg(result.toString());
        }
        if (m_timedOut)
            ErrorText = QStringLiteral("Skript byl zastaven: překročil časový limit %1 s").arg(TimeLimit / 1000.0);
        else if (interrupted)
            ErrorText = QStringLiteral("Skript byl přerušen");
        Result = false;
        return false;
    }
    Result = !(result.isBool() && !result.toBool());
    return true;
}

// ------------------------------------------------------------------------------------------------
// Script maker

TPelScriptMaker::TPelScriptMaker(TPelObject* owner) : TPelItemObject(owner)
{
    Ident = g_makerIdents++;
    HookFields(false); // the defaults are no changes
    // In the order of the elements of an action file, which writes them as they stand here.
    static const std::pair<const char*, int> fields[] = {
        {"name", zft_string},    {"typeobject", zft_integer}, {"cancreateto", zft_memo}, {"scriptfilename", zft_string},
        {"caption", zft_string}, {"description", zft_memo},   {"icon", zft_stream},      {"state", zft_integer},
        {"creator", zft_string}, {"email", zft_string},       {"web", zft_string},       {"datadd", zft_date},
    };
    for (const auto& [name, kind] : fields)
        Fields.AddField(QLatin1String(name), kind);
    Fields.FindField(QStringLiteral("state"))->SetRawText(QStringLiteral("0"));
    Fields.FindField(QStringLiteral("datadd"))->SetAsDate(double(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
    Fields.SetModified(false);
    HookFields(true);
}

TPelScriptMaker::~TPelScriptMaker()
{
    if (g_currentMaker == this)
        g_currentMaker = nullptr;
}

TPelScriptMaker* TPelScriptMaker::CurrentMaker()
{
    return g_currentMaker;
}

QString TPelScriptMaker::GetScriptFileName()
{
    const QString name = FieldText(QStringLiteral("scriptfilename"));
    if (name.isEmpty())
        return name;
    TPelApplication* app = GetApplication();
    return app ? ExpandPathMacros(*app, name) : name;
}

QStringList& TPelScriptMaker::GetSource()
{
    if (!m_sourceLoaded) {
        m_sourceLoaded = true;
        const bool inItem = IntegerOrZero(&Fields, QStringLiteral("state")) & 1;
        const QString file = GetScriptFileName();
        if (!inItem && !file.isEmpty() && m_source.isEmpty()) {
            bool ok = false;
            m_source = ReadTextLines(file, &ok);
            if (!ok) {
                if (TPelApplication* app = GetApplication())
                    app->Error.SetError(ObjectType, QStringLiteral("pelProf.bpl"), QStringLiteral("script_file_doesnt_exists"), 2,
                                        file);
            }
        }
    }
    return m_source;
}

void TPelScriptMaker::SetSource(const QString& text)
{
    m_sourceLoaded = true;
    m_source = text.split(u'\n');
    for (QString& line : m_source) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    m_sourceModified = true;
    if (OnSourceChange)
        OnSourceChange();
}

bool TPelScriptMaker::SaveSource()
{
    if (!m_sourceModified)
        return true;
    const QString file = GetScriptFileName();
    if (file.isEmpty())
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write((m_source.join(QStringLiteral("\n")) + u'\n').toUtf8());
    if (!out.commit())
        return false;
    m_sourceModified = false;
    return true;
}

TPelProcesor& TPelScriptMaker::GetProcessor()
{
    if (!m_processor) {
        m_processor = std::make_unique<TPelProcesor>(this);
        if (OnProcessorCreated)
            OnProcessorCreated(*m_processor);
    }
    return *m_processor;
}

void TPelScriptMaker::AddBreak(int line)
{
    if (!Breaks.contains(line))
        Breaks << line;
}

bool TPelScriptMaker::Run()
{
    LastError.clear();
    TPelProcesor& processor = GetProcessor();
    // A script whose own work fires the event it answers (it sets a field of its object) reaches
    // here again while it runs: the inner run is skipped, the running one goes on. Another thread
    // stops a run with TPelProcesor::Interrupt.
    if (processor.Running())
        return true;
    ApplyBreaks();
    const QStringList source = GetSource();
    const bool compiled = processor.Compile(source);
    bool ran = false;
    if (compiled) {
        const bool first = g_currentMaker == nullptr;
        if (first)
            g_currentMaker = this;
        ran = processor.Execute(source);
        if (first)
            g_currentMaker = nullptr;
    }
    if (compiled && ran)
        return processor.Result;
    TPelApplication* app = GetApplication();
    const QVariantList values{processor.ErrorRow, processor.ErrorColumn, processor.ErrorText, GetScriptFileName()};
    QString message = app ? app->Text(QStringLiteral("Macro.execute_error"), values) : QString();
    if (message.isEmpty())
        message = SafeFormat(QStringLiteral("Chyba skriptu na řádku %d, ve sloupci %d: %s %s"), values).trimmed();
    LastError = message;
    if (OnError)
        OnError(*this, processor.ErrorRow, message, processor.ErrorColumn);
    return false;
}

TPelSourceScriptMaker::TPelSourceScriptMaker(TPelObject* owner) : TPelScriptMaker(owner)
{
    Fields.FindField(QStringLiteral("state"))->SetRawText(QStringLiteral("1"));
}

bool RunScriptText(TPelObject* object, const QString& text, std::function<void(const QString&)> onWrite, int timeLimit,
                   QString* error)
{
    TPelSourceScriptMaker maker(nullptr);
    if (object)
        maker.Application = object->GetApplication();
    TPelProcesor& processor = maker.GetProcessor();
    processor.BoundObject = object;
    processor.OnWrite = std::move(onWrite);
    processor.TimeLimit = timeLimit;
    maker.SetSource(text);
    const bool result = maker.Run();
    if (error)
        *error = maker.LastError;
    return result;
}

} // namespace beacon::objects
