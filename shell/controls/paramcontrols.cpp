/*
 * Implements the edit controls bound to one parameter value of a parameter record: a line edit, a
 * memo, a date edit with a calendar, and code-list combo boxes. Each holds a TParamBinding that
 * remembers the value and its value field, and the control is bound to that field. The binding
 * disables the control when the user may not change the record and turns Ctrl+G into a message
 * listing the value's history. Commit checks typed text before it reaches the field. The combo box
 * also writes typed or dialog-made code-list values at once, inside a bracket and under the same
 * rights check, and refills its list afterwards.
 */
#include "shell/controls/paramcontrols.h"

#include "shell/controls/dropdownbuttons.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "paramrecords/paramrecord.h"
#include "rights/recordrights.h"
#include "rights/users.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>

#include <cmath>

namespace beacon {

const QString kBadDateFormat = QStringLiteral("Nesprávný formát data!");

bool MayChangeParamValue(const TQDMparamsItem& value)
{
    // A value not tied to a record has no rights to check. A new record needs the create right,
    // and an existing one the write right.
    const TQDMParametryItem* record = value.GetRecord();
    if (!record)
        return true;
    return record->HasRight(record->IsNew() ? Right::Create : Right::Write);
}

QString ParamHistoryText(TQDMparamsItem& value)
{
    TQDMparlogList& history = value.GetHistory();
    // An empty history gives an empty text before any user list is read, so the statement below
    // never gets an empty IN list.
    if (history.Count() == 0)
        return QString();
    // The names of the users who made the changes: the client's cached users; a program without
    // the client's global object reads them in one statement.
    const TQDMusrideList* users = nullptr;
    TQDMusrideList own;
    if (auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext())) {
        users = &GetUsers(*global);
    } else {
        // The set drops repeated users, so each ident appears once. The IN list holds only
        // integers formatted by QString::number.
        QSet<int> idents;
        for (int i = 0; i < history.Count(); ++i)
            idents.insert(IntegerOrZero(*history.GetItem(i), QStringLiteral("usride")));
        QStringList list;
        for (int ident : idents)
            list << QString::number(ident);
        own.SetModel(value.Connection());
        own.LoadSQL(QStringLiteral("SELECT * FROM usride WHERE ident IN (%1)").arg(list.join(QLatin1Char(','))));
        users = &own;
    }
    QString text;
    for (int i = 0; i < history.Count(); ++i) {
        const TSQLItemObject& row = *history.GetItem(i);
        // One line per change: the date added, the user's real name in brackets, then the new
        // value, each line ended by CR LF.
        text += DisplayTextOrEmpty(row.FieldByName(QStringLiteral("datadd"))) + QStringLiteral(" - [") +
                users->RealNameOf(IntegerOrZero(row, QStringLiteral("usride"))) + QStringLiteral("] ") +
                DisplayTextOrEmpty(row.FieldByName(QStringLiteral("newval"))) + QStringLiteral("\r\n");
    }
    return text;
}

// --- TParamBinding -------------------------------------------------------------------------------

TQDMparamsItem* TParamBinding::Param() const
{
    // The value is given out only while the remembered field reference is set.
    return m_field ? m_param : nullptr;
}

TZelField* TParamBinding::Remember(TQDMparamsItem* value)
{
    // A null value clears both the remembered value and the field.
    TZelField* field = value ? value->GetValueField() : nullptr;
    m_param = value;
    m_field = TZelFieldRef(field);
    return field;
}

void TParamBinding::ApplyRights(QWidget& control) const
{
    // This only disables; a later value the user may change does not re-enable the control.
    if (const TQDMparamsItem* value = Param(); value && !MayChangeParamValue(*value))
        control.setEnabled(false);
}

bool TParamBinding::HandleKey(const QKeyEvent& event)
{
    // Ctrl+G is consumed even when no value is bound, so it never reaches the control itself.
    if (event.key() != Qt::Key_G || !(event.modifiers() & Qt::ControlModifier))
        return false;
    if (TQDMparamsItem* value = Param()) {
        try {
            Ui().ShowMessage(ParamHistoryText(*value));
        } catch (const AbortError& e) {
            Ui().ShowMessage(e.message());
        }
    }
    return true;
}

