// Organisations and their contacts and correspondence as a user keeps them: from "Moduly" >
// "Organizace" through the list's buttons, the organisation window's pages and their dialogs to the
// window's OK, then the stored rows read back and the organisation opened anew.
#include "programpathfixture.h"

#include "modules/organizations/forms/correspondenceforms.h"
#include "modules/organizations/forms/organisationforms.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "shell/controls/paramcontrols.h"
#include "shell/forms/filterdialogs.h"

#include <QPushButton>

using namespace beacon;
using namespace beacon::pathtest;

namespace {


// Fixture for these paths: it opens the organisation list, fills a contact dialog and reads an
// organisation's letters and its newest ident back from the database, so that each test only lists
// the dialogs it expects and the clicks that raise them.
class OrganisationPaths : public FirmPathTest
{
protected:
    // "Moduly" > "Organizace" with the filter confirmed as it comes: the list window.
    TFrmleviorg& OpenList()
    {
        // The handler is queued before the menu is used, because the parameter dialog comes up
        // while the menu runs and must find its answer already waiting.
        path->Expect<TFrmlParqry>(UserPath::PressOk);
        path->Menu({QStringLiteral("Moduly"), QStringLiteral("Organizace")});
        return path->Child<TFrmleviorg>();
    }

    // The contact dialog filled as the user types it, then OK.
    static std::function<void(TFrmiEvikon&)> TypeContact(QString name, QString email)
    {
        // Name and email are captured by value, since the lambda is run later, when the contact
        // dialog opens, after this call has returned.
        return [name, email](TFrmiEvikon& dialog) {
            UserPath::Type(*dialog.ejmepri, name);
            UserPath::Type(*dialog.efirema, email);
            UserPath::PressOk(dialog);
        };
    }

    // The letters whose organisation (`evifir`) is the organisation: "ident|subject", by ident.
    QStringList LettersOf(int organisation) const
    {
        // Each row comes back as "ident|subject|group". The subject join is a LEFT JOIN, so a
        // letter with no subject still shows up with an empty middle field. The ident order lets
        // callers pick letters by position.
        return path->Rows(QStringLiteral("SELECT e.ident, s.valstr, e.sysgrp FROM evipos e"
                                         " JOIN parval o ON o.reftbl=9 AND o.refeid=e.ident AND o.syspar=%1"
                                         " LEFT JOIN parval s ON s.reftbl=9 AND s.refeid=e.ident AND s.syspar="
                                         "(SELECT ident FROM syspar WHERE typobj=90 AND nazpar='subjec')"
                                         " WHERE o.valnum=%2 ORDER BY e.ident")
                              .arg(Correspondence::SysparOrganisation)
                              .arg(organisation));
    }

