#pragma once
// What record logic asks of the user interface. Core code never opens a window itself: it calls
// the process-wide UiServices, which the desktop shell replaces with its dialogs at start-up. The
// default is headless: every question is answered as if the user cancelled, and nothing is logged.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace beacon {

// One file dialog as the caller wants it: where it starts, its single filter and what it proposes.
struct FileDialogRequest
{
    QString folder;           // the folder the dialog starts in (empty: the dialog's own choice)
    QString filterCaption;    // the filter's description, e.g. "*.xls"
    QString filterMask;       // the filter's mask, e.g. "*.xls"
    QString defaultSuffix;    // appended when the user types a name without one, e.g. "xls"
    QString fileName;         // the proposed file name (save dialogs)
    bool confirmOverwrite = false; // ask before replacing an existing file (save dialogs)

    bool operator==(const FileDialogRequest&) const = default;
};

// The buttons of a question box and the answer the user gave.
enum class UiButtons { YesNo, YesNoCancel };
enum class UiAnswer { Yes, No, Cancel };

// The icon kinds of a tray balloon: 0 none, 1 information, 2 warning, 3 error, 4 the program's own.
enum TBalloonIconType { biNone = 0, biInfo = 1, biWarning = 2, biError = 3, biUser = 4 };

// The program's two short sounds (PlaySound): 0 "lock", 1 "knock".
enum TSoundKind { skLock = 0, skKnock = 1 };

class UiServices
{
public:
    virtual ~UiServices();

    // The chosen file's full path, or an empty text when the user cancelled.
    virtual QString SelectOpenFile(const FileDialogRequest& request) = 0;
    virtual QString SelectSaveFile(const FileDialogRequest& request) = 0;
    // An open dialog that takes several files: their full paths in the dialog's order, none when
    // the user cancelled. Services without one offer a single file.
    virtual QStringList SelectOpenFiles(const FileDialogRequest& request);

    // Opens a web address in the user's browser. Only an absolute http or https address
    // (IsWebAddress) reaches OpenWebAddress: a shell "open" of anything else could start a program.
    // Returns whether the address was handed to a browser. Callable from any thread.
    bool OpenUrl(const QString& address);

    // Runs a job on a worker thread while the user waits: a desktop implementation shows its wait
    // window with the caption and keeps the GUI thread's events flowing. Returns when the job has
    // ended; a failure of the job is raised again here. The default runs the job on a worker thread
    // and processes this thread's events until it ends, so queued calls the job makes to this
    // thread are served. A job uses no connection of the calling thread: it opens its own.
    virtual void RunAndWait(const QString& caption, const std::function<void()>& job);

    // A message box with the text and an OK button. The headless default writes the text to the
    // diagnostic output: there is nobody to show it to.
    virtual void ShowMessage(const QString& text);
    // Starts another program of the installation by its absolute path with the arguments (no
    // shell, no search path) without waiting for it; a relative path is refused. Returns whether it
    // was started; the headless default starts nothing and returns false.
    virtual bool StartProgram(const QString& absolutePath, const QStringList& arguments);
    // Asks the program to end once control returns to its event loop. The headless default has no
    // event loop to end: the caller's own failure path ends the work.
    virtual void RequestTerminate();

    // A question box with the text and the buttons. The headless default answers No to a Yes/No
    // question and Cancel when Cancel is offered, as a user who declines.
    virtual UiAnswer Ask(const QString& text, UiButtons buttons = UiButtons::YesNo);
    // An input box with its caption, its prompt and the proposed text: the text the user confirmed,
    // or nothing when the user cancelled (the headless default cancels).
    virtual std::optional<QString> InputText(const QString& caption, const QString& prompt,
                                             const QString& text);
    // Opens an existing local file or folder with the desktop's application for it (never runs it
    // as a program). Returns whether it was handed over; the headless default opens nothing.
    virtual bool OpenPath(const QString& path);
    // Announces something in a tray balloon: the icon kind, the title and the text. Callable from
    // any thread; never raises. The headless default shows nothing: there is nobody to see it.
    virtual void ShowBalloon(TBalloonIconType kind, const QString& title, const QString& text);
    // Plays one of the program's sounds (TSoundKind; other kinds do nothing) without waiting for
    // it: a desktop plays it on its sound device, and stays silent without one. Callable from any
    // thread; never raises. The headless default is silent: there is nobody to hear it.
    virtual void PlaySound(int kind);

protected:
    // Hands a checked http(s) address to the browser; a desktop implementation passes the call to
    // the GUI thread. The headless default opens nothing and returns false.
    virtual bool OpenWebAddress(const QString& address);
};

// Whether the text is an absolute http or https address with a host (any case of the scheme).
bool IsWebAddress(const QString& address);

// Answers every question with "cancelled".
class HeadlessUiServices : public UiServices
{
public:
    QString SelectOpenFile(const FileDialogRequest&) override { return QString(); }
    QString SelectSaveFile(const FileDialogRequest&) override { return QString(); }
};

// The process-wide services; never null (headless until a program installs its own).
UiServices& Ui();
// Installs the services a program offers (nullptr restores the headless ones) and returns the
// previous ones. Programs do this at start-up, before any other thread runs.
std::unique_ptr<UiServices> SetUiServices(std::unique_ptr<UiServices> services);

} // namespace beacon
