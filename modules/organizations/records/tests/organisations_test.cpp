// Organisations and contacts on embedded Firebird: saved and read back, child lists loaded once,
// the IČO and address rules, removal through the recycle group, the kind filter, the look-up by
// e-mail address, a list of 10,000 organisations, the own organisation of the client.
#include "organisationsfixture.h"

#include "modules/organizations/records/registration.h"

#include "global/clientglobal.h"
#include "linker/classregistry.h"
#include "linker/objectlinker.h"
#include "records/storedfiles.h"

#include <QDir>
#include <QFile>

#include <tuple>

using namespace beacon;
using namespace beacon::orgtest;

namespace {

class OrganisationTest : public OrganisationsFixture
{
protected:
    // These tests make their organisations from the first ident on, the first of them being the
    // own firm where a test needs one; the empty row a new database brings for the own firm is
    // the subject of the first-run tests.
    void SetUp() override
    {
        OrganisationsFixture::SetUp();
        Exec(QStringLiteral("DELETE FROM eviorg WHERE ident = %1;\nSET GENERATOR GEN_EVIORG TO 0;").arg(Organisation::OwnIdent));
    }
};

} // namespace

TEST_F(OrganisationTest, AnOrganisationWithContactsIsSavedAndReadBack)
{
    auto list = NewSQLObject<TQDMeviorgList>();
    list->SetModel(m_model.get());
    auto& organisation = NewIn<TQDMeviorgItem>(*list);
    EXPECT_EQ(organisation.GetCaption(), QString()); // new: no caption yet
    Set(organisation, QStringLiteral("nazfir"), QStringLiteral("Stavebniny Novák s.r.o."));
    Set(organisation, QStringLiteral("typfir"), QStringLiteral("dodavatel"));
    Set(organisation, QStringLiteral("adrmes"), QStringLiteral("Brno"));
    Set(organisation, QStringLiteral("faktzl"), QStringLiteral("Zapsáno v rejstříku\r\nu soudu v Brně"));
    organisation.EndEdit();
    EXPECT_EQ(organisation.GetCaption(), QString());
    // A new organisation reads no contacts: it has none in the table.
    NewStatements();
    TQDMevikonList& contacts = organisation.GetContacts();
    EXPECT_EQ(contacts.Count(), 0);
    EXPECT_EQ(NewStatements()[QStringLiteral("SELECT")], 0);
    for (const auto& [name, email] : {std::pair{QStringLiteral("Karel Novák"), QStringLiteral("Karel@Novak.example")},
                                      std::pair{QStringLiteral("Marie Nováková"), QStringLiteral("marie@novak.example")}}) {
        auto& contact = NewIn<TQDMevikonItem>(contacts);
        Set(contact, QStringLiteral("jmepri"), name);
        Set(contact, QStringLiteral("firema"), email);
        Set(contact, QStringLiteral("typkon"), QStringLiteral("obchodní"));
        contact.EndEdit();
    }
    m_model->BeginWork();
    organisation.Save();
    m_model->CommitWork();
    const int ident = organisation.Ident();
    ASSERT_GT(ident, 0);
    EXPECT_EQ(organisation.GetCaption(), QStringLiteral("Stavebniny Novák s.r.o."));
    EXPECT_EQ(organisation.GetName(), QStringLiteral("Stavebniny Novák s.r.o."));

    // Another connection sees the rows, the contacts under the organisation, and the views.
    EXPECT_EQ(One(QStringLiteral("SELECT typobj, sysgrp, usride FROM eviorg WHERE ident=%1").arg(ident)), QStringLiteral("70|70|7"));
    EXPECT_EQ(Committed(QStringLiteral("SELECT valstr, eviorg FROM apvkon WHERE eviorg=%1 ORDER BY valstr").arg(ident)),
              (QStringList{QStringLiteral("Karel Novák|%1").arg(ident), QStringLiteral("Marie Nováková|%1").arg(ident)}));
    EXPECT_EQ(One(QStringLiteral("SELECT valstr FROM apvorg WHERE refeid=%1").arg(ident)), QStringLiteral("Stavebniny Novák s.r.o."));

    // Read back on a fresh connection through the classes.
    auto other = Open();
    auto loaded = NewSQLObject<TQDMeviorgItem>();
    loaded->SetModel(other.get());
    loaded->LoadById(ident);
    EXPECT_EQ(Text(*loaded, QStringLiteral("nazfir")), QStringLiteral("Stavebniny Novák s.r.o."));
    EXPECT_EQ(Text(*loaded, QStringLiteral("typfir")), QStringLiteral("dodavatel"));
    EXPECT_EQ(Raw(*loaded, QStringLiteral("typfir")), QStringLiteral("2"));
    EXPECT_EQ(Text(*loaded, QStringLiteral("faktzl")), QStringLiteral("Zapsáno v rejstříku\r\nu soudu v Brně"));
    TQDMevikonList& readBack = loaded->GetContacts();
    ASSERT_EQ(readBack.Count(), 2);
    // The list shows the contacts in the order of their idents (the list saved the last one first).
    EXPECT_LT(readBack.GetContact(0)->Ident(), readBack.GetContact(1)->Ident());
    TQDMevikonItem* karel = readBack.GetContact(1);
    TQDMevikonItem* marie = readBack.GetContact(0);
    EXPECT_EQ(karel->GetCaption(), QStringLiteral("Karel Novák"));
    EXPECT_EQ(Text(*marie, QStringLiteral("typkon")), QStringLiteral("obchodní"));
    // FindByEmail is exact: letter case counts.
    EXPECT_EQ(readBack.FindByEmail(QStringLiteral("Karel@Novak.example")), karel);
    EXPECT_EQ(readBack.FindByEmail(QStringLiteral("karel@novak.example")), nullptr);
    EXPECT_EQ(readBack.FindByEmail(QStringLiteral("marie@novak.example")), marie);
}

