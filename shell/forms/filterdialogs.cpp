/*
 * Implements the user's filter dialog and two small dialogs over a setting row. TFrmlParqry edits
 * one saved query at a time: its conditions are rows of a grid, and at most one condition,
 * m_condition, is bound to the editors in edit state; the actions first settle it (commit the
 * editors, then end it or free it) before acting. RunFilterDialog drives one run: it clears the
 * chosen-query setting, loads the code lists, opens an unnamed query with a new condition and on
 * OK builds the WHERE clause with its parameters; afterwards unsaved condition changes of stored
 * queries are dropped and the unnamed query is freed unless it was saved. TFrmiSetParval binds a
 * row's parameter and value, switching the value between a combo and an edit, and TFrmiFindParval
 * adds a sign combo and shows the parameter's name.
 */
#include "shell/forms/filterdialogs.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "definitions/codelists.h"
#include "definitions/paramdefinitions.h"
#include "definitions/savedqueries.h"
#include "global/sharedlists.h"
#include "records/listcache.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/eventgrid.h"
#include "shell/controls/pelcombo.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacon {

namespace {

// Name of the chosen saved query both as the app context setting and as the one field of m_chosen
// that egrpqry is bound to.
const QString kSetting = QStringLiteral("grpqry");

int IntOf(const TSQLItemObject& item, const char* column)
{
    return RoundedIntegerOrZero(item, QString::fromLatin1(column));
}

// Whether the user changed a condition since its edit began.
bool Touched(const TSQLItemObject& condition)
{
    // Without a snapshot the condition counts as untouched.
    const TZelFields* before = condition.Snapshot();
    if (!before)
        return false;
    // Compared by text over these columns only; a column missing on either side is skipped, so it
    // can never mark the condition as touched.
    for (const char* column : {"befzav", "parfil", "znamen", "hodnot", "operat", "aftzav", "typqry"}) {
        const QString name = QString::fromLatin1(column);
        const TZelField* was = before->FindField(name);
        const TZelField* is = condition.FieldByName(name);
        if (was && is && was->GetText() != is->GetText())
            return true;
    }
    return false;
}

// The caption of a code-list value among the values of one list; empty when missing.
QString CaptionOf(const TQDMCisvalList* values, int value)
{
    const TQDMCisvalItem* item = values ? values->FindValue(value) : nullptr;
    return item ? item->Caption() : QString();
}

// Binds the value to the combo over the offered values when there are any, else to the edit; the
// editor used is shown in front, the other hidden and let go of its field (a field has one
// listener, the last control bound) and its list (which belongs to a definition that may be
// freed). Returns the editor used.
QWidget* PlaceValueEditor(TPelComboBox& combo, TTvEdit& edit, TSQLListObject* values, TZelField* value)
{
    // The plain edit is the editor used whenever values is null.
    QWidget* shown = &edit;
    if (values) {
        edit.SetField(nullptr);
        combo.Bind(values, QStringLiteral("ciscap"), QStringLiteral("cisval"), value);
        shown = &combo;
    } else {
        combo.SetField(nullptr);
        combo.SetListSource(nullptr);
        edit.SetField(value);
    }
    combo.setVisible(shown == &combo);
    edit.setVisible(shown == &edit);
    // raise puts the shown editor on top, since TFrmlParqry places both editors in the same grid
    // cell.
    shown->raise();
    return shown;
}

QLabel* AddLabel(const QString& text, QWidget* parent, QWidget* buddy)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A button in the bottom row of a record dialog, before its OK.
QPushButton* AddPanelButton(TFrmItemButtons& form, const char* objectName, QAction* action, int position)
{
    // Parented to pButtons and inserted at the position only when that layout is a QHBoxLayout;
    // otherwise the button stays outside any layout.
    auto* button = new QPushButton(action->text(), form.pButtons);
    button->setObjectName(QString::fromLatin1(objectName));
    // Not auto-default, so Enter is not taken away from OK by this button.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    if (auto* row = qobject_cast<QHBoxLayout*>(form.pButtons->layout()))
        row->insertWidget(position, button);
    return button;
}

} // namespace

// --- TFrmlParqry ---------------------------------------------------------------------------------

