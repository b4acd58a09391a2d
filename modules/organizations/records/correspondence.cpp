/*
 * Builds the correspondence rows of table evipos and the new rows made from them. The item fills a
 * new row's date, owner, reply link and salutation. It also caches the organisation and the two
 * contacts its parameters name, and ParamChanged drops a cache when its parameter changes.
 * CreateReply, CreateForward and CreateResend all go through Filled. Filled takes a row from
 * NewRowBeside, which is either created by the source's list or owned by the caller, runs a fill
 * on it, and hands a list row back with FreeItem if anything throws. The subject and body helpers
 * and EviposWindowState depend only on their arguments.
 */
#include "modules/organizations/records/correspondence.h"

#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/linkedclasses.h"
#include "modules/organizations/records/organisations.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "db/dbmodel.h"

#include <cmath>

namespace beacon {

namespace {

// These are the parameter names shared by the item methods and the reply, forward and resend fills
// below.
const QString kLabel = QStringLiteral("stitek");
const QString kKind = QStringLiteral("drupos");
const QString kOrganisation = QStringLiteral("evifir");
const QString kSubject = QStringLiteral("subjec");
const QString kBody = QStringLiteral("descpt");
const QString kAnswers = QStringLiteral("replym");
const QString kStaff = QStringLiteral("prijem");
const QString kPerson = QStringLiteral("odesla");

// The value field of a parameter; AbortError when the object type has no such definition.
TZelField& Value(TQDMParametryItem& record, const QString& name)
{
    // The helper returns a reference, so a parameter without a value column becomes a logic_error
    // here rather than a null dereference in the callers.
    TZelField* value = record.ParamByName(name)->GetValueField();
    if (!value)
        throw std::logic_error("a parameter without a value column");
    return *value;
}

TSQLItemClass BuiltInLetterClass()
{
    // Passed to LinkedItemClass as the fallback class; it makes a plain TQDMeviposItem.
    return [] { return std::unique_ptr<TSQLItemObject>(std::make_unique<TQDMeviposItem>()); };
}

// A new row in the source's list (of the list's item class) or, for a row in no list, of the
// linker's class for object type 90; on the source's connection, marked new and initialised.
TNewCorrespondence NewRowBeside(TQDMeviposItem& source)
{
    TNewCorrespondence made;
    if (TSQLListObject* list = source.OwnerList()) {
        // A row created by the list stays held by the list and made.Owned stays empty. The cleanup
        // paths use that empty Owned to decide to hand the row back with FreeItem.
        made.Record = dynamic_cast<TQDMeviposItem*>(list->NewItem());
        if (!made.Record)
            throw AbortError(QStringLiteral("Seznam korespondence nevytváří záznamy korespondence"));
    } else {
        // A source in no list gets a row built from the class linked to object type 90, created
        // without an owner.
        std::unique_ptr<TSQLItemObject> item = LinkedItemClass(Correspondence::ObjectType, BuiltInLetterClass())();
        item->Create(nullptr);
        made.Record = dynamic_cast<TQDMeviposItem*>(item.get());
        if (!made.Record)
            throw AbortError(QStringLiteral("Třída typu objektu %1 není třída korespondence").arg(Correspondence::ObjectType));
        // Ownership passes from the generic pointer to Owned only after the cast has succeeded. On
        // a failed cast the exception leaves item to free the object.
        item.release();
        made.Owned.reset(made.Record);
    }
    // If initialisation throws, an owned row is freed by made's destructor, while a list row has
    // to be returned to the list explicitly.
    try {
        made.Record->SetModel(source.Connection());
        made.Record->SetNew(true);
        made.Record->InitNew();
    } catch (...) {
        if (!made.Owned)
            source.OwnerList()->FreeItem(made.Record);
        throw;
    }
    return made;
}

// Runs the filling of a new row; a failure frees the row again.
template <class Fill>
TNewCorrespondence Filled(TQDMeviposItem& source, Fill&& fill)
{
    TNewCorrespondence made = NewRowBeside(source);
    try {
        fill(*made.Record);
    } catch (...) {
        if (!made.Owned)
            source.OwnerList()->FreeItem(made.Record);
        throw;
    }
    return made;
}

// The source's values, parameters and stored files in the new row (the files loaded first: a copy
// takes only what the source holds in memory).
void CopySource(TQDMeviposItem& row, TQDMeviposItem& source)
{
    source.GetFiles();
    row.AssignRecord(source, 0);
}

void SetAnswerFields(TQDMeviposItem& row, TQDMeviposItem& source)
{
    // Reply and forward share these values: label "to send", replym pointing at the source, and
    // the source's organisation and kind copied as text.
    Value(row, kLabel).SetAsInteger(Correspondence::LabelToSend);
    Value(row, kAnswers).SetAsInteger(source.Ident());
    Value(row, kOrganisation).SetText(Value(source, kOrganisation).GetText());
    Value(row, kKind).SetText(Value(source, kKind).GetText());
}

QString CutSubject(const QString& subject)
{
    // left() cuts to SubjectLength characters, and a shorter subject is returned unchanged.
    return subject.left(Correspondence::SubjectLength);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// TQDMeviposItem

TQDMeviposItem::TQDMeviposItem() = default;
TQDMeviposItem::~TQDMeviposItem() = default;

void TQDMeviposItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(Correspondence::ObjectType);
    SetTableCode(Correspondence::TableCode);
}

void TQDMeviposItem::InitNew()
{
    TQDMParametryItem::InitNew();
    // The user is read once, so owner and salutation name the same user.
    const int user = CurrentUser();
    Value(*this, QStringLiteral("datadd")).SetAsDateTime(FormatSettings::Now());
    Value(*this, QStringLiteral("owner")).SetAsInteger(user);
    Value(*this, kAnswers).SetAsInteger(0);
    // Trimming strips the template's leading and trailing line breaks. For user 0 or an unknown
    // user the template is only line breaks, so descpt starts empty.
    Value(*this, kBody).SetText(SalutationTemplate(*Connection(), user).trimmed());
}

void TQDMeviposItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    const QString& name = parameter.GetName();
    // Dropping the cache makes the next getter load the record that the new value names.
    if (name == kOrganisation)
        m_organisation.reset();
    else if (name == kStaff)
        m_prijem.reset();
    else if (name == kPerson)
        m_odesla.reset();
}

int TQDMeviposItem::IntParam(const QString& name)
{
    const TQDMparamsItem* parameter = FindParam(name);
    const TZelField* value = parameter ? parameter->GetValueField() : nullptr;
    // A missing parameter, a missing value column or an empty value all read as 0.
    if (!value || value->IsEmpty())
        return 0;
    // The value is read as a float and rounded to the nearest integer: 2.4 becomes 2 and 12.5
    // becomes 13.
    return static_cast<int>(std::lround(value->GetAsFloat()));
}

template <class T>
T& TQDMeviposItem::Cached(std::unique_ptr<T>& cache, const QString& parameter)
{
    const int wanted = IntParam(parameter);
    // The cache is reused when its ident equals the parameter, or when it is -1 after a failed
    // load. For example, with parameter 5 a cache at 5 or at -1 is returned, so a failed load is
    // not retried until ParamChanged resets the cache.
    if (cache && (cache->Ident() == wanted || cache->Ident() < 0))
        return *cache;
    // Builds a fresh object on the row's connection; when the parameter is 0 or less it is
    // returned without loading.
    cache = NewSQLObject<T>();
    cache->SetModel(Connection());
    if (wanted > 0) {
        try {
            cache->LoadById(wanted);
        } catch (const AbortError& e) {
            WriteLog(QStringLiteral("Záznam %1 korespondence %2 nelze načíst: %3").arg(wanted).arg(Ident()).arg(e.message()));
            // A failed load is logged and marked -1 instead of propagating the AbortError to the
            // caller.
            cache->SetIdent(-1);
        }
    }
    return *cache;
}

TQDMevikonItem& TQDMeviposItem::GetPrijemContact()
{
    return Cached(m_prijem, kStaff);
}

TQDMevikonItem& TQDMeviposItem::GetOdeslaContact()
{
    return Cached(m_odesla, kPerson);
}

TQDMeviorgItem& GetRecordOrganisation(TQDMeviposItem& record)
{
    // A friend function, because Cached and m_organisation are private.
    return record.Cached(record.m_organisation, kOrganisation);
}

// ------------------------------------------------------------------------------------------------
// TQDMeviposList

TQDMeviposList::TQDMeviposList()
{
    SetTableName(QStringLiteral("evipos"));
    SetItemClass<TQDMeviposItem>();
    SetObjectType(Correspondence::ObjectType);
}

TQDMeviposItem* TQDMeviposList::GetLetter(int index) const
{
    return static_cast<TQDMeviposItem*>(GetItem(index));
}

// ------------------------------------------------------------------------------------------------
// Texts

QString SalutationTemplate(TZelDBModel& connection, int user)
{
    QString salutation;
    QString signature;
    // For a user of 0 or less the query is skipped, and salutation and signature stay empty.
    if (user > 0) {
        TZelSelector s(&connection);
        s.SQL << QStringLiteral("SELECT vocati, signat FROM usride WHERE ident=:ident");
        s.GetParams().AddField(QStringLiteral("ident"), zft_integer)->SetAsInteger(user);
        s.Execute();
        // Only exactly one matching row fills the texts; no row leaves both empty.
        if (s.Rows.Count() == 1) {
            const TZelFields& row = *s.Rows.GetRow(0);
            salutation = row.FindField(QStringLiteral("vocati"))->GetText();
            signature = row.FindField(QStringLiteral("signat"))->GetText();
        }
    }
    // The salutation, three empty lines, the signature and two empty lines are joined with CR LF,
    // giving six line breaks.
    return QStringList{salutation, QString(), QString(), QString(), signature, QString(), QString()}.join(
        QStringLiteral("\r\n"));
}

namespace {

bool StartsWithAny(const QString& subject, std::initializer_list<const char*> prefixes)
{
    // Leading blanks are ignored and the prefix match ignores case, so " Re: x" counts as already
    // answered.
    const QString trimmed = subject.trimmed();
    for (const char* prefix : prefixes) {
        if (trimmed.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

// A subject that merely contains the letters ("Prezentace", "Order received") is no answer yet.
QString ReplySubject(const QString& subject)
{
    // "Re: Offer" stays as it is and "Offer" becomes "RE: Offer". The cut comes after the prefix,
    // so a 255-character subject loses its last four characters.
    return CutSubject(StartsWithAny(subject, {"re:"}) ? subject : QStringLiteral("RE: ") + subject);
}

QString ForwardSubject(const QString& subject)
{
    // "FW: x" and "Fwd: x" stay as they are; "x" becomes "fwd: x".
    return CutSubject(StartsWithAny(subject, {"fwd:", "fw:"}) ? subject : QStringLiteral("fwd: ") + subject);
}

QString QuotedBody(const QString& salutationTemplate, const QString& body)
{
    QStringList lines{salutationTemplate};
    if (!body.isEmpty()) {
        QString text = body;
        // CR LF is replaced before a lone CR, so "a\r\nb\rc" gives the three lines a, b and c, not
        // an extra empty line.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        const QStringList bodyLines = text.split(u'\n');
        for (const QString& line : bodyLines)
            lines << QStringLiteral("> ") + line;
    }
    // With an empty body only the template remains, and trimming removes its trailing empty lines.
    return lines.join(QStringLiteral("\r\n")).trimmed();
}

// ------------------------------------------------------------------------------------------------
// Reply, forward, resend

TNewCorrespondence CreateReply(TQDMeviposItem& source)
{
    // A reply does not copy the source; it starts from the values InitNew gave the new row.
    return Filled(source, [&](TQDMeviposItem& row) {
        // The edit bracket is opened here and left open; the caller ends it with EndEdit.
        row.BeginEdit();
        SetAnswerFields(row, source);
        Value(row, kSubject).SetText(ReplySubject(Value(source, kSubject).GetText()));
        Value(row, kBody).SetText(
            QuotedBody(SalutationTemplate(*row.Connection(), CurrentUser()), Value(source, kBody).GetText()));
        Value(row, kPerson).SetText(Value(source, kPerson).GetText());
        Value(row, kStaff).SetAsInteger(CurrentUser());
    });
}

TNewCorrespondence CreateForward(TQDMeviposItem& source)
{
    return Filled(source, [&](TQDMeviposItem& row) {
        // The copy comes before BeginEdit and before the answer fields, so the values set below
        // replace the copied ones.
        CopySource(row, source);
        row.BeginEdit();
        SetAnswerFields(row, source);
        Value(row, kSubject).SetText(ForwardSubject(Value(source, kSubject).GetText()));
        Value(row, kBody).SetText(
            QuotedBody(SalutationTemplate(*row.Connection(), CurrentUser()), Value(source, kBody).GetText()));
        // A forward names no person of the organisation; odesla is cleared to 0.
        Value(row, kPerson).SetAsInteger(0);
        Value(row, kStaff).SetAsInteger(CurrentUser());
    });
}

TNewCorrespondence CreateResend(TQDMeviposItem& source)
{
    return Filled(source, [&](TQDMeviposItem& row) {
        CopySource(row, source);
        row.BeginEdit();
        // Everything else of the copy is kept, including its subject, body and replym.
        Value(row, kLabel).SetAsInteger(Correspondence::LabelToSend);
    });
}

// ------------------------------------------------------------------------------------------------
// Window rules

TEviposWindowState EviposWindowState(int stitek, int drupos, bool isNew, int priode)
{
    const QString recipient = QStringLiteral("Příjemce:");
    const QString sender = QStringLiteral("Odesílatel:");
    TEviposWindowState state;
    // This default is used for a row labelled "to send", which always names its person
    // "Příjemce:".
    bool outgoing = true;
    // A row to send offers no resend, reply or forward button, only OK captioned "Odeslat".
    if (stitek == Correspondence::LabelToSend) {
        state.OkVisible = true;
        state.OkCaption = QStringLiteral("Odeslat");
    } else {
        // A handled row offers resend, any other label offers reply, and forward is offered on
        // every label except "to send".
        const bool handled = stitek == Correspondence::LabelHandled;
        state.ResendVisible = handled;
        state.ReplyVisible = !handled;
        state.ForwardVisible = true;
        state.OkCaption = QStringLiteral("OK");
        // A letter marked received or sent is what it is marked, whatever its label.
        if (priode == Correspondence::DirectionReceived)
            outgoing = false;
        else if (priode == Correspondence::DirectionSent || priode == Correspondence::DirectionToSend)
            outgoing = true;
        else
            outgoing = handled;
    }
    // Example: stitek 8 and priode 0 give outgoing, so the contact is "Příjemce:" and the staff
    // member "Odesílatel:". Stitek 0 and priode 0 give the reverse.
    state.ContactLabel = outgoing ? recipient : sender;
    state.StaffLabel = outgoing ? sender : recipient;
    // Any row that is not an e-mail, and any new row, shows OK as "Uložit", overriding the caption
    // above. Stitek 7 with drupos 3 on a stored row keeps "Odeslat"; with drupos 1 it becomes
    // "Uložit".
    if (drupos != Correspondence::KindEmail || isNew) {
        state.OkVisible = true;
        state.OkCaption = QStringLiteral("Uložit");
    }
    return state;
}

} // namespace beacon
