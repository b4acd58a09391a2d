#pragma once
// What every layer asks of the running program: its folders, the log, the dictionary, the
// settings, the database connections, the builds and the logged-in user's rights. The desktop
// client answers with its global application object (TLNVGlobal); the service has its own
// implementation. One process-wide slot holds the context: `main` sets it once at start-up, and a
// test sets its own for the time of the test (AppContextScope).
//
// Threads: WriteLog, Translate and NewConnection may be called from any thread; a worker opens
// its own connection with NewConnection and frees it in the same thread. Everything else belongs
// to the thread that created the context (the main thread), the main connection above all.
#include "base/errors.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace beacon {

class TZelDBModel;

// The main connection could not be opened. The user has already been told (message box), the
// connection manager started and the program asked to end, so callers only unwind: nothing more is
// shown. message() keeps the reason (passwords masked) for logs and tests.
class ConnectionUnavailable : public SilentAbort
{
public:
    explicit ConnectionUnavailable(const QString& message) : m_message(message) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return "connection unavailable"; }

private:
    QString m_message;
};

class AppContext
{
public:
    virtual ~AppContext();

    // --- folders (each ends with "/") ----------------------------------------------------------
    // The folder of the program file.
    virtual QString ProgramDir() const = 0;
    // The application data folder (setting `AppDir`): templates, XML update scripts, languages.
    virtual QString GetAppDir() const = 0;
    // The user's own folder (setting `UsrDir`).
    virtual QString GetUsrDir() const = 0;
    // The application data folder + "Language/", created when missing.
    virtual QString GetLanguageDir() = 0;
    // The user's settings file, where windows also keep their placement ("FORM-" sections).
    virtual QString GetIniFileName() = 0;

    // --- log and dictionary (any thread) -------------------------------------------------------
    // Appends the message to the program's log.
    virtual void WriteLog(const QString& text) = 0;
    // The dictionary's text for the key, or the default.
    virtual QString Translate(const QString& key, const QString& defaultText) = 0;

    // --- settings ------------------------------------------------------------------------------
    // The text of a setting by its name (e.g. "appname"); an empty text for an unknown name.
    virtual QString GetSetting(const QString& name) const = 0;
    // Sets a setting's text (trimmed); AbortError for an unknown name.
    virtual void SetSetting(const QString& name, const QString& text) = 0;
    // Whether the bit (0..31) of the integer setting "properties" is set (a text that is not a
    // number counts as 0); false for any other bit number.
    bool HasProperty(int bit) const;

    // --- connections ---------------------------------------------------------------------------
    // The main connection, opened on first use. ConnectionUnavailable when it cannot be opened.
    virtual TZelDBModel& GetConnection() = 0;
    // A new connection from the saved connection settings; the caller owns it. Failures propagate.
    // Callable from any thread.
    virtual std::unique_ptr<TZelDBModel> NewConnection() = 0;

    // --- builds --------------------------------------------------------------------------------
    virtual int ProgramBuild() const = 0;
    // The last database build as read by LoadLastDbBuild (0 before that or when none is recorded).
    virtual int LastDbBuild() const = 0;
    // Reads the highest recorded database build from table `cisver` of the main connection.
    virtual void LoadLastDbBuild() = 0;
    // Records a database build in table `cisver` of the given connection. A build recorded before
    // is not a failure; any other failure is logged and raised.
    virtual void StoreDbBuild(int build, TZelDBModel& connection) = 0;

    // --- the logged-in user --------------------------------------------------------------------
    // 0 while nobody is logged in.
    virtual int CurrentUserIdent() const = 0;
    virtual std::uint32_t RightsMask() const = 0;
    // Whether the bit (0..31) is set in the rights mask; false for any other bit number.
    bool HasRight(int bit) const;
    virtual bool IsAdministrator() const = 0;
};

// The context of the process, or nullptr when none is set.
AppContext* CurrentAppContext();
// The context of the process; AbortError when none is set.
AppContext& App();
// Sets the context (nullptr clears it) and returns the previous one. The slot does not own the
// context: its owner keeps it alive while it is set.
AppContext* SetAppContext(AppContext* context);

// Sets a context for the lifetime of the object and restores the previous one after.
class AppContextScope
{
public:
    explicit AppContextScope(AppContext* context) : m_previous(SetAppContext(context)) {}
    ~AppContextScope() { SetAppContext(m_previous); }
    AppContextScope(const AppContextScope&) = delete;
    AppContextScope& operator=(const AppContextScope&) = delete;

private:
    AppContext* m_previous;
};

// Writes to the log of the process's context; nothing when no context is set (as the program's own
// log drops lines written before it knows where its log file is).
void WriteLog(const QString& text);
// The context's translation, or the default when no context is set.
QString Translate(const QString& key, const QString& defaultText);

// The system's web server (the maker's): the default of the setting "web-server".
extern const QString kDefaultWebServer;
// The address of a page on the system's web server: the context's setting "web-server" without
// trailing slashes (the default server when there is no context or the setting is empty),
// followed by the path.
QString WebServerPage(const AppContext* context, const QString& path);

} // namespace beacon