TEST_F(OrganisationTest, AContactSavedFromAnOrganisationsListTakesItsIdent)
{
    auto first = SavedOrganisation(QStringLiteral("První"));
    auto second = SavedOrganisation(QStringLiteral("Druhá"));
    TQDMeviorgItem& organisation = *second->GetOrganisation(0);
    auto& contact = NewIn<TQDMevikonItem>(organisation.GetContacts());
    Set(contact, QStringLiteral("jmepri"), QStringLiteral("Eva"));
    contact.EndEdit();
    contact.Save();
    EXPECT_EQ(One(QStringLiteral("SELECT eviorg FROM evikon WHERE ident=%1").arg(contact.Ident())),
              QString::number(organisation.Ident()));

    // A contact of a list that no organisation owns keeps its `eviorg`.
    auto loose = NewSQLObject<TQDMevikonList>();
    loose->SetModel(m_model.get());
    auto& other = NewIn<TQDMevikonItem>(*loose);
    other.FieldByName(QStringLiteral("eviorg"))->SetAsInteger(first->GetOrganisation(0)->Ident());
    other.EndEdit();
    other.Save();
    EXPECT_EQ(One(QStringLiteral("SELECT eviorg FROM evikon WHERE ident=%1").arg(other.Ident())),
              QString::number(first->GetOrganisation(0)->Ident()));
}

