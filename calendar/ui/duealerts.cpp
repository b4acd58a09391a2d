/*
 * The due-alert window shows the shown rows of a shared alert list in a date, user and subject
 * grid coloured by the colour code list, and runs open, snooze, finish, ignore or delete on the
 * current row or on every grid row, as the choice combo says. SetList takes the list, refills both
 * combos and rebuilds the grid. Every button goes through ForRows, which holds the list, counts
 * itself in m_acting, acts on each row apart, redraws, emits ActionEnded and only then throws the
 * gathered failures. The window closes itself once no row is shown, and it emits Closed at most
 * once.
 */
#include "calendar/ui/duealerts.h"

#include "calendar/engine/clock.h"
#include "calendar/engine/timetexts.h"
#include "calendar/records/reminders.h"
#include "base/appcontext.h"
#include "base/errors.h"
#include "db/dbmodel.h"
#include "db/statements.h"
#include "definitions/codelists.h"
#include "shell/controls/paramsgrid.h"
#include "records/listcache.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace beacon {

namespace {

// The user's real name by ident, one query per call; empty without a connection, for an ident of
// zero or below, or when no row or field is found.
QString UserName(TZelDBModel* connection, int user)
{
    if (!connection || user <= 0)
        return {};
    TZelSelector selector(connection);
    selector.SQL << QStringLiteral("SELECT realna FROM usride WHERE ident=:susride");
    BindInteger(selector.GetParams(), QStringLiteral("susride"), user);
    selector.Execute();
    if (selector.Rows.IsEmpty())
        return {};
    const TZelField* name = selector.Rows.GetRow(0)->FindField(QStringLiteral("realna"));
    return name ? name->GetText() : QString();
}

} // namespace

// Each action button and a double click on a cell run their handler inside RunShowingError, so a
// failure thrown by ForRows reaches the user; the double click acts like "otevřít", and the close
// button only closes.
TFrmListCallst::TFrmListCallst(QWidget* parent) : TFrmCustomClose(QStringLiteral("FrmListCallst"), QSize(620, 300), parent)
{
    setWindowTitle(QStringLiteral("Upozornění na události"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    GrdMain = new QTableWidget(this);
    GrdMain->setObjectName(QStringLiteral("GrdMain"));
    GrdMain->setColumnCount(3);
    GrdMain->setHorizontalHeaderLabels(QStringList{beacon::Translate(QStringLiteral("callst_date"), QStringLiteral("datum")),
                                        beacon::Translate(QStringLiteral("callst_user"), QStringLiteral("uživatel")),
                                        beacon::Translate(QStringLiteral("callst_event"), QStringLiteral("událost"))});
    GrdMain->setColumnWidth(0, 120);
    GrdMain->setColumnWidth(1, 120);
    GrdMain->horizontalHeader()->setStretchLastSection(true);
    GrdMain->verticalHeader()->hide();
    GrdMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdMain->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(GrdMain, 1);
    auto* choices = new QHBoxLayout;
    eSelect = new QComboBox(this);
    eSelect->setObjectName(QStringLiteral("eSelect"));
    eAway = new QComboBox(this);
    eAway->setObjectName(QStringLiteral("eAway"));
    choices->addWidget(new QLabel(QStringLiteral("provést pro"), this));
    choices->addWidget(eSelect);
    choices->addStretch();
    layout->addLayout(choices);
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const QString& caption, void (TFrmListCallst::*handler)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { RunShowingError([this, handler] { (this->*handler)(); }); });
        buttons->addWidget(b);
        return b;
    };
    button("bOpen", QStringLiteral("otevřít"), &TFrmListCallst::actOpenExecute);
    button("bSnooze", QStringLiteral("odložit o"), &TFrmListCallst::actSnoozeExecute);
    buttons->addWidget(eAway);
    button("bFinish", QStringLiteral("označit jako hotové"), &TFrmListCallst::actFinishExecute);
    button("bIgnore", QStringLiteral("dále ignorovat"), &TFrmListCallst::actIgnoreExecute);
    button("bFinishNow", QStringLiteral("hotovo teď"), &TFrmListCallst::actFinishNowExecute);
    button("bDelete", QStringLiteral("odstranit údálost"), &TFrmListCallst::actDeleteExecute);
    auto* close = new QPushButton(QStringLiteral("zavřít"), this);
    close->setObjectName(QStringLiteral("bClose"));
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(GrdMain, &QTableWidget::cellDoubleClicked, this, [this](int, int) { RunShowingError([this] { actOpenExecute(); }); });
    // The window deletes itself once closed, which is why the calendar window holds it in a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
}

