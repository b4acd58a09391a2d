#pragma once
// What record logic asks of the user interface. Core code never opens a window itself: it calls
// the process-wide UiServices, which the desktop shell replaces with its dialogs at start-up. The
// default is headless: every question is answered as if the user cancelled, and nothing is logged.
#include <QString>
#include <memory>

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

class UiServices
{
public:
    virtual ~UiServices();

    // The chosen file's full path, or an empty text when the user cancelled.
    virtual QString SelectOpenFile(const FileDialogRequest& request) = 0;
    virtual QString SelectSaveFile(const FileDialogRequest& request) = 0;
};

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
