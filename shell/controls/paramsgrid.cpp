/*
 * Implements the hub that links a list window's controls, the code-list helpers and the parameter
 * grid. A control joins a hub through SetSource, which holds it, but is linked only while it also
 * has a list (LinkParams). Send passes a message to the other linked controls, and the grid
 * answers every message by reading its row count and the hub's active row again. The grid fills
 * cells and colours only when the event grid asks, through callbacks set in its constructor that
 * map 1-based rows to records; the row colours come from the code list that LoadColours reads.
 */
#include "shell/controls/paramsgrid.h"

#include "base/appcontext.h"
#include "definitions/codelists.h"
#include "global/sharedlists.h"
#include "linker/objectlinker.h"
#include "paramrecords/paramrecord.h"

#include <QComboBox>
#include <QKeyEvent>

#include <algorithm>

namespace beacon {

// --- TKOBSourceParams ----------------------------------------------------------------------------

TKOBSourceParams::~TKOBSourceParams()
{
    // The hub is going first: each holder's pointer is cleared, so the holder's destructor and
    // later Send calls skip the hub.
    for (TKobSourceClient* client : m_holders)
        client->m_source = nullptr;
}

void TKOBSourceParams::Forget(TKobSourceClient* client)
{
    Unlink(client);
    // Unlinking and dropping the holding together means the control neither receives messages nor
    // gets its pointer cleared after it has left.
    m_holders.erase(std::remove(m_holders.begin(), m_holders.end(), client), m_holders.end());
}

void TKOBSourceParams::Link(TKobSourceClient* client)
{
    // A null client is ignored, and a linked one is not added again, so each round of Send reaches
    // it once.
    if (client && !IsLinked(client))
        m_clients.push_back(client);
}

void TKOBSourceParams::Unlink(TKobSourceClient* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
}

bool TKOBSourceParams::IsLinked(const TKobSourceClient* client) const
{
    return std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end();
}

void TKOBSourceParams::Send(TKobSourceClient* sender, int message)
{
    // A receiver may link or unlink controls: the round goes over the controls linked when it
    // began that are still linked.
    const std::vector<TKobSourceClient*> clients = m_clients;
    for (TKobSourceClient* client : clients) {
        if (client != sender && IsLinked(client))
            client->ReceiveMessage(sender, message);
    }
}

// --- TKobSourceClient ----------------------------------------------------------------------------

TKobSourceClient::~TKobSourceClient()
{
    // Leaving the hub unlinks the control, so a destroyed control is never sent a message.
    if (m_source)
        m_source->Forget(this);
}

void TKobSourceClient::SetSource(TKOBSourceParams* source)
{
    // A control belongs to one hub at a time: the old hub forgets it before the new one is stored.
    if (m_source)
        m_source->Forget(this);
    m_source = source;
    if (!m_source)
        return;
    // The control is held even without a list, so the hub can clear its pointer; it is linked only
    // once m_params is set.
    m_source->m_holders.push_back(this);
    if (m_params)
        m_source->Link(this);
}

void TKobSourceClient::LinkParams(TQDMParametryList* list)
{
    m_params = list;
    // Without a hub only the list is stored, and SetSource links the control later.
    if (m_source) {
        if (list)
            m_source->Link(this);
        else
            m_source->Unlink(this);
    }
}

void TKobSourceClient::Send(int message)
{
    if (m_source)
        m_source->Send(this, message);
}

TQDMParametryItem* TKobSourceClient::RecordOfRow(int row) const
{
    // Rows 1..Count map to items 0..Count-1. For example, with Count 3, row 3 gives item 2, while
    // row 4 or row 0 (nothing active) gives nullptr.
    return m_params && row >= 1 && row <= m_params->Count() ? m_params->GetParamItem(row - 1) : nullptr;
}

QColor ColourOfWindowsValue(int value)
{
    // Red comes from the low byte, green from the next and blue from the third; the top byte is
    // ignored. For example, 0x0000FF gives (255, 0, 0).
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

TQDMCisvalList* CodeListValues(int number, TZelDBModel* connection, std::unique_ptr<TListCache>& own)
{
    if (!connection)
        return nullptr;
    // The result may belong to own, so the caller uses it only while own lives, as
    // FillFromCodeList does within its scope.
    return GetCodeLists(ClientOrOwnLists(own, connection)).GetValues(number);
}

void FillFromCodeList(QComboBox& combo, int number, TZelDBModel* connection)
{
    // Signals are blocked, so clearing and refilling fire no index-change handlers.
    const QSignalBlocker block(&combo);
    combo.clear();
    std::unique_ptr<TListCache> own;
    if (TQDMCisvalList* values = CodeListValues(number, connection, own)) {
        for (int i = 0; i < values->Count(); ++i) {
            const TSQLItemObject& value = *values->GetItem(i);
            // A value without a caption or number still gives an item, with empty text or 0.
            combo.addItem(DisplayTextOrEmpty(value, QStringLiteral("ciscap")), IntegerOrZero(value, QStringLiteral("cisval")));
        }
    }
}

// --- TKobParamsGrid ------------------------------------------------------------------------------

TKobParamsGrid::TKobParamsGrid(QWidget* parent) : TTvEventGrid(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    SetHeader(&m_headers);
    // The event grid asks through these callbacks, so cells are computed only for the rows it
    // draws.
    OnGetCellData = [this](int, int row, TTvGrdHdr& header) { CellData(row, header); };
    OnGetCellProp = [this](int, int row, TTvGrdHdr&, QBrush& brush, QFont&, QColor& text, TCellAlignment&) {
        CellProps(row, brush, text);
    };
    OnChangeRow = [this](int oldRow, int newRow) { RowChanged(oldRow, newRow); };
    OnDblClick = [this](int) { OpenActive(); };
}

TKobParamsGrid::~TKobParamsGrid()
{
    // The header list is a member and is destroyed before the base grid, so it is detached first
    // to leave the grid no pointer to it.
    SetHeader(nullptr);
}

void TKobParamsGrid::SetParams(TQDMParametryList* list)
{
    // The list is stored first because LoadColours reads the connection from m_params.
    LinkParams(list);
    LoadColours();
    Refresh();
}

TTvGrdHdr* TKobParamsGrid::AddColumn(const QString& fieldName, const QString& caption, TCellWidthStyle style,
                                     int width, int kind)
{
    TTvGrdHdr* header = NewGridColumn(m_headers, fieldName, caption, kind, width, style);
    // For example, grid "grid1" with field "name" gives the header name "gh_grid1_name".
    header->SetName(QStringLiteral("gh_") + objectName() + QLatin1Char('_') + fieldName);
    header->Alignment = caMiddleLeft;
    return header;
}

QString TKobParamsGrid::ParamText(TQDMParametryItem* record, const QString& name) const
{
    QString text;
    if (record) {
        TQDMparamsList& params = record->GetParams();
        const int index = params.IndexOfName(name);
        // A missing name gives index -1 and an empty text, but OnGetParamTxt is still called, even
        // for a null record, so it can supply a text.
        if (const TQDMparamsItem* param = index >= 0 ? params.GetParam(index) : nullptr)
            text = param->GetText();
    }
    if (OnGetParamTxt)
        OnGetParamTxt(record, name, text);
    return text;
}

void TKobParamsGrid::Refresh()
{
    // Without a list the grid has no rows.
    SetRowLimit(m_params ? m_params->Count() : 0);
    // When no row is active and rows exist, the first row becomes active, and the hub then stores
    // it.
    if (ActiveRow() == 0 && RowLimit() > 0)
        SetActiveRow(1);
    if (m_source)
        m_source->SetActiveRow(ActiveRow());
    Repaint();
}

void TKobParamsGrid::LoadColours()
{
    // Cleared first, so a connection without the code list leaves no colours.
    m_colours.clear();
    std::unique_ptr<TListCache> own;
    const TQDMCisvalList* values = CodeListValues(CodeList::Colours, m_params ? m_params->Connection() : nullptr, own);
    for (int i = 0; values && i < values->Count(); ++i) {
        const TSQLItemObject& value = *values->GetItem(i);
        // Keys use the same rounding as the `sysclr` lookup in CellProps, so a stored 3.0 finds
        // key 3.
        m_colours.insert(RoundedIntegerOrZero(value, QStringLiteral("cisval")),
                         {ColourOfWindowsValue(IntegerOrZero(value, QStringLiteral("valint"))),
                          ColourOfWindowsValue(RoundedIntegerOrZero(value, QStringLiteral("valflo")))});
    }
}

void TKobParamsGrid::CellData(int row, TTvGrdHdr& header)
{
    TQDMParametryItem* record = RecordOfRow(row);
    if (!record)
        return;
    const QString text = ParamText(record, header.FieldName());
    // The header's class decides the conversion. An empty text leaves the integer header's Value
    // as it was, and a float text is read with its Czech comma, so "1,5" gives 1.5 and an
    // unreadable text gives 0.
    if (auto* integer = dynamic_cast<TTvGrdIntHdr*>(&header)) {
        if (!text.isEmpty())
            integer->Value = text.trimmed().toInt();
    } else if (auto* textual = dynamic_cast<TTvGrdTextHdr*>(&header)) {
        textual->Value = text;
    } else if (auto* number = dynamic_cast<TTvGrdFloatHdr*>(&header)) {
        number->Value = QString(text).replace(u',', u'.').toDouble();
    }
}

void TKobParamsGrid::CellProps(int row, QBrush& brush, QColor& textColour)
{
    const TQDMParametryItem* record = RecordOfRow(row);
    if (!record)
        return;
    const TZelField* colour = record->FieldByName(QStringLiteral("sysclr"));
    // An empty `sysclr`, or one not in the code list, keeps the grid's default colours; the red of
    // a marked record is applied after it.
    if (colour && !colour->IsEmpty()) {
        const auto found = m_colours.constFind(RoundedIntegerOrZero(*record, QStringLiteral("sysclr")));
        if (found != m_colours.constEnd()) {
            brush = QBrush(found->back);
            textColour = found->text;
        }
    }
    if (record->Selected())
        textColour = Qt::red;
}

QBrush TKobParamsGrid::SelectedBrush(int row) const
{
    const TQDMParametryItem* record = RecordOfRow(row);
    // A marked record's row gets a red brush; any other row gets an empty brush.
    return record && record->Selected() ? QBrush(Qt::red) : QBrush();
}

void TKobParamsGrid::RowChanged(int oldRow, int newRow)
{
    // With Shift held and a previous row, every row from old to new is marked, ends included:
    // moving from 2 to 5 marks 2, 3, 4 and 5. Rows are only marked here, never unmarked.
    if (m_shift && m_params && oldRow >= 1) {
        for (int row = std::min(oldRow, newRow); row <= std::max(oldRow, newRow); ++row) {
            if (TQDMParametryItem* record = RecordOfRow(row))
                record->SetSelected(true);
        }
        Repaint();
    }
    // The hub's row is stored before Send, so receivers read the new row.
    if (m_source)
        m_source->SetActiveRow(newRow);
    Send(ksmActiveRow);
}

void TKobParamsGrid::ReceiveMessage(TKobSourceClient* sender, int message)
{
    if (sender == this)
        return;
    // Only an active-row message moves the cursor, after the row limit is set so that the row
    // fits; every message ends in Refresh.
    if (message == ksmActiveRow && m_source) {
        SetRowLimit(m_params ? m_params->Count() : 0);
        SetActiveRow(m_source->ActiveRow());
    }
    Refresh();
}

void TKobParamsGrid::OpenActive()
{
    // The hub's row is used, so a grid without a hub opens nothing. OnOpenRecord takes precedence
    // over the linker.
    if (!m_source || m_source->ActiveRow() <= 0)
        return;
    TQDMParametryItem* record = RecordOfRow(m_source->ActiveRow());
    if (!record)
        return;
    if (OnOpenRecord)
        OnOpenRecord(*record, Saving);
    else if (TKOBLinker* linker = CurrentLinker())
        linker->EditRecord(*record, nullptr, Saving);
    Repaint();
}

void TKobParamsGrid::keyPressEvent(QKeyEvent* event)
{
    // RowChanged reads m_shift while the base grid handles the key, and it is reset afterwards;
    // Enter and Insert return before that reset.
    m_shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OpenActive();
        return;
    case Qt::Key_Insert:
        // The hub never returns a message to its sender, so the grid itself does not toggle the
        // mark here.
        Send(ksmToggleMark);
        return;
    default:
        break;
    }
    TTvEventGrid::keyPressEvent(event);
    m_shift = false;
}

void TKobParamsGrid::keyReleaseEvent(QKeyEvent* event)
{
    // Releasing Shift ends range marking, even after a key that skipped the reset.
    if (event->key() == Qt::Key_Shift)
        m_shift = false;
    TTvEventGrid::keyReleaseEvent(event);
}

} // namespace beacon