TEST_F(OrganisationTest, ChildListsAreLoadedOnceAndOnlyChangedRowsAreSaved)
{
    auto saved = SavedOrganisation(QStringLiteral("Horák a.s."), {{QStringLiteral("Tomáš"), QStringLiteral("t@h.example")},
                                                                {QStringLiteral("Jan"), QStringLiteral("j@h.example")}});
    const int ident = saved->GetOrganisation(0)->Ident();
    auto letters = NewSQLObject<TQDMeviposList>();
    letters->SetModel(m_model.get());
    for (int i = 0; i < 3; ++i) {
        auto& letter = NewIn<TQDMeviposItem>(*letters);
        letter.ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(i < 2 ? ident : ident + 100);
        Set(letter, QStringLiteral("subjec"), QStringLiteral("dopis %1").arg(i));
        letter.EndEdit();
        letter.Save();
    }

    auto organisation = NewSQLObject<TQDMeviorgItem>();
    organisation->SetModel(m_model.get());
    organisation->LoadById(ident);
    NewStatements();
    ASSERT_EQ(organisation->GetContacts().Count(), 2);
    ASSERT_EQ(organisation->GetCorrespondence().Count(), 2);
    EXPECT_EQ(Text(*organisation->GetContacts().GetContact(0), QStringLiteral("jmepri")), QStringLiteral("Jan"));
    EXPECT_EQ(Text(*organisation->GetCorrespondence().GetLetter(1), QStringLiteral("subjec")), QStringLiteral("dopis 1"));
    EXPECT_GT(NewStatements()[QStringLiteral("SELECT")], 0);
    // Loaded once: a second use reads nothing.
    organisation->GetContacts();
    organisation->GetCorrespondence();
    EXPECT_EQ(Text(*organisation->GetContacts().GetContact(1), QStringLiteral("jmepri")), QStringLiteral("Tomáš"));
    EXPECT_EQ(NewStatements()[QStringLiteral("SELECT")], 0);

    // Saving the organisation writes what changed, nothing of the untouched rows: a label the
    // mail service set meanwhile on another connection survives.
    auto service = Open();
    service->ExecScriptText(QStringLiteral("UPDATE parval SET valstr='změněno' WHERE reftbl=9 AND syspar=204 AND refeid=%1;")
                                .arg(organisation->GetCorrespondence().GetLetter(1)->Ident()));
    TQDMevikonItem& jan = *organisation->GetContacts().GetContact(0);
    jan.BeginEdit();
    Set(jan, QStringLiteral("firtel"), QStringLiteral("777 888 999"));
    jan.EndEdit();
    m_model->BeginWork();
    organisation->Save();
    m_model->CommitWork();
    EXPECT_EQ(One(QStringLiteral("SELECT valstr FROM parval WHERE reftbl=9 AND syspar=204 AND refeid=%1")
                      .arg(organisation->GetCorrespondence().GetLetter(1)->Ident())),
              QStringLiteral("změněno"));
    EXPECT_EQ(One(QStringLiteral("SELECT valstr FROM parval WHERE reftbl=8 AND syspar=173 AND refeid=%1").arg(jan.Ident())),
              QStringLiteral("777 888 999"));

    // Reloading by ident drops both lists: they belonged to the previous ident.
    auto other = SavedOrganisation(QStringLiteral("Jiná"));
    organisation->LoadById(other->GetOrganisation(0)->Ident());
    EXPECT_EQ(organisation->GetContacts().Count(), 0);
    EXPECT_EQ(organisation->GetCorrespondence().Count(), 0);
}

TEST_F(OrganisationTest, AnOrganisationWithoutNameIsRefused)
{
    auto list = NewSQLObject<TQDMeviorgList>();
    list->SetModel(m_model.get());
    auto& organisation = NewIn<TQDMeviorgItem>(*list);
    Set(organisation, QStringLiteral("adrmes"), QStringLiteral("Praha"));
    try {
        organisation.Validate();
        FAIL() << "saved without a name";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Zadejte název organizace"));
    }
    Set(organisation, QStringLiteral("nazfir"), QStringLiteral("Firma"));
    EXPECT_NO_THROW(organisation.Validate());
}