TFrmlParqry::TFrmlParqry(QWidget* parent)
    : TFrmItemButtons(QStringLiteral("FrmlParqry"), QSize(680, 400), parent)
    , egrpqry(new TPelComboBox(pDesktop))
    , ebefzav(new TTvEdit(pDesktop))
    , esyspar(new TPelComboBox(pDesktop))
    , eznamen(new TPelComboBox(pDesktop))
    , ehodnot1(new TPelComboBox(pDesktop))
    , ehodnot2(new TTvEdit(pDesktop))
    , eoperat(new TPelComboBox(pDesktop))
    , eaftzav(new TTvEdit(pDesktop))
    , Button1(new QPushButton(QStringLiteral("Přidat"), pDesktop))
    , GrdParqry(new TTvEventGrid(pDesktop))
    , m_columns(std::make_unique<TTvGrdHdrList>())
{
    setWindowTitle(QStringLiteral("Filtr"));
    // m_chosen holds only the chosen query's ident, starting at 0; egrpqry is bound to it further
    // down.
    m_chosen.AddField(kSetting, zft_integer)->SetAsInteger(0);
    const auto name = [](QWidget* widget, const char* objectName) { widget->setObjectName(QString::fromLatin1(objectName)); };
    name(egrpqry, "egrpqry");
    name(ebefzav, "ebefzav");
    name(esyspar, "esyspar");
    name(eznamen, "eznamen");
    name(ehodnot1, "ehodnot1");
    name(ehodnot2, "ehodnot2");
    name(eoperat, "eoperat");
    name(eaftzav, "eaftzav");
    name(Button1, "Button1");
    name(GrdParqry, "GrdParqry");
    ebefzav->setFixedWidth(44);
    eaftzav->setFixedWidth(44);
    eznamen->setMinimumWidth(80);
    eoperat->setMinimumWidth(80);
    esyspar->setMinimumWidth(150);
    ehodnot1->setMinimumWidth(150);
    ehodnot2->setMinimumWidth(150);
    // The combo value editor starts hidden; from then on PlaceValueEditor decides which of the two
    // shows.
    ehodnot1->hide();
    Button1->setAutoDefault(false);

    const auto action = [this](const char* objectName, const QString& text, const QKeySequence& key) {
        // Window-wide shortcuts: F12 runs Save as, Ctrl+W shows the WHERE text, Ctrl+Q takes an
        // SQL text as the value; Save has no key.
        return AddFormAction(objectName, text, key, Qt::WindowShortcut);
    };
    actSaveFiltr = action("actSaveFiltr", QStringLiteral("Uložit"), QKeySequence());
    actSaveAs = action("actSaveAs", QStringLiteral("Uložit jako"), QKeySequence(Qt::Key_F12));
    actWhere = action("actWhere", QStringLiteral("Where"), QKeySequence(Qt::CTRL | Qt::Key_W));
    actQuery = action("actQuery", QStringLiteral("Query"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(actSaveFiltr, &QAction::triggered, this, &TFrmlParqry::actSaveFiltrExecute);
    connect(actSaveAs, &QAction::triggered, this, &TFrmlParqry::actSaveAsExecute);
    connect(actWhere, &QAction::triggered, this, &TFrmlParqry::actWhereExecute);
    connect(actQuery, &QAction::triggered, this, &TFrmlParqry::actQueryExecute);
    // OK settles the edited condition first: its own handler instead of the record dialog's.
    disconnect(actOK, &QAction::triggered, nullptr, nullptr);
    // actOKExecute ends with CloseWindow itself, after the checks that may keep the dialog open.
    connect(actOK, &QAction::triggered, this, &TFrmlParqry::actOKExecute);
    connect(Button1, &QPushButton::clicked, this, &TFrmlParqry::Button1Click);

    // The grid's own keys: F5 draws again, Delete removes the condition under the cursor.
    actRefresh = new QAction(QStringLiteral("Obnovit"), GrdParqry);
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // WidgetShortcut limits F5 and Delete to the focused grid, so Delete in an edit above deletes
    // text, not a condition.
    actRefresh->setShortcutContext(Qt::WidgetShortcut);
    connect(actRefresh, &QAction::triggered, this, &TFrmlParqry::RefreshGrid);
    actDelete = new QAction(QStringLiteral("Odstranit"), GrdParqry);
    actDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    actDelete->setShortcutContext(Qt::WidgetShortcut);
    // DeleteCondition checks the active row against the condition count, so an empty grid does
    // nothing.
    connect(actDelete, &QAction::triggered, this, [this] { DeleteCondition(GrdParqry->ActiveRow()); });
    GrdParqry->addAction(actRefresh);
    GrdParqry->addAction(actDelete);

    // The column order here is the col index CellText reads through m_columns->At.
    CreateColumn(*m_columns, QStringLiteral("operat"), QStringLiteral("operátor"), zft_string, 80, wsFixed);
    CreateColumn(*m_columns, QStringLiteral("parfil"), QStringLiteral("parametr"), zft_string, 80, wsSpace);
    CreateColumn(*m_columns, QStringLiteral("znamen"), QStringLiteral("znaménko"), zft_string, 80, wsFixed);
    CreateColumn(*m_columns, QStringLiteral("hodnot"), QStringLiteral("hodnota"), zft_string, 80, wsSpace);
    // Read-only: conditions change only through the editors above the grid.
    m_columns->SetReadOnly(true);
    m_columns->SetGrid(GrdParqry);
    // No rows until an item is set; RefreshGrid then sets the limit to the condition count.
    GrdParqry->SetRowLimit(0);
    GrdParqry->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are drawn on demand from CellText; only text headers receive a value.
    GrdParqry->OnGetCellData = [this](int col, int row, TTvGrdHdr& header) {
        if (auto* text = dynamic_cast<TTvGrdTextHdr*>(&header))
            text->Value = CellText(col, row);
    };
    connect(GrdParqry, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // Grid rows count from 1 here and model rows from 0, so model row 0 is condition 1.
        GrdParqryClick(index.row() + 1);
    });

    egrpqry->SetListFieldName(QStringLiteral("nazqry"));
    egrpqry->SetListFieldValue(QStringLiteral("ident"));
    egrpqry->SetField(m_chosen.FindField(kSetting));
    // The combo's index is taken as an index into m_queries, the same list SetQueries gives the
    // combo as its source.
    egrpqry->OnChangeItem = [this] { QueryChosen(egrpqry->currentIndex()); };
    bSaveFiltr = new QPushButton(actSaveFiltr->text(), pDesktop);
    bSaveFiltr->setObjectName(QStringLiteral("bSaveFiltr"));
    bSaveFiltr->setAutoDefault(false);
    connect(bSaveFiltr, &QPushButton::clicked, actSaveFiltr, &QAction::trigger);

    auto* layout = new QVBoxLayout(pDesktop);
    layout->setContentsMargins(8, 8, 8, 4);
    auto* queries = new QHBoxLayout;
    queries->addWidget(AddLabel(QStringLiteral("Uložené filtry:"), pDesktop, egrpqry));
    queries->addWidget(egrpqry, 1);
    queries->addWidget(bSaveFiltr);
    layout->addLayout(queries);
    auto* editors = new QGridLayout;
    editors->setHorizontalSpacing(4);
    const QStringList captions{QStringLiteral("("), QStringLiteral("parametr"), QStringLiteral("znaménko"),
                               QStringLiteral("hodnota"), QStringLiteral("operátor"), QStringLiteral(")")};
    for (int i = 0; i < captions.size(); ++i)
        editors->addWidget(new QLabel(captions[i], pDesktop), 0, i);
    editors->addWidget(ebefzav, 1, 0);
    editors->addWidget(esyspar, 1, 1);
    editors->addWidget(eznamen, 1, 2);
    editors->addWidget(ehodnot1, 1, 3);
    editors->addWidget(ehodnot2, 1, 3);
    editors->addWidget(eoperat, 1, 4);
    editors->addWidget(eaftzav, 1, 5);
    editors->addWidget(Button1, 1, 6);
    editors->setColumnStretch(1, 1);
    editors->setColumnStretch(3, 1);
    layout->addLayout(editors);
    layout->addWidget(GrdParqry, 1);

    // The dialog edits no list: its bottom row holds the query actions instead of the moves.
    bUp->hide();
    bDown->hide();
    // Inserted at positions 0, 1 and 2, so the three query buttons come first in this order,
    // before the dialog's own buttons.
    AddPanelButton(*this, "bSaveAs", actSaveAs, 0);
    AddPanelButton(*this, "bWhere", actWhere, 1);
    AddPanelButton(*this, "bQuery", actQuery, 2);
}

TFrmlParqry::~TFrmlParqry()
{
    // The condition's callback captures this, so it is cleared before the dialog goes away.
    StopListening();
}

void TFrmlParqry::StopListening()
{
    // Only the current condition is given a callback by this dialog, in BindConditionEditors, and
    // SetCondition clears it before switching.
    if (m_condition)
        m_condition->SetOnFieldChange({});
}

void TFrmlParqry::LoadChoices(TZelDBModel& connection)
{
    // Signs and connectives come from the cache's code lists; held lists from an earlier
    // SetChoices are released only after the editors have moved on to these.
    TQDMCislstList& codeLists = GetCodeLists(ClientOrOwnLists(m_ownLists, &connection));
    UseChoices(codeLists.GetValues(CodeList::QueryOperators), codeLists.GetValues(CodeList::QueryConnectives));
    m_heldSigns.reset();
    m_heldConnectives.reset();
}

void TFrmlParqry::SetChoices(std::unique_ptr<TQDMCisvalList> signs, std::unique_ptr<TQDMCisvalList> connectives)
{
    // Bound first and moved in afterwards, so previously held lists are freed only once no editor
    // uses them.
    UseChoices(signs.get(), connectives.get());
    m_heldSigns = std::move(signs);
    m_heldConnectives = std::move(connectives);
}

void TFrmlParqry::UseChoices(TQDMCisvalList* signs, TQDMCisvalList* connectives)
{
    // The combos drop their old lists before m_signs and m_connectives change;
    // BindConditionEditors binds the new ones.
    eznamen->SetListSource(nullptr);
    eoperat->SetListSource(nullptr);
    m_signs = signs;
    m_connectives = connectives;
    BindConditionEditors();
}

void TFrmlParqry::SetQueries(TQDMgrpqryList* queries)
{
    // The chosen ident comes from the stored setting, for example " 12 " gives 12; text that is no
    // number gives 0 through toInt.
    SetQueries(queries, CurrentAppContext()->GetSetting(kSetting).trimmed().toInt());
}

void TFrmlParqry::SetQueries(TQDMgrpqryList* queries, int chosen)
{
    m_queries = queries;
    // egrpqry is bound to this field, so the ident set here is the query the combo shows.
    m_chosen.FindField(kSetting)->SetAsInteger(chosen);
    egrpqry->SetListSource(queries);
}

TQDMgrpqryItem* TFrmlParqry::Query() const
{
    // SetItem refuses anything but a TQDMgrpqryItem, so the cast holds; null while no query is
    // set.
    return static_cast<TQDMgrpqryItem*>(Item());
}

void TFrmlParqry::SetItem(TSQLItemObject* item)
{
    if (item && !dynamic_cast<TQDMgrpqryItem*>(item))
        throw std::logic_error("the filter dialog edits saved queries");
    TFrmItemButtons::SetItem(item);
    // Every query shown is remembered in m_bound, so ForgetUnsavedConditions can later drop their
    // unsaved conditions.
    if (auto* query = Query())
        m_bound.insert(query);
    RefreshGrid();
}

TQDMparqryItem* TFrmlParqry::NewCondition()
{
    // Throws a logic_error, not an AbortError, so the AbortError handlers do not catch it.
    if (!Query())
        throw std::logic_error("a condition needs the query it belongs to");
    TQDMparqryList& conditions = Query()->GetConditions();
    // Created by the query's condition list, marked new, given defaults and put in edit state;
    // SettleCondition later ends it or frees it.
    auto* condition = static_cast<TQDMparqryItem*>(conditions.NewItem());
    condition->SetNew(true);
    condition->InitNew();
    condition->BeginEdit();
    return condition;
}

void TFrmlParqry::SetCondition(TQDMparqryItem* condition)
{
    // The old condition's callback is removed before the new one is bound; null leaves every
    // condition editor unbound.
    StopListening();
    m_condition = condition;
    BindConditionEditors();
}

void TFrmlParqry::BindConditionEditors()
{
    TQDMparqryItem* c = m_condition;
    const auto field = [c](const char* column) { return c ? c->FieldByName(QString::fromLatin1(column)) : nullptr; };
    ebefzav->SetField(field("befzav"));
    eaftzav->SetField(field("aftzav"));
    eznamen->Bind(m_signs, QStringLiteral("ciscap"), QStringLiteral("cisval"), field("znamen"));
    eoperat->Bind(m_connectives, QStringLiteral("ciscap"), QStringLiteral("cisval"), field("operat"));
    // The offered parameters are the filters of the condition's list, shown by nazpar and stored
    // as ident in parfil; none without a condition or list.
    TSQLListObject* filters = c && c->ConditionList() ? &c->ConditionList()->GetFilters() : nullptr;
    esyspar->Bind(filters, QStringLiteral("nazpar"), QStringLiteral("ident"), field("parfil"));
    // Field changes come back through ConditionFieldChanged, so choosing another parameter swaps
    // the value editor.
    if (c)
        c->SetOnFieldChange([this](TZelField& changed) { ConditionFieldChanged(changed); });
    ShowValueEditor();
}

void TFrmlParqry::ShowValueEditor()
{
    TZelField* value = m_condition ? m_condition->FieldByName(QStringLiteral("hodnot")) : nullptr;
    TQDMparfilItem* filter = nullptr;
    // A failing filter lookup is shown and leaves filter null, so the plain edit is used.
    RunShowingError([&] { filter = m_condition ? m_condition->GetFilter() : nullptr; });
    TSQLListObject* values = nullptr;
    // Only a filter whose valtyp is 2 gets its list of values; any other kind, or a failure to
    // load the list, keeps the plain edit.
    if (filter && IntOf(*filter, "valtyp") == 2) {
        RunShowingError([&] { values = filter->GetValueList(); });
    }
    PlaceValueEditor(*ehodnot1, *ehodnot2, values, value);
}

void TFrmlParqry::ConditionFieldChanged(TZelField& field)
{
    // Compared case-insensitively; a change of any other field leaves the value editor as it is.
    if (field.Name().compare(QLatin1String("parfil"), Qt::CaseInsensitive) == 0)
        ShowValueEditor();
}

void TFrmlParqry::RefreshGrid()
{
    // The row count follows the query's conditions, 0 with no query.
    GrdParqry->SetRowLimit(Query() ? Query()->GetConditions().Count() : 0);
    GrdParqry->Repaint();
}

QString TFrmlParqry::CellText(int col, int row)
{
    // An out-of-range column or no query gives empty text.
    if (!Query() || col < 0 || col >= m_columns->Count())
        return QString();
    TQDMparqryList& conditions = Query()->GetConditions();
    // Rows count from 1, so row 1 is the condition at index 0.
    if (row < 1 || row > conditions.Count())
        return QString();
    auto& condition = static_cast<TQDMparqryItem&>(*conditions.GetItem(row - 1));
    const QString column = m_columns->At(col)->FieldName();
    // Sign and connective show their captions from the code lists; an unknown value or a missing
    // list gives empty text.
    if (column == QLatin1String("operat"))
        return CaptionOf(m_connectives, IntOf(condition, "operat"));
    if (column == QLatin1String("znamen"))
        return CaptionOf(m_signs, IntOf(condition, "znamen"));
    if (column == QLatin1String("parfil")) {
        // A failed filter lookup leaves the cell empty rather than raising out of drawing the
        // grid.
        try {
            const TQDMparfilItem* filter = condition.GetFilter();
            return filter ? DisplayTextOrEmpty(*filter, QStringLiteral("nazpar")) : QString();
        } catch (const AbortError&) {
            return QString();
        }
    }
    // Any other column, such as hodnot, shows the condition's own display text.
    return DisplayTextOrEmpty(condition, column);
}

bool TFrmlParqry::SettleCondition()
{
    // A failing commit returns false, and callers then stop, leaving everything as typed.
    if (!CommitBoundControls(*this))
        return false;
    TQDMparqryItem* condition = m_condition;
    if (!condition)
        return true;
    TQDMparqryList* conditions = condition->ConditionList();
    const bool inQuery = conditions && conditions->IndexOf(condition) >= 0;
    // A condition in the query's list, or one the user changed, is ended and kept; any other is
    // unbound and freed.
    if (inQuery || Touched(*condition)) {
        condition->EndEdit();
        return true;
    }
    // Unbound before it is freed, so no editor or callback is left on freed memory.
    SetCondition(nullptr);
    if (conditions)
        conditions->FreeItem(condition);
    return true;
}

void TFrmlParqry::KeepEditing()
{
    // After a settle: the kept condition is put back in edit state and rebound, or, if it was
    // freed, a new one is started when there is a query.
    if (m_condition) {
        m_condition->BeginEdit();
        BindConditionEditors();
    } else if (Query()) {
        SetCondition(NewCondition());
    }
    RefreshGrid();
}

void TFrmlParqry::QueryChosen(int index)
{
    // No list or an index out of range, such as -1 from an emptied combo, is ignored.
    if (!m_queries || index < 0 || index >= m_queries->Count())
        return;
    // When the current condition cannot be settled the switch stops here, before any setting or
    // item changes.
    if (!SettleCondition())
        return;
    SetCondition(nullptr);
    TQDMgrpqryItem* query = m_queries->GetQuery(index);
    // The choice is stored as a setting by the query's ident at once, before the query is shown.
    CurrentAppContext()->SetSetting(kSetting, QString::number(query->Ident()));
    SetItem(query);
    // The grid's active row is the condition taken for editing (the first on a fresh grid).
    const int row = std::max(1, GrdParqry->ActiveRow());
    // For example, active row 3 on a query with two conditions starts a new condition instead of
    // editing one.
    if (query->GetConditions().Count() >= row) {
        GrdParqry->SetActiveRow(row);
        GrdParqryClick(row);
    } else {
        SetCondition(NewCondition());
    }
}

void TFrmlParqry::Button1Click()
{
    // Ends the edited condition, keeping it, and starts a new blank one; nothing happens without a
    // condition or when the commit fails.
    if (!CommitBoundControls(*this) || !m_condition)
        return;
    m_condition->EndEdit();
    SetCondition(NewCondition());
    RefreshGrid();
}

void TFrmlParqry::GrdParqryClick(int row)
{
    if (!Query() || row < 1 || row > Query()->GetConditions().Count())
        return;
    auto* clicked = static_cast<TQDMparqryItem*>(Query()->GetConditions().GetItem(row - 1));
    // Clicking the row already edited does nothing, so its edit is not ended and begun again.
    if (clicked == m_condition)
        return;
    if (!SettleCondition())
        return;
    // Put in edit state before it is bound, like each condition SetCondition receives in this
    // dialog.
    clicked->BeginEdit();
    SetCondition(clicked);
    RefreshGrid();
}

void TFrmlParqry::DeleteCondition(int row)
{
    if (!Query() || row < 1 || row > Query()->GetConditions().Count())
        return;
    TQDMparqryList& conditions = Query()->GetConditions();
    // The edited condition is unbound before its row is deleted.
    if (conditions.GetItem(row - 1) == m_condition)
        SetCondition(nullptr);
    conditions.DeleteItem(row - 1);
    // When the edited one was deleted, a blank new condition takes its place in the editors.
    if (!m_condition)
        SetCondition(NewCondition());
    RefreshGrid();
}

void TFrmlParqry::actOKExecute()
{
    if (!SettleCondition())
        return;
    // A clause that breaks the rules of saved queries is refused here, with the dialog and the
    // conditions typed still open for a correction.
    if (TQDMgrpqryItem* query = Query()) {
        try {
            QString where;
            TZelFields params;
            // Built only as a check; the text and parameters are thrown away.
            query->GetWhere(where, params);
        } catch (const AbortError& e) {
            ShowError(e.message());
            // The settled condition is reopened so the user can correct what was typed.
            KeepEditing();
            return;
        }
    }
    SetStoredResult(TModalResult::Ok);
    CloseWindow(TModalResult::Ok);
}

void TFrmlParqry::SaveQuery(TQDMgrpqryItem& query)
{
    // A logic_error, which the AbortError handlers of the callers do not catch.
    if (!query.Connection())
        throw std::logic_error("a saved query is stored on a connection");
    SaveInBracket(*query.Connection(), query);
}

void TFrmlParqry::ShowChosenQuery()
{
    // A new, unsaved query counts as ident 0 in both the setting and the combo; Refill then
    // reloads the combo.
    const int ident = Query() && !Query()->IsNew() ? Query()->Ident() : 0;
    CurrentAppContext()->SetSetting(kSetting, QString::number(ident));
    m_chosen.FindField(kSetting)->SetAsInteger(ident);
    egrpqry->Refill();
}

void TFrmlParqry::actSaveFiltrExecute()
{
    TQDMgrpqryItem* query = Query();
    if (!query || !SettleCondition())
        return;
    try {
        // A new query gets its name first; a cancelled or blank name stops the save and reopens
        // the condition.
        if (query->IsNew()) {
            const std::optional<QString> name =
                Ui().InputText(QStringLiteral("Zadejte název filtru"), QStringLiteral("Název:"), QString());
            if (!name || name->trimmed().isEmpty()) {
                KeepEditing();
                return;
            }
            query->BeginEdit();
            // nazqry is the name the combo lists the query by.
            query->FieldByName(QStringLiteral("nazqry"))->SetText(*name);
        } else {
            query->BeginEdit();
        }
        // The edit is ended before the bracketed save; a failure is shown, and the combo and
        // editing then resume as after a success.
        query->EndEdit();
        SaveQuery(*query);
    } catch (const AbortError& e) {
        ShowError(e.message());
    }
    ShowChosenQuery();
    KeepEditing();
}

void TFrmlParqry::actSaveAsExecute()
{
    TQDMgrpqryItem* query = Query();
    // The copy needs the list it is created in.
    if (!query || !m_queries || !SettleCondition())
        return;
    const std::optional<QString> name =
        Ui().InputText(QStringLiteral("Zadejte název filtru"), QStringLiteral("Název:"), QString());
    if (!name || name->trimmed().isEmpty()) {
        KeepEditing();
        return;
    }
    TQDMgrpqryItem* copy = nullptr;
    try {
        // The copy gets the trimmed name, for example "  open " becomes "open"; when its save
        // fails it is freed from the list again.
        copy = m_queries->CopyQuery(*query, name->trimmed());
        SaveQuery(*copy);
    } catch (const AbortError& e) {
        if (copy)
            m_queries->FreeItem(copy);
        ShowError(e.message());
        KeepEditing();
        return;
    }
    // The copy is what the user goes on with; the original keeps what is stored.
    SetCondition(nullptr);
    SetItem(copy);
    ShowChosenQuery();
    // Editing goes on with the copy's first condition, or a new blank one when it has none.
    if (copy->GetConditions().Count() > 0) {
        GrdParqry->SetActiveRow(1);
        GrdParqryClick(1);
    } else {
        SetCondition(NewCondition());
    }
    // Only a stored original drops its unsaved condition changes; a new original keeps them.
    if (!query->IsNew())
        query->DropConditions();
}

QString TFrmlParqry::WhereText()
{
    QString where;
    TZelFields params;
    // Query() must be set; the only caller checks it first.
    Query()->GetWhere(where, params);
    // The first line is the WHERE text, then one line per parameter in the form ":name = value".
    QStringList lines{where};
    for (const auto& param : params)
        lines << QStringLiteral(":%1 = %2").arg(param->Name(), param->GetSQLValue());
    return lines.join(u'\n');
}

void TFrmlParqry::actWhereExecute()
{
    if (!Query() || !SettleCondition())
        return;
    // A failure in building the clause is shown instead of leaving the action.
    RunShowingError([&] { Ui().ShowMessage(WhereText()); });
    KeepEditing();
}

void TFrmlParqry::actQueryExecute()
{
    // A cancelled input changes nothing; an empty text is accepted as the value.
    if (!m_condition)
        return;
    const std::optional<QString> text = Ui().InputText(QStringLiteral("SQL řetězec"), QStringLiteral("SQL"), QString());
    if (!text)
        return;
    // The text is the condition's value: bound like any value, it never becomes SQL.
    if (TZelField* kind = m_condition->FieldByName(QStringLiteral("typqry")))
        kind->SetAsInteger(2);
    m_condition->FieldByName(QStringLiteral("hodnot"))->SetAsString(*text);
}

void TFrmlParqry::ForgetUnsavedConditions()
{
    // Unbound first, so no editor stays on a condition while the queries drop them.
    SetCondition(nullptr);
    for (TQDMgrpqryItem* query : m_bound) {
        // Only queries still in the list and already stored drop their conditions; with no list
        // every remembered stored query does, and new ones keep theirs.
        if ((!m_queries || m_queries->IndexOf(query) >= 0) && !query->IsNew())
            query->DropConditions();
    }
}

TModalResult TFrmlParqry::FormClose()
{
    // Cleared first, so no change of the combo reaches QueryChosen while the dialog closes.
    egrpqry->OnChangeItem = {};
    StopListening();
    return TFrmItemButtons::FormClose();
}

std::optional<TFilterClause> RunFilterDialog(TQDMgrpqryList& queries, int objectType, QWidget* parent)
{
    // Each run starts with ident 0, so SetQueries below selects no stored query.
    CurrentAppContext()->SetSetting(kSetting, QStringLiteral("0"));
    TFrmlParqry dialog;
    // Without a connection LoadChoices is skipped and signs and connectives are not loaded here.
    if (queries.Connection())
        dialog.LoadChoices(*queries.Connection());
    dialog.SetQueries(&queries);
    // The unnamed query of this object type is the item the dialog opens on.
    TQDMgrpqryItem* unnamed = queries.NewQuery(objectType);
    std::optional<TFilterClause> clause;
    try {
        dialog.SetItem(unnamed);
        dialog.SetCondition(dialog.NewCondition());
        if (ExecModal(dialog, parent) == TModalResult::Ok) {
            // The parameters are shared, so the clause keeps them after the dialog and the query
            // are gone.
            TFilterClause made{QString(), std::make_shared<TZelFields>()};
            dialog.Query()->GetWhere(made.where, *made.params);
            clause = std::move(made);
        }
    } catch (const AbortError& e) {
        // An abort during the run is shown and yields no clause.
        Ui().ShowMessage(e.message());
        clause.reset();
    }
    // What the user changed in the conditions of stored queries without saving was for this run;
    // the unnamed query is freed unless it was saved.
    dialog.ForgetUnsavedConditions();
    // Unbound before the unnamed query may be freed below.
    dialog.SetItem(nullptr);
    // A Save in the dialog stores the unnamed query, and then it stays in the list.
    if (unnamed->IsNew())
        queries.FreeItem(unnamed);
    return clause;
}

// --- TFrmiSetParval --------------------------------------------------------------------------------

TFrmiSetParval::TFrmiSetParval(QWidget* parent)
    : TFrmItemButtons(QStringLiteral("FrmiSetParval"), QSize(420, 160), parent)
    , esyspar(new TPelComboBox(pDesktop))
    , ehodnot1(new TPelComboBox(pDesktop))
    , ehodnot2(new TTvEdit(pDesktop))
{
    setWindowTitle(QStringLiteral("Hromadné nastavení hodnoty"));
    esyspar->setObjectName(QStringLiteral("esyspar"));
    ehodnot1->setObjectName(QStringLiteral("ehodnot1"));
    ehodnot2->setObjectName(QStringLiteral("ehodnot2"));
    // The combo starts hidden; PlaceValueEditor decides which value editor shows.
    ehodnot1->hide();
    // OK also on Enter.
    actOK->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::Key_Return)});
    bUp->hide();
    bDown->hide();
    lSyspar = AddLabel(QStringLiteral("Nastavovaný údaj:"), pDesktop, esyspar);
    lHodnot = AddLabel(QStringLiteral("Na hodnotu:"), pDesktop, ehodnot2);
    // Both value editors share one row widget, so the form row holds whichever is shown.
    auto* values = new QWidget(pDesktop);
    auto* valuesRow = new QHBoxLayout(values);
    valuesRow->setContentsMargins(0, 0, 0, 0);
    ehodnot1->setParent(values);
    ehodnot2->setParent(values);
    valuesRow->addWidget(ehodnot1);
    valuesRow->addWidget(ehodnot2);
    auto* form = new QFormLayout(pDesktop);
    form->setContentsMargins(10, 10, 10, 6);
    form->addRow(lSyspar, esyspar);
    form->addRow(lHodnot, values);
}

