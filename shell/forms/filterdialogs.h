#pragma once
// The dialogs around saved queries: the filter dialog "Filtr", in which the saved queries of one
// object type are chosen, their conditions edited one row at a time, and the query saved or saved
// as a copy under another name; the value dialog "Hromadné nastavení hodnoty", which picks a
// parameter and the value to set on many records; and its variant "Hledání", which asks for the
// comparison sign and value of one condition before a saved query runs.
//
// The dialogs only edit the records of the saved-query layer (definitions/savedqueries.h), which
// turns conditions into SQL: values are bound, signs and connectives come from their code lists
// and are checked against a fixed list, bracket texts hold only brackets and NOT. "Query" stores
// the typed text as the condition's value, so it is searched for like any value and never runs
// as SQL.
//
// The condition in the editors row joins the query when the user changed it or pressed "Přidat";
// a blank row the user never touched is not a condition (OK at once lists every record the user
// may read, not the records whose first filtered value is empty).
#include "shell/forms/frmitem.h"

#include "db/fields.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <set>

class QLabel;
class QPushButton;

namespace beacon {

class TPelComboBox;
class TListCache;
class TQDMCislstList;
class TQDMCisvalList;
class TQDMgrpqryItem;
class TQDMgrpqryList;
class TQDMparqryItem;
class TQDMsetqryItem;
class TQDMsysparItem;
class TSQLListObject;
class TTvEdit;
class TTvEventGrid;
class TTvGrdHdrList;
class TZelDBModel;

// --- the filter dialog ---------------------------------------------------------------------------

class TFrmlParqry : public TFrmItemButtons
{
    Q_OBJECT
public:
    explicit TFrmlParqry(QWidget* parent = nullptr);
    ~TFrmlParqry() override;

    // The comparison signs (code list 28) and connectives (code list 29) offered: the cached code
    // lists (the running client's, else read once on the connection); or lists of the caller's,
    // which the dialog keeps (a window shown on fixture data).
    void LoadChoices(TZelDBModel& connection);
    void SetChoices(std::unique_ptr<TQDMCisvalList> signs, std::unique_ptr<TQDMCisvalList> connectives);

    // The saved queries of the object type (the list's filter type): the combo offers them and
    // shows the one the setting "grpqry" names.
    void SetQueries(TQDMgrpqryList* queries);
    // The same with the ident of the query shown as chosen.
    void SetQueries(TQDMgrpqryList* queries, int chosen);
    // Binds the query, then fills the grid.
    void SetItem(TSQLItemObject* item) override;
    TQDMgrpqryItem* Query() const;

    // A new condition of the bound query in edit state, not yet one of its rows.
    TQDMparqryItem* NewCondition();
    // The condition the editors row edits.
    void SetCondition(TQDMparqryItem* condition);
    TQDMparqryItem* Condition() const { return m_condition; }
    void BindConditionEditors();
    // The combo of the definition's values for value type 2, else the edit.
    void ShowValueEditor();
    void RefreshGrid();

    // The saved query at the index of the combo becomes the bound query; the setting "grpqry"
    // holds its ident.
    void QueryChosen(int index);
    // "Přidat": the edited condition joins the query and a new one is edited.
    void Button1Click();
    // A click on data row `row` (from 1): that condition is edited.
    void GrdParqryClick(int row);
    // Delete on data row `row`: the condition leaves the query (its row is deleted when the query
    // is saved).
    void DeleteCondition(int row);
    // The text of a grid cell, row from 1 (as the grid shows it).
    QString CellText(int col, int row);

    // OK: the edited condition settled and the query's clause made; a clause that breaks the
    // rules is shown and the dialog stays open with what was typed. Else the dialog closes with
    // OK (nothing is saved).
    void actOKExecute();
    // "Uložit": a stored query is saved; a new one is saved under a name asked for.
    void actSaveFiltrExecute();
    // "Uložit jako": a copy under a name asked for is saved and bound; the original stays as
    // stored.
    void actSaveAsExecute();
    // "Where": the clause and its values in a message.
    void actWhereExecute();
    // "Query": the typed text becomes the edited condition's value.
    void actQueryExecute();
    // The clause of the bound query with its values listed under it.
    QString WhereText();

    // Every stored query the dialog bound forgets unsaved changes of its conditions (the cached
    // list then shows what is stored); the runner calls it once it has used the clause.
    void ForgetUnsavedConditions();

    TModalResult FormClose() override;

