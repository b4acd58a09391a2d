/*
 * Builds and runs the calendar dialog. The constructor lays out the main page's editors and a
 * "Zprávy" tab with a reminder grid and add, edit and delete buttons. The grid holds no data of
 * its own: ShowReminders sets its row count from the calendar's alert list and OnGetCellData asks
 * TReminderTexts for each cell, so every reminder action and every switch to that tab ends in
 * ShowReminders. SetItem must run first: it demands a calendar, loads the texts, rebuilds the grid
 * columns and hides two inherited pages.
 */
#include "calendar/dialogs/frmievical.h"

#include "base/appcontext.h"
#include "calendar/records/calendars.h"
#include "calendar/records/reminders.h"
#include "shell/controls/paramcontrols.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace beacon {

TFrmiEvical::TFrmiEvical(QWidget* parent)
    : TFrmiparamsSheets(QStringLiteral("FrmiEvical"), QSize(520, 380), parent)
    , tsZpravy(new QWidget)
    , enazkal(new TQDMEdit(tsMain))
    , eimpurl(new TQDMEdit(tsMain))
    , ecalgid(new TQDMEdit(tsMain))
    , etypimp(new TQDMComboBox(tsMain))
    , edescpt(new TQdmMemo(tsMain))
    , GrdCalmsg(new TTvEventGrid(tsZpravy))
{
    setWindowTitle(QStringLiteral("Kalendář"));
    tsZpravy->setObjectName(QStringLiteral("tsZpravy"));
    enazkal->setObjectName(QStringLiteral("enazkal"));
    eimpurl->setObjectName(QStringLiteral("eimpurl"));
    ecalgid->setObjectName(QStringLiteral("ecalgid"));
    etypimp->setObjectName(QStringLiteral("etypimp"));
    edescpt->setObjectName(QStringLiteral("edescpt"));
    GrdCalmsg->setObjectName(QStringLiteral("GrdCalmsg"));
    PC->addTab(tsZpravy, QStringLiteral("Z&právy"));
    // Choosing any tab goes through ShowSheet, so the reminder grid is recounted each time its tab
    // is opened.
    connect(PC, &QTabWidget::currentChanged, this, [this](int index) { ShowSheet(PC->widget(index)); });

    auto* main = new QFormLayout(tsMain);
    main->addRow(QStringLiteral("Název kalendáře:"), enazkal);
    main->addRow(QStringLiteral("URL kalendáře:"), eimpurl);
    main->addRow(QStringLiteral("GUID:"), ecalgid);
    main->addRow(QStringLiteral("Zdroj dat:"), etypimp);
    main->addRow(QStringLiteral("Popis:"), edescpt);

    // Cells are never edited in place; reminders change only through the reminder dialog.
    HdrCalmsg.SetReadOnly(true);
    auto* messages = new QVBoxLayout(tsZpravy);
    messages->addWidget(GrdCalmsg, 1);
    auto* buttons = new QHBoxLayout;
    // These captions and slots pair with the object names in names by position, so both arrays
    // must keep the same order and length.
    const std::pair<const char*, void (TFrmiEvical::*)()> actions[] = {{"přidat...", &TFrmiEvical::actAddCalmsgExecute},
                                                                       {"upravit...", &TFrmiEvical::actEdiCalmsgExecute},
                                                                       {"odstranit", &TFrmiEvical::actDelCalmsgExecute}};
    const char* names[] = {"bAddCalmsg", "bEdiCalmsg", "bDelCalmsg"};
    int index = 0;
    for (const auto& [caption, slot] : actions) {
        auto* button = new QPushButton(QString::fromUtf8(caption), tsZpravy);
        button->setObjectName(QString::fromLatin1(names[index++]));
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    messages->addLayout(buttons);
    // The clicked row is ignored; the edit goes to the grid's active row through ActiveReminder.
    GrdCalmsg->OnDblClick = [this](int) { actEdiCalmsgExecute(); };
    // Grid rows count from 1: row 1 shows reminder 0 and row Count the last one; row 0, rows past
    // the list and headers that are not text headers stay unfilled.
    GrdCalmsg->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
        TKobEvicalItem* calendar = GetCalendar();
        if (!calendar || row < 1 || row > calendar->GetAlertList().Count())
            return;
        if (auto* textual = dynamic_cast<TTvGrdTextHdr*>(&header))
            textual->Value = m_texts.CellText(*calendar->GetAlertList().GetReminder(row - 1), header.FieldName());
    };
}

TKobEvicalItem* TFrmiEvical::GetCalendar() const
{
    return dynamic_cast<TKobEvicalItem*>(Item());
}