TFrmiSetParval::~TFrmiSetParval() = default;

TQDMsetqryItem* TFrmiSetParval::Row() const
{
    return static_cast<TQDMsetqryItem*>(Item());
}

void TFrmiSetParval::SetItem(TSQLItemObject* item)
{
    if (item && !dynamic_cast<TQDMsetqryItem*>(item))
        throw std::logic_error("the value dialog edits a setting row");
    TFrmItemButtons::SetItem(item);
    TQDMsetqryItem* row = Row();
    // Offers the row's definitions by cappar and stores the chosen ident in syspar.
    esyspar->Bind(row ? &row->GetDefinitions() : nullptr, QStringLiteral("cappar"), QStringLiteral("ident"),
              row ? row->FieldByName(QStringLiteral("syspar")) : nullptr);
    ShowValueEditor();
}

TQDMCislstList& TFrmiSetParval::CodeLists(TZelDBModel* connection)
{
    // Code lists already held win; otherwise the given connection, or else the row's, chooses the
    // cache.
    if (m_codeLists)
        return *m_codeLists;
    if (!connection && Row())
        connection = Row()->Connection();
    return GetCodeLists(ClientOrOwnLists(m_ownLists, connection));
}

TQDMsysparItem* TFrmiSetParval::ChosenDefinition() const
{
    TQDMsetqryItem* row = Row();
    if (!row)
        return nullptr;
    // Looked up by the row's syspar ident among the row's definitions.
    return static_cast<TQDMsysparItem*>(row->GetDefinitions().FindById(IntOf(*row, "syspar")));
}

