// Data-bound controls: the field and its control follow each other, a refused text keeps the
// focus with its message, check boxes over texts and bits, the record combo, and bindings that
// end safely whichever of control and field goes first.
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"

#include "records/recordbase.h"
#include "testing/eventloop.h"
#include "qstringprint.h"
#include "testing/recordingui.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace beacon {
namespace {

using coretest::UiServicesScope;

// Checks the controls that show a record field and write it back. Each control binds through
// SetField, shows the field's display text at once, follows later changes made by code, and writes
// its trimmed text on Commit. A field holds one change listener, and that listener is dropped when
// its control is destroyed. A control whose fields are freed or replaced is left unbound. Check
// boxes map texts, or single bits of an integer, to their check state. The record combo keeps each
// item's value next to its caption and matches values either as texts or as scaled numbers.
TEST(BoundEdit, TheEditShowsTheFieldAndWritesItBackTrimmed)
{
    TZelFields fields;
    TZelField* name = fields.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("Alfa"));
    TTvEdit edit;
    edit.SetField(name);
    EXPECT_EQ(edit.text(), QStringLiteral("Alfa"));

    name->SetText(QStringLiteral("Beta"));
    EXPECT_EQ(edit.text(), QStringLiteral("Beta")) << "a change by code shows at once";

    edit.setText(QStringLiteral("  Gama s.r.o. "));
    EXPECT_TRUE(edit.Commit());
    EXPECT_EQ(name->GetText(), QStringLiteral("Gama s.r.o."));
    EXPECT_TRUE(name->Modified());
}

TEST(BoundEdit, ATextTheFieldRefusesKeepsTheFocusAndShowsTheMessageOnce)
{
    UiServicesScope<> ui;
    TZelFields fields;
    TZelField* count = fields.AddField(QStringLiteral("pocet"), zft_integer, QStringLiteral("3"));
    QWidget window;
    auto* edit = new TTvEdit(&window);
    auto* other = new TTvEdit(&window);
    edit->SetField(count);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    edit->setText(QStringLiteral("abc"));
    other->setFocus();
    // The refusal message arrives after the focus change, so events run until it shows. The extra
    // processEvents gives any second message a chance to appear, which the exact list below would
    // catch.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !ui->messages.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Nesprávný formát zápisu položky!")});
    EXPECT_TRUE(edit->hasFocus()) << "the focus stays in the refused edit";
}

TEST(BoundEdit, AControlOutlivesItsFieldAndAFieldItsControl)
{
    TTvEdit edit;
    {
        TZelFields fields;
        edit.SetField(fields.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("Alfa")));
    } // the record's fields are freed while the edit still shows them
    EXPECT_EQ(edit.Field(), nullptr);
    edit.setText(QStringLiteral("Beta"));
    // With the field gone the binding is empty, and Commit reports success because nothing is
    // pending.
    EXPECT_TRUE(edit.Commit()) << "nothing is written into a freed field";

    TZelFields fields;
    TZelField* name = fields.AddField(QStringLiteral("nazev"), zft_string);
    {
        TTvEdit shortLived;
        shortLived.SetField(name);
        // While bound, the field's OnChange holds the control's handler. Destroying the control
        // must clear it, or the SetText below would call into a freed object.
        EXPECT_TRUE(static_cast<bool>(name->OnChange()));
    }
    EXPECT_FALSE(static_cast<bool>(name->OnChange())) << "the binding ends with the control";
    name->SetText(QStringLiteral("Gama")); // no call reaches the freed edit
}

TEST(BoundEdit, CancelEditLeavesTheEditWithoutItsReplacedField)
{
    TSQLItemObject record;
    record.GetFields().AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("Alfa"));
    record.HookFields();
    record.BeginEdit();
    TTvEdit edit;
    edit.SetField(record.FieldByName(QStringLiteral("nazev")));
    edit.setText(QStringLiteral("Beta"));
    edit.Commit();
    record.CancelEdit(); // the fields are put back from the snapshot as new fields
    // The edit lets go of the replaced field object. The later commit therefore writes nowhere,
    // and the restored value stays Alfa.
    EXPECT_EQ(edit.Field(), nullptr);
    EXPECT_EQ(record.FieldByName(QStringLiteral("nazev"))->GetText(), QStringLiteral("Alfa"));
    edit.setText(QStringLiteral("Delta"));
    EXPECT_TRUE(edit.Commit());
    EXPECT_EQ(record.FieldByName(QStringLiteral("nazev"))->GetText(), QStringLiteral("Alfa"));
}