// --- TQDMEdit ------------------------------------------------------------------------------------

TQDMEdit::TQDMEdit(QWidget* parent) : TTvEdit(parent) {}

void TQDMEdit::SetParam(TQDMparamsItem* value)
{
    SetField(m_param.Remember(value));
    m_param.ApplyRights(*this);
}

bool TQDMEdit::Commit()
{
    // The value field keeps whatever text it is given; a number is checked before it gets there,
    // so a refused text leaves the record as it was.
    TZelField* field = Field();
    if (field && !isReadOnly() && isEnabled()) {
        const QString typed = text().trimmed();
        double number = 0;
        const bool isNumber = field->Kind() == zft_float || field->Kind() == zft_integer;
        // Only number fields are checked, and an empty text passes. A refused text returns false
        // without calling the base Commit, so the field is left untouched.
        if (isNumber && !typed.isEmpty() && !Fmt().TryStrToFloat(typed, number)) {
            ReportRefusal(kBadFieldFormat);
            return false;
        }
    }
    // A disabled edit reports success without writing anything.
    if (!isEnabled())
        return true;
    return TTvEdit::Commit();
}

void TQDMEdit::keyPressEvent(QKeyEvent* event)
{
    if (!m_param.HandleKey(*event))
        TTvEdit::keyPressEvent(event);
}

// --- TQdmMemo ------------------------------------------------------------------------------------

TQdmMemo::TQdmMemo(QWidget* parent) : TTvMemoEdit(parent) {}

void TQdmMemo::SetParam(TQDMparamsItem* value)
{
    SetField(m_param.Remember(value));
    m_param.ApplyRights(*this);
}

void TQdmMemo::keyPressEvent(QKeyEvent* event)
{
    if (!m_param.HandleKey(*event))
        TTvMemoEdit::keyPressEvent(event);
}

// --- TQDMDateEdit --------------------------------------------------------------------------------

TQDMDateEdit::TQDMDateEdit(QWidget* parent) : QLineEdit(parent)
{
    // A trailing arrow action opens the calendar, as Alt+Down does.
    QAction* drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setToolTip(QStringLiteral("Kalendář"));
    connect(drop, &QAction::triggered, this, &TQDMDateEdit::DropDown);
}

void TQDMDateEdit::SetField(TZelField* field)
{
    m_binding.Bind(field, [this](TZelField& changed) { Show(&changed); });
    Show(field);
}

void TQDMDateEdit::Setparams(TQDMparamsItem* value)
{
    SetField(m_param.Remember(value));
    m_param.ApplyRights(*this);
}

void TQDMDateEdit::SetShowsLastDay(bool on)
{
    // With the last-day mode on, the field holds the day after the one shown. A stored 1 February
    // is shown as 31 January, and typing 31 January stores 1 February.
    m_dayAfter = on ? 1 : 0;
    Show(m_binding.Field());
}

void TQDMDateEdit::Show(const TZelField* field)
{
    const double value = field ? field->GetAsDateTime() : 0;
    // A day part of 0 counts as no date and shows an empty text.
    m_notNull = std::floor(value) != 0;
    setText(m_notNull ? ShownText(*field) : QString());
}

QString TQDMDateEdit::ShownText(const TZelField& field) const
{
    const double day = std::floor(field.GetAsDateTime());
    // Without the shift the field's own display text is used; with it only the shifted day is
    // shown.
    if (m_dayAfter == 0 || day == 0)
        return field.GetDisplayText();
    return DateToStr(day - m_dayAfter);
}

QDate TQDMDateEdit::CalendarDate() const
{
    const TZelField* field = m_binding.Field();
    // An empty date opens the calendar on today.
    if (!field || !m_notNull)
        return QDate::currentDate();
    return FormatSettings::ToQDate(field->GetAsDateTime()).addDays(-m_dayAfter);
}

void TQDMDateEdit::DropDown()
{
    if (isReadOnly() || !isEnabled() || !m_binding.Field())
        return;
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate day) {
            m_calendar->hide();
            DayPicked(day);
        });
    }
    m_calendar->setSelectedDate(CalendarDate());
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
}

