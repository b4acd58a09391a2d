/*
 * Defines the list windows. TFrmCustomList collects menus to merge and builds the grid's context
 * menu from the visible ones. TFrmList fills the window with a grid whose rows are 1-based. It
 * asks for cell data only for rows 1 to RowCount, and returns a chosen row as a 0-based index
 * through PickFromList. TFrmListObject binds a TSQLListObject, turns grid rows into its items and
 * fills cells from their fields. It deletes a row after asking, then saves the list in a bracket,
 * and re-sorts the list when the grid's sort changes. InitList is called once, on the first
 * SetList or RefreshRows, so the subclass override runs after construction.
 */
#include "shell/forms/frmlist.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "records/recordbase.h"

#include <QMenu>
#include <QVBoxLayout>

namespace beacon {

const QString kDeleteRowQuestion = QStringLiteral("Opravdu chcete odstranit vybraný záznam?");

namespace {

void StoreSelectSetting(int index)
{
    // Without a current context nothing is stored.
    if (AppContext* context = CurrentAppContext())
        context->SetSetting(QStringLiteral("select"), QString::number(index));
}

} // namespace

// --- TFrmCustomList ------------------------------------------------------------------------------

TFrmCustomList::TFrmCustomList(const QString& name, QSize designSize, QWidget* parent)
    : TFrmCustomClose(name, designSize, parent)
{
    SetStartsMaximized(true);
}

QMenu* TFrmCustomList::AddMergedMenu(const QString& objectName, const QString& title)
{
    auto* menu = new QMenu(title, this);
    menu->setObjectName(objectName);
    m_menus << menu;
    return menu;
}

void TFrmCustomList::FillContextMenu(QMenu& menu) const
{
    // Examples: one visible menu puts its actions straight into the context menu; two give two
    // submenus; none leaves it empty.
    menu.clear();
    QList<QMenu*> shown;
    for (QMenu* merged : m_menus) {
        if (merged->menuAction()->isVisible())
            shown << merged;
    }
    if (shown.size() == 1)
        menu.addActions(shown.first()->actions());
    else
        for (QMenu* merged : shown)
            menu.addMenu(merged);
}

// --- TFrmList ------------------------------------------------------------------------------------

TFrmList::TFrmList(const QString& name, QSize designSize, QWidget* parent)
    : TFrmCustomList(name, designSize, parent)
    , GrdMain(new TTvEventGrid(this))
{
    GrdMain->setObjectName(QStringLiteral("GrdMain"));
    hdrMain.SetReadOnly(true);
    hdrMain.SetGrid(GrdMain);
    // The grid shows no rows until RefreshGrid sets the limit to RowCount.
    GrdMain->SetRowLimit(0);
    GrdMain->OnGetCellData = [this](int col, int row, TTvGrdHdr& header) {
        // Row 0 and rows past the list are skipped, so GrdMainGetCellData only sees rows that
        // exist.
        if (row >= 1 && row <= RowCount())
            GrdMainGetCellData(col, row, header);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GrdMain);

    const auto action = [this](const char* objectName, const QString& text, const QKeySequence& key) {
        // These shortcuts work only while the focus is inside this window, so a Delete typed in
        // another window does not reach this list.
        return AddFormAction(objectName, text, key, Qt::WidgetWithChildrenShortcut);
    };
    actAdd = action("actAdd", QStringLiteral("Přidat"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    actDel = action("actDel", QStringLiteral("Odstranit"), QKeySequence(Qt::Key_Delete));
    actEdit = action("actEdit", QStringLiteral("Vlasnosti"), QKeySequence());
    actSelect = action("actSelect", QStringLiteral("vybrat"), QKeySequence());
    connect(actSelect, &QAction::triggered, this, &TFrmList::actSelectExecute);
    mPolozky = AddMergedMenu(QStringLiteral("mPolozky"), QStringLiteral("Položky"));
    mPolozky->addAction(actAdd);
    mPolozky->addAction(actEdit);
    mPolozky->addAction(actDel);
    ppGrid = new QMenu(this);
    ppGrid->setObjectName(QStringLiteral("ppGrid"));
    GrdMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GrdMain, &QWidget::customContextMenuRequested, this, &TFrmList::ShowGridMenu);
    // Closing the window without "vybrat" reports Cancel, which PickFromList turns into -1.
    SetStoredResult(TModalResult::Cancel);
}

void TFrmList::ShowGridMenu(const QPoint& position)
{
    FillContextMenu(*ppGrid);
    // An empty menu is not shown at all.
    if (!ppGrid->isEmpty())
        ppGrid->popup(GrdMain->viewport()->mapToGlobal(position));
}

TTvGrdHdr* TFrmList::AddColumn(const QString& fieldName, const QString& caption, int fieldKind, int width,
                               TCellWidthStyle widthStyle)
{
    TTvGrdHdr* header = NewGridColumn(hdrMain, fieldName, caption, fieldKind, width, widthStyle);
    // The columns are arranged again after each added column.
    GrdMain->ArrangeColumns();
    return header;
}

void TFrmList::RefreshGrid()
{
    GrdMain->SetRowLimit(RowCount());
    GrdMain->Repaint();
}

void TFrmList::actSelectExecute()
{
    const int row = GrdMain->ActiveRow();
    if (row < 1 || row > RowCount())
        return;
    // The grid row is 1-based and the index 0-based: row 3 gives 2.
    m_selected = row - 1;
    StoreSelectSetting(m_selected);
    CloseWindow(TModalResult::Ok);
}

std::vector<TTvGrdHdrList*> TFrmList::TranslatedGrids() const
{
    // Only the grid's own header list is returned; the const_cast lets a const window hand it out.
    return {const_cast<TTvGrdHdrList*>(&hdrMain)};
}

TModalResult TFrmList::FormClose()
{
    return TFrmCustomList::FormClose();
}

int PickFromList(TFrmList& window, QWidget* parent)
{
    // -1 is stored before the window opens, so the setting reads -1 unless a row is chosen.
    StoreSelectSetting(-1);
    return ExecModal(window, parent) == TModalResult::Ok ? window.SelectedIndex() : -1;
}

// --- TFrmListObject ------------------------------------------------------------------------------

TFrmListObject::TFrmListObject(const QString& name, QSize designSize, QWidget* parent)
    : TFrmList(name, designSize, parent)
{
    setWindowTitle(QStringLiteral("SEZNAM"));
    // The lambdas call the virtual methods, so each subclass's override runs.
    connect(actEdit, &QAction::triggered, this, [this] { actEditExecute(); });
    connect(actDel, &QAction::triggered, this, [this] { actDelExecute(); });
    GrdMain->OnDblClick = [this](int) { actEdit->trigger(); };
    GrdMain->OnChangeSort = [this](TTvGrdHdr&) { SortBySortedHeaders(); };
}

void TFrmListObject::EnsureInitialised()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // The flag is set before InitList, so a call back into SetList or RefreshRows from InitList
    // does not run it again.
    InitList();
}

void TFrmListObject::SetList(TSQLListObject* list)
{
    EnsureInitialised();
    m_list = list;
    RefreshRows();
}

int TFrmListObject::RowCount() const
{
    return m_list ? m_list->Count() : 0;
}

TSQLItemObject* TFrmListObject::ItemOfRow(int row) const
{
    // Grid row 1 is item 0; rows outside 1 to Count, or no list, give null.
    return m_list && row >= 1 && row <= m_list->Count() ? m_list->GetItem(row - 1) : nullptr;
}

QString TFrmListObject::GetCellText(const QString&, const TZelField* field, TSQLItemObject&)
{
    // The field name and the record are ignored here; subclasses may use them. A missing field
    // gives an empty text.
    return DisplayTextOrEmpty(field);
}

void TFrmListObject::RefreshRows()
{
    EnsureInitialised();
    RefreshGrid();
}

void TFrmListObject::GrdMainGetCellData(int, int row, TTvGrdHdr& header)
{
    TSQLItemObject* item = ItemOfRow(row);
    if (!item)
        return;
    const TZelField* field = item->FieldByName(header.FieldName());
    const QString text = GetCellText(header.FieldName(), field, *item);
    if (auto* integer = dynamic_cast<TTvGrdIntHdr*>(&header))
        integer->Value = text.trimmed().toInt();
    else if (auto* number = dynamic_cast<TTvGrdFloatHdr*>(&header))
        number->Value = field ? field->GetAsFloat() : 0;
    else if (auto* textual = dynamic_cast<TTvGrdTextHdr*>(&header))
        textual->Value = text;
}

void TFrmListObject::actDelExecute()
{
    TSQLItemObject* item = ItemOfRow(GrdMain->ActiveRow());
    if (!item)
        return;
    if (Ui().Ask(kDeleteRowQuestion, UiButtons::YesNo) != UiAnswer::Yes)
        return;
    RunShowingError([&] {
        if (!m_list->Connection())
            throw std::logic_error("a list saved by its window needs a connection");
        // The item is removed and the whole list saved in one bracket; a failure is shown and the
        // grid is refreshed either way.
        item->Remove();
        SaveInBracket(*m_list->Connection(), *m_list);
    });
    RefreshRows();
}

void TFrmListObject::SortBySortedHeaders()
{
    // Fewer than two items need no sort.
    if (!m_list || m_list->Count() < 2)
        return;
    TZelFields sortFields;
    for (const TTvGrdHdr* header : GrdMain->SortedHeaders())
        sortFields.AddField(header->FieldName(), zft_integer, header->Sort() == csDesc ? QStringLiteral("1")
                                                                                       : QStringLiteral("-1"));
    // The whole list, from index 0 to the last item, is sorted in place before the grid is
    // redrawn.
    m_list->QuickSort(sortFields, 0, m_list->Count() - 1);
    RefreshRows();
}

} // namespace beacon
