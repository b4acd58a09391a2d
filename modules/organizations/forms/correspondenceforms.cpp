/*
 * Builds the two correspondence windows: the record form for one letter or e-mail, and the list
 * "Pošta". The form's constructor lays out its controls and wires each button through
 * RunShowingError. SetItem binds every control to a parameter of the record. It then reloads the
 * staff and organisation pick lists, refills the persons of the picked organisation and recomputes
 * the buttons and labels with ApplyState. The reply, forward and resend actions, and the add and
 * edit actions for an organisation or person, each open a separate modal form. Afterwards they
 * reread the lists or contacts the combos show. The list window adds its columns, prints
 * organisation names through a name cache, and imports the user's mailbox on demand.
 */
#include "modules/organizations/forms/correspondenceforms.h"
#include "shell/forms/formpieces.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "linker/objectlinker.h"
#include "modules/mail/forms/connectorforms.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacon {

namespace {

// A combo with its "Přidat..." and "Upravit" buttons in one row.
QHBoxLayout* WithButtons(QWidget* combo, QPushButton* add, QPushButton* edit)
{
    // The combo gets stretch 1, so it takes all spare width while the two buttons keep their
    // natural size. The returned row belongs to whichever layout it is added to.
    auto* row = new QHBoxLayout;
    row->addWidget(combo, 1);
    row->addWidget(add);
    row->addWidget(edit);
    return row;
}

// A number value as an integer, 0 when empty.
int IntOf(TQDMParametryItem& record, const QString& name)
{
    // toInt gives 0 for empty or non-numeric text, so 0 doubles as "none" in the checks of more
    // than zero below.
    return record.ParamByName(name)->GetValueField()->GetText().toInt();
}

void SetIntOf(TQDMParametryItem& record, const QString& name, int value)
{
    // Writes into the same value field that BindPickLists binds the pickers to, so a picker shows
    // the new value once it is refilled.
    record.ParamByName(name)->GetValueField()->SetAsInteger(value);
}

} // namespace

// --- TFrmiEvipos ---------------------------------------------------------------------------------

