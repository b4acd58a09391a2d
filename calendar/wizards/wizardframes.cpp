/*
 * Builds the pages of the calendar, task and view wizards as frames. Each constructor lays out its
 * controls under a caption, and the LoadPage methods bind those controls to the fields of the step
 * they are given or to the params of the record that step produces. Drop-downs are filled from
 * code lists through CodeListValues, with the frame's m_own passed for its cache. The grid pages
 * show child rows, turning user ids and reminder values into text through m_texts, which their
 * LoadPage reloads before the base loads the rows. The task timing page keeps its step's
 * `solution` field in line with three radio buttons, and the view's calendar page turns the hidden
 * list into ticks on load and back into rows on save.
 */
#include "calendar/wizards/wizardframes.h"

#include "base/appcontext.h"
#include "calendar/records/calendars.h"
#include "calendar/records/reminders.h"
#include "calendar/wizards/calendarwizards.h"
#include "definitions/codelists.h"
#include "records/listcache.h"
#include "rights/users.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/paramsgrid.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>

namespace beacon {

namespace {

// A record that is not a TQDMParametryItem, or a null one, gives null. The controls' SetParam
// calls receive that null as is.
TQDMparamsItem* Param(TSQLObject* record, const char* name)
{
    auto* parametry = dynamic_cast<TQDMParametryItem*>(record);
    return parametry ? parametry->ParamByName(QString::fromLatin1(name)) : nullptr;
}

// Sets the Qt object name and returns the same control, so a member initializer can create and
// name it in one expression.
template <class Control>
Control* Named(Control* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// A label on the left of the control, in the page's form.
QFormLayout* PageForm(QVBoxLayout* body)
{
    auto* form = new QFormLayout;
    body->addLayout(form);
    // The stretch added after the form keeps its rows at the top of the page.
    body->addStretch(1);
    return form;
}

// A drop-down of time fractions (code list 31 or 86, `valflo`) matching values to 4 decimals.
void BindFractions(TPelComboBox& combo, int codeList, TZelField* field, std::unique_ptr<TListCache>& own)
{
    combo.Rounded = 4;
    // Shows `ciscap` and stores `valflo`, the fractional value. The colour and day combos store
    // `cisval` instead.
    combo.Bind(CodeListValues(codeList, &App().GetConnection(), own), QStringLiteral("ciscap"), QStringLiteral("valflo"), field);
}

QString MemberName(const TReminderTexts& texts, const TSQLItemObject& row)
{
    // Returns an empty name when no user list is loaded or the user is not in it. A missing usride
    // reads as 0.
    const int user = IntegerOrZero(row, QStringLiteral("usride"));
    return texts.Users() && texts.Users()->FindUser(user) ? texts.Users()->RealNameOf(user) : QString();
}

} // namespace

// --- calendar wizard -----------------------------------------------------------------------------

TFrameCalendar01::TFrameCalendar01(QWidget* parent)
    : TFrameWizard(parent)
    , enazkal(Named(new TQDMEdit(this), "enazkal"))
    , esysclr(Named(new TPelComboBox(this), "esysclr"))
{
    SetCaption(QStringLiteral(
        "Průvodce vytvořením nového kalendáře, nastavením oprávněním a upozorněním na blížící se události."));
    QFormLayout* form = PageForm(Body());
    form->addRow(QStringLiteral("Název kalendáře:"), enazkal);
    form->addRow(QStringLiteral("Barva:"), esysclr);
}

TFrameCalendar01::~TFrameCalendar01() = default;

void TFrameCalendar01::LoadPage(TKobWizardItem& step)
{
    // The base load runs first. When the step's result is not an SQL item, neither control is
    // bound.
    TFrameWizard::LoadPage(step);
    auto* calendar = dynamic_cast<TSQLItemObject*>(step.GetResultObject());
    if (!calendar)
        return;
    enazkal->SetParam(Param(calendar, "nazkal"));
    // The colour combo writes the chosen code-list `cisval` into the calendar's own sysclr field.
    esysclr->Bind(CodeListValues(CodeList::Colours, &App().GetConnection(), m_own), QStringLiteral("ciscap"),
                  QStringLiteral("cisval"), calendar->FieldByName(QStringLiteral("sysclr")));
}

TFrameCalendar02::TFrameCalendar02(QWidget* parent) : TFrameList(parent)
{
    SetCaption(QStringLiteral("Nastavení uživatelských práv přístupu do nově vytvořeného kalendáře. Seznam obsahuje "
                              "uživatele a jejich právnění přístupu do kalendáře. Upravte práva dle Vašich potřeb. "));
    // The user column stretches (wsSpace) and the four rights columns keep a fixed width of 50.
    // Cell text comes from CellText below.
    AddColumn(QStringLiteral("usride"), CalendarText("grpusr_username", "uživatel"), zft_string, 100, wsSpace);
    AddColumn(QStringLiteral("isread"), CalendarText("grpusr_read", "čtení"), zft_string, 50, wsFixed);
    AddColumn(QStringLiteral("iswrit"), CalendarText("grpusr_write", "zápis"), zft_string, 50, wsFixed);
    AddColumn(QStringLiteral("isdele"), CalendarText("grpusr_delete", "mazání"), zft_string, 50, wsFixed);
    AddColumn(QStringLiteral("iscrea"), CalendarText("grpusr_new", "nový"), zft_string, 50, wsFixed);
}

void TFrameCalendar02::LoadPage(TKobWizardItem& step)
{
    // The texts are loaded before the base load, so they are present when the rows are shown and
    // CellText is asked for user names.
    m_texts.Load(&App().GetConnection());
    TFrameList::LoadPage(step);
}

QString TFrameCalendar02::CellText(const QString& fieldName, const TZelField* field, TSQLItemObject& row)
{
    // The user column shows the member's real name instead of the id; every other column is left
    // to the base.
    if (fieldName == QLatin1String("usride"))
        return MemberName(m_texts, row);
    return TFrameList::CellText(fieldName, field, row);
}

TFrameCalendar03::TFrameCalendar03(QWidget* parent)
    : TFrameWizard(parent)
    , emsgyes(Named(new TTVCheckBox(QStringLiteral("přeji si nastavit upozornění"), this), "emsgyes"))
    , emsgtyp(Named(new TPelComboBox(this), "emsgtyp"))
    , emsgtim(Named(new TPelComboBox(this), "emsgtim"))
{
    SetCaption(QStringLiteral("Upozornění na blížící se událostí  Vás včas varuje před blížící se událostí. Uveďte zda-li si "
                              "přejete být upozorněni na blížící se událost, jak dlouho před začátkem a jakým způsobem."));
    QFormLayout* form = PageForm(Body());
    form->addRow(emsgyes);
    form->addRow(QStringLiteral("Typ upozornění:"), emsgtyp);
    form->addRow(QStringLiteral("Upozornit předem:"), emsgtim);
}

void TFrameCalendar03::LoadPage(TKobWizardItem& step)
{
    // The base load runs first so that Step() is set before EnableChoices reads it. These three
    // controls bind to fields of the step, not of the calendar.
    TFrameWizard::LoadPage(step);
    m_texts.Load(&App().GetConnection());
    emsgyes->SetField(step.FieldByName(QStringLiteral("msgyes")));
    emsgtyp->Bind(m_texts.Kinds(), QStringLiteral("ciscap"), QStringLiteral("cisval"), step.FieldByName(QStringLiteral("msgtyp")));
    emsgtim->Bind(m_texts.Leads(), QStringLiteral("ciscap"), QStringLiteral("cisval"), step.FieldByName(QStringLiteral("msgtim")));
    EnableChoices();
}

// Every change to a bound field re-evaluates the enabled state, so unticking reminders disables
// the type and the lead right away.
void TFrameCalendar03::FieldChanged(TZelField&)
{
    EnableChoices();
}

void TFrameCalendar03::EnableChoices()
{
    // With no step, or with msgyes anything but 1, both combos are disabled. A missing value reads
    // as 0.
    const bool wanted = Step() && IntegerOrZero(*Step(), QStringLiteral("msgyes")) == 1;
    emsgtyp->setEnabled(wanted);
    emsgtim->setEnabled(wanted);
}

TFrameCalendar04::TFrameCalendar04(QWidget* parent) : TFrameList(parent)
{
    SetCaption(QStringLiteral("Zde můžete nastavit každému uživateli zvlášť možnosti upozornění."));
    AddColumn(QStringLiteral("usride"), QStringLiteral("uživatel"), zft_string, 100, wsSpace);
    AddColumn(QStringLiteral("msgtyp"), CalendarText("caledar_calmsg_type", "způsob"), zft_string, 200, wsFixed);
    AddColumn(QStringLiteral("msgtim"), CalendarText("caledar_calmsg_warning", "upozornit"), zft_string, 100, wsFixed);
}

void TFrameCalendar04::LoadPage(TKobWizardItem& step)
{
    m_texts.Load(&App().GetConnection());
    TFrameList::LoadPage(step);
}

// The grid shows the reminders of the wizard's calendar. It gets null when the wizard is not a
// calendar wizard or has no calendar yet.
TSQLListObject* TFrameCalendar04::GetChildList() const
{
    auto* wizard = dynamic_cast<TKobWizardCalendar*>(GetWizard());
    return wizard && wizard->Calendar() ? &wizard->Calendar()->GetAlertList() : nullptr;
}

QString TFrameCalendar04::CellText(const QString& fieldName, const TZelField* field, TSQLItemObject& row)
{
    // Reminder rows get their text from m_texts, one field at a time; any other row is left to the
    // base.
    if (auto* reminder = dynamic_cast<TKobCalmsgItem*>(&row))
        return m_texts.CellText(*reminder, fieldName);
    return TFrameList::CellText(fieldName, field, row);
}

// --- task wizard ---------------------------------------------------------------------------------

TFrameTask01::TFrameTask01(QWidget* parent)
    : TFrameWizard(parent)
    , eCalendar(Named(new TQDMApplsComboBox(this), "eCalendar"))
    , esubjec(Named(new TQDMEdit(this), "esubjec"))
{
    SetCaption(QStringLiteral("Vyberte kalendář ve kterém bude úkol umístněn a zadejte předmět úkolu."));
    QFormLayout* form = PageForm(Body());
    form->addRow(QStringLiteral("Kalendář:"), eCalendar);
    form->addRow(QStringLiteral("Předmět:"), esubjec);
    eCalendar->SetListFieldName(QStringLiteral("nazkal"));
}

void TFrameTask01::LoadPage(TKobWizardItem& step)
{
    TFrameWizard::LoadPage(step);
    auto* item = dynamic_cast<TSQLItemObject*>(step.GetResultObject());
    auto* wizard = dynamic_cast<TKobWizardTask*>(GetWizard());
    if (!item || !wizard)
        return;
    // The calendar combo writes the new item's evical, and its choices come from the wizard's
    // CreateCalendars list.
    eCalendar->SetField(item->FieldByName(QStringLiteral("evical")));
    eCalendar->SetParametry(wizard->CreateCalendars());
    esubjec->SetParam(Param(item, "subjec"));
}

TFrameTask02::TFrameTask02(QWidget* parent) : TFrameWizard(parent), edescpt(Named(new TQdmMemo(this), "edescpt"))
{
    SetCaption(QStringLiteral("Úkol lze doplnit podrobnějšími informacemi, které můžete uvést zde."));
    Body()->addWidget(edescpt, 1);
}

void TFrameTask02::LoadPage(TKobWizardItem& step)
{
    TFrameWizard::LoadPage(step);
    // When the step has no parametry result, Param gives null and the memo gets no param.
    edescpt->SetParam(Param(step.GetResultObject(), "descpt"));
}

TFrameTask03::TFrameTask03(QWidget* parent)
    : TFrameWizard(parent)
    , elen_days(Named(new TPelComboBox(this), "elen_days"))
    , elen_hours(Named(new TPelComboBox(this), "elen_hours"))
    , rbNow(Named(new QRadioButton(QStringLiteral("hned"), this), "rbNow"))
    , rbAway(Named(new QRadioButton(QStringLiteral("po uplynutí nastavené doby"), this), "rbAway"))
    , rbDate(Named(new QRadioButton(QStringLiteral("v konkrétní den a hodinu"), this), "rbDate"))
    , eaway(Named(new TPelComboBox(this), "eaway"))
    , edplatod(Named(new TQDMDateEdit(this), "edplatod"))
    , etplatod(Named(new TPelComboBox(this), "etplatod"))
{
    SetCaption(QStringLiteral("Uveďte, jak dlouho předpokládáte, že bude úkol trvat a kdy jej budete řešit."));
    auto* length = new QGroupBox(QStringLiteral("  doba trvání úkolu  "), this);
    auto* lengthRow = new QHBoxLayout(length);
    lengthRow->addWidget(elen_days);
    lengthRow->addWidget(elen_hours);
    lengthRow->addWidget(new QLabel(QStringLiteral("hodin"), length));
    lengthRow->addStretch(1);
    auto* start = new QGroupBox(QStringLiteral("  kdy začít  "), this);
    auto* startGrid = new QGridLayout(start);
    startGrid->addWidget(rbNow, 0, 0);
    startGrid->addWidget(rbAway, 1, 0);
    startGrid->addWidget(eaway, 1, 1);
    startGrid->addWidget(rbDate, 2, 0);
    startGrid->addWidget(edplatod, 2, 1);
    startGrid->addWidget(etplatod, 2, 2);
    startGrid->setColumnStretch(3, 1);
    Body()->addWidget(length);
    Body()->addWidget(start);
    Body()->addStretch(1);
    // The button ids 0, 1 and 2 are the values of `solution`. idClicked passes the id straight to
    // rbNowClick.
    auto* choices = new QButtonGroup(this);
    choices->addButton(rbNow, 0);
    choices->addButton(rbAway, 1);
    choices->addButton(rbDate, 2);
    connect(choices, &QButtonGroup::idClicked, this, &TFrameTask03::rbNowClick);
}

TFrameTask03::~TFrameTask03() = default;

void TFrameTask03::LoadPage(TKobWizardItem& step)
{
    TFrameWizard::LoadPage(step);
    // The day count stores `cisval`. The hours, the delay and the start time go through
    // BindFractions and store `valflo`.
    elen_days->Bind(CodeListValues(CalendarCodeList::Days, &App().GetConnection(), m_own), QStringLiteral("ciscap"),
                    QStringLiteral("cisval"), step.FieldByName(QStringLiteral("len_days")));
    BindFractions(*elen_hours, CodeList::TimesOfDay, step.FieldByName(QStringLiteral("len_hours")), m_own);
    BindFractions(*eaway, CalendarCodeList::ReminderLeads, step.FieldByName(QStringLiteral("away")), m_own);
    edplatod->SetField(step.FieldByName(QStringLiteral("dplatod")));
    BindFractions(*etplatod, CodeList::TimesOfDay, step.FieldByName(QStringLiteral("tplatod")), m_own);
    // A solution of 1 checks the delay and 2 checks the date; any other value, including a missing
    // 0, checks Now. setChecked does not emit idClicked, so rbNowClick is called directly to sync
    // the field and the enabled state.
    const int solution = IntegerOrZero(step, QStringLiteral("solution"));
    (solution == 1 ? rbAway : solution == 2 ? rbDate : rbNow)->setChecked(true);
    rbNowClick(solution);
}

void TFrameTask03::rbNowClick(int solution)
{
    // The chosen option is written back to the step. For example, 2 enables the date and the time
    // and disables the delay combo.
    if (Step())
        Step()->FieldByName(QStringLiteral("solution"))->SetAsInteger(solution);
    eaway->setEnabled(solution == 1);
    edplatod->setEnabled(solution == 2);
    etplatod->setEnabled(solution == 2);
}

// --- view wizard ---------------------------------------------------------------------------------

TFrameCalvie01::TFrameCalvie01(QWidget* parent) : TFrameWizard(parent), enamvie(Named(new TQDMEdit(this), "enamvie"))
{
    SetCaption(QStringLiteral("Zadejte název oblíbeného pohledu"));
    PageForm(Body())->addRow(QStringLiteral("Název pohledu:"), enamvie);
}

void TFrameCalvie01::LoadPage(TKobWizardItem& step)
{
    TFrameWizard::LoadPage(step);
    enamvie->SetParam(Param(step.GetResultObject(), "namvie"));
}

TFrameCalvie02::TFrameCalvie02(QWidget* parent)
    : TFrameWizard(parent)
    , eworkfr(Named(new TPelComboBox(this), "eworkfr"))
    , eworkto(Named(new TPelComboBox(this), "eworkto"))
{
    SetCaption(QStringLiteral("Zadejte začátek a konec časového rozsahu, který bude viditelný."));
    QFormLayout* form = PageForm(Body());
    const auto withHours = [this](TPelComboBox* combo) {
        auto* row = new QHBoxLayout;
        row->addWidget(combo);
        row->addWidget(new QLabel(QStringLiteral("hodin"), this));
        row->addStretch(1);
        return row;
    };
    form->addRow(QStringLiteral("Začátek zobrazení v"), withHours(eworkfr));
    form->addRow(QStringLiteral("Konec zobrazení v"), withHours(eworkto));
}

TFrameCalvie02::~TFrameCalvie02() = default;

void TFrameCalvie02::LoadPage(TKobWizardItem& step)
{
    TFrameWizard::LoadPage(step);
    TQDMparamsItem* from = Param(step.GetResultObject(), "workfr");
    TQDMparamsItem* to = Param(step.GetResultObject(), "workto");
    // The start and end combos bind to the value fields of the workfr and workto params. A missing
    // param leaves its combo bound to null.
    BindFractions(*eworkfr, CodeList::TimesOfDay, from ? from->GetValueField() : nullptr, m_own);
    BindFractions(*eworkto, CodeList::TimesOfDay, to ? to->GetValueField() : nullptr, m_own);
}

TFrameCalvie03::TFrameCalvie03(QWidget* parent)
    : TFrameWizard(parent)
    , edefvie(Named(new TQDMEdit(this), "edefvie"))
    , enewcal(Named(new TQDMApplsComboBox(this), "enewcal"))
{
    SetCaption(QStringLiteral("Vyberte typ zobrazení a standardní kalendář, do kterého budou vkládány události."));
    QFormLayout* form = PageForm(Body());
    form->addRow(QStringLiteral("Zobrazený typ kalendáře:"), edefvie);
    form->addRow(QStringLiteral("Události standardně vkládat do kalendáře:"), enewcal);
    enewcal->SetListFieldName(QStringLiteral("nazkal"));
}

void TFrameCalvie03::LoadPage(TKobWizardItem& step)
{
    TFrameWizard::LoadPage(step);
    edefvie->SetParam(Param(step.GetResultObject(), "defvie"));
    enewcal->SetParam(Param(step.GetResultObject(), "newcal"));
    // The choices for the default calendar come from the wizard's CreateCalendars, and only in a
    // view wizard.
    if (auto* wizard = dynamic_cast<TKobWizardView*>(GetWizard()))
        enewcal->SetParametry(wizard->CreateCalendars());
}

TFrameCalvie04::TFrameCalvie04(QWidget* parent) : TFrameWizard(parent), lbCalendars(Named(new QListWidget(this), "lbCalendars"))
{
    SetCaption(QStringLiteral("Vyberte kalendáře, které budou zobrazeny."));
    Body()->addWidget(lbCalendars, 1);
}

void TFrameCalvie04::LoadPage(TKobWizardItem& step)
{
    TFrameWizard::LoadPage(step);
    // The list is cleared first so that loading the page again does not duplicate its lines.
    lbCalendars->clear();
    auto* wizard = dynamic_cast<TKobWizardView*>(GetWizard());
    if (!wizard || !wizard->Calendars() || !wizard->View())
        return;
    TKobCaldisList& hidden = wizard->View()->GetHiddenList();
    TQDMParametryList& calendars = *wizard->Calendars();
    for (int i = 0; i < calendars.Count(); ++i) {
        // Items that are not parametry records are skipped. A calendar with no nazkal param is
        // shown by its ident.
        auto* calendar = dynamic_cast<TQDMParametryItem*>(calendars.GetItem(i));
        if (!calendar)
            continue;
        TQDMparamsItem* name = calendar->ParamByName(QStringLiteral("nazkal"));
        auto* line = new QListWidgetItem(name ? name->GetText() : QString::number(calendar->Ident()), lbCalendars);
        // Each line keeps its calendar's ident in UserRole for SavePage. It is ticked unless the
        // view's hidden list already has that calendar.
        line->setData(Qt::UserRole, calendar->Ident());
        line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
        line->setCheckState(hidden.IsHidden(calendar->Ident()) ? Qt::Unchecked : Qt::Checked);
    }
}

void TFrameCalvie04::SavePage()
{
    auto* wizard = dynamic_cast<TKobWizardView*>(GetWizard());
    if (!wizard || !wizard->View())
        return;
    TKobCalvieItem& view = *wizard->View();
    TKobCaldisList& hidden = view.GetHiddenList();
    // The hidden list is rebuilt from scratch. The loop runs from the end, so freeing an item does
    // not shift the items not yet visited.
    for (int i = hidden.Count() - 1; i >= 0; --i) {
        TSQLItemObject* row = hidden.GetItem(i);
        // A row never stored simply goes; a stored one is deleted when the view is saved.
        if (row->IsNew())
            hidden.FreeItem(row);
        else
            row->Remove();
    }
    // Each unticked line becomes a new caldis row for that calendar on the view's connection;
    // ticked lines add nothing. For example, three calendars with one unticked give one row.
    for (int i = 0; i < lbCalendars->count(); ++i) {
        QListWidgetItem* line = lbCalendars->item(i);
        if (line->checkState() == Qt::Checked)
            continue;
        TSQLItemObject* row = hidden.NewItem();
        row->SetModel(view.Connection());
        row->InitNew();
        row->SetNew(true);
        row->BeginEdit();
        row->FieldByName(QStringLiteral("evical"))->SetAsInteger(line->data(Qt::UserRole).toInt());
        row->EndEdit();
    }
}

} // namespace beacon
