/*
 * Implements the program's user-interface services on Qt widgets: message and question boxes, file
 * and text dialogs, starting programs and opening files or web addresses, sounds, balloons and the
 * main loop. Calls made off the GUI thread are either posted to it through Ui() or run without
 * their window. RequestTerminate and Exec share two flags, so a stop requested before the loop
 * starts makes Exec return 0 at once. InstallQtTranslations loads Qt's own Czech texts.
 */
#include "shell/ui/qtuiservices.h"

#include "base/appcontext.h"
#include "shell/base/guithread.h"
#include "shell/base/mainwindow.h"
#include "shell/jobs/runandwait.h"
#include "shell/jobs/waitwindow.h"
#include "shell/tray/notifyicon.h"
#include "soundplayer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTranslator>
#include <QUrl>

namespace beacon {

namespace {

// An empty mask gives no filter; without a caption the mask stands in for it, e.g. "*.csv" gives
// "*.csv (*.csv)".
QString FilterText(const FileDialogRequest& request)
{
    if (request.filterMask.isEmpty())
        return QString();
    const QString caption = request.filterCaption.isEmpty() ? request.filterMask : request.filterCaption;
    return QStringLiteral("%1 (%2)").arg(caption, request.filterMask);
}

// A save dialog accepts any name, an open dialog only existing files, and more than one only when
// many is set.
QStringList RunFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode, bool many = false)
{
    QFileDialog dialog(MainWindow());
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                       : many                          ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    const QString filter = FilterText(request);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // The overwrite question is asked only when the request asks for it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    // Modal; a cancel gives an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

} // namespace

QString QtUiServices::BoxCaption()
{
    // Not the application's display name: set, the desktop would append it to every window title
    // ("Office Beacon [ADMIN] — Office Beacon").
    return QStringLiteral("Office Beacon");
}

QString QtUiServices::SelectOpenFile(const FileDialogRequest& request)
{
    // value(0) turns a cancel into an empty string.
    return RunFileDialog(request, QFileDialog::AcceptOpen).value(0);
}

QStringList QtUiServices::SelectOpenFiles(const FileDialogRequest& request)
{
    return RunFileDialog(request, QFileDialog::AcceptOpen, true);
}

QString QtUiServices::SelectSaveFile(const FileDialogRequest& request)
{
    return RunFileDialog(request, QFileDialog::AcceptSave).value(0);
}

void QtUiServices::RunAndWait(const QString& caption, const std::function<void()>& job)
{
    // Off the GUI thread the job runs without the wait window.
    if (!IsGuiThread()) {
        beacon::RunAndWait(job);
        return;
    }
    // Notes whether a wait window was already open, so a nested call leaves the outer one alone.
    const bool open = WaitWindow() != nullptr;
    WaitProgress(0, 0, caption);
    struct CloseOpened
    {
        bool open;
        // Runs on scope exit, also when the job throws, and makes the counterpart call only when
        // this call opened the window.
        ~CloseOpened()
        {
            if (!open)
                WaitProgress(1, 0, QString());
        }
    } closeOpened{open};
    beacon::RunAndWait(job);
}

void QtUiServices::ShowMessage(const QString& text)
{
    if (!IsGuiThread()) {
        // Posted through the services current at that moment; the call returns at once, before the
        // box appears.
        PostToGui([text] { Ui().ShowMessage(text); });
        return;
    }
    QMessageBox box(QMessageBox::Information, BoxCaption(), text, QMessageBox::Ok, MainWindow());
    // Lets the user select and copy the text.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

bool QtUiServices::StartProgram(const QString& absolutePath, const QStringList& arguments)
{
    // A relative path is refused with a log entry only, with no message to the user.
    if (!QFileInfo(absolutePath).isAbsolute()) {
        WriteLog(QStringLiteral("Program not started, its path is not absolute: %1").arg(absolutePath));
        return false;
    }
    if (QProcess::startDetached(absolutePath, arguments))
        return true;
    WriteLog(QStringLiteral("Program not started: %1").arg(absolutePath));
    // A start that fails is both logged and told to the user.
    ShowMessage(QStringLiteral("Program %1 se nepodařilo spustit.").arg(QDir::toNativeSeparators(absolutePath)));
    return false;
}

void QtUiServices::RequestTerminate()
{
    // Remembered even before the loop runs, so a later Exec returns 0 without starting it.
    m_terminateRequested = true;
    if (!m_mainLoopRunning)
        return;
    if (IsGuiThread())
        QCoreApplication::exit(0);
    else
        PostToGui([] { QCoreApplication::exit(0); });
}

int QtUiServices::Exec()
{
    if (m_terminateRequested)
        return 0;
    m_mainLoopRunning = true;
    // The flag is cleared after the loop ends, so later requests only set m_terminateRequested.
    const int code = QApplication::exec();
    m_mainLoopRunning = false;
    return code;
}

UiAnswer QtUiServices::Ask(const QString& text, UiButtons buttons)
{
    QMessageBox::StandardButtons offered = QMessageBox::Yes | QMessageBox::No;
    if (buttons == UiButtons::YesNoCancel)
        offered |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, BoxCaption(), text, offered, MainWindow());
    // Yes is the default; Escape maps to Cancel when offered, else to No.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(buttons == UiButtons::YesNoCancel ? QMessageBox::Cancel : QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return UiAnswer::Yes;
    case QMessageBox::No:
        return UiAnswer::No;
    default:
        // Any other way of closing the box counts as Cancel, or as No where Cancel is not offered.
        return buttons == UiButtons::YesNoCancel ? UiAnswer::Cancel : UiAnswer::No;
    }
}

