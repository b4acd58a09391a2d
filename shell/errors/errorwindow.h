#pragma once
// The error window "Chyba": every error the client reports to the user. Critical mode (0) is for
// unhandled exceptions and offers to end the program; non-critical mode (1) is for validation
// and save errors of dialogs, errors of the object linker and messages of the wizards, and has
// "ukončit program" disabled. "nahlásit chybu" opens the report form in the browser with the
// text. The text shown never holds a password or a secret setting (MaskSecrets), so neither does
// the report.
//
// Showing goes through one presenter: by default a modal TFrmError; a test installs its own so
// nothing waits in a modal loop. ShowErrorWindow called off the GUI thread hands itself over.
#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace beacon {

class TFrmError : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmError(QWidget* owner = nullptr);

    // 0: critical picture, "ukončit program" enabled; 1: non-critical picture, disabled.
    void SetMode(int mode);
    int Mode() const { return m_mode; }
    // The text of the memo, with the program's secrets masked.
    void SetMessage(const QString& text);
    QString Message() const;

    // "pokračovat": closes the window.
    void bContinueClick();
    // "ukončit program": asks the program to end (the window stays until the event loop ends).
    void bTerminateClick();
    // "nahlásit chybu": opens the report address in the browser and closes; when no browser takes
    // it, a message shows the address so it can be copied.
    void bSendClick();
    // The address bSendClick opens (dictionary keys "error_url" and "error_desc", setting "email").
    QString ReportUrl() const;

    QLabel* eImg;
    QPlainTextEdit* eError;
    QPushButton* bContinue;
    QPushButton* bTerminate;
    QPushButton* bSend;

private:
    int m_mode = 0;
};

// Shows an error window with the text in the mode, owned by the window (none: standing alone),
// and returns when it is closed.
using ErrorWindowPresenter = std::function<void(const QString& text, int mode, QWidget* owner)>;
void ShowErrorWindow(const QString& text, int mode, QWidget* owner);
// Replaces the presenter (an empty one restores the modal window) and returns the previous one.
ErrorWindowPresenter SetErrorWindowPresenter(ErrorWindowPresenter presenter);

// The error window for a text without owner, non-critical (the wizards' validations).
void ShowErrorMessage(const QString& text);
// The non-critical error box of a window: the message, an empty line and "Nejedná se o kritickou
// chybu!" (dictionary key "is_not_critical_error"), non-critical, owned by the window.
void ShowNonCriticalError(QWidget* owner, const QString& message);

} // namespace beacon