// The DIČ follows the IČO while it is what the IČO gave (or empty); one typed by hand stays.
TEST_F(OrganisationTest, TheDicFollowsTheIcoUnlessTyped)
{
    struct Case
    {
        const char* ico0; // the IČO before
        const char* dic0; // the DIČ before
        const char* ico;  // the new IČO
        const char* dic;  // the DIČ after
    };
    const Case cases[] = {
        {"", "", "25596641", "CZ25596641"},          // a first IČO gives the DIČ
        {"25596641", "CZ25596641", "27082440", "CZ27082440"}, // a changed IČO changes a derived DIČ
        {"25596641", "CZ25596641", "", ""},           // clearing the IČO clears the derived DIČ
        {"", "CZ", "49240901", "CZ49240901"},         // "CZ" alone was derived from an empty IČO
        {"25596641", "CZ7001011234", "27082440", "CZ7001011234"}, // a typed DIČ of a person stays
        {"25596641", "SK2020123456", "", "SK2020123456"},          // a foreign DIČ stays
        {"", "CZ699001234", "12345678", "CZ699001234"},            // typed before any IČO: stays
        {"25596641", "", "27082440", "CZ27082440"},                // an empty DIČ is filled
        {"  25596641 ", "CZ25596641", "27082440", "CZ27082440"},   // blanks around do not count
    };
    auto list = SavedOrganisation(QStringLiteral("Firma"));
    TQDMeviorgItem& organisation = *list->GetOrganisation(0);
    for (const Case& c : cases) {
        // The values as stored, then the change as a user makes it.
        Exec(QStringLiteral("DELETE FROM parval WHERE reftbl=7 AND refeid=%1 AND syspar IN (157, 158);").arg(organisation.Ident()));
        if (*c.ico0)
            Exec(QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), 7, %1, 157, '%2');")
                     .arg(organisation.Ident())
                     .arg(QString::fromUtf8(c.ico0).trimmed()));
        if (*c.dic0)
            Exec(QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), 7, %1, 158, '%2');")
                     .arg(organisation.Ident())
                     .arg(QString::fromUtf8(c.dic0)));
        organisation.LoadById(organisation.Ident());
        organisation.BeginEdit();
        Set(organisation, QStringLiteral("firico"), QString::fromUtf8(c.ico));
        EXPECT_EQ(Text(organisation, QStringLiteral("firdic")), QString::fromUtf8(c.dic))
            << c.ico0 << " / " << c.dic0 << " -> " << c.ico;
        organisation.CancelEdit();
    }

    // Typing the IČO digit by digit keeps the DIČ in step.
    auto typed = NewSQLObject<TQDMeviorgList>();
    typed->SetModel(m_model.get());
    auto& fresh = NewIn<TQDMeviorgItem>(*typed);
    for (const QString& text : {QStringLiteral("2"), QStringLiteral("25"), QStringLiteral("255"), QStringLiteral("25596641")})
        Set(fresh, QStringLiteral("firico"), text);
    EXPECT_EQ(Text(fresh, QStringLiteral("firdic")), QStringLiteral("CZ25596641"));
}

// The map location follows the address while it is what the previous address gave (or empty).
TEST_F(OrganisationTest, TheLocationFollowsTheAddressUnlessTyped)
{
    struct Step
    {
        const char* parameter;
        const char* text;
        const char* location; // gpsloc after the step
    };
    const Step steps[] = {
        {"adresa", "Cejl 45", "CZ, , Cejl 45"},        // an empty town gives two separators
        {"adrmes", "Brno", "CZ, Brno, Cejl 45"},
        {"adresa", "Masarykova 3", "CZ, Brno, Masarykova 3"},
        {"adresa", "", "CZ, Brno,"},
        {"gpsloc", "49.1951N, 16.6068E", "49.1951N, 16.6068E"}, // typed co-ordinates
        {"adrmes", "Praha", "49.1951N, 16.6068E"},                 // stay
        {"gpsloc", "", ""},
        {"adresa", "Národní 1", "CZ, Praha, Národní 1"},           // empty again: derived again
    };
    auto list = NewSQLObject<TQDMeviorgList>();
    list->SetModel(m_model.get());
    auto& organisation = NewIn<TQDMeviorgItem>(*list);
    for (const Step& step : steps) {
        Set(organisation, QString::fromUtf8(step.parameter), QString::fromUtf8(step.text));
        EXPECT_EQ(Text(organisation, QStringLiteral("gpsloc")), QString::fromUtf8(step.location))
            << step.parameter << " := " << step.text;
    }
}