void TFrmiSetParval::ShowValueEditor()
{
    TQDMsetqryItem* row = Row();
    TZelField* value = row ? row->FieldByName(QStringLiteral("hodnot")) : nullptr;
    TSQLListObject* values = nullptr;
    if (TQDMsysparItem* definition = ChosenDefinition()) {
        // A failing value list is shown and the plain edit is used.
        RunShowingError([&] { values = definition->GetValueList(CodeLists()); });
    }
    QWidget* shown = PlaceValueEditor(*ehodnot1, *ehodnot2, values, value);
    // Focus and the label's buddy follow the editor shown, so the label's shortcut reaches it.
    shown->setFocus(Qt::OtherFocusReason);
    lHodnot->setBuddy(shown);
}

void TFrmiSetParval::FieldChanged(TZelField& field)
{
    // Only a change of syspar swaps the value editor; other fields leave it.
    if (field.Name().compare(QLatin1String("syspar"), Qt::CaseInsensitive) == 0)
        ShowValueEditor();
}

// --- TFrmiFindParval -------------------------------------------------------------------------------

TFrmiFindParval::TFrmiFindParval(QWidget* parent)
    : TFrmiSetParval(parent)
    , lNazpar(new QLabel(pDesktop))
    , eznamen(new TPelComboBox(pDesktop))
{
    setWindowTitle(QStringLiteral("Hledání"));
    lNazpar->setObjectName(QStringLiteral("lNazpar"));
    eznamen->setObjectName(QStringLiteral("eznamen"));
    // The parameter is fixed for a search: its combo and label are hidden and the combo disabled,
    // its name shows in bold in lNazpar.
    esyspar->hide();
    esyspar->setEnabled(false);
    lSyspar->hide();
    lHodnot->setText(QStringLiteral("Hodnota parametru:"));
    QFont bold = lNazpar->font();
    bold.setBold(true);
    lNazpar->setFont(bold);
    // The two rows go above the base rows only when the layout is the QFormLayout the base
    // constructor builds.
    if (auto* form = qobject_cast<QFormLayout*>(pDesktop->layout())) {
        form->insertRow(0, new QLabel(QStringLiteral("Hledat v parametru:"), pDesktop), lNazpar);
        form->insertRow(1, AddLabel(QStringLiteral("Identifikátor:"), pDesktop, eznamen), eznamen);
    }
}

