#pragma once
// The desktop's answers to what record logic asks of the user interface: message boxes, questions
// and input boxes, file dialogs, opening a web address or a local file, starting another program
// of the installation, the wait window around a long job, tray balloons, the program's sounds and
// ending the program.
// The client's main installs it (SetUiServices) once the application object exists; tests install
// scripted ones instead (testing/recordingui.h, shell/testing/scriptedui.h), so no test waits in a dialog.
//
// Dialogs are modal and belong to the GUI thread. OpenUrl, ShowBalloon, PlaySound and RequestTerminate
// may be called from any thread: they hand themselves to the GUI thread.
#include "base/uiservices.h"

#include <atomic>
#include <memory>

namespace beacon {

class SoundPlayer;

class QtUiServices : public UiServices
{
public:
    QString SelectOpenFile(const FileDialogRequest& request) override;
    QStringList SelectOpenFiles(const FileDialogRequest& request) override;
    QString SelectSaveFile(const FileDialogRequest& request) override;
    // The wait window shows the caption while the job runs (shell/jobs/runandwait.h).
    void RunAndWait(const QString& caption, const std::function<void()>& job) override;
    void ShowMessage(const QString& text) override;
    // Absolute path, no shell, arguments as a list; the failure is reported to the user.
    bool StartProgram(const QString& absolutePath, const QStringList& arguments) override;
    // Ends every event loop of the GUI thread (nested modal ones too) while the main loop runs
    // (Exec). Before it runs, the request is only kept (TerminateRequested): the start-up checks it
    // and Exec does not start the loop. (Qt's exit() before the main loop would end nothing but
    // make every later modal dialog return at once.)
    void RequestTerminate() override;
    UiAnswer Ask(const QString& text, UiButtons buttons) override;
    std::optional<QString> InputText(const QString& caption, const QString& prompt, const QString& text) override;
    bool OpenPath(const QString& path) override;
    void ShowBalloon(TBalloonIconType kind, const QString& title, const QString& text) override;
    // On the desktop's sound device (platform/sound), started on the GUI thread; silent without a
    // device. Another thread's call is handed to the GUI thread and returns at once.
    void PlaySound(int kind) override;

    QtUiServices();
    ~QtUiServices() override;

    // Whether the program was asked to end. The start-up checks it between its steps.
    bool TerminateRequested() const { return m_terminateRequested; }
    // Runs the program's main event loop and returns its exit code; 0 at once when the program
    // was asked to end before. The client's main calls this instead of QApplication::exec().
    int Exec();

    // The caption of message and question boxes: "Office Beacon".
    static QString BoxCaption();

protected:
    bool OpenWebAddress(const QString& address) override;

private:
    std::unique_ptr<SoundPlayer> m_sounds; // made on the first sound
    std::atomic_bool m_terminateRequested = false;
    std::atomic_bool m_mainLoopRunning = false;
};

// Loads Qt's own Czech texts (the buttons of question boxes, file dialogs, context menus of edit
// fields) from the Qt translations installed on the system, for the whole application: the
// programs speak Czech whatever the machine's locale. False when they are not installed (Qt's
// English texts stay, and the log says so).
bool InstallQtTranslations();

} // namespace beacon