TFrmListCallst::~TFrmListCallst() = default;

void TFrmListCallst::SetList(std::shared_ptr<TKobCalmsgAlertList> list)
{
    m_list = std::move(list);
    TZelDBModel* connection = m_list ? m_list->Connection() : nullptr;
    // The row choice survives a later SetList: it is read before the combo is refilled, and it is
    // 1 (the current row) on the first call, when the combo is still empty.
    const int select = eSelect->count() > 0 ? eSelect->currentData().toInt() : 1;
    FillFromCodeList(*eSelect, CodeList::AlertRowChoices, connection);
    SetSelect(select);
    FillFromCodeList(*eAway, CodeList::ReminderLeadTimes, connection);
    // The snooze lead goes back to code 1 on every SetList, or to the first entry when the list
    // lacks that code.
    SetAway(1);
    RefreshGrid();
}

void TFrmListCallst::SetSelect(int select)
{
    const int index = eSelect->findData(select);
    // A value the list lacks means all rows: any row but the chosen one's.
    eSelect->setCurrentIndex(index >= 0 ? index : std::max(0, eSelect->findData(2)));
}

void TFrmListCallst::SetAway(int leadCode)
{
    // findData gives -1 for an unknown code, so the first entry is chosen then.
    eAway->setCurrentIndex(std::max(0, eAway->findData(leadCode)));
}

int TFrmListCallst::RowCount() const
{
    return GrdMain->rowCount();
}

TKobCalmsgAlertItem* TFrmListCallst::Row(int gridRow) const
{
    if (!m_list || gridRow < 0 || gridRow >= GrdMain->rowCount())
        return nullptr;
    // Column 0 keeps the row's index in the whole list, not the grid row, because hidden rows are
    // skipped: with list row 0 hidden and row 1 shown, grid row 0 holds 1. An index past the
    // list's count gives nullptr.
    const int index = GrdMain->item(gridRow, 0)->data(Qt::UserRole).toInt();
    return index < m_list->Count() ? m_list->GetAlert(index) : nullptr;
}

void TFrmListCallst::SetCurrentRow(int gridRow)
{
    GrdMain->selectRow(gridRow);
}

void TFrmListCallst::RefreshGrid()
{
    // Nothing left to show closes the window, which then deletes itself.
    if (!m_list || m_list->ShownCount() == 0) {
        close();
        return;
    }
    // The current row is remembered for reselection; with no current row (-1) it counts as 0.
    const int current = std::max(0, GrdMain->currentRow());
    std::unique_ptr<TListCache> own;
    QHash<int, std::pair<QColor, QColor>> colours;
    // Colour code to (background from valint, foreground from valflo rounded); own keeps alive
    // whatever the lookup puts in it while values is read. Codes not found fall back to white on
    // black below.
    if (TQDMCisvalList* values = CodeListValues(CodeList::Colours, m_list->Connection(), own)) {
        for (int i = 0; i < values->Count(); ++i) {
            const TSQLItemObject& value = *values->GetItem(i);
            colours.insert(IntegerOrZero(value, QStringLiteral("cisval")),
                           {ColourOfWindowsValue(IntegerOrZero(value, QStringLiteral("valint"))),
                            ColourOfWindowsValue(RoundedIntegerOrZero(value, QStringLiteral("valflo")))});
        }
    }
    // Names are cached per refresh, so each distinct user costs one query however many rows they
    // own.
    QHash<int, QString> users;
    GrdMain->setRowCount(0);
    for (int i = 0; i < m_list->Count(); ++i) {
        TKobCalmsgAlertItem& row = *m_list->GetAlert(i);
        if (!row.Shown)
            continue;
        const int user = IntegerOrZero(row, QStringLiteral("usride"));
        if (!users.contains(user))
            users.insert(user, UserName(m_list->Connection(), user));
        const int gridRow = GrdMain->rowCount();
        GrdMain->insertRow(gridRow);
        // The date is day.month.year without leading zeros, then the time text.
        const QStringList texts{row.OccurrenceFrom.Date().toString(QStringLiteral("d.M.yyyy")) + u' ' + TimeText(row.OccurrenceFrom),
                                users.value(user), row.Subject};
        const auto colour = colours.value(row.Color, {QColor(Qt::white), QColor(Qt::black)});
        for (int column = 0; column < 3; ++column) {
            auto* cell = new QTableWidgetItem(texts[column]);
            cell->setData(Qt::UserRole, i);
            cell->setBackground(colour.first);
            cell->setForeground(colour.second);
            GrdMain->setItem(gridRow, column, cell);
        }
    }
    // The old row index is clamped to the new last row: with the third of three rows selected and
    // one row gone, the second is selected.
    GrdMain->selectRow(std::min(current, GrdMain->rowCount() - 1));
}