    TPelComboBox* egrpqry;
    QPushButton* bSaveFiltr;
    TTvEdit* ebefzav;
    TPelComboBox* esyspar;
    TPelComboBox* eznamen;
    TPelComboBox* ehodnot1;
    TTvEdit* ehodnot2;
    TPelComboBox* eoperat;
    TTvEdit* eaftzav;
    QPushButton* Button1;
    TTvEventGrid* GrdParqry;
    QAction* actSaveFiltr;
    QAction* actSaveAs;
    QAction* actWhere;
    QAction* actQuery;
    QAction* actRefresh;
    QAction* actDelete;

private:
    // Commits the editors; a new condition the user changed joins the query, an untouched one is
    // dropped; a condition of the query ends its edit. False when an editor refused its text.
    bool SettleCondition();
    // After a settle: the settled condition is edited again, or a new one when it was dropped.
    void KeepEditing();
    void ConditionFieldChanged(TZelField& field);
    void ShowChosenQuery();
    void SaveQuery(TQDMgrpqryItem& query);
    void StopListening();
    void UseChoices(TQDMCisvalList* signs, TQDMCisvalList* connectives);

    TQDMgrpqryList* m_queries = nullptr;
    TQDMparqryItem* m_condition = nullptr;
    std::unique_ptr<TTvGrdHdrList> m_columns;
    // The offered signs and connectives (not owned), and the caller's lists when they are his.
    TQDMCisvalList* m_signs = nullptr;
    TQDMCisvalList* m_connectives = nullptr;
    std::unique_ptr<TQDMCisvalList> m_heldSigns;
    std::unique_ptr<TQDMCisvalList> m_heldConnectives;
    std::unique_ptr<TListCache> m_ownLists;
    // The combo's value: the ident of the chosen query (the setting "grpqry").
    TZelFields m_chosen;
    std::set<TQDMgrpqryItem*> m_bound;
};

// The clause of a saved query and its bound values, as the filter dialog gives them to a list.
struct TFilterClause
{
    QString where;
    std::shared_ptr<TZelFields> params;
};

// The filter dialog over the saved queries of the object type, modal over the parent, as a list
// window opens: the setting "grpqry" := 0, a new unnamed query with one new condition. OK gives
// the clause of the query bound at the end; anything else nothing. A clause that breaks the rules
// of saved queries is shown and nothing is given.
std::optional<TFilterClause> RunFilterDialog(TQDMgrpqryList& queries, int objectType, QWidget* parent = nullptr);

// --- the value dialogs ---------------------------------------------------------------------------

class TFrmiSetParval : public TFrmItemButtons
{
    Q_OBJECT
public:
    explicit TFrmiSetParval(QWidget* parent = nullptr);
    ~TFrmiSetParval() override;

    // The code lists whose values enumerated parameters offer; when unset, the running client's,
    // or (in a program without the client) those of the row's connection, read once.
    void SetCodeLists(TQDMCislstList* codeLists) { m_codeLists = codeLists; }
    // Binds the row (a TQDMsetqryItem): the parameter combo over the definitions of its object
    // type, then the value editor.
    void SetItem(TSQLItemObject* item) override;
    TQDMsetqryItem* Row() const;
    // The combo of the definition's values when it offers a list, else the edit.
    void ShowValueEditor();
    void FieldChanged(TZelField& field) override;

    QLabel* lSyspar;
    TPelComboBox* esyspar;
    QLabel* lHodnot;
    TPelComboBox* ehodnot1;
    TTvEdit* ehodnot2;

protected:
    TQDMsysparItem* ChosenDefinition() const;
    // The code lists: those set, else the shared lists on the connection (the row's when none).
    TQDMCislstList& CodeLists(TZelDBModel* connection = nullptr);

private:

    TQDMCislstList* m_codeLists = nullptr;
    std::unique_ptr<TListCache> m_ownLists;
};

class TFrmiFindParval : public TFrmiSetParval
{
    Q_OBJECT
public:
    explicit TFrmiFindParval(QWidget* parent = nullptr);
    ~TFrmiFindParval() override;

    // The inherited binding, then the sign combo and the parameter's name.
    void SetItem(TSQLItemObject* item) override;
    // The comparison signs offered, as the filter dialog's.
    void LoadChoices(TZelDBModel& connection);
    void SetChoices(std::unique_ptr<TQDMCisvalList> signs);

    QLabel* lNazpar;
    TPelComboBox* eznamen;

private:
    void UseSigns(TQDMCisvalList* signs);

    TQDMCisvalList* m_signs = nullptr;
    std::unique_ptr<TQDMCisvalList> m_heldSigns;
};

} // namespace beacon