TFrmiEvipos::TFrmiEvipos(QWidget* parent)
    : TFrmiparamsSheets(QStringLiteral("FrmiEvipos"), QSize(640, 520), parent)
    , edatadd(Named<TQDMEdit>(tsMain, "edatadd"))
    , estitek(Named<TQDMComboBox>(tsMain, "estitek"))
    , edrupos(Named<TQDMComboBox>(tsMain, "edrupos"))
    , epriode(Named<TQDMComboBox>(tsMain, "epriode"))
    , eowner(Named<TPelComboBox>(tsMain, "eowner"))
    , eprijem(Named<TPelComboBox>(tsMain, "eprijem"))
    , eevifir(Named<TPelComboBox>(tsMain, "eevifir"))
    , eodesla(Named<TQDMApplsComboBox>(tsMain, "eodesla"))
    , esubjec(Named<TQDMEdit>(tsMain, "esubjec"))
    , edescpt(Named<TQdmMemo>(tsMain, "edescpt"))
    , lOdesla(new QLabel(QStringLiteral("Osoba:"), tsMain))
    , lPrijem(new QLabel(QStringLiteral("Vyřizuje:"), tsMain))
    , bReply(NamedButton(pButtons, QStringLiteral("Odpovědět"), "bReply"))
    , bForward(NamedButton(pButtons, QStringLiteral("&Forward"), "bForward"))
    , bResend(NamedButton(pButtons, QStringLiteral("Znovu"), "bResend"))
    , bEvifirAdd(NamedButton(tsMain, QStringLiteral("Přidat..."), "bEvifirAdd"))
    , bEvifirEdit(NamedButton(tsMain, QStringLiteral("Upravit"), "bEvifirEdit"))
    , bEvikonAdd(NamedButton(tsMain, QStringLiteral("Přidat..."), "bEvikonAdd"))
    , bEvikonEdit(NamedButton(tsMain, QStringLiteral("Upravit"), "bEvikonEdit"))
{
    setWindowTitle(QStringLiteral("Korespondence"));
    lOdesla->setObjectName(QStringLiteral("lOdesla"));
    lPrijem->setObjectName(QStringLiteral("lPrijem"));
    edatadd->setReadOnly(true);
    edatadd->setStyleSheet(QStringLiteral("background: #e8e8e8"));
    // Wide enough for the longest date and time with the frame around it, which the other boxes of
    // the row must not squeeze.
    edatadd->setMinimumWidth(edatadd->fontMetrics().boundingRect(QStringLiteral("28.12.2026 23:59:59")).width() + 24);
    // The owner is shown but cannot be changed from this form.
    eowner->setEnabled(false);
    eodesla->SetListFieldName(QStringLiteral("jmepri"));

    auto* form = new QFormLayout;
    auto* head = new QHBoxLayout;
    head->addWidget(edatadd, 1);
    head->addWidget(new QLabel(QStringLiteral("Štítek:"), tsMain));
    head->addWidget(estitek, 1);
    head->addWidget(new QLabel(QStringLiteral("Druh:"), tsMain));
    head->addWidget(edrupos, 1);
    head->addWidget(new QLabel(QStringLiteral("Zpráva:"), tsMain));
    head->addWidget(epriode, 1);
    form->addRow(QStringLiteral("Datum:"), head);
    form->addRow(QStringLiteral("Vlastník"), eowner);
    form->addRow(lPrijem, eprijem);
    form->addRow(QStringLiteral("Firma:"), WithButtons(eevifir, bEvifirAdd, bEvifirEdit));
    form->addRow(lOdesla, WithButtons(eodesla, bEvikonAdd, bEvikonEdit));
    form->addRow(QStringLiteral("Předmět:"), esubjec);
    auto* main = new QVBoxLayout(tsMain);
    main->addLayout(form);
    main->addWidget(edescpt, 1);

    // The three buttons go before the base form's own buttons. This happens only when the button
    // panel's layout is a horizontal row; otherwise they are created but not placed.
    if (auto* row = qobject_cast<QHBoxLayout*>(pButtons->layout())) {
        row->insertWidget(0, bReply);
        row->insertWidget(1, bForward);
        row->insertWidget(2, bResend);
    }
    // Every action runs through RunShowingError, the same wrapper that SetItem and the list's POP3
    // action use.
    const auto wire = [this](QPushButton* button, void (TFrmiEvipos::*action)()) {
        connect(button, &QPushButton::clicked, this, [this, action] { RunShowingError([this, action] { (this->*action)(); }); });
    };
    wire(bReply, &TFrmiEvipos::actReplyExecute);
    wire(bForward, &TFrmiEvipos::actForwardExecute);
    wire(bResend, &TFrmiEvipos::actResendExecute);
    wire(bEvifirAdd, &TFrmiEvipos::actEvifirAddExecute);
    wire(bEvifirEdit, &TFrmiEvipos::actEvifirEditExecute);
    wire(bEvikonAdd, &TFrmiEvipos::actEvikonAddExecute);
    wire(bEvikonEdit, &TFrmiEvipos::actEvikonEditExecute);
    // These three values feed EviposWindowState, so changing any of them recomputes the buttons
    // and labels. A change of organisation instead refills the person picker.
    estitek->OnChangeItem = [this] { ApplyState(); };
    edrupos->OnChangeItem = [this] { ApplyState(); };
    epriode->OnChangeItem = [this] { ApplyState(); };
    eevifir->OnChangeItem = [this] { RefillContacts(); };
}

TFrmiEvipos::~TFrmiEvipos()
{
    // The combos are bound to the lists: they go first.
    delete eodesla;
    delete eevifir;
    delete eprijem;
    delete eowner;
}

TQDMeviposItem* TFrmiEvipos::Letter() const
{
    // Returns nullptr when there is no item or when the item is not a correspondence row. Every
    // caller treats that as "nothing to do".
    return dynamic_cast<TQDMeviposItem*>(GetItem());
}