TEST(BoundMemo, ThePlainMemoFollowsItsFieldTheScriptMemoDoesNot)
{
    TZelFields fields;
    TZelField* note = fields.AddField(QStringLiteral("poznam"), zft_memo, QStringLiteral("řádek 1\nřádek 2"));
    TTvMemoEdit memo;
    TTvSynMemoEdit script;
    memo.SetField(note);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("řádek 1\nřádek 2"));
    script.SetField(note); // the last control bound is the field's listener
    note->SetText(QStringLiteral("jiný text"));
    // The script memo does not follow changes, so it keeps its text from binding time even though
    // it is now the field's listener.
    EXPECT_EQ(script.toPlainText(), QStringLiteral("řádek 1\nřádek 2"));
    // Binding again makes the plain memo the listener once more.
    memo.SetField(note);
    note->SetText(QStringLiteral("třetí"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("třetí"));
    memo.setPlainText(QStringLiteral("  nový\n "));
    // Commit trims spaces and line breaks at both ends: "  nový\n " becomes "nový".
    memo.Commit();
    EXPECT_EQ(note->GetText(), QStringLiteral("nový"));
}

TEST(BoundCheckBox, TwoTextsCheckAndUncheckAnyOtherShowsGrey)
{
    struct Case
    {
        const char* text;
        Qt::CheckState state;
    };
    // With the default true and false texts, 1 checks and 0 unchecks. Any other text, the empty
    // one included, gives the third state.
    for (const Case& c : {Case{"1", Qt::Checked}, Case{"0", Qt::Unchecked}, Case{"2", Qt::PartiallyChecked},
                          Case{"", Qt::PartiallyChecked}}) {
        TZelFields fields;
        TZelField* flag = fields.AddField(QStringLiteral("aktivni"), zft_string, QString::fromUtf8(c.text));
        TTVCheckBox box;
        box.SetField(flag);
        EXPECT_EQ(box.checkState(), c.state) << c.text;
    }
    TZelFields fields;
    TZelField* flag = fields.AddField(QStringLiteral("aktivni"), zft_string, QStringLiteral("2"));
    TTVCheckBox box;
    box.ValueTrue = QStringLiteral("A");
    box.ValueFalse = QStringLiteral("N");
    box.SetField(flag);
    // From the third state a click checks the box and writes ValueTrue; the next click writes
    // ValueFalse.
    box.click();
    EXPECT_EQ(flag->GetText(), QStringLiteral("A"));
    box.click();
    EXPECT_EQ(flag->GetText(), QStringLiteral("N"));
    flag->SetText(QStringLiteral("A"));
    EXPECT_EQ(box.checkState(), Qt::Checked);
    flag->SetText(QStringLiteral("x"));
    EXPECT_EQ(box.checkState(), Qt::Checked) << "another text leaves the box as it is";
}

TEST(BoundCheckBox, ABitBoxChangesItsBitOnly)
{
    TZelFields fields;
    // 1030 is 1024 + 4 + 2, so bit 10 is set and bit 0 is clear.
    TZelField* days = fields.AddField(QStringLiteral("dny"), zft_integer, QStringLiteral("1030"));
    TTvBitCheckBox bit10;
    bit10.Bit = 10;
    bit10.SetField(days);
    EXPECT_EQ(bit10.checkState(), Qt::Checked);
    // Clearing bit 10 leaves 4 + 2 = 6, with the other bits kept.
    bit10.click();
    EXPECT_EQ(days->GetAsInteger(), 6);
    // Bit stays at its default here, which the expectations treat as bit 0: 6 has it clear, and
    // setting it gives 7.
    TTvBitCheckBox bit0;
    bit0.SetField(days);
    EXPECT_EQ(bit0.checkState(), Qt::Unchecked);
    bit0.click();
    EXPECT_EQ(days->GetAsInteger(), 7);
    // Setting bit 11 of 0 gives 2^11 = 2048.
    EXPECT_EQ(WithBit(0, 11, true), 2048);
}

