#include "modules/mail/records/mailimport.h"

#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"

#include "mimemessage.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/utilities.h"
#include "db/dbmodel.h"
#include "db/statements.h"
#include "records/storedfiles.h"

#include <QSet>

namespace beacon {

namespace {

const QString kEmailContactsName = QStringLiteral("eMailové kontakty");
// Texts from a mail header that become names and addresses of new records are cut to this length.
constexpr int kHeaderTextLimit = 255;
constexpr int kStoredSubjectLength = 128;
constexpr int kAttachmentFileType = 1;
// `typkon` of a contact made from a mail address.
constexpr int kContactKindEmail = 12;

void SetNumber(TQDMParametryItem& record, const QString& name, int value)
{
    record.ParamByName(name)->GetValueField()->SetAsInteger(value);
}

void SetText(TQDMParametryItem& record, const QString& name, const QString& text)
{
    record.ParamByName(name)->SetText(text);
}

QSet<QByteArray> KnownUids(TZelDBModel& connection, int connector)
{
    TZelSelector s(&connection);
    s.SQL << QStringLiteral("SELECT uidl FROM popuid WHERE conpop=:conpop");
    BindInteger(s.GetParams(), QStringLiteral("conpop"), connector);
    s.Execute();
    QSet<QByteArray> known;
    for (const auto& row : s.Rows)
        known.insert(row->GetField(0)->GetText().toLatin1());
    return known;
}

void RememberUid(TZelDBModel& connection, int connector, const QByteArray& uid)
{
    TZelFields fields;
    fields.AddField(QStringLiteral("conpop"), zft_integer)->SetAsInteger(connector);
    fields.AddField(QStringLiteral("uidl"), zft_string)->SetAsString(QString::fromLatin1(uid));
    fields.AddField(QStringLiteral("datadd"), zft_datetime)->SetAsDateTime(FormatSettings::FromQDateTime(QDateTime::currentDateTime()));
    connection.Insert(fields, QStringLiteral("popuid"));
}

// The name a new contact gets from an address text: what stands before "<", else the whole text.
QString NameOfAddress(const QString& addressText)
{
    const int bracket = addressText.indexOf(u'<');
    QString name = (bracket < 0 ? addressText : addressText.left(bracket)).trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2).trimmed();
    return name.isEmpty() ? BareEmailAddress(addressText) : name;
}

// A shown text without the line breaks that end it (they would become empty body lines).
QString WithoutFinalBreaks(QString text)
{
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

} // namespace

TMailImport::TMailImport(TQDMconpopItem& connector, TZelDBModel& connection)
    : m_connector(connector)
    , m_connection(connection)
    , m_name(connector.Text(QStringLiteral("nazcon")))
{
}

TMailImport::~TMailImport() = default;

void TMailImport::Write(const QString& line)
{
    if (Log)
        Log(line);
}

std::unique_ptr<mail::Pop3Session> TMailImport::Connect(QString& failure)
{
    const QString host = m_connector.Text(QStringLiteral("srvnam"));
    std::unique_ptr<mail::Pop3Session> pop3;
    try {
        pop3 = std::make_unique<mail::Pop3Session>(MailServerOf(m_connector, MailProtocol::Pop3));
        Write(QStringLiteral("***POP3*** připojování k serveru %1 na %2").arg(m_name, host));
        try {
            pop3->Login();
        } catch (const mail::MailError&) {
            Write(QStringLiteral("***POP3*** LOGIN done %1 na %2").arg(m_name, host));
            throw;
        }
        Write(QStringLiteral("***POP3*** LOGIN done %1 na %2").arg(m_name, host));
        Write(QStringLiteral("***POP3*** připojeno k POP3 serveru %1").arg(m_name));
        return pop3;
    } catch (const mail::MailError& e) {
        failure = e.Text();
        Write(QStringLiteral("***POP3*** nepodařilo se připojit k POP3 %1 [%2]").arg(m_name, failure));
        return nullptr;
    }
}

bool TMailImport::TestLogin()
{
    QString failure;
    const std::unique_ptr<mail::Pop3Session> pop3 = Connect(failure);
    if (!pop3)
        return false;
    pop3->Close();
    return true;
}

TMailImportResult TMailImport::Run()
{
    TMailImportResult result;
    const std::unique_ptr<mail::Pop3Session> pop3 = Connect(result.Error);
    result.LoggedIn = pop3 != nullptr;
    if (!result.LoggedIn)
        return result;
    try {
        const QList<mail::Pop3Message> messages = pop3->List();
        result.Messages = static_cast<int>(messages.size());
        Write(QStringLiteral("***POP3*** Zahájeno stahování z %1 [%2] položek").arg(m_name).arg(result.Messages));
        const QSet<QByteArray> known = KnownUids(m_connection, m_connector.Ident());
        const bool deleteAfter = m_connector.Switch(QStringLiteral("recdel"));
        for (const mail::Pop3Message& message : messages) {
            if (Terminate && Terminate->load())
                break;
            if (known.contains(message.uid)) {
                // Imported before; a run that ended before QUIT left it on the server.
                ++result.Skipped;
                if (deleteAfter)
                    pop3->Delete(message.number);
                continue;
            }
            ImportMessage(*pop3, message, result.Messages, deleteAfter, result);
        }
        pop3->Close();
    } catch (const std::exception& e) {
        result.Error = ErrorText(e);
        Write(QStringLiteral("***POP3*** ERROR: ") + result.Error);
    }
    RecordLastDownload();
    Write(QStringLiteral("***POP3*** Dokončeno stahování z %1").arg(m_name));
    return result;
}

void TMailImport::ImportMessage(mail::Pop3Session& pop3, const mail::Pop3Message& message, int count, bool deleteAfter,
                                TMailImportResult& result)
{
    if (Progress)
        Progress(m_name, message.number, count);
    const mail::ParsedMail headers = mail::ParseMail(pop3.Headers(message.number));
    const QDateTime date = headers.date.isValid() ? headers.date.toLocalTime() : QDateTime::currentDateTime();
    if (!m_lastDate.isValid() || date > m_lastDate)
        m_lastDate = date;
    const QString sender = BareEmailAddress(headers.from);
    Write(QStringLiteral("***POP3*** MSG: %1 * %2 - %3")
              .arg(sender, DateTimeToStr(FormatSettings::FromQDateTime(date)), headers.subject));

    const QList<TContactByEmail> known = Contacts().Find(headers.from);
    if (known.isEmpty() && m_connector.Switch(QStringLiteral("onlfir"))) {
        Write(QStringLiteral("***POP3*** přeskočeno [firma nebo kontakt \"%1\"se nenachází v kontaktech]").arg(sender));
        ++result.Skipped;
        return; // stays on the server and is met again on the next run
    }

    try {
        RunInBracket(m_connection, [&] {
            auto row = NewRecordOn<TQDMeviposItem>(m_connection);
            row->BeginEdit();
            row->ParamByName(QStringLiteral("datadd"))->GetValueField()->SetAsDateTime(FormatSettings::FromQDateTime(date));
            SetNumber(*row, QStringLiteral("drupos"), Correspondence::KindEmail);
            SetNumber(*row, QStringLiteral("stitek"), m_connector.Number(QStringLiteral("stitek")));
            SetNumber(*row, QStringLiteral("owner"), m_connector.Number(QStringLiteral("evikon")));
            SetText(*row, QStringLiteral("subjec"), headers.subject.left(kStoredSubjectLength));

            bool fromOwnStaff = false;
            if (!known.isEmpty() && known.front().Organisation == Organisation::OwnIdent) {
                fromOwnStaff = true;
                SetNumber(*row, QStringLiteral("stitek"), Correspondence::LabelHandled);
                SetNumber(*row, QStringLiteral("prijem"), known.front().Contact);
            } else if (!known.isEmpty()) {
                SetNumber(*row, QStringLiteral("evifir"), known.front().Organisation);
                SetNumber(*row, QStringLiteral("odesla"), known.front().Contact);
            } else {
                const auto [organisation, contact] = FindOrCreateContact(headers.from);
                SetNumber(*row, QStringLiteral("stitek"), Correspondence::LabelNewSender);
                SetNumber(*row, QStringLiteral("evifir"), organisation);
                SetNumber(*row, QStringLiteral("odesla"), contact);
            }
            for (const QString& recipient : headers.to) {
                if (fromOwnStaff) {
                    const auto [organisation, contact] = FindOrCreateContact(recipient);
                    SetNumber(*row, QStringLiteral("evifir"), organisation);
                    SetNumber(*row, QStringLiteral("odesla"), contact);
                    continue;
                }
                const QList<TContactByEmail> staff = Contacts().Find(recipient, true);
                if (!staff.isEmpty()) {
                    SetNumber(*row, QStringLiteral("prijem"), staff.front().Contact);
                    break;
                }
            }

            const mail::ParsedMail whole = mail::ParseMail(pop3.Retrieve(message.number));
            QStringList body;
            for (const mail::MailPart& part : whole.parts) {
                switch (part.kind) {
                case mail::MailPart::PlainText:
                    body << WithoutFinalBreaks(part.text);
                    break;
                case mail::MailPart::HtmlText:
                    body << WithoutFinalBreaks(StripTags(part.text));
                    row->GetFiles().AddFromBytes(kAttachmentFileType,
                                                 (part.contentId.isEmpty() ? QStringLiteral("zprava") : part.contentId)
                                                     + QStringLiteral("_original_html_part.html"),
                                                 part.text.toUtf8(), date);
                    break;
                case mail::MailPart::Attachment:
                    row->GetFiles().AddFromBytes(kAttachmentFileType, part.name.isEmpty() ? QStringLiteral("priloha") : part.name,
                                                 part.bytes, date);
                    break;
                }
            }
            SetText(*row, QStringLiteral("descpt"), body.join(QStringLiteral("\r\n")));
            row->EndEdit();
            row->Save();
            RememberUid(m_connection, m_connector.Ident(), message.uid);
        });
    } catch (...) {
        // What the run knew of contacts may name rows that are gone now.
        m_contacts.reset();
        m_emailContacts = 0;
        throw;
    }
    ++result.Imported;
    if (deleteAfter)
        pop3.Delete(message.number);
}

TContactDirectory& TMailImport::Contacts()
{
    if (!m_contacts)
        m_contacts = std::make_unique<TContactDirectory>(m_connection);
    return *m_contacts;
}

int TMailImport::EmailContactsOrganisation()
{
    if (m_emailContacts > 0) {
        Write(QStringLiteral("***POP3*** hledání firmy"));
        Write(QStringLiteral("***POP3*** Nalezena firma: ") + m_emailContactsName);
        return m_emailContacts;
    }
    TZelSelector s(&m_connection);
    s.SQL << QStringLiteral("SELECT o.refeid FROM apvorg o WHERE o.refeid > 0 AND o.refeid IN (SELECT p.refeid FROM parval p"
                            " WHERE p.reftbl=:reftbl AND p.syspar=:syspar AND p.valnum=:kind) ORDER BY o.refeid");
    BindInteger(s.GetParams(), QStringLiteral("reftbl"), Organisation::TableCode);
    BindInteger(s.GetParams(), QStringLiteral("syspar"), Organisation::SysparKind);
    BindInteger(s.GetParams(), QStringLiteral("kind"), Organisation::KindEmailContacts);
    s.Execute();
    if (!s.Rows.IsEmpty()) {
        m_emailContacts = s.Rows.GetRow(0)->GetField(0)->GetAsInteger();
        Write(QStringLiteral("***POP3*** hledání firmy"));
        auto found = NewSQLObject<TQDMeviorgItem>();
        found->SetModel(&m_connection);
        found->LoadById(m_emailContacts);
        m_emailContactsName = found->GetName();
        Write(QStringLiteral("***POP3*** Nalezena firma: ") + m_emailContactsName);
        return m_emailContacts;
    }
    auto created = NewRecordOn<TQDMeviorgItem>(m_connection);
    created->BeginEdit();
    SetNumber(*created, QStringLiteral("typfir"), Organisation::KindEmailContacts);
    SetText(*created, QStringLiteral("nazfir"), kEmailContactsName);
    Write(QStringLiteral("***POP3*** Nová firma: ") + kEmailContactsName);
    created->EndEdit();
    created->Save();
    m_emailContacts = created->Ident();
    m_emailContactsName = kEmailContactsName;
    return m_emailContacts;
}

std::pair<int, int> TMailImport::FindOrCreateContact(const QString& addressText)
{
    const QString text = addressText.trimmed().left(kHeaderTextLimit);
    const int organisation = EmailContactsOrganisation();
    // The bare address decides, in any letter case: a changed display name is the same person.
    for (const TContactByEmail& contact : Contacts().Find(text))
        if (contact.Organisation == organisation)
            return {organisation, contact.Contact};
    auto contact = NewRecordOn<TQDMevikonItem>(m_connection);
    contact->FieldByName(QStringLiteral("eviorg"))->SetAsInteger(organisation);
    contact->BeginEdit();
    SetNumber(*contact, QStringLiteral("typkon"), kContactKindEmail);
    SetText(*contact, QStringLiteral("firema"), text);
    SetText(*contact, QStringLiteral("jmepri"), NameOfAddress(text).left(kHeaderTextLimit));
    contact->EndEdit();
    contact->Save();
    Contacts().Add(text, {contact->Ident(), organisation});
    Write(QStringLiteral("***POP3*** Přidán kontakt: ") + text);
    return {organisation, contact->Ident()};
}

void TMailImport::RecordLastDownload()
{
    if (!m_lastDate.isValid())
        return;
    // A failure here costs only the date shown in the connector's window: the run goes on.
    try {
        m_connector.BeginEdit();
        m_connector.ParamByName(QStringLiteral("lstcon"))->GetValueField()->SetAsDateTime(FormatSettings::FromQDateTime(m_lastDate));
        m_connector.EndEdit();
        SaveInBracket(m_connection, m_connector);
    } catch (const std::exception& e) {
        Write(QStringLiteral("***POP3*** ERROR: ") + ErrorText(e));
    }
}

} // namespace beacon