void TQDMDateEdit::DayPicked(QDate day)
{
    TZelField* field = m_binding.Field();
    if (!field || isReadOnly() || !isEnabled() || !day.isValid())
        return;
    // The day changes; a time of day the value had stays.
    const QTime time = m_notNull ? FormatSettings::ToQTime(field->GetAsDateTime()) : QTime(0, 0);
    field->SetAsDateTime(FormatSettings::FromQDateTime(QDateTime(day.addDays(m_dayAfter), time)));
}

bool TQDMDateEdit::Commit()
{
    TZelField* field = m_binding.Field();
    if (!field || isReadOnly() || !isEnabled())
        return true;
    const QString typed = text().trimmed();
    // Text equal to what Show wrote is not parsed again, so leaving an untouched edit does not
    // rewrite the value.
    if (typed == ShownText(*field).trimmed())
        return true;
    if (typed.isEmpty()) {
        // An emptied edit clears the field.
        field->SetText(QString());
        return true;
    }
    double value = 0;
    if (!Fmt().TryStrToDateTime(typed, value)) {
        // A bad date is reported later through m_reporting, and the typed text stays in the edit.
        ReportLater(*this, m_reporting, kBadDateFormat);
        return false;
    }
    field->SetAsDateTime(value + m_dayAfter);
    return true;
}

void TQDMDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Focus moving into the open calendar, or leaving to cancel, does not commit.
    if ((m_calendar && m_calendar->isVisible()) || FocusLeavesForCancel())
        return;
    Commit();
}

void TQDMDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_param.HandleKey(*event))
        return;
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        DropDown();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- TQDMComboBox --------------------------------------------------------------------------------

namespace {

// The connection a new value of the value's code list is written on, for a user who may change
// the value; AbortError for one who may not.
TZelDBModel& ConnectionForNewValue(const TQDMparamsItem& value)
{
    // Rights are checked before the connection, so a refused user gets a message rather than the
    // logic error.
    if (!MayChangeParamValue(value))
        throw AbortError(kWriteRightRefused);
    if (!value.Connection())
        throw std::logic_error("a code-list value needs a connection");
    return *value.Connection();
}

} // namespace

TQDMComboBox::TQDMComboBox(QWidget* parent) : TPelComboBox(parent)
{
    SetListFieldName(QStringLiteral("ciscap"));
    SetListFieldValue(QStringLiteral("cisval"));
    setEditable(true);
    // Qt never inserts typed text as an item itself; Commit decides what a new text becomes.
    setInsertPolicy(QComboBox::NoInsert);
}

void TQDMComboBox::SetParam(TQDMparamsItem* value)
{
    TZelField* field = m_param.Remember(value);
    TParamValueList* values = value ? value->ValueList() : nullptr;
    // A value without a value list leaves the combo with no list source.
    SetListSource(values ? values->Rows() : nullptr);
    SetField(field);
    m_param.ApplyRights(*this);
}

namespace {

// Runs a step that writes a new code-list value: the list is refilled whatever the outcome, and a
// refusal is shown. False when the step was refused or given up.
template <class Step>
bool WriteNewValue(TPelComboBox& combo, Step step)
{
    bool written = false;
    try {
        // The list is refilled on success and on refusal alike. An exception other than AbortError
        // passes on without a refill.
        written = step();
    } catch (const AbortError& e) {
        combo.Refill();
        Ui().ShowMessage(e.message());
        return false;
    }
    combo.Refill();
    return written;
}

} // namespace

bool TQDMComboBox::Commit()
{
    TQDMparamsItem* value = m_param.Param();
    if (!value || !isEnabled() || !lineEdit())
        return true;
    const QString typed = lineEdit()->text().trimmed();
    // Text that is empty, or that matches an item ignoring case under MatchFixedString, needs no
    // new value.
    if (typed.isEmpty() || findText(typed, Qt::MatchFixedString) >= 0)
        return true;
    // The window's handler gets the first chance. When it takes the text, the list is refilled and
    // nothing is written here.
    if (OnNewItem && OnNewItem(*this, typed)) {
        Refill();
        return true;
    }
    // A new value of the code list: written at once, in a bracket of its own, by a user who may
    // change the value.
    return WriteNewValue(*this, [&] {
        RunInBracket(ConnectionForNewValue(*value), [value, &typed] { value->SetText(typed); });
        return true;
    });
}

