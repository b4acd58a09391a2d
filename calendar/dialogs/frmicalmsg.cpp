/*
 * Turns reminders into text and edits them. TReminderTexts reads the user list and the reminder
 * kind and lead code lists once per holder, then serves both the combo boxes of the reminder
 * dialog and the cell texts of reminder grids. TFrmItemCalmsg binds its combos to those lists in
 * SetItem and replaces the inherited OK handler with one that commits the controls and checks the
 * lead before the normal OK runs. EditReminder builds the dialog, hands it the reminder and
 * reports whether OK closed it.
 */
#include "calendar/dialogs/frmicalmsg.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "calendar/records/reminders.h"
#include "definitions/codelists.h"
#include "records/listcache.h"
#include "rights/users.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/paramsgrid.h"

#include <QApplication>
#include <QFormLayout>
#include <QPushButton>

namespace beacon {

namespace {

// A missing list or a value not in it gives an empty caption, so the cell stays blank.
QString ValueCaption(TQDMCisvalList* values, int value)
{
    TQDMCisvalItem* row = values ? values->FindValue(value) : nullptr;
    return row ? row->Caption() : QString();
}

} // namespace

// The key is read as Latin-1 and the default as UTF-8, so the Czech defaults keep their
// diacritics.
QString CalendarText(const char* key, const char* text)
{
    return Translate(QString::fromLatin1(key), QString::fromUtf8(text));
}

// --- TReminderTexts ------------------------------------------------------------------------------

TReminderTexts::TReminderTexts() = default;
TReminderTexts::~TReminderTexts() = default;

// m_users is set last and marks the holder as loaded: if a query or a code list throws, it stays
// null and the next Load reads all three again. A null connection leaves everything as it is.
void TReminderTexts::Load(TZelDBModel* connection)
{
    if (m_users || !connection)
        return;
    auto users = std::make_unique<TQDMusrideList>();
    users->SetModel(connection);
    users->LoadSQL(QStringLiteral("SELECT * FROM usride ORDER BY realna"));
    m_kinds = CodeListValues(CalendarCodeList::ReminderKinds, connection, m_own);
    m_leads = CodeListValues(CalendarCodeList::ReminderLeads, connection, m_own);
    m_users = std::move(users);
}

QString TReminderTexts::CellText(const TKobCalmsgItem& reminder, const QString& column) const
{
    if (column == QLatin1String("msgtyp"))
        return ValueCaption(m_kinds, IntegerOrZero(reminder, column));
    if (column == QLatin1String("msgtim"))
        return ValueCaption(m_leads, IntegerOrZero(reminder, column));
    // An ident not found, or no user list because Load has not run, gives "neznámý".
    if (column == QLatin1String("usride")) {
        const int user = IntegerOrZero(reminder, column);
        if (m_users && m_users->FindUser(user))
            return m_users->RealNameOf(user);
        return CalendarText("usride_unknown", "neznámý");
    }
    if (column == QLatin1String("finish")) {
        // Every state other than Finished and Postponed reads as waiting.
        switch (reminder.State()) {
        case ReminderState::Finished:
            return CalendarText("event_caption_finished", "ukončeno");
        case ReminderState::Postponed:
            return CalendarText("event_caption_snooze", "odloženo");
        default:
            return CalendarText("event_caption_waiting", "čeká");
        }
    }
    return DisplayTextOrEmpty(reminder.FieldByName(column));
}

// --- TFrmItemCalmsg ------------------------------------------------------------------------------

TFrmItemCalmsg::TFrmItemCalmsg(QWidget* parent)
    : TFrmItemButtons(QStringLiteral("FrmItemCalmsg"), QSize(360, 190), parent)
    , eusride(new TPelComboBox(pDesktop))
    , emsgtyp(new TPelComboBox(pDesktop))
    , emsgtim(new TPelComboBox(pDesktop))
    , ecalalr(new TTvEdit(pDesktop))
{
    setWindowTitle(QStringLiteral("Upozornění na událost"));
    eusride->setObjectName(QStringLiteral("eusride"));
    emsgtyp->setObjectName(QStringLiteral("emsgtyp"));
    emsgtim->setObjectName(QStringLiteral("emsgtim"));
    ecalalr->setObjectName(QStringLiteral("ecalalr"));
    // The alarm time is computed by the reminder, so the edit only shows it and never takes focus.
    ecalalr->setReadOnly(true);
    ecalalr->setFocusPolicy(Qt::NoFocus);
    auto* form = new QFormLayout(pDesktop);
    form->addRow(QStringLiteral("Uživatel:"), eusride);
    form->addRow(QStringLiteral("Typ upozornění:"), emsgtyp);
    form->addRow(QStringLiteral("Upozornit předem:"), emsgtim);
    form->addRow(QStringLiteral("Skutečný čas:"), ecalalr);
    // Both the buttons and their actions are switched off, so the actions' shortcuts cannot move
    // to another record either.
    bUp->hide();
    bDown->hide();
    actUp->setEnabled(false);
    actDown->setEnabled(false);
    // A lead outside code list 86 has no alarm time: it is refused before the edit ends.
    disconnect(actOK, &QAction::triggered, this, &TFrmItemButtons::actOKExecute);
    connect(actOK, &QAction::triggered, this, [this] {
        // The combos' choices must reach the fields first, otherwise the lead read below would be
        // the value from before the edit; a failed commit ends OK here.
        if (!CommitBoundControls(*this))
            return;
        // A reminder with no connection skips the lead check and closes like any other item.
        if (auto* reminder = dynamic_cast<TKobCalmsgItem*>(Item()); reminder && reminder->Connection()) {
            const std::optional<qint64> lead =
                ReminderLeadSeconds(*reminder->Connection(), IntegerOrZero(*reminder, QStringLiteral("msgtim")));
            if (!lead) {
                ShowError(CalendarText("error_reminder_lead", "Zvolte, jak dlouho předem upozornit"));
                return;
            }
        }
        actOKExecute();
    });
}

TFrmItemCalmsg::~TFrmItemCalmsg() = default;

void TFrmItemCalmsg::SetItem(TSQLItemObject* item)
{
    TFrmItemButtons::SetItem(item);
    if (!item)
        return;
    // A failed load is shown as an error, and binding still follows with whatever lists Load
    // managed to set.
    RunShowingError([&] { m_texts.Load(item->Connection()); });
    eusride->Bind(m_texts.Users(), QStringLiteral("realna"), QStringLiteral("ident"), item->FieldByName(QStringLiteral("usride")));
    emsgtyp->Bind(m_texts.Kinds(), QStringLiteral("ciscap"), QStringLiteral("cisval"), item->FieldByName(QStringLiteral("msgtyp")));
    emsgtim->Bind(m_texts.Leads(), QStringLiteral("ciscap"), QStringLiteral("cisval"), item->FieldByName(QStringLiteral("msgtim")));
    ecalalr->SetField(item->FieldByName(QStringLiteral("calalr")));
}

void TFrmItemCalmsg::Create(TKOBWindow* owner)
{
    TKOBItemWindow::Create(owner);
    // The owner is kept only when it is a widget; the QPointer turns null if that widget is
    // destroyed, and ShowModal then falls back to the active window.
    m_owner = dynamic_cast<QWidget*>(owner);
}

int TFrmItemCalmsg::ShowModal()
{
    QWidget* over = m_owner ? m_owner.data() : QApplication::activeWindow();
    // Every result other than OK is reported to the linker as Cancel.
    return ExecModal(*this, over) == TModalResult::Ok ? ModalResult::Ok : ModalResult::Cancel;
}

void TFrmItemCalmsg::SetOkEnabled(bool enabled)
{
    actOK->setEnabled(enabled);
    bOK->setEnabled(enabled);
}

bool EditReminder(TKobCalmsgItem& reminder, QWidget* parent)
{
    // The dialog lives on the stack with no parent and is destroyed on return.
    TFrmItemCalmsg dialog;
    dialog.SetItem(&reminder);
    return ExecModal(dialog, parent) == TModalResult::Ok;
}

} // namespace beacon
