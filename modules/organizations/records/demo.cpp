/*
 * Fills an empty database with demonstration organisations, contacts and correspondence.
 * FillOrganizationDemo first checks that only the own firm's empty row exists. It then resets the
 * organisation key generator, deletes that row and runs Fill in one transaction, so the own firm
 * is made again as Organisation::OwnIdent. Fill works through one organisation list and one
 * correspondence list. It adds contacts only to an organisation's contact list and then saves the
 * organisation again, and it makes one reply through CreateReply. DemoNumber, DemoPartners and
 * FillPartnerDemo let another fill run only when its count is zero and partner organisations
 * exist.
 */
#include "modules/organizations/records/demo.h"

#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"

#include "base/formatsettings.h"
#include "db/dbmodel.h"

#include <QDateTime>
#include <initializer_list>
#include <utility>

namespace beacon {

namespace {

using Values = std::initializer_list<std::pair<const char*, QString>>;

// Parameters by name; code-list parameters take their captions.
void SetParams(TQDMParametryItem& record, Values values)
{
    for (const auto& [name, text] : values)
        record.ParamByName(QLatin1String(name))->SetText(text);
}

void SetNumber(TQDMParametryItem& record, const char* name, int value)
{
    // Number parameters that hold idents are set on their value field directly, not through a
    // caption.
    record.ParamByName(QLatin1String(name))->GetValueField()->SetAsInteger(value);
}

TQDMevikonItem& AddContact(TQDMeviorgItem& organisation, int owner, Values values)
{
    // The contact is made in the organisation's contact list, so when it is saved
    // TQDMevikonItem::Save writes that organisation's ident into eviorg.
    auto& contact = NewDemoRecord<TQDMevikonItem>(organisation.GetContacts(), owner);
    SetParams(contact, values);
    // Only EndEdit happens here; the caller saves the organisation after adding all of its
    // contacts.
    contact.EndEdit();
    return contact;
}

TQDMeviorgItem& AddOrganisation(TQDMeviorgList& list, int owner, Values values)
{
    auto& organisation = NewDemoRecord<TQDMeviorgItem>(list, owner);
    SetParams(organisation, values);
    // Validation runs before the save, so invalid demo data throws and FillOrganizationDemo rolls
    // everything back.
    organisation.Validate();
    organisation.EndEdit();
    organisation.Save();
    return organisation;
}

TQDMeviposItem& AddLetter(TQDMeviposList& list, int owner, int daysAgo, TQDMeviorgItem& organisation,
                          TQDMevikonItem& person, TQDMevikonItem& staff, Values values)
{
    auto& letter = NewDemoRecord<TQDMeviposItem>(list, owner);
    // The hour is 9 plus daysAgo modulo 8, so it stays between 9 and 16. The letters 3, 10, 6, 2
    // and 1 days ago get 12:00, 11:00, 15:00, 11:00 and 10:00.
    const QDateTime when(QDate::currentDate().addDays(-daysAgo), QTime(9 + daysAgo % 8, 0));
    letter.ParamByName(QStringLiteral("datadd"))->GetValueField()->SetAsDateTime(FormatSettings::FromQDateTime(when));
    // The ident parameters are set as numbers first, and the remaining parameters follow by
    // caption.
    SetNumber(letter, "owner", owner);
    SetNumber(letter, "evifir", organisation.Ident());
    SetNumber(letter, "odesla", person.Ident());
    SetNumber(letter, "prijem", staff.Ident());
    SetParams(letter, values);
    letter.EndEdit();
    letter.Save();
    return letter;
}

void Fill(TZelDBModel& connection, int owner)
{
    // All demo organisations are made in this one list on the given connection.
    auto organisations = NewSQLObject<TQDMeviorgList>();
    organisations->SetModel(&connection);

    TQDMeviorgItem& own = AddOrganisation(*organisations, owner,
                                          {{"nazfir", QStringLiteral("Beacon Demo s.r.o.")},
                                           {"typfir", QStringLiteral("vlastní firma")},
                                           {"adresa", QStringLiteral("Náměstí Míru 12")},
                                           {"adrmes", QStringLiteral("Praha")},
                                           {"adrpsc", QStringLiteral("120 00")},
                                           {"lokkrj", QStringLiteral("Hlavní město Praha")},
                                           {"znafir", QStringLiteral("BD")},
                                           {"firico", QStringLiteral("89542916")},
                                           {"uctcis", QStringLiteral("2400123456")},
                                           {"uctban", QStringLiteral("2010 Fio banka")},
                                           {"pladph", QStringLiteral("plátce DPH")},
                                           {"faktzl", QStringLiteral("Společnost je zapsána v obchodním rejstříku "
                                                                     "vedeném Městským soudem v Praze.")}});
    // Later steps and other demos rely on the own firm being Organisation::OwnIdent. Any other
    // ident aborts the fill, and the caller rolls it back.
    if (own.Ident() != Organisation::OwnIdent)
        throw AbortError(QStringLiteral("Vlastní firma demo dat dostala číslo %1 místo %2")
                             .arg(own.Ident())
                             .arg(Organisation::OwnIdent));
    TQDMevikonItem& jana = AddContact(own, owner,
                                      {{"jmepri", QStringLiteral("Jana Dvořáková")},
                                       {"typkon", QStringLiteral("pracovník")},
                                       {"firema", QStringLiteral("jana.dvorakova@beacon-demo.example")},
                                       {"firtel", QStringLiteral("+420 222 111 333")}});
    AddContact(own, owner,
               {{"jmepri", QStringLiteral("Petr Svoboda")},
                {"typkon", QStringLiteral("pracovník")},
                {"firema", QStringLiteral("petr.svoboda@beacon-demo.example")},
                {"firmob", QStringLiteral("+420 603 222 444")}});
    // Saved again after its contacts were added to its list.
    own.Save();

    TQDMeviorgItem& novak = AddOrganisation(*organisations, owner,
                                            {{"nazfir", QStringLiteral("Stavebniny Novák s.r.o.")},
                                             {"typfir", QStringLiteral("zákazník")},
                                             {"adresa", QStringLiteral("Cejl 45")},
                                             {"adrmes", QStringLiteral("Brno")},
                                             {"adrpsc", QStringLiteral("602 00")},
                                             {"lokokr", QStringLiteral("Brno-město")},
                                             {"lokkrj", QStringLiteral("Jihomoravský")},
                                             {"firico", QStringLiteral("83045210")},
                                             {"pladph", QStringLiteral("plátce DPH")}});
    TQDMevikonItem& karel = AddContact(novak, owner,
                                       {{"jmepri", QStringLiteral("Karel Novák")},
                                        {"typkon", QStringLiteral("obchodní")},
                                        {"firema", QStringLiteral("karel.novak@stavebniny-novak.example")},
                                        {"firtel", QStringLiteral("+420 545 123 456")}});
    AddContact(novak, owner,
               {{"jmepri", QStringLiteral("Marie Nováková")},
                {"typkon", QStringLiteral("obchodní")},
                {"firema", QStringLiteral("marie.novakova@stavebniny-novak.example")}});
    novak.Save();

    TQDMeviorgItem& horak = AddOrganisation(*organisations, owner,
                                            {{"nazfir", QStringLiteral("Kancelářské potřeby Horák a.s.")},
                                             {"typfir", QStringLiteral("dodavatel")},
                                             {"adresa", QStringLiteral("Horní náměstí 3")},
                                             {"adrmes", QStringLiteral("Olomouc")},
                                             {"adrpsc", QStringLiteral("779 00")},
                                             {"lokokr", QStringLiteral("Olomouc")},
                                             {"lokkrj", QStringLiteral("Olomoucký")},
                                             {"firico", QStringLiteral("35735457")},
                                             {"uctcis", QStringLiteral("19-2000145399")},
                                             {"uctban", QStringLiteral("0800 Česká spořitelna")}});
    TQDMevikonItem& tomas = AddContact(horak, owner,
                                       {{"jmepri", QStringLiteral("Tomáš Horák")},
                                        {"typkon", QStringLiteral("obchodní")},
                                        {"firema", QStringLiteral("Tomas.Horak@kancelar-horak.example")}});
    horak.Save();

    // The fourth organisation has no contacts and no letters; AddOrganisation has already saved
    // it.
    AddOrganisation(*organisations, owner,
                    {{"nazfir", QStringLiteral("Účetní kancelář Veselá")},
                     {"typfir", QStringLiteral("obchodní partner")},
                     {"adresa", QStringLiteral("Lidická 8")},
                     {"adrmes", QStringLiteral("České Budějovice")},
                     {"lokkrj", QStringLiteral("Jihočeský")},
                     {"firico", QStringLiteral("41128044")},
                     {"pladph", QStringLiteral("neplátce DPH")}});

    auto letters = NewSQLObject<TQDMeviposList>();
    letters->SetModel(&connection);
    // The enquiry from three days ago, from Karel of Novák to Jana; the reply below is made from
    // it.
    TQDMeviposItem& enquiry = AddLetter(*letters, owner, 3, novak, karel, jana,
                                        {{"drupos", QStringLiteral("eMail")},
                                         {"priode", QStringLiteral("přijatá")},
                                         {"stitek", QStringLiteral("bez štítku")},
                                         {"subjec", QStringLiteral("Poptávka: cihly a malta")},
                                         {"descpt", QStringLiteral("Dobrý den,\r\nprosíme o nabídku na 2 000 cihel "
                                                                   "a 40 pytlů malty s dodáním do konce měsíce.\r\n\r\n"
                                                                   "Karel Novák\r\nStavebniny Novák s.r.o.")}});
    // CreateReply fills prijem with the current user and owner through InitNew; the lines after it
    // replace both with the demo's values.
    TNewCorrespondence reply = CreateReply(enquiry);
    // The demo text is placed in front of the quoted body that CreateReply built.
    SetParams(*reply.Record, {{"priode", QStringLiteral("k odeslání")},
                              {"descpt", QStringLiteral("Dobrý den,\r\nv příloze posíláme nabídku.\r\n\r\n"
                                                        "Jana Dvořáková\r\n\r\n")
                                             + reply.Record->ParamByName(QStringLiteral("descpt"))->GetText()}});
    SetNumber(*reply.Record, "owner", owner);
    SetNumber(*reply.Record, "prijem", jana.Ident());
    // The usride column is also set to the demo owner.
    reply.Record->FieldByName(QStringLiteral("usride"))->SetAsInteger(owner);
    // EndEdit closes the edit bracket that CreateReply opened; the reply is saved only after that.
    reply.Record->EndEdit();
    reply.Record->Save();

    // An older letter that was sent and already handled, to the supplier Horák.
    AddLetter(*letters, owner, 10, horak, tomas, jana,
              {{"drupos", QStringLiteral("dopis")},
               {"priode", QStringLiteral("odeslaná")},
               {"stitek", QStringLiteral("vyřízeno")},
               {"subjec", QStringLiteral("Objednávka kancelářských potřeb")},
               {"descpt", QStringLiteral("Objednáváme 20 balíků papíru A4 a 10 sad popisovačů.")}});
    AddLetter(*letters, owner, 6, horak, tomas, jana,
              {{"drupos", QStringLiteral("dopis")},
               {"priode", QStringLiteral("přijatá")},
               {"stitek", QStringLiteral("bez štítku")},
               {"subjec", QStringLiteral("Faktura za dodávku kancelářských potřeb")},
               {"descpt", QStringLiteral("Zasíláme fakturu za dodávku podle Vaší objednávky.")}});
    // The labels the mail connectors give: a mail from a sender new to the contacts, and one whose
    // sending failed (sent again on the next cycle).
    AddLetter(*letters, owner, 2, horak, tomas, jana,
              {{"drupos", QStringLiteral("eMail")},
               {"priode", QStringLiteral("přijatá")},
               {"stitek", QStringLiteral("nový odesílatel")},
               {"subjec", QStringLiteral("Nový ceník papírnictví")},
               {"descpt", QStringLiteral("Dobrý den,\r\nv příloze zasíláme nový ceník platný od příštího měsíce.")}});
    // Labelled as a failed sending with direction "k odeslání", as the mail connectors would leave
    // it.
    AddLetter(*letters, owner, 1, novak, karel, jana,
              {{"drupos", QStringLiteral("eMail")},
               {"priode", QStringLiteral("k odeslání")},
               {"stitek", QStringLiteral("chyba odeslání")},
               {"subjec", QStringLiteral("Termín dodání cihel")},
               {"descpt", QStringLiteral("Dobrý den,\r\ncihly dodáme v pondělí dopoledne.\r\n\r\nJana Dvořáková")}});
}

} // namespace

int DemoNumber(TZelDBModel& connection, const QString& sql)
{
    TZelSelector select(&connection);
    select.SQL << sql;
    select.Execute();
    // The query has to name its count column n. With no row the result is 0.
    return select.Rows.Count() > 0 ? IntegerOrZero(select.Rows.GetRow(0)->FindField(QStringLiteral("n"))) : 0;
}

std::vector<int> DemoPartners(TZelDBModel& connection)
{
    TZelSelector partners(&connection);
    // Every organisation except the own firm (ident 1), in key order.
    partners.SQL << QStringLiteral("SELECT ident FROM eviorg WHERE ident > 1 ORDER BY ident");
    partners.Execute();
    std::vector<int> idents;
    for (int i = 0; i < partners.Rows.Count(); ++i)
        idents.push_back(partners.Rows.GetRow(i)->GetField(0)->GetAsInteger());
    return idents;
}

bool FillPartnerDemo(TZelDBModel& connection, const QString& countSql,
                     const std::function<void(const std::vector<int>& partners)>& fill)
{
    // Existing data or a lack of partner organisations return false without filling anything.
    if (DemoNumber(connection, countSql) > 0)
        return false;
    const std::vector<int> partners = DemoPartners(connection);
    if (partners.empty())
        return false;
    // The fill receives the partner idents and runs through RunInBracket on the same connection.
    RunInBracket(connection, [&] { fill(partners); });
    return true;
}

bool FillOrganizationDemo(TZelDBModel& connection, int owner)
{
    // Every database has the own firm's row, which the demo fills: other organisations, or an own
    // firm with data, mean that the demo or a user was there before.
    if (DemoNumber(connection, QStringLiteral("SELECT COUNT(*) AS n FROM eviorg WHERE ident <> %1").arg(Organisation::OwnIdent)) > 0
        || DemoNumber(connection, QStringLiteral("SELECT COUNT(*) AS n FROM parval WHERE reftbl = %1 AND refeid = %2")
                                      .arg(Organisation::TableCode)
                                      .arg(Organisation::OwnIdent)) > 0)
        return false;
    // The firm's empty row belongs to nobody, so the demo's owner may not read it: the demo makes
    // the firm anew as organisation 1 with its data (no other organisation is there, so the keys
    // start again at 1).
    connection.ExecScriptText(QStringLiteral("SET GENERATOR GEN_EVIORG TO 0;"));
    // The delete and Fill share this one transaction.
    connection.BeginWork();
    try {
        // In the bracket: a fill that fails leaves the empty row as it was.
        connection.ExecSQL({QStringLiteral("DELETE FROM eviorg WHERE ident = %1").arg(Organisation::OwnIdent)});
        // With row 1 deleted and the generator at 0, the own firm is expected to get ident 1; Fill
        // checks that and throws otherwise.
        Fill(connection, owner);
        connection.CommitWork();
    } catch (...) {
        // Any failure, including a failed ident check, is rolled back and rethrown, so the caller
        // sees the error and the own firm's row is not deleted.
        connection.RollbackWork();
        throw;
    }
    return true;
}

} // namespace beacon