bool TQDMComboBox::AddValueInDialog()
{
    TQDMparamsItem* value = m_param.Param();
    TParamValueList* values = value ? value->ValueList() : nullptr;
    auto* rows = values && values->HasTable() ? dynamic_cast<TQDMCisvalList*>(values->Rows()) : nullptr;
    // Only a value list backed by a table of code-list values gets the dialog, and only with an
    // edit handler and an enabled combo.
    if (!rows || !OnEditValue || !isEnabled())
        return false;
    return WriteNewValue(*this, [&] {
        TZelDBModel* connection = &ConnectionForNewValue(*value);
        // The new row belongs to the cached values until it is written or dropped; its number
        // follows the list's highest.
        auto* row = static_cast<TQDMCisvalItem*>(rows->NewItem());
        try {
            // The row is set up on the write connection as a new, non-system row in edit mode
            // before the dialog sees it.
            row->SetModel(connection);
            row->InitNew();
            row->SetNew(true);
            row->SetSystem(false);
            row->BeginEdit();
            // A cancelled dialog frees the row and returns false, and nothing is written.
            if (!OnEditValue(*row)) {
                rows->FreeItem(row);
                return false;
            }
            // Saving the row and pointing the value at the row's number share one bracket.
            RunInBracket(*connection, [row, value] {
                row->Save();
                if (TZelField* field = value->GetValueField())
                    field->SetAsInteger(row->Value());
            });
        } catch (...) {
            // Any failure frees the row before the exception goes on, so the cached list keeps no
            // unsaved row. WriteNewValue then shows an AbortError as a message.
            rows->FreeItem(row);
            throw;
        }
        // Kept in the cached values on their own connection, which lives as long as they do.
        row->SetModel(rows->Connection());
        return true;
    });
}

void TQDMComboBox::keyPressEvent(QKeyEvent* event)
{
    if (m_param.HandleKey(*event))
        return;
    // Insert without modifiers opens the new-value dialog. Enter commits and is not passed on to
    // the base combo.
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        AddValueInDialog();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Commit();
        return;
    }
    TPelComboBox::keyPressEvent(event);
}

// --- records of a parameter list as items ---------------------------------------------------------

TQDMApplsComboBox::TQDMApplsComboBox(QWidget* parent) : TQDMComboBox(parent)
{
    // The items are records, not a code list: nothing typed becomes one.
    setEditable(false);
}

void TQDMApplsComboBox::SetParametry(TQDMParametryList* list)
{
    m_parametry = list;
    // Setting the list refills at once, but Refill does nothing until a list field name and a
    // field are set.
    Refill();
}

void TQDMApplsComboBox::Refill()
{
    TZelField* field = Field();
    if (ListFieldName().isEmpty() || !m_parametry || !field)
        return;
    // Signals are blocked while the items are rebuilt, so clearing and refilling fire no change
    // notifications.
    const QSignalBlocker blocker(this);
    clear();
    int selected = -1;
    // The null item comes first and stays selected unless a record matches.
    if (UseNull) {
        addItem(NullCaption.isEmpty() ? NullValue : NullCaption, NullValue);
        selected = 0;
    }
    bool hasValue = false;
    // The field text read as an integer is the wanted record ident, and a non-number text matches
    // no record.
    const int wanted = field->GetText().trimmed().toInt(&hasValue);
    for (int i = 0; i < m_parametry->Count(); ++i) {
        TQDMParametryItem* record = m_parametry->GetParamItem(i);
        if (!record)
            continue;
        TQDMparamsList& params = record->GetParams();
        const int index = params.IndexOfName(ListFieldName());
        // Records without a parameter of the list field name get no item.
        if (index < 0)
            continue;
        // Each item's caption is the named parameter's text, and its data is the record's ident as
        // text.
        addItem(params.GetParam(index)->GetText(), QString::number(record->Ident()));
        if (hasValue && record->Ident() == wanted)
            selected = count() - 1;
    }
    // With no match and no null item the index is -1, so nothing is selected.
    setCurrentIndex(selected);
}

} // namespace beacon
