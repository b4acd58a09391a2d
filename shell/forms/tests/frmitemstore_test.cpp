// Nahoru and Dolů of a record dialog on a real database: the record is validated and saved in a
// bracket before the dialog moves on; a failed save is rolled back and shown, and the dialog stays
// on the record. A read-only record is never stored.
#include "shell/forms/frmitem.h"

#include "records/recordbase.h"
#include "shell/controls/boundcontrols.h"
#include "shell/testing/errorwindows.h"
#include "testing/embeddeddatabase.h"
#include "qstringprint.h"

#include <QPushButton>

namespace beacon {
namespace {

// The smallest record dialog: TFrmItemButtons with one edit bound to nazev.
class TFrmName : public TFrmItemButtons
{
public:
    TFrmName() : TFrmItemButtons(QStringLiteral("FrmName")), edit(new TTvEdit(pDesktop)) {}
    void SetItem(TSQLItemObject* item) override
    {
        TFrmItemButtons::SetItem(item);
        // The base SetItem runs first; the edit is then bound again, so after each move it shows
        // the current record's nazev.
        edit->SetField(item->FieldByName(QStringLiteral("nazev")));
    }
    TTvEdit* edit;
};

// frmtst holds two rows, and nazev is limited to 12 characters so that a longer name makes the
// save fail; the form starts on the first row, already in edit.
struct ItemStoreTest : coretest::EmbeddedDatabaseTest
{
    std::unique_ptr<TSQLListObject> list;
    TFrmName form;
    shelltest::ErrorWindowsScope errors;

    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        Exec(QStringLiteral("CREATE TABLE frmtst (ident INTEGER NOT NULL PRIMARY KEY, nazev VARCHAR(12));\n"));
        Exec(QStringLiteral("INSERT INTO frmtst (ident, nazev) VALUES (1, 'Alfa');\n"
                            "INSERT INTO frmtst (ident, nazev) VALUES (2, 'Beta');\n"));
        list = std::make_unique<TSQLListObject>();
        list->SetTableName(QStringLiteral("frmtst"));
        list->SetModel(m_model.get());
        list->LoadSQL(QStringLiteral("SELECT * FROM frmtst ORDER BY ident"));
        ASSERT_EQ(list->Count(), 2);
        list->GetItem(0)->BeginEdit();
        form.SetItem(list->GetItem(0));
    }
};

TEST_F(ItemStoreTest, DownStoresTheRecordThenMovesAndUpOnTheFirstDoesNothing)
{
    // Nahoru on the first record leaves the form where it is.
    form.bUp->click();
    EXPECT_EQ(form.Item(), list->GetItem(0));
    // There is no Commit here: Dolů still stores the typed text.
    form.edit->setText(QStringLiteral("Alfa 2"));
    form.bDown->click();
    EXPECT_EQ(Committed(QStringLiteral("SELECT nazev FROM frmtst WHERE ident=1")), QStringList{"Alfa 2"});
    EXPECT_EQ(form.Item(), list->GetItem(1));
    EXPECT_EQ(form.edit->text(), QStringLiteral("Beta"));
    form.bDown->click(); // the last record: nothing
    EXPECT_EQ(form.Item(), list->GetItem(1));
    EXPECT_EQ(errors.count, 0);
}

TEST_F(ItemStoreTest, AFailedSaveIsRolledBackShownAndTheDialogStays)
{
    // 29 characters against the 12 allowed, so the save before moving fails.
    form.edit->setText(QStringLiteral("Název delší než dvanáct znaků"));
    form.bDown->click();
    EXPECT_EQ(errors.count, 1);
    EXPECT_EQ(errors.last.mode, 1);
    // After the failure the form is still on the first record and the database keeps 'Alfa'.
    EXPECT_EQ(form.Item(), list->GetItem(0));
    EXPECT_EQ(Committed(QStringLiteral("SELECT nazev FROM frmtst WHERE ident=1")), QStringList{"Alfa"});
    EXPECT_FALSE(m_model->InTransaction()) << "the bracket never stays open";
    // The same record can then be corrected, and the next Dolů saves it.
    form.edit->setText(QStringLiteral("Alfa 3"));
    form.bDown->click();
    EXPECT_EQ(Committed(QStringLiteral("SELECT nazev FROM frmtst WHERE ident=1")), QStringList{"Alfa 3"});
}

TEST_F(ItemStoreTest, AReadOnlyRecordIsNeverStored)
{
    // A read-only record locks the edit and disables OK; the text below is set and committed from
    // code, not typed.
    form.SetItemReadOnly(true);
    EXPECT_TRUE(form.edit->isReadOnly());
    EXPECT_FALSE(form.bOK->isEnabled());
    form.edit->setText(QStringLiteral("Změna"));
    form.edit->Commit();
    form.bDown->click();
    // Dolů still moves on, but skips the save, so the database keeps 'Alfa'.
    EXPECT_EQ(form.Item(), list->GetItem(1));
    EXPECT_EQ(Committed(QStringLiteral("SELECT nazev FROM frmtst WHERE ident=1")), QStringList{"Alfa"});
}

} // namespace
} // namespace beacon