// A list of records made in memory: ident and name, and one record without a name.
std::unique_ptr<TSQLListObject> Users()
{
    // Each record gets an integer ident. Every record except the one with an empty name also gets
    // the caption field jmeno.
    auto list = std::make_unique<TSQLListObject>();
    const auto add = [&](const QString& ident, const QString& name) {
        auto item = std::make_unique<TSQLItemObject>();
        item->GetFields().AddField(QStringLiteral("ident"), zft_integer, ident);
        if (!name.isEmpty())
            item->GetFields().AddField(QStringLiteral("jmeno"), zft_string, name);
        list->AdoptItem(std::move(item));
    };
    add(QStringLiteral("10"), QStringLiteral("Novák"));
    add(QStringLiteral("11"), QString()); // no name: no item
    add(QStringLiteral("12"), QStringLiteral("Dvořák"));
    add(QStringLiteral("13"), QStringLiteral("Svoboda"));
    return list;
}

TEST(PelComboBox, ANullItemFirstAndEachPickWritesItsOwnValue)
{
    auto users = Users();
    TZelFields fields;
    TZelField* owner = fields.AddField(QStringLiteral("vlastnik"), zft_integer);
    TPelComboBox combo;
    combo.UseNull = true;
    combo.NullValue = QStringLiteral("0");
    combo.NullCaption = QStringLiteral("není");
    int changes = 0;
    combo.OnChangeItem = [&] { ++changes; };
    combo.SetListSource(users.get());
    combo.SetListFieldName(QStringLiteral("jmeno"));
    combo.SetListFieldValue(QStringLiteral("ident"));
    combo.SetField(owner);
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("není"));

    // The items are none, Novák, Dvořák and Svoboda. List position 1 holds record 11, which has no
    // item. Index 2 still writes 12 because the value comes from the item itself.
    combo.activated(2); // Dvořák: the record without a name before it does not shift the value
    EXPECT_EQ(owner->GetText(), QStringLiteral("12"));
    EXPECT_EQ(combo.currentIndex(), 2);
    // Index 0 is the null item and writes NullValue. OnChangeItem runs once per pick, two in all.
    combo.activated(0);
    EXPECT_EQ(owner->GetText(), QStringLiteral("0"));
    EXPECT_EQ(changes, 2);

    // Setting the field by code reselects the matching item without any user pick.
    owner->SetText(QStringLiteral("13"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Svoboda")) << "a change of the field selects its item";
}

TEST(PelComboBox, RoundedValuesMatchAsNumbersScaledByEToThePower)
{
    TPelComboBox combo;
    // 12:30 as a fraction of a day is 0.52083, times 54.598 about 28.44. 12:29 is 0.52014, about
    // 28.40. Both round to 28 and match, while 12:00 gives 27.30, which rounds to 27.
    combo.Rounded = 4; // times e^4 = 54.598: half-hour steps of a day stay apart
    // Values are given with a decimal comma.
    const QString half = QString::number(12.5 / 24, 'f', 10).replace(u'.', u',');
    EXPECT_TRUE(combo.ValuesMatch(half, QString::number((12 * 60 + 29) / 1440.0, 'f', 10).replace(u'.', u',')));
    EXPECT_FALSE(combo.ValuesMatch(half, QString::number(12.0 / 24, 'f', 10).replace(u'.', u',')));
    combo.Rounded = 0;
    // With Rounded at 0, values match only as texts, so 1,0 and 1 differ.
    EXPECT_FALSE(combo.ValuesMatch(QStringLiteral("1,0"), QStringLiteral("1")));
}

} // namespace
} // namespace beacon