TQDMeviorgItem* TFrmiEvipos::ShownOrganisation() const
{
    TQDMeviposItem* letter = Letter();
    if (!letter)
        return nullptr;
    TQDMeviorgItem& organisation = GetRecordOrganisation(*letter);
    // GetRecordOrganisation always returns a reference, so an ident of 0 or less is what marks "no
    // organisation".
    return organisation.Ident() > 0 ? &organisation : nullptr;
}

void TFrmiEvipos::BindPickLists()
{
    TQDMParametryItem& record = *GetItem();
    // Falls back to the application's connection when the record carries none.
    TZelDBModel* connection = record.Connection() ? record.Connection() : &App().GetConnection();
    // The own staff and the organisations as the pickers show them (the views' text), read before
    // the combos let go of the lists they show: a read that fails leaves them as they were.
    auto staff = std::make_unique<TSQLListObject>();
    staff->SetModel(connection);
    // Staff are the contacts of the own organisation (Organisation::OwnIdent), sorted by the
    // caption column.
    staff->LoadSQL(QStringLiteral("SELECT * FROM apvkon WHERE eviorg=%1 ORDER BY valstr").arg(Organisation::OwnIdent));
    auto organisations = std::make_unique<TSQLListObject>();
    organisations->SetModel(connection);
    organisations->LoadSQL(QStringLiteral("SELECT * FROM apvorg ORDER BY valstr"));
    const QString caption = QStringLiteral("valstr");
    const QString value = QStringLiteral("refeid");
    // All three pickers show valstr and write refeid into the parameter's value field. Owner and
    // "Vyřizuje" share one staff list.
    eowner->Bind(staff.get(), caption, value, record.ParamByName(QStringLiteral("owner"))->GetValueField());
    eprijem->Bind(staff.get(), caption, value, record.ParamByName(QStringLiteral("prijem"))->GetValueField());
    eevifir->Bind(organisations.get(), caption, value, record.ParamByName(QStringLiteral("evifir"))->GetValueField());
    // The new lists are moved in only after every Bind call. The old lists therefore stay alive
    // until the combos are rebound, and only then are they destroyed by the assignment.
    m_staff = std::move(staff);
    m_organisations = std::move(organisations);
}

void TFrmiEvipos::SetItem(TSQLItemObject* item)
{
    // The base class must store the item first, because GetItem below reads it.
    TFrmiparamsSheets::SetItem(item);
    TQDMParametryItem& record = *GetItem();
    edatadd->SetParam(record.ParamByName(QStringLiteral("datadd")));
    // Set again after binding, so the date box stays read-only whatever SetParam does.
    edatadd->setReadOnly(true);
    estitek->SetParam(record.ParamByName(QStringLiteral("stitek")));
    edrupos->SetParam(record.ParamByName(QStringLiteral("drupos")));
    epriode->SetParam(record.ParamByName(QStringLiteral("priode")));
    esubjec->SetParam(record.ParamByName(QStringLiteral("subjec")));
    edescpt->SetParam(record.ParamByName(QStringLiteral("descpt")));
    // The person picker is bound after the pick lists. RefillContacts then gives it the contacts
    // of the organisation now in evifir.
    RunShowingError([this] { BindPickLists(); });
    eodesla->SetParam(record.ParamByName(QStringLiteral("odesla")));
    RefillContacts();
    ApplyState();
    setWindowTitle(QStringLiteral("Korespondence - ") + record.ParamByName(QStringLiteral("subjec"))->GetText());
}

void TFrmiEvipos::ApplyState()
{
    TQDMParametryItem* record = GetItem();
    if (!record)
        return;
    // Label, kind and direction are read as integers, so an empty value counts as 0.
    const TEviposWindowState state =
        EviposWindowState(IntOf(*record, QStringLiteral("stitek")), IntOf(*record, QStringLiteral("drupos")), record->IsNew(),
                          IntOf(*record, QStringLiteral("priode")));
    bResend->setVisible(state.ResendVisible);
    bReply->setVisible(state.ReplyVisible);
    bForward->setVisible(state.ForwardVisible);
    // An answer or a copy names the row it comes from: only a stored row has one to name.
    for (QPushButton* button : {bResend, bReply, bForward})
        button->setEnabled(!record->IsNew());
    // The button and its action get the same caption, so both name the same step.
    bOK->setVisible(state.OkVisible);
    bOK->setText(state.OkCaption);
    actOK->setText(state.OkCaption);
    lOdesla->setText(state.ContactLabel);
    lPrijem->setText(state.StaffLabel);
}