// Removal goes through the recycle group; removed again, the organisation goes with its values,
// files and contacts (with theirs), while its correspondence stays.
TEST_F(OrganisationTest, RemovalGoesThroughTheRecycleGroupWithTheChildren)
{
    auto list = SavedOrganisation(QStringLiteral("Končící s.r.o."), {{QStringLiteral("Petr"), QStringLiteral("p@k.example")}});
    TQDMeviorgItem& organisation = *list->GetOrganisation(0);
    const int ident = organisation.Ident();
    const int contact = organisation.GetContacts().GetContact(0)->Ident();
    const QString file = m_tmp.filePath(QStringLiteral("logo.jpg"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("JPEG data");
    }
    organisation.GetFiles().SetFile(Organisation::FileLogo, file);
    organisation.Save();
    auto letters = NewSQLObject<TQDMeviposList>();
    letters->SetModel(m_model.get());
    auto& letter = NewIn<TQDMeviposItem>(*letters);
    letter.ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(ident);
    letter.EndEdit();
    letter.Save();
    // Another user's contact of the organisation that user 7 cannot read goes too.
    Exec(QStringLiteral("INSERT INTO evikon (ident, typobj, usride, sysgrp, sysclr, eviorg) VALUES (GEN_ID(GEN_EVIKON, 1), 80, 9, 555, 1, %1);")
             .arg(ident));
    Exec(QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) SELECT GEN_ID(GEN_PARVAL, 1), 8, MAX(ident), 170, "
                        "'Cizí' FROM evikon;"));
    // User 7 may delete organisations and manage the recycle group.
    Exec(QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (GEN_ID(GEN_GRPUSR, 1), 70, 7, 1, 1, 1, 1);"));
    Exec(QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (GEN_ID(GEN_GRPUSR, 1), 1, 7, 1, 1, 1, 1);"));

    auto shown = NewSQLObject<TQDMeviorgList>();
    shown->SetModel(m_model.get());
    shown->LoadSQL(QStringLiteral("SELECT * FROM eviorg WHERE 1=1"));
    ASSERT_EQ(shown->Count(), 1);
    TQDMeviorgItem& removed = *shown->GetOrganisation(0);
    ASSERT_TRUE(removed.Remove());
    EXPECT_EQ(One(QStringLiteral("SELECT usride, sysgrp FROM eviorg WHERE ident=%1").arg(ident)), QStringLiteral("2|1"));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM evikon WHERE eviorg=%1").arg(ident)), QStringLiteral("2"));

    // Removed again, from the recycle group: deleted for good when the list is saved.
    ASSERT_EQ(shown->Count(), 1);
    ASSERT_TRUE(shown->GetOrganisation(0)->Remove());
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM eviorg WHERE ident=%1").arg(ident)), QStringLiteral("1")); // not yet
    m_model->BeginWork();
    shown->Save();
    m_model->CommitWork();
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM eviorg WHERE ident=%1").arg(ident)), QStringLiteral("0"));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=7 AND refeid=%1").arg(ident)), QStringLiteral("0"));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM storag WHERE reftbl=7 AND refeid=%1").arg(ident)), QStringLiteral("0"));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM evikon WHERE eviorg=%1").arg(ident)), QStringLiteral("0"));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=8 AND refeid>=%1").arg(contact)), QStringLiteral("0"));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM evipos WHERE ident=%1").arg(letter.Ident())), QStringLiteral("1"));

    // Without the delete right nothing happens.
    auto kept = SavedOrganisation(QStringLiteral("Cizí firma"));
    Exec(QStringLiteral("UPDATE eviorg SET usride=9 WHERE ident=%1;").arg(kept->GetOrganisation(0)->Ident()));
    Exec(QStringLiteral("UPDATE grpusr SET isdele=0 WHERE sysgrp=70;"));
    auto again = NewSQLObject<TQDMeviorgList>();
    again->SetModel(m_model.get());
    again->LoadSQL(QStringLiteral("SELECT * FROM eviorg WHERE 1=1"));
    ASSERT_EQ(again->Count(), 1);
    EXPECT_FALSE(again->GetOrganisation(0)->Remove());
    EXPECT_EQ(One(QStringLiteral("SELECT usride, sysgrp FROM eviorg WHERE ident=%1").arg(kept->GetOrganisation(0)->Ident())),
              QStringLiteral("9|70"));
}