// The reminder header joins the base grids so its captions are translated with theirs; the
// const_cast is only because the override is const.
std::vector<TTvGrdHdrList*> TFrmiEvical::TranslatedGrids() const
{
    std::vector<TTvGrdHdrList*> grids = TFrmiparamsSheets::TranslatedGrids();
    grids.push_back(const_cast<TTvGrdHdrList*>(&HdrCalmsg));
    return grids;
}

void TFrmiEvical::FillMainSheet(TQDMParametryItem& record)
{
    enazkal->SetParam(record.ParamByName(QStringLiteral("nazkal")));
    edescpt->SetParam(record.ParamByName(QStringLiteral("descpt")));
    eimpurl->SetParam(record.ParamByName(QStringLiteral("impurl")));
    ecalgid->SetParam(record.ParamByName(QStringLiteral("calgid")));
    etypimp->SetParam(record.ParamByName(QStringLiteral("imptyp")));
}

void TFrmiEvical::SetItem(TSQLItemObject* item)
{
    // The base SetItem runs first because GetCalendar reads Item(); any other kind of item is
    // refused with logic_error after the base has already taken it.
    TFrmiparamsSheets::SetItem(item);
    if (!GetCalendar())
        throw std::logic_error("the calendar dialog shows calendars");
    RunShowingError([&] { m_texts.Load(item->Connection()); });
    // Clearing first keeps a second SetItem from adding the three columns twice.
    HdrCalmsg.Clear();
    AddGridColumn(HdrCalmsg, QStringLiteral("usride"), CalendarText("caledar_calmsg_user", "uživatel"), zft_string, 100, wsSpace);
    AddGridColumn(HdrCalmsg, QStringLiteral("msgtyp"), CalendarText("caledar_calmsg_type", "způsob"), zft_string, 100, wsFixed);
    AddGridColumn(HdrCalmsg, QStringLiteral("msgtim"), CalendarText("caledar_calmsg_warning", "upozornit"), zft_string, 100, wsFixed);
    GrdCalmsg->SetHeader(&HdrCalmsg);
    // The files and tasks pages inherited from the base are hidden for calendars.
    PC->setTabVisible(PC->indexOf(tsFiles), false);
    PC->setTabVisible(PC->indexOf(tsUkoly), false);
}

void TFrmiEvical::ShowSheet(QWidget* sheet)
{
    TFrmiparamsSheets::ShowSheet(sheet);
    if (sheet == tsZpravy && GetCalendar())
        ShowReminders();
}

void TFrmiEvical::ShowReminders()
{
    TKobEvicalItem* calendar = GetCalendar();
    int rows = 0;
    // If counting fails, the error is shown and the grid is set to 0 rows.
    RunShowingError([&] { rows = calendar ? calendar->GetAlertList().Count() : 0; });
    GrdCalmsg->SetRowLimit(rows);
    GrdCalmsg->Repaint();
}

TKobCalmsgItem* TFrmiEvical::ActiveReminder() const
{
    TKobEvicalItem* calendar = GetCalendar();
    const int row = GrdCalmsg->ActiveRow();
    // ActiveRow uses the same 1-based rows as the cell callback; no active row, or one outside the
    // list, gives null.
    if (!calendar || row < 1 || row > calendar->GetAlertList().Count())
        return nullptr;
    return calendar->GetAlertList().GetReminder(row - 1);
}

void TFrmiEvical::actAddCalmsgExecute()
{
    TKobEvicalItem* calendar = GetCalendar();
    if (!calendar)
        return;
    RunShowingError([&] {
        const AppContext* context = CurrentAppContext();
        // Without an application context the reminder gets user 0. It joins the calendar's list
        // before the dialog opens, and the grid is recounted afterwards whatever the dialog ended
        // with.
        TKobCalmsgItem* reminder =
            calendar->GetAlertList().AddAlert(1, context ? context->CurrentUserIdent() : 0, ReminderKind::Listed);
        reminder->BeginEdit();
        EditReminder(*reminder, this);
    });
    ShowReminders();
}

void TFrmiEvical::actEdiCalmsgExecute()
{
    if (TKobCalmsgItem* reminder = ActiveReminder()) {
        RunShowingError([&] {
            reminder->BeginEdit();
            EditReminder(*reminder, this);
        });
    }
    ShowReminders();
}

void TFrmiEvical::actDelCalmsgExecute()
{
    if (TKobCalmsgItem* reminder = ActiveReminder())
        RunShowingError([&] { reminder->Remove(); });
    // With no active reminder nothing is removed, but the grid is still recounted.
    ShowReminders();
}

} // namespace beacon