QList<TKobCalmsgAlertItem*> TFrmListCallst::ActedRows() const
{
    QList<TKobCalmsgAlertItem*> rows;
    // Choice 1 acts on the current row only; any other value takes every grid row, gathered from
    // the last one up.
    if (eSelect->currentData().toInt() == 1) {
        if (TKobCalmsgAlertItem* row = Row(GrdMain->currentRow()))
            rows << row;
        return rows;
    }
    for (int i = GrdMain->rowCount() - 1; i >= 0; --i) {
        if (TKobCalmsgAlertItem* row = Row(i))
            rows << row;
    }
    return rows;
}

void TFrmListCallst::ForRows(const std::function<void(TKobCalmsgAlertItem&)>& action)
{
    if (!m_list)
        return;
    // The list stays while the action runs, whatever a check meanwhile does with the opener's.
    const std::shared_ptr<TKobCalmsgAlertList> list = m_list;
    // m_acting tells others that rows are being acted on; it drops back before the grid is
    // redrawn.
    ++m_acting;
    QStringList failures;
    for (TKobCalmsgAlertItem* row : ActedRows()) {
        // Each row on its own: one that fails (its bracket rolled back) leaves the others to go on.
        try {
            action(*row);
        } catch (const SilentAbort&) {
        } catch (const AbortError& error) {
            failures << QStringLiteral("%1: %2").arg(row->Subject, error.message());
        } catch (const std::exception& error) {
            failures << QStringLiteral("%1: %2").arg(row->Subject, QString::fromUtf8(error.what()));
        }
    }
    --m_acting;
    // The grid is redrawn and ActionEnded emitted before the joined failures are thrown, so the
    // rows that succeeded already show their new state.
    RefreshGrid();
    emit ActionEnded();
    if (!failures.isEmpty())
        throw AbortError(failures.join(u'\n'));
}

void TFrmListCallst::actOpenExecute()
{
    ForRows([this](TKobCalmsgAlertItem& row) {
        // A row is hidden only when OpenItem is set and reports success; without OpenItem nothing
        // happens.
        if (OpenItem && OpenItem(row))
            row.Shown = false;
    });
}

void TFrmListCallst::actSnoozeExecute()
{
    // The lead code is read once, so every acted row is snoozed by the same lead.
    const int lead = eAway->currentData().toInt();
    ForRows([this, lead](TKobCalmsgAlertItem& row) { m_list->SnoozeRow(row, lead, CalendarNow()); });
}

void TFrmListCallst::actFinishExecute()
{
    ForRows([this](TKobCalmsgAlertItem& row) { m_list->FinishRow(row, false, CalendarNow()); });
}

void TFrmListCallst::actFinishNowExecute()
{
    // The same as actFinishExecute but with true as the second argument, for the "hotovo teď"
    // button.
    ForRows([this](TKobCalmsgAlertItem& row) { m_list->FinishRow(row, true, CalendarNow()); });
}

void TFrmListCallst::actIgnoreExecute()
{
    ForRows([this](TKobCalmsgAlertItem& row) { m_list->IgnoreRow(row, CalendarNow()); });
}

void TFrmListCallst::actDeleteExecute()
{
    ForRows([this](TKobCalmsgAlertItem& row) { m_list->DeleteRowOccurrence(row); });
}

void TFrmListCallst::closeEvent(QCloseEvent* event)
{
    TFrmCustomClose::closeEvent(event);
    // Closed follows only a close the base accepted, and m_closedSent stops a second emit should
    // closeEvent run again.
    if (event->isAccepted() && !m_closedSent) {
        m_closedSent = true;
        emit Closed();
    }
}

} // namespace beacon