TEST_F(OrganisationTest, TheKindFilterCountsTheOrganisationsOfOneKind)
{
    for (const auto& [name, kind] : {std::pair{"A", "12"}, std::pair{"B", "1"}, std::pair{"C", "12"}, std::pair{"D", ""}}) {
        auto list = SavedOrganisation(QString::fromLatin1(name));
        TQDMeviorgItem& organisation = *list->GetOrganisation(0);
        if (*kind) {
            organisation.ParamByName(QStringLiteral("typfir"))->GetValueField()->SetText(QString::fromLatin1(kind));
            organisation.Save();
        }
    }
    // One organisation user 7 may not read: the list counts it all the same.
    Exec(QStringLiteral("UPDATE eviorg SET usride=9 WHERE ident=(SELECT refeid FROM apvorg WHERE valstr='C');"));
    auto readable = NewSQLObject<TQDMeviorgSelList>();
    readable->SetModel(m_model.get());
    readable->LoadSQL(QStringLiteral("SELECT * FROM eviorg WHERE 1=1 ORDER BY ident"));
    EXPECT_EQ(readable->Count(), 3); // C is not loaded: the query has the read rights
    // Loaded without them, every record counts.
    auto selection = NewSQLObject<TQDMeviorgSelList>();
    selection->SetModel(m_model.get());
    selection->TSQLListObject::LoadSQL(QStringLiteral("SELECT * FROM eviorg ORDER BY ident"));
    EXPECT_EQ(selection->Count(), 4);
    selection->TypeFilter = 12;
    ASSERT_EQ(selection->Count(), 2);
    EXPECT_EQ(static_cast<TQDMeviorgItem*>(selection->GetItem(0))->GetName(), QStringLiteral("A"));
    EXPECT_EQ(static_cast<TQDMeviorgItem*>(selection->GetItem(1))->GetName(), QStringLiteral("C"));
    EXPECT_EQ(selection->GetItem(2), nullptr);
    selection->TypeFilter = 1;
    EXPECT_EQ(selection->Count(), 1);
    // The list's own work sees every record: a changed record of another kind is saved too.
    TQDMeviorgItem& d = *static_cast<TQDMeviorgItem*>(selection->TSQLListObject::GetItem(3));
    d.BeginEdit();
    Set(d, QStringLiteral("adrmes"), QStringLiteral("Zlín"));
    d.EndEdit();
    selection->Save();
    EXPECT_EQ(One(QStringLiteral("SELECT valstr FROM parval WHERE reftbl=7 AND syspar=152 AND refeid=%1").arg(d.Ident())),
              QStringLiteral("Zlín"));
}

TEST_F(OrganisationTest, ContactsAreFoundByAddressInAnyCase)
{
    auto own = SavedOrganisation(QStringLiteral("Vlastní"), {{QStringLiteral("Jana"), QStringLiteral("jana@firma.example")}});
    ASSERT_EQ(own->GetOrganisation(0)->Ident(), Organisation::OwnIdent);
    auto other = SavedOrganisation(QStringLiteral("Partner"), {{QStringLiteral("Karel"), QStringLiteral("Karel Novák <Karel.Novak@Partner.example>")},
                                                             {QStringLiteral("O'Brien"), QStringLiteral("o'brien@partner.example")},
                                                             {QStringLiteral("Jana jinde"), QStringLiteral("JANA@firma.example")}});
    const int partner = other->GetOrganisation(0)->Ident();
    const TQDMevikonList& contacts = other->GetOrganisation(0)->GetContacts();
    TContactDirectory directory(*m_model);
    auto idents = [&](const QString& entry, bool ownOnly = false) {
        QStringList found;
        for (const TContactByEmail& c : directory.Find(entry, ownOnly))
            found << QStringLiteral("%1/%2").arg(c.Contact).arg(c.Organisation);
        return found.join(u' ');
    };
    const QString karel = QStringLiteral("%1/%2").arg(contacts.GetItem(0)->Ident()).arg(partner);
    EXPECT_EQ(idents(QStringLiteral("karel.novak@partner.example")), karel);
    EXPECT_EQ(idents(QStringLiteral("\"Novák, Karel\" <KAREL.NOVAK@partner.example>")), karel);
    EXPECT_EQ(idents(QStringLiteral("o'brien@partner.example")), QStringLiteral("%1/%2").arg(contacts.GetItem(1)->Ident()).arg(partner));
    EXPECT_EQ(idents(QStringLiteral("Jana <jana@FIRMA.example>")),
              QStringLiteral("%1/1 %2/%3").arg(own->GetOrganisation(0)->GetContacts().GetItem(0)->Ident())
                  .arg(contacts.GetItem(2)->Ident()).arg(partner));
    EXPECT_EQ(idents(QStringLiteral("jana@firma.example"), true),
              QStringLiteral("%1/1").arg(own->GetOrganisation(0)->GetContacts().GetItem(0)->Ident()));
    // Nothing of an address acts as SQL or as a pattern.
    EXPECT_EQ(idents(QStringLiteral("x' OR '1'='1")), QString());
    EXPECT_EQ(idents(QStringLiteral("%@%")), QString());
    EXPECT_EQ(idents(QStringLiteral("partner.example")), QString());
    EXPECT_EQ(idents(QStringLiteral("<>")), QString());
    // A contact saved after the reading is found once added, under its bracketed address too.
    EXPECT_EQ(idents(QStringLiteral("eva@nova.example")), QString());
    directory.Add(QStringLiteral("Eva <Eva@Nova.example>"), {901, partner});
    EXPECT_EQ(idents(QStringLiteral("EVA@nova.example")), QStringLiteral("901/%1").arg(partner));

    struct Bare
    {
        const char* entry;
        const char* address;
    };
    for (const Bare& b : {Bare{"Jan <Jan@X.cz>", "jan@x.cz"}, Bare{" jan@x.cz ", "jan@x.cz"}, Bare{"<a@b>", "a@b"},
                          Bare{"Jan <jan@x.cz", "jan@x.cz"}, Bare{"", ""}})
        EXPECT_EQ(BareEmailAddress(QString::fromUtf8(b.entry)), QString::fromUtf8(b.address)) << b.entry;
}

