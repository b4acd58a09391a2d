#pragma once
// The import window "Import" of a list window's "Import z tabulky EXCELu...": the workbook to read
// ("vybrat" offers .xls and .xlsx files), the mapping of each parameter of the target record type
// to a fixed value or a column of the sheet (edited in the dialog "Importní položka"), "Importovat",
// which reads and checks the rows and says how many it read, and "Uložit", which stores them in
// one bracket (enabled once an import has run). Both show their progress in the wait window, whose
// "Přerušit" stops them with nothing stored. The rules of the import are in paramimport.h.
#include "shell/forms/frmitem.h"
#include "shell/forms/frmlist.h"
#include "shell/forms/paramimport.h"

#include <functional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace beacon {

class TKOBImportItem;
class TKOBImprowItem;
class TPelComboBox;
class TTvEdit;

class TFrmLImport : public TFrmListObject
{
    Q_OBJECT
public:
    explicit TFrmLImport(QWidget* parent = nullptr);

    // Binds the definition (the window does not own it): the file edit and the mapping rows.
    void SetImport(TKOBImportItem* import);
    TKOBImportItem* Import() const { return m_import; }
    void InitList() override;
    // The grid's rows := the mapping rows.
    void RefreshRows() override;

    // "vybrat": the open dialog over *.xls and *.xlsx; the file chosen is read for its columns.
    void actVybratExecute();
    // The dialog of the mapping row under the cursor; the row stays in memory.
    void actEditExecute() override;
    // The mapping rows are not records to delete.
    void actDelExecute() override {}
    void actImportExecute();
    void actApplyExecute();
    // The records the last "Uložit" stored.
    int SavedCount() const { return m_saved; }

    TTvEdit* esrcfil;
    QLabel* lResult;
    QAction* actImport;
    QAction* actApply;
    QPushButton* bVybrat;
    QPushButton* bEdit;
    QPushButton* bImport;
    QPushButton* bApply;

private:
    // Runs a long step of the import with the wait window's progress and "Přerušit"; the text of
    // lResult afterwards, or the step's error shown (a cancel only says so).
    int RunStep(const QString& caption, const std::function<int(const ImportProgress&)>& step);

    TKOBImportItem* m_import = nullptr;
    int m_saved = 0;
};

class TFrmItemImport : public TFrmItemButtons
{
    Q_OBJECT
public:
    explicit TFrmItemImport(QWidget* parent = nullptr);

    // Binds the mapping row of the definition: the source kind, the value editor that suits the
    // parameter (its values, or free text) and the column combo over the sheet's columns.
    void SetImportRow(TKOBImprowItem* row, TKOBImportItem& import);
    // The combo of the parameter's values when it has a list of them, else the edit; the other
    // is hidden. Only the editor of the chosen source kind is enabled.
    void ShowValueEditor();
    // A click on a source kind writes it into `srctyp`.
    void SourceTypeChosen(int index);

    QRadioButton* rFixed;
    QRadioButton* rColumn;
    QButtonGroup* esrctyp;
    TPelComboBox* ehodnot1;
    TTvEdit* ehodnot2;
    TPelComboBox* eImport;
};

} // namespace beacon
