#pragma once
// The record dialog of every parameter-driven record. TFrmiparams binds the record, shows the
// record's messages and offers the Word actions behind its "Další funkce..." button (which offers
// to save first). TFrmiparamsSheets adds the pages: the main page, which a module's dialog fills
// with its own editors and which the generic dialog fills with one parameter-bound control per
// parameter definition of the record's type; the record's stored files; its calendar tasks (where
// the program installed them); and its security (owner, user group, colour and what the group lets
// each user do, a new user group, the group's rights in the administration's window). Code-list controls of the dialog open the value dialog "Hodnota"
// for a new value on Insert.
//
// The dialog is a record window of the object linker: the linker makes it for a record type, hands
// it the record and shows it modally over the window it was opened from.
//
// The record's rights decide what the dialog may store: OK is enabled only when the user may
// create the new record or write the stored one (the status bar says why not), Nahoru and Dolů
// store only then and otherwise cancel the edit with a message, and only the owner (or an
// administrator) may hand the record to another owner or group.
#include "linker/classregistry.h"
#include "shell/controls/dropdownbuttons.h"
#include "shell/controls/eventgrid.h"
#include "shell/forms/frmitem.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace beacon {

class TQDMParametryItem;
class TQDMparamsItem;
class TQDMstoragItem;
class TQDMCisvalList;
class TListCache;
class TQDMusrideList;
class TPelComboBox;

// The Word actions of the record windows over the templates of a folder. A document: the user
// picks a template (*.dotx), then where the filled document goes (his folder, named after the
// template); the document is opened. A template: the record's parameters as a table of captions
// and fields, saved where the user says. Import: the record's parameters from a filled document
// (*.docx). A cancelled dialog does nothing; a failure is shown in the window's error box.
void WordDocumentFromTemplate(TQDMParametryItem& record, const QString& templateFolder, TFrmCustom& window);
void WordTemplateOfRecord(TQDMParametryItem& record, const QString& templateFolder, TFrmCustom& window);

// The window of a group's members and their rights ("Nastavení skupiny") belongs to the
// administration windows, which sit above the forms: the client installs how it is shown (over the
// parent, until it is closed). Without one the record dialog's "Upravit oprávnění skupiny" stays
// hidden. An empty function removes it.
using TGroupRightsWindow = std::function<void(int group, QWidget* parent)>;
void SetGroupRightsWindow(TGroupRightsWindow window);

// The record's tasks live in the calendar, which sits above the forms: the program installs how the
// page "Úkoly" reaches them. Without it the page is not shown.
struct TRecordTasksPage
{
    // The record's tasks, loaded on first use; the record keeps them and saves them with itself.
    std::function<TSQLListObject&(TQDMParametryItem& record)> tasks;
    // The text of a task in a column of the page: "platod", "evical" or "descpt".
    std::function<QString(TSQLItemObject& task, const QString& column)> cellText;
};
void SetRecordTasksPage(TRecordTasksPage page);

// Adding a task and opening one show the calendar's event window over the dialog: whoever brings
// that window installs them (the task stays in the record's tasks and is saved with the record).
// Until then "Přidat" and "Otevřít" of the page are hidden. Empty functions remove them.
struct TRecordTaskWindows
{
    // A new task of the record; `caption` is the record dialog's caption.
    std::function<void(TQDMParametryItem& record, const QString& caption, QWidget* parent)> add;
    std::function<void(TQDMParametryItem& record, TSQLItemObject& task, QWidget* parent)> open;
};
void SetRecordTaskWindows(TRecordTaskWindows windows);

// A control bound to the parameter, by its definition's kind: a date edit, a memo for a long text, a
// code-list combo, else a one-line edit; named "e" + the parameter's name, a memo at most 80
// pixels high.
QWidget* NewParamControl(TQDMparamsItem& param, QWidget* parent);

class TFrmiparams : public TFrmItemButtons, public TKOBItemWindow
{
    Q_OBJECT
public:
    TFrmiparams(const QString& name, QSize designSize = QSize(604, 379), QWidget* parent = nullptr);

    TQDMParametryItem* GetItem() const;
    // Binds the record, then shows the record's messages in a message box.
    void SetItem(TSQLItemObject* item) override;

    // --- the linker's record window ------------------------------------------------------------
    // The owner is the window the dialog is shown over (none: the active window).
    void Create(TKOBWindow* owner) override;
    void ShowError(const QString& message) override { TFrmCustom::ShowError(message); }
    int ShowModal() override;
    void SetOkEnabled(bool enabled) override;

    // The Word actions: a document from a template, a template from the record's parameters, the
    // record's parameters from a filled document. A cancelled file dialog does nothing.
    void actExpWordExecute();
    void actExpTemplateExecute();
    void actImpWordExecute();