void TFrmiEvipos::RefillContacts()
{
    TQDMeviposItem* letter = Letter();
    if (!letter)
        return;
    // When the row names no organisation, the person picker gets nullptr and shows no one.
    RunShowingError([this, letter] {
        TQDMeviorgItem& organisation = GetRecordOrganisation(*letter);
        eodesla->SetParametry(organisation.Ident() > 0 ? &organisation.GetContacts() : nullptr);
    });
    // For example, evifir 0 disables the organisation edit and both person buttons. With evifir 12
    // and odesla 0, a person can be added but none edited.
    const bool hasOrganisation = IntOf(*letter, QStringLiteral("evifir")) > 0;
    bEvifirEdit->setEnabled(hasOrganisation);
    bEvikonAdd->setEnabled(hasOrganisation);
    bEvikonEdit->setEnabled(hasOrganisation && IntOf(*letter, QStringLiteral("odesla")) > 0);
}

void TFrmiEvipos::ShowNewLetter(TNewCorrespondence made)
{
    TQDMeviposItem* letter = made.Record;
    TSQLListObject* list = letter->OwnerList();
    // A row that is not stored is not kept: left new in the list, whatever saves the list next
    // would store it.
    const auto drop = [&] {
        // A row is freed only when the form does not own it, it sits in a list and it is still
        // unsaved.
        if (!made.Owned && list && letter->IsNew())
            list->FreeItem(letter);
    };
    // The catch frees the unsaved row even when the edit throws, then passes the exception on
    // unchanged.
    try {
        // Its own window; OK ("Odeslat", "Uložit") stores it in one bracket.
        if (Linker().EditRecord(*letter, this, true) != ModalResult::Ok)
            drop();
    } catch (...) {
        drop();
        throw;
    }
}

void TFrmiEvipos::actReplyExecute()
{
    // CreateReply builds the new row from the shown letter. Forward and resend below follow the
    // same path.
    if (TQDMeviposItem* letter = Letter())
        ShowNewLetter(CreateReply(*letter));
}

void TFrmiEvipos::actForwardExecute()
{
    if (TQDMeviposItem* letter = Letter())
        ShowNewLetter(CreateForward(*letter));
}

void TFrmiEvipos::actResendExecute()
{
    if (TQDMeviposItem* letter = Letter())
        ShowNewLetter(CreateResend(*letter));
}

void TFrmiEvipos::actEvifirAddExecute()
{
    TQDMeviposItem* letter = Letter();
    if (!letter)
        return;
    std::unique_ptr<TQDMParametryItem> organisation = Linker().NewItemInList(Organisation::ObjectType);
    SetIntOf(*organisation, QStringLiteral("typfir"), 7);
    std::unique_ptr<TKOBWindow> window = Linker().GetItemFormClass(Organisation::ObjectType).NewWindow(this);
    auto* itemWindow = dynamic_cast<TKOBItemWindow*>(window.get());
    // When the form class's window is not an item window, nothing is shown. The unsaved
    // organisation is then freed along with its unique_ptr.
    if (!itemWindow)
        return;
    // Saved in one bracket on OK; Storno keeps the organisation the row had.
    if (Linker().ShowItemForm(*organisation, *itemWindow) != ModalResult::Ok)
        return;
    // The window is released before the saved organisation's ident is read and the lists are
    // rebuilt.
    window.reset();
    const int ident = organisation->Ident();
    // The lists are reread first so the new organisation is in eevifir's list before evifir is set
    // to its ident.
    BindPickLists();
    SetIntOf(*letter, QStringLiteral("evifir"), ident);
    eevifir->Refill();
    RefillContacts();
}

void TFrmiEvipos::actEvifirEditExecute()
{
    TQDMeviposItem* letter = Letter();
    TQDMeviorgItem* shown = ShownOrganisation();
    if (!letter || !shown)
        return;
    TQDMeviorgItem& organisation = *shown;
    // The result is ignored, so the lists and contacts are reread whether the dialog ended with OK
    // or Storno.
    Linker().EditRecord(organisation, this, true);
    BindPickLists();
    RefillContacts();
}