// Loading a list of 10,000 organisations and reading a value of each costs the same few statements
// as a list of ten.
TEST_F(OrganisationTest, AListOfTenThousandOrganisationsTakesAConstantNumberOfStatements)
{
    Exec(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 10000) DO BEGIN "
        "INSERT INTO eviorg (ident, typobj, usride, sysgrp, sysclr) VALUES (GEN_ID(GEN_EVIORG, 1), 70, 7, 70, 1); "
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), 7, GEN_ID(GEN_EVIORG, 0), 150, 'Firma ' || GEN_ID(GEN_EVIORG, 0)); "
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (GEN_ID(GEN_PARVAL, 1), 7, GEN_ID(GEN_EVIORG, 0), 168, 1); "
        "i = i + 1; END END;"));
    // User 7 owns half of them and reads the other half through the group.
    Exec(QStringLiteral("UPDATE eviorg SET usride=9 WHERE MOD(ident, 2)=1;"));
    Exec(QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (GEN_ID(GEN_GRPUSR, 1), 70, 7, 1, 0, 0, 0);"));
    const auto readAll = [&](int expected) {
        auto list = NewSQLObject<TQDMeviorgList>();
        list->SetModel(m_model.get());
        NewStatements();
        list->LoadSQL(QStringLiteral("SELECT * FROM eviorg WHERE 1=1"));
        EXPECT_EQ(list->Count(), expected);
        int named = 0;
        for (int i = 0; i < list->Count(); ++i) {
            if (list->GetOrganisation(i)->GetName().startsWith(QStringLiteral("Firma ")))
                ++named;
            if (Text(*list->GetOrganisation(i), QStringLiteral("typfir")) == QStringLiteral("zákazník"))
                ++named;
        }
        EXPECT_EQ(named, 2 * expected);
        int selects = NewStatements()[QStringLiteral("SELECT")];
        return selects;
    };
    const int many = readAll(10000);
    Exec(QStringLiteral("DELETE FROM parval WHERE reftbl=7 AND refeid>10;"));
    Exec(QStringLiteral("DELETE FROM eviorg WHERE ident>10;"));
    const int few = readAll(10);
    EXPECT_EQ(many, few);
    // The list, its values in bulk, and the shared lists of definitions, code lists, object types
    // and rights that the parameter services read once.
    EXPECT_LE(many, 20);
}

