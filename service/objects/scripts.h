#pragma once
// The script maker and the script processor. Scripts are JavaScript run by Qt's engine
// (QJSEngine). A script sees only what is handed to it: the functions Writeln and WriteToLog, the
// bound object as Self and Data, the values list as Values, the projects as Projects, the
// application's settings as Properties and the names of actions as ActionNames. The engine has no
// console, no modules, no files, no processes and no network.
//
// A script is the body of a function: it may end with "return false" to say that the work it
// was asked about should not go on (any other result, or none, says it may). Lines that start with
// "{$include name}" are replaced by the lines of that file, taken relative to the script's folder
// and never outside it. A syntax error is reported with its row and column, a run error with its
// row; a script that throws anything (an Error, a text, a number) has failed. A run ends when it
// exceeds its time limit or when Interrupt is called from any thread.
#include "objectframework.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QJSEngine;

namespace beacon::objects {

class TPelScriptMaker;

class TPelProcesor
{
public:
    explicit TPelProcesor(TPelScriptMaker* maker);
    ~TPelProcesor();
    TPelProcesor(const TPelProcesor&) = delete;
    TPelProcesor& operator=(const TPelProcesor&) = delete;

    TPelObject* BoundObject = nullptr;
    QStringList ActionNames;
    // Milliseconds a run may take; 0 for no limit.
    int TimeLimit = 10000;
    std::function<void(const QString& text)> OnWrite;

    bool Compiled() const { return m_compiled; }
    bool Running() const { return m_running; }
    TZelFields& Values();

    // The last compile or run: whether it failed, where (1-based; 0 when unknown) and why.
    bool ErrorFlag = false;
    int ErrorRow = 0;
    int ErrorColumn = 0;
    QString ErrorText;
    // The result of the last run: false only when the script returned false.
    bool Result = true;

    // Expands the include lines of the source and checks it; compiler messages go to the log.
    bool Compile(const QStringList& source);
    // Runs the compiled script (compiling the source first when needed); true without error.
    bool Execute(const QStringList& source);
    // OnWrite, then the framework log.
    void Write(const QString& text);
    // Asks a running script to stop; safe from any thread.
    void Interrupt();
    // Frees what earlier runs left to the engine (the wrappers of the objects they were given);
    // their objects go at the next turn of the event loop.
    void CollectGarbage();
    // The source with every include line replaced.
    QStringList ExpandIncludes(const QStringList& source) const;

private:
    struct Host;
    void ResetError();
    void Bind();
    TPelScriptMaker* m_maker;
    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<TZelFields> m_values;
    bool m_compiled = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_timedOut{false};
};

class TPelScriptMaker : public TPelItemObject
{
public:
    explicit TPelScriptMaker(TPelObject* owner);
    ~TPelScriptMaker() override;

    QList<int> Breaks;
    std::function<void()> OnSourceChange;
    // The maker, the row, the message and the column of a failed compile or run.
    std::function<void(TPelScriptMaker& maker, int row, const QString& message, int column)> OnError;
    std::function<void(TPelProcesor& processor)> OnProcessorCreated;
    // The last error message of Run.
    QString LastError;

    static TPelScriptMaker* CurrentMaker();

    QString GetScriptFileName();
    // The source lines, loaded from the script file on first use unless state bit 0 says the
    // source is kept in the item.
    QStringList& GetSource();
    void SetSource(const QString& text);
    bool SourceModified() const { return m_sourceModified; }
    // Writes changed lines back to the script file.
    bool SaveSource();
    TPelProcesor& GetProcessor();
    void AddBreak(int line);
    // There is no debugger: break lines are kept with the item and written to action files.
    void ApplyBreaks() {}
    // Compiles and runs the source. False when compiling or running failed (OnError tells where)
    // or when the script returned false. A maker that is running already (its script fired the
    // event again) answers true and runs nothing.
    bool Run();

protected:
    bool m_sourceLoaded = false;

private:
    QStringList m_source;
    bool m_sourceModified = false;
    std::unique_ptr<TPelProcesor> m_processor;
};

// A script maker whose source is a text rather than a file.
class TPelSourceScriptMaker : public TPelScriptMaker
{
public:
    explicit TPelSourceScriptMaker(TPelObject* owner);
};

// Runs a text as a script with the object bound; returns the run's result.
bool RunScriptText(TPelObject* object, const QString& text, std::function<void(const QString&)> onWrite = {},
                   int timeLimit = 10000, QString* error = nullptr);

} // namespace beacon::objects