void TFrmiEvipos::actEvikonAddExecute()
{
    TQDMeviposItem* letter = Letter();
    TQDMeviorgItem* shown = ShownOrganisation();
    if (!letter || !shown)
        return;
    TQDMeviorgItem& organisation = *shown;
    // Made in the organisation's contacts, so saving gives it the organisation; saved on OK.
    TQDMParametryItem* contact = Linker().NewRecord(organisation.GetContacts(), Contact::ObjectType, this, true);
    if (!contact)
        return;
    const int ident = contact->Ident();
    // The combo lets go of the contacts before they are read again.
    eodesla->SetParametry(nullptr);
    organisation.SetContacts(nullptr);
    // The new person becomes the row's person only after the contacts are released. RefillContacts
    // then shows it.
    SetIntOf(*letter, QStringLiteral("odesla"), ident);
    RefillContacts();
}

void TFrmiEvipos::actEvikonEditExecute()
{
    TQDMeviposItem* letter = Letter();
    TQDMeviorgItem* shown = ShownOrganisation();
    if (!letter || !shown)
        return;
    TQDMeviorgItem& organisation = *shown;
    // Finds nothing when odesla is 0 or names someone outside the shown organisation's contacts,
    // and then no form opens.
    auto* contact = dynamic_cast<TQDMParametryItem*>(
        organisation.GetContacts().FindById(IntOf(*letter, QStringLiteral("odesla"))));
    if (!contact)
        return;
    Linker().EditRecord(*contact, this, true);
    // The contacts are reread whatever the edit's result, so a renamed person shows the new text.
    eodesla->SetParametry(nullptr);
    organisation.SetContacts(nullptr);
    RefillContacts();
}

// --- TFrmlevipos ---------------------------------------------------------------------------------

TFrmlevipos::TFrmlevipos(QWidget* parent) : TFrmlParams(QStringLiteral("Frmlevipos"), parent)
{
    setWindowTitle(QStringLiteral("Pošta"));
    // Four sortable columns; the subject takes the remaining width (wsSpace, width 0).
    AddColumn(QStringLiteral("datadd"), QStringLiteral("datum"), wsFixed, 120, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("evifir"), QStringLiteral("firma"), wsFixed, 180, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("stitek"), QStringLiteral("štítek"), wsFixed, 80, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("subjec"), QStringLiteral("předmět"), wsSpace, 0, zft_string)->Sorted = true;
    ppMain->addSeparator();
    // Added to the list's popup menu after a separator, and run through RunShowingError like the
    // form's buttons.
    actLoadPop3 = ppMain->addAction(QStringLiteral("Načíst POP3"), this, [this] { RunShowingError([this] { actLoadPop3Execute(); }); });
    actLoadPop3->setObjectName(QStringLiteral("actLoadPop3"));
}

void TFrmlevipos::BindList(TQDMParametryList* list)
{
    // The name cache is emptied before a new list is bound, so names read for an earlier list are
    // not reused.
    m_names.Forget();
    TFrmlParams::BindList(list);
}

void TFrmlevipos::GetParamText(TQDMParametryItem* record, const QString& name, QString& text)
{
    auto* letter = dynamic_cast<TQDMeviposItem*>(record);
    // Only the "firma" column is changed; every other column keeps the text it was given.
    if (!letter || name != QLatin1String("evifir"))
        return;
    // The name is looked up by the row's connection and organisation ident in the shared cache.
    text = m_names.Name(letter->Connection(), letter->IntParam(name));
}

void TFrmlevipos::actLoadPop3Execute()
{
    TQDMParametryList* list = GetList();
    // Does nothing without a list or a database connection.
    if (!list || !list->Connection())
        return;
    // The list is reloaded only when the fetch reports true, but the grid is refreshed either way.
    if (FetchOwnMailbox(*list->Connection()))
        list->Reload();
    RefreshGrid();
}

} // namespace beacon