TEST_F(OrganisationTest, TheLinkerMakesTheRegisteredClassesOfTheThreeTypes)
{
    RegisterOrganizationClasses();
    struct LinkerScope
    {
        std::unique_ptr<TKOBLinker> previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        ~LinkerScope() { SetLinker(std::move(previous)); }
    } linker;
    for (const auto& [type, list, item] : {std::tuple{70, "TQDMeviorgList", "TQDMeviorgItem"},
                                           std::tuple{80, "TQDMevikonList", "TQDMevikonItem"},
                                           std::tuple{90, "TQDMeviposList", "TQDMeviposItem"}}) {
        EXPECT_EQ(Linker().GetListClass(type).Name, QLatin1String(list));
        EXPECT_EQ(Linker().GetItemClass(type).Name, QLatin1String(item));
    }
    // With a linker the contacts of an organisation are of its class for type 80.
    auto saved = SavedOrganisation(QStringLiteral("S linkerem"), {{QStringLiteral("Ema"), QStringLiteral("e@l.example")}});
    auto organisation = NewSQLObject<TQDMeviorgItem>();
    organisation->SetModel(m_model.get());
    organisation->LoadById(saved->GetOrganisation(0)->Ident());
    ASSERT_EQ(organisation->GetContacts().Count(), 1);
    EXPECT_NE(dynamic_cast<TQDMevikonItem*>(organisation->GetContacts().GetItem(0)), nullptr);
}

// The client keeps organisation 1 as its own firm and gives its name to the macro "company".
TEST_F(OrganisationTest, TheOwnOrganisationOfTheClient)
{
    QTemporaryDir folder(QDir(qEnvironmentVariable("BEACON_TEST_TMP")).filePath(QStringLiteral("own-XXXXXX")));
    ASSERT_TRUE(folder.isValid());
    const QString root = folder.path() + u'/';
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("xdg")).toUtf8());
    qputenv("BEACON_COMMON_DATA_DIR", (root + QStringLiteral("common")).toUtf8());
    QDir().mkpath(root + QStringLiteral("prog"));
    QFile ini(root + QStringLiteral("prog/firma.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=" + m_db->path().toUtf8() + "\n");
    ini.close();
    QFile global(root + QStringLiteral("prog/global.ini"));
    ASSERT_TRUE(global.open(QIODevice::WriteOnly));
    global.write("[CLIENT]\nUserIniFileDirectory=0\n");
    global.close();
    const auto startClient = [&] {
        auto client = NewSQLObject<TLNVGlobal>();
        client->SetProgramDir(root + QStringLiteral("prog/"));
        client->SetArguments({QStringLiteral("firma.ini")});
        client->InitNew();
        client->LoadSettings();
        InstallOwnOrganisation(*client);
        return client;
    };
    {
        auto client = startClient();
        AppContextScope scope(client.get());

        // No organisation yet: ident -1, no name, and no second attempt.
        TQDMeviorgItem& missing = GetOwnOrganisation(*client);
        EXPECT_EQ(missing.Ident(), -1);
        client->RefreshMacros();
        EXPECT_EQ(client->Macros().FindField(QStringLiteral("company"))->GetText(), QString());
        EXPECT_EQ(&GetOwnOrganisation(*client), &missing);
        EXPECT_EQ(client->OwnOrganisationRecord(), nullptr) << "no record heads the reports";
    }
    SavedOrganisation(QStringLiteral("Beacon Demo s.r.o."));
    {
        auto client = startClient();
        AppContextScope scope(client.get());
        TQDMeviorgItem& own = GetOwnOrganisation(*client);
        EXPECT_EQ(own.Ident(), 1);
        client->RefreshMacros();
        EXPECT_EQ(client->Macros().FindField(QStringLiteral("company"))->GetText(), QStringLiteral("Beacon Demo s.r.o."));
        EXPECT_EQ(&GetOwnOrganisation(*client), &own);
        EXPECT_EQ(client->OwnOrganisationRecord(), &own);
        client->CloseConnection();
    }
    qunsetenv("BEACON_COMMON_DATA_DIR");
    qunsetenv("XDG_DATA_HOME");
}