    TQDIButton* bAkce;
    QMenu* pmAkce;
    QAction* actExpWord;
    QAction* actImpWord;
    QAction* actExpTemplate;

protected:
    // The folder of the Word templates: the application data folder's "template".
    QString TemplateFolder() const;

private:
    QPointer<QWidget> m_owner;
};

class TFrmiparamsSheets : public TFrmiparams
{
    Q_OBJECT
public:
    TFrmiparamsSheets(const QString& name = QStringLiteral("Frmiparams"), QSize designSize = QSize(604, 379),
                      QWidget* parent = nullptr);
    ~TFrmiparamsSheets() override;

    // Caption "[ident] caption", the generic pages, OK's caption and state by the rights.
    void SetItem(TSQLItemObject* item) override;
    // The rights overview follows a new group at once.
    void FieldChanged(TZelField& field) override;
    // Stores only with the right (create for a new record, write for a stored one); otherwise the
    // edit is cancelled and the non-critical box says why.
    void StoreItem(TSQLItemObject& item) override;
    // Refills a generic page when it is shown.
    virtual void ShowSheet(QWidget* sheet);
    void ShowFiles();
    void ShowTasks();
    void ShowSecurity();

    // The files page's actions: add (several files at once), open (a local copy, by the desktop;
    // also a double click), save a copy, the file's dialog "Soubor" and delete; each on the file
    // under the cursor.
    void actAddStoragExecute();
    void actOpenStoragExecute();
    void actSaveStoragExecute();
    void actDetailStoragExecute();
    // "Aktualizovat ze souboru...": a file chosen on disk replaces the contents (and name, date and
    // size) of the file under the cursor; stored with the record.
    void actAktStoragExecute();
    void actDelStoragExecute();
    TQDMstoragItem* ActiveFile() const;

    // The tasks page's actions on the task under the cursor: add and open (also a double click) in
    // the installed event window; remove (from the record's tasks, deleted when the record is
    // saved), only in a dialog that may store the record.
    void actTskAddExecute();
    void actTskEdiExecute();
    void actTskDelExecute();
    TSQLItemObject* ActiveTask() const;

    // "Nová skupina uživatelů": a name asked in an input box becomes a new user group (a value of
    // code list 59, written at once) and the record's group. Only whoever may hand the record to
    // another group (its owner or an administrator) may; an empty name or Storno does nothing.
    void actNewGroupExecute();
    // "Upravit oprávnění skupiny": the members of the record's group with their rights in the
    // window the client installed; the rights overview is refilled when it closes.
    void actEditgrpusrExecute();

    QTabWidget* PC;
    QWidget* tsMain;
    QWidget* tsFiles;
    QWidget* tsUkoly;
    QWidget* tsSecurity;
    QStatusBar* Status;
    TTvEventGrid* GrdStorag;
    TTvGrdHdrList HdrStorag;
    TTvEventGrid* GrdUkoly;
    TTvGrdHdrList HdrUkoly;
    QPushButton* bTskAdd;
    QPushButton* bTskEdi;
    QPushButton* bTskDel;
    TPelComboBox* esysclr;
    TPelComboBox* eUsride;
    TPelComboBox* esysgrp;
    TTvEventGrid* GrdSec;
    TTvGrdHdrList hdrSec;
    QPushButton* bNewGroup;
    QPushButton* bEditGroup;

protected:
    std::vector<TTvGrdHdrList*> TranslatedGrids() const override;
    // The generic dialog fills the main page from the parameter definitions; module dialogs
    // replace it with their own editors.
    virtual void FillMainSheet(TQDMParametryItem& record);
    // Shows the widget on the main page, in a scroll area.
    void SetMainSheetWidget(QWidget* sheet);

private:
    // Reads the users, groups and colours once; false (the failure shown) when that failed.
    bool LoadSecurityLists();
    // The record's tasks through the installed page, or nullptr without one (the failure shown).
    TSQLListObject* Tasks();
    bool MayStore(const TQDMParametryItem& record) const;
    // Owner and group change only by the owner or an administrator, in a dialog that may store.
    bool MayHandOver(const TQDMParametryItem& record) const;

    // The users in ident order, read for the dialog (the client's cached users keep no order).
    std::unique_ptr<TQDMusrideList> m_users;
    // The groups (code list 59) and colours (60) as CodeListValues gives them; the own lists keep
    // them where there are no cached code lists.
    TQDMCisvalList* m_groups = nullptr;
    TQDMCisvalList* m_colours = nullptr;
    std::unique_ptr<TListCache> m_ownLists;
    QWidget* m_generated = nullptr;
};

} // namespace beacon
