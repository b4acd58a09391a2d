#pragma once
// The list window of every parameter-driven record type: the grid of the list's readable records
// (paramsgrid.h) with the buttons beside it (parambuttons.h) and the actions menu: reload, export
// to the clipboard and to a workbook, Word documents from templates and records from Word
// documents, import from a workbook (paramimport.h) and setting one parameter on many records at
// once. Module list windows add
// their columns after SetObject and may format cell texts through GetParamText. A caller may use
// the window to pick one record (ShowMarkButton; "Označit" stores the row in the setting
// "select").
//
// The grid draws only the rows on screen and reads nothing of the database to draw them: the
// list's bulk load has the values of every record.
//
// The window is the object linker's list window of the record types whose list it shows: the client
// hands it the list and shows it as an MDI child; a caller that picks a record shows it modally.
//
// Setting values on many records checks the user's write right on each of them inside the action
// and saves them all in one bracket: none is changed when one may not be.
#include "linker/classregistry.h"
#include "shell/controls/parambuttons.h"
#include "shell/controls/paramsgrid.h"
#include "shell/forms/frmlist.h"

namespace beacon {

class TQDMParametryList;
class TQDMParametryItem;

class TFrmlParams : public TFrmCustomList, public TKOBListWindow
{
    Q_OBJECT
public:
    explicit TFrmlParams(const QString& name = QStringLiteral("FrmlParams"), QWidget* parent = nullptr);

    // --- the linker's list window ---------------------------------------------------------------
    // The owner is the window a modal list is shown over (none: the active window).
    void Create(TKOBWindow* owner) override;
    // Binds the list; a window that made no columns of its own shows a column per parameter
    // definition of the list's object type, sortable.
    void SetList(TSQLListObject* list) override;
    void ShowError(const QString& message) override { TFrmCustom::ShowError(message); }
    // Shown modally the window stays with whoever holds it: it is not freed when it closes.
    int ShowModal() override;

    // Remembers the object, then BindList.
    void SetObject(TSQLObject* object) override;
    virtual void BindList(TQDMParametryList* list);
    TQDMParametryList* GetList() const { return m_list; }
    // The text of the record's parameter (empty when there is none); module lists format theirs.
    virtual void GetParamText(TQDMParametryItem* record, const QString& name, QString& text);
    // Told by the list while it works through many records: the window keeps answering (pending
    // events are processed a few times a second).
    virtual void ListNotify(const QString& text, int position, int maximum);
    virtual TTvGrdHdr* AddColumn(const QString& fieldName, const QString& caption, TCellWidthStyle style, int width,
                                 int kind);
    void RefreshGrid();
    // Picking mode: "Označit" instead of "vybrat...".
    void ShowMarkButton();

    // The record under the cursor; the marked records, or the one under the cursor.
    TQDMParametryItem* ActiveRecord() const;
    std::vector<TQDMParametryItem*> MarkedOrActive() const;

    void actReopenExecute();
    // Word, in the application data folder's "šablony": a document from a template filled from the
    // record under the cursor (saved where the user says, then opened), a template made from that
    // record's parameters, and a new record filled from a document's form fields, shown in its
    // window and saved on OK (dropped again otherwise). A cancelled file dialog does nothing.
    void actWordExecute();
    void actWordMakeTemplateExecute();
    void actWordImportExecute();
    QString WordFolder() const;
    // Names of the parameters, then a line per marked record (or the active one) of its texts,
    // each followed by a TAB.
    QString ExportText() const;
    void actExportClipExecute();
    // "Export do tabulky EXCELu": the save dialog proposes the user folder's "<type caption>.xlsx";
    // row 1 the parameter names, then the marked records (or the active one); the file is opened.
    void actXLSExportExecute();
    // "Import z tabulky EXCELu...": the import window over this list, modally; then the grid.
    void actImportExecute();
    // The parameter of definition `syspar` of each marked record (or the active one) takes the
    // text; false when refused (no right) or failed, with the message shown and nothing saved.
    bool SetParamValue(int syspar, const QString& text);
    // "Hromadné nastavení hodnot": the parameter and value asked for in the value dialog, then
    // SetParamValue. Nothing without a record.
    void actParvalExecute();
    // Sorts by the header's parameter (cycled by a click on a sortable header).
    void GrdMainChangeSort(TTvGrdHdr& header);

    TKOBSourceParams SrcMain;
    TKobParamsGrid* GrdMain;
    TKobParamButton* bAdd;
    TKobParamButton* bEdit;
    TKobParamButton* bDelete;
    TKobParamButton* bSelect;
    TKobParamButton* bColor;
    TKobParamButton* bAkce;
    TKobParamButton* bChoice;
    QMenu* ppMain;
    QAction* actReopen;
    QAction* actWord;
    QAction* actWordMakeTemplate;
    QAction* actWordImport;
    QAction* actExportClip;
    QAction* actXLSExport;
    QAction* actImport;
    QAction* actParval;

private:
    TQDMParametryList* m_list = nullptr;
    QPointer<QWidget> m_owner;
};

// The generic windows of parameter-driven records registered for the linker under their class
// names "TFrmiparamsSheets" (the record dialog) and "TFrmlParams" (the list window): what a type's
// row of the class table names when no module brings windows of its own.
void RegisterParamFormClasses();

} // namespace beacon