TFrmiFindParval::~TFrmiFindParval() = default;

void TFrmiFindParval::LoadChoices(TZelDBModel& connection)
{
    // CodeLists uses this connection unless code lists are already held.
    UseSigns(CodeLists(&connection).GetValues(CodeList::QueryOperators));
    m_heldSigns.reset();
}

void TFrmiFindParval::SetChoices(std::unique_ptr<TQDMCisvalList> signs)
{
    UseSigns(signs.get());
    m_heldSigns = std::move(signs);
}

void TFrmiFindParval::UseSigns(TQDMCisvalList* signs)
{
    eznamen->SetListSource(nullptr);
    m_signs = signs;
    // Bound only with a row; SetItem binds the combo when a row arrives.
    if (Row())
        eznamen->Bind(m_signs, QStringLiteral("ciscap"), QStringLiteral("cisval"), Row()->FieldByName(QStringLiteral("znamen")));
}

void TFrmiFindParval::SetItem(TSQLItemObject* item)
{
    // The base binds parameter and value first; then the sign and the shown parameter name follow
    // the row.
    TFrmiSetParval::SetItem(item);
    TQDMsetqryItem* row = Row();
    eznamen->Bind(m_signs, QStringLiteral("ciscap"), QStringLiteral("cisval"),
              row ? row->FieldByName(QStringLiteral("znamen")) : nullptr);
    lNazpar->setText(row ? row->ParameterName() : QString());
}

} // namespace beacon