    // The newest organisation is taken as the highest ident, which holds only while idents grow as
    // rows are added.
    int LastOrganisation() const { return Number(QStringLiteral("SELECT MAX(ident) FROM eviorg")); }
};

// A new organisation with its first contact and its first letter: everything is stored when the
// organisation is, the contact and the letter naming it.
TEST_F(OrganisationPaths, ANewOrganisationIsStoredWithTheContactAndTheLetterAddedInItsWindow)
{
    TFrmleviorg& list = OpenList();
    // The handlers run in the order the dialogs open. First comes the organisation window opened
    // by bAdd, then the contact dialog raised by bAddKon, then the letter dialog raised by
    // bAddPos. Each later Expect therefore answers one click made inside this handler.
    path->Expect<TFrmieviorg_files>([this](TFrmieviorg_files& dialog) {
        UserPath::Type(*dialog.enazfir, QStringLiteral("Pekárna U Dvořáků"));
        UserPath::Type(*dialog.eadresa, QStringLiteral("Husova 5"));
        UserPath::Type(*dialog.eadrmes, QStringLiteral("Třebíč"));
        UserPath::Type(*dialog.efirico, QStringLiteral("45612378"));
        // The page is shown first because the contact buttons sit on it and are only clicked
        // through a visible page.
        ShowPage(*dialog.PC, dialog.tsKontakty);
        path->Click(Named(dialog, "bAddKon"));
        ShowPage(*dialog.PC, dialog.tsKorespondence);
        path->Click(Named(dialog, "bAddPos"));
        // The letter must wait for the window's OK: a letter stored now would have no organisation
        // to name.
        EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM evipos")), 0) << "stored before its organisation";
        UserPath::PressOk(dialog);
    });
    path->Expect<TFrmiEvikon>(TypeContact(QStringLiteral("Jiří Dvořák"), QStringLiteral("jiri@dvorak.example")));
    path->Expect<TFrmiEvipos>([](TFrmiEvipos& letter) {
        UserPath::Type(*letter.esubjec, QStringLiteral("Nabídka pečiva"));
        UserPath::PressOk(letter);
    });
    path->Click(list.bAdd);

    const int made = LastOrganisation();
    // A new organisation must have an ident above 1; the cancel test likewise treats ident 1 as
    // already there. The messages and the last error are printed to explain a failure.
    ASSERT_GT(made, 1) << ui->messages.join(u'\n').toStdString() << errors.last.text.toStdString();
    EXPECT_EQ(Stored(kOrganisationCode, made, QStringLiteral("nazfir")), QStringLiteral("Pekárna U Dvořáků"));
    // Only the IČO "45612378" was typed, yet the stored DIČ reads "CZ45612378", so the window
    // derives it from the IČO.
    EXPECT_EQ(Stored(kOrganisationCode, made, QStringLiteral("firdic")), QStringLiteral("CZ45612378"));
    // The location is put together from the country, the city "Třebíč" and the address "Husova 5",
    // in that order.
    EXPECT_EQ(Stored(kOrganisationCode, made, QStringLiteral("gpsloc")), QStringLiteral("CZ, Třebíč, Husova 5"));
    const QStringList contacts = path->Rows(QStringLiteral("SELECT ident FROM evikon WHERE eviorg=%1").arg(made));
    ASSERT_EQ(contacts.size(), 1);
    EXPECT_EQ(Stored(kContactCode, contacts.front().toInt(), QStringLiteral("firema")), QStringLiteral("jiri@dvorak.example"));
    const QStringList letters = LettersOf(made);
    ASSERT_EQ(letters.size(), 1) << "the letter names the organisation";
    // Field 1 alone is the subject; field 0 is the ident used on the next line to read the
    // letter's label.
    EXPECT_EQ(letters.front().section(u'|', 1, 1), QStringLiteral("Nabídka pečiva"));
    EXPECT_EQ(StoredNumber(kLetterCode, letters.front().section(u'|', 0, 0).toInt(), QStringLiteral("stitek")),
              Correspondence::LabelHandled);

    // Reopening reads the organisation back through its own window, so the test checks what the
    // window loads and not only the rows. One row in each grid means one contact and one letter.
    path->Reopen<TFrmieviorg_files>(Organisation::ObjectType, made, [](TFrmieviorg_files& dialog) {
        EXPECT_EQ(dialog.enazfir->text(), QStringLiteral("Pekárna U Dvořáků"));
        EXPECT_EQ(dialog.efirdic->text(), QStringLiteral("CZ45612378"));
        EXPECT_EQ(dialog.GrdKon->RowLimit(), 1);
        EXPECT_EQ(dialog.GrdPos->RowLimit(), 1);
    });
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// A new organisation cancelled: the contact and the letter added in its window go with it.
TEST_F(OrganisationPaths, ANewOrganisationCancelledLeavesNoContactAndNoLetterBehind)
{
    TFrmleviorg& list = OpenList();
    const int organisations = Number(QStringLiteral("SELECT COUNT(*) FROM eviorg"));
    path->Expect<TFrmieviorg_files>([this](TFrmieviorg_files& dialog) {
        UserPath::Type(*dialog.enazfir, QStringLiteral("Zrušená s.r.o."));
        ShowPage(*dialog.PC, dialog.tsKontakty);
        path->Click(Named(dialog, "bAddKon"));
        ShowPage(*dialog.PC, dialog.tsKorespondence);
        path->Click(Named(dialog, "bAddPos"));
        UserPath::PressCancel(dialog);
    });
    // The email is left empty; the contact is thrown away anyway.
    path->Expect<TFrmiEvikon>(TypeContact(QStringLiteral("Nikdo"), QString()));
    path->Expect<TFrmiEvipos>([](TFrmiEvipos& letter) {
        UserPath::Type(*letter.esubjec, QStringLiteral("Nikdy neodeslaný"));
        UserPath::PressOk(letter);
    });
    path->Click(list.bAdd);

    EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM eviorg")), organisations);
    // Contacts of organisation 1 are not counted, so only rows this test could have left behind
    // are checked.
    EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM evikon WHERE eviorg<>1")), 0);
    EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM evipos")), 0);
    // Letters' parameter rows (table 9, as in LettersOf) must be gone as well as the letters, and
    // the check on the next line does the same for table 7 above ident 1.
    EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=9")), 0);
    EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=7 AND refeid>1")), 0);
}

// A stored organisation edited: its address and a contact's phone changed, a contact and a letter
// added (each stored at once), a letter edited and another removed; the list's delete button then
// moves the organisation to the recycle group.
TEST_F(OrganisationPaths, AStoredOrganisationIsEditedAndDeletedFromItsWindowAndTheList)
{
    // Made as a user makes it: a first walk through the list.
    TFrmleviorg& list = OpenList();
    path->Expect<TFrmieviorg_files>([this](TFrmieviorg_files& dialog) {
        UserPath::Type(*dialog.enazfir, QStringLiteral("Stavebniny Novák s.r.o."));
        UserPath::Type(*dialog.eadresa, QStringLiteral("Nádražní 1"));
        UserPath::Type(*dialog.eadrmes, QStringLiteral("Jihlava"));
        ShowPage(*dialog.PC, dialog.tsKontakty);
        path->Click(Named(dialog, "bAddKon"));
        ShowPage(*dialog.PC, dialog.tsKorespondence);
        path->Click(Named(dialog, "bAddPos"));
        path->Click(Named(dialog, "bAddPos"));
        UserPath::PressOk(dialog);
    });
    path->Expect<TFrmiEvikon>(TypeContact(QStringLiteral("Karel Novák"), QStringLiteral("karel@novak.example")));
    // Two letter handlers are queued, one for each bAddPos click, and they answer in this order.
    // The subjects are UTF-8 literals, so fromUtf8 keeps the Czech letters intact.
    for (const char* subject : {"Poptávka", "Reklamace"}) {
        path->Expect<TFrmiEvipos>([subject](TFrmiEvipos& letter) {
            UserPath::Type(*letter.esubjec, QString::fromUtf8(subject));
            UserPath::PressOk(letter);
        });
    }
    path->Click(list.bAdd);
    const int organisation = LastOrganisation();
    ASSERT_EQ(LettersOf(organisation).size(), 2);

    // Edited.
    list.GrdMain->SetActiveRow(list.GetList()->IndexOf(list.GetList()->FindById(organisation)) + 1);
    path->Expect<TFrmieviorg_files>([this](TFrmieviorg_files& dialog) {
        UserPath::Type(*dialog.eadresa, QStringLiteral("Husova 12"));
        ShowPage(*dialog.PC, dialog.tsKontakty);
        // Row 1 is Karel Novák's contact, which the handler at the next Expect checks before
        // typing the phone.
        dialog.GrdKon->SetActiveRow(1);
        path->Click(Named(dialog, "bEditKon"));
        // The queued handlers line up with these clicks: edit contact, new contact, edit letter.
        // bDelPos has no handler queued.
        path->Click(Named(dialog, "bAddKon"));
        ShowPage(*dialog.PC, dialog.tsKorespondence);
        dialog.GrdPos->SetActiveRow(1);
        path->Click(Named(dialog, "bEditPos"));
        // Row 2 must be "Reklamace", since that is the letter found in group 1 afterwards.
        dialog.GrdPos->SetActiveRow(2);
        path->Click(Named(dialog, "bDelPos"));
        UserPath::PressOk(dialog);
    });
    path->Expect<TFrmiEvikon>([](TFrmiEvikon& contact) {
        EXPECT_EQ(contact.ejmepri->text(), QStringLiteral("Karel Novák"));
        UserPath::Type(*contact.efirtel, QStringLiteral("567 123 456"));
        UserPath::PressOk(contact);
    });
    path->Expect<TFrmiEvikon>(TypeContact(QStringLiteral("Lucie Nováková"), QStringLiteral("lucie@novak.example")));
    path->Expect<TFrmiEvipos>([](TFrmiEvipos& letter) {
        EXPECT_EQ(letter.esubjec->text(), QStringLiteral("Poptávka"));
        UserPath::Type(*letter.esubjec, QStringLiteral("Poptávka cihel"));
        UserPath::PressOk(letter);
    });
    // bEdit opens the window on the organisation selected just above.
    path->Click(list.bEdit);

    EXPECT_EQ(Stored(kOrganisationCode, organisation, QStringLiteral("adresa")), QStringLiteral("Husova 12"));
    // The location follows the new address, "Husova 12", while the city "Jihlava" is kept from
    // before.
    EXPECT_EQ(Stored(kOrganisationCode, organisation, QStringLiteral("gpsloc")), QStringLiteral("CZ, Jihlava, Husova 12"));
    // Rows are "name|phone". The phone is a LEFT JOIN, so Lucie Nováková, who has no phone, gives
    // "Lucie Nováková|".
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT n.valstr, p.valstr FROM evikon k"
                                        " JOIN parval n ON n.reftbl=8 AND n.refeid=k.ident"
                                        " AND n.syspar=(SELECT ident FROM syspar WHERE typobj=80 AND nazpar='jmepri')"
                                        " LEFT JOIN parval p ON p.reftbl=8 AND p.refeid=k.ident"
                                        " AND p.syspar=(SELECT ident FROM syspar WHERE typobj=80 AND nazpar='firtel')"
                                        " WHERE k.eviorg=%1 ORDER BY k.ident")
                          .arg(organisation)),
              (QStringList{QStringLiteral("Karel Novák|567 123 456"), QStringLiteral("Lucie Nováková|")}));
    // The letters by subject with their groups: the removed one is in the recycle group (1).
    QStringList letters;
    // section(1) keeps "subject|group", and sorting makes the check independent of ident order.
    for (const QString& row : LettersOf(organisation))
        letters << row.section(u'|', 1);
    letters.sort();
    EXPECT_EQ(letters, (QStringList{QStringLiteral("Poptávka cihel|90"), QStringLiteral("Reklamace|1")}));

    path->Reopen<TFrmieviorg_files>(Organisation::ObjectType, organisation, [](TFrmieviorg_files& dialog) {
        EXPECT_EQ(dialog.eadresa->text(), QStringLiteral("Husova 12"));
        // Two contacts are loaded again: the edited one and the one added.
        EXPECT_EQ(dialog.GrdKon->RowLimit(), 2);
    });

    // Deleted from the list: into the recycle group.
    list.GrdMain->SetActiveRow(list.GetList()->IndexOf(list.GetList()->FindById(organisation)) + 1);
    path->Click(list.bDelete);
    // Deleting keeps the row and changes only its group.
    EXPECT_EQ(path->Value(QStringLiteral("SELECT sysgrp FROM eviorg WHERE ident=%1").arg(organisation)), QStringLiteral("1"));
    // No error may have been reported anywhere along the path.
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

} // namespace