std::optional<QString> QtUiServices::InputText(const QString& caption, const QString& prompt, const QString& text)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(MainWindow(), caption, prompt, QLineEdit::Normal, text, &ok);
    // A cancelled dialog gives nullopt; an accepted empty text is returned as an empty string.
    if (!ok)
        return std::nullopt;
    return answer;
}

bool QtUiServices::OpenPath(const QString& path)
{
    const QFileInfo info(path);
    // A relative or missing path is refused before any opener is asked.
    if (!info.isAbsolute() || !info.exists()) {
        WriteLog(QStringLiteral("Not opened, no such file or folder: %1").arg(path));
        return false;
    }
    if (!IsGuiThread()) {
        PostToGui([url = QUrl::fromLocalFile(info.absoluteFilePath())] { QDesktopServices::openUrl(url); });
        // Returns true without knowing whether the opening succeeds on the GUI thread.
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void QtUiServices::ShowBalloon(TBalloonIconType kind, const QString& title, const QString& text)
{
    // The enum is passed on as the int kind that ShowBalloon maps back.
    beacon::ShowBalloon(kind, title, text);
}

QtUiServices::QtUiServices() = default;

QtUiServices::~QtUiServices() = default;

void QtUiServices::PlaySound(int kind)
{
    if (!IsGuiThread()) {
        // Through the services of the moment: these may be gone when the GUI thread gets to it.
        PostToGui([kind] { Ui().PlaySound(kind); });
        return;
    }
    // The player is made on first use, on the GUI thread.
    if (!m_sounds)
        m_sounds = std::make_unique<SoundPlayer>();
    m_sounds->Play(kind);
}

bool QtUiServices::OpenWebAddress(const QString& address)
{
    // Strict parsing; the result is handed to the desktop as it is.
    const QUrl url(address, QUrl::StrictMode);
    if (!IsGuiThread()) {
        // The browser is started from the GUI thread; a failure there is told to the user.
        PostToGui([url] {
            if (!QDesktopServices::openUrl(url))
                Ui().ShowMessage(QStringLiteral("Prohlížeč se nepodařilo spustit. Adresa:\n%1").arg(url.toString()));
        });
        // Reports success before the browser is tried; a failure is only shown as a message.
        return true;
    }
    return QDesktopServices::openUrl(url);
}

bool InstallQtTranslations()
{
    // The application owns the translator: it serves as long as the application runs.
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_cs"), folder)) {
        WriteLog(QStringLiteral("Qt's Czech texts not found in %1: its own texts stay English").arg(folder));
        // Without the file the translator is freed and Qt's texts stay untranslated.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace beacon
