// The button that offers to save its record before it drops its menu, on a real database: the
// question and its two answers, the save in one bracket, and a user without the write right, whom
// the press never lets save.
#include "shell/controls/dropdownbuttons.h"

#include "shell/testing/scriptedui.h"
#include "testing/paramsfixture.h"
#include "qstringprint.h"

#include <QMenu>
#include <QTest>

namespace beacon {
namespace {

// Each test presses the button with a scripted UI: a test queues answers in ui->answers before the
// press and reads the questions asked and the messages shown from ui afterwards.
struct SaveFirstTest : paramtest::ParamsFixture
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    QMenu menu;
    TQDIButton button{QStringLiteral("Další funkce...")};
    // Counts the menu's aboutToShow signals, that is, how many presses actually dropped the menu.
    int dropped = 0;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        // 1 is the user's own; 2 belongs to user 8 in group 41, where user 7 has no rights.
        Exec(QStringLiteral("INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'vlastní');\n"
                            "INSERT INTO zakazk VALUES (2, 40, 8, 41, 0, 'cizí');\n"));
        menu.addAction(QStringLiteral("Vytvořit dokument WORD z šablony"));
        QObject::connect(&menu, &QMenu::aboutToShow, [this] { ++dropped; });
        button.SetDropDownMenu(&menu);
        // With CheckSave on, a press on a modified record first asks whether to save it.
        button.CheckSave = true;
        button.show();
    }
    void TearDown() override
    {
        // Hides any menu a press left open before the fixture's database is torn down.
        menu.hide();
        ParamsFixture::TearDown();
    }
    void Press() { QTest::mousePress(&button, Qt::LeftButton); }
    // The committed value of parameter 401 of the order with this ident; an empty list means no
    // such row was saved.
    QStringList StoredNumber(int ident)
    {
        return Committed(QStringLiteral("SELECT valnum FROM parval WHERE reftbl=5 AND refeid=%1 AND syspar=401")
                             .arg(ident));
    }
};

TEST_F(SaveFirstTest, AnUnchangedRecordDropsTheMenuWithoutAsking)
{
    // No BeginEdit and no change, so the record is not modified and the press goes straight to the
    // menu.
    auto order = StoredOrder(1);
    button.params = order.get();
    Press();
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(ui->questions.isEmpty());
}

TEST_F(SaveFirstTest, TheAnswerDecidesWhetherTheRecordIsSavedAndTheMenuDrops)
{
    struct Case
    {
        UiAnswer answer;
        QStringList stored;
        int dropped;
        bool modifiedAfter;
    };
    // No keeps the edit unsaved and the menu closed; Yes stores "42", drops the menu once and
    // leaves the record unmodified.
    const std::vector<Case> cases = {
        {UiAnswer::No, {}, 0, true},
        {UiAnswer::Yes, {"42"}, 1, false},
    };
    for (const Case& c : cases) {
        // Each case loads order 1 anew and edits it again, so the unsaved edit of the No case does
        // not carry into the Yes case.
        auto order = StoredOrder(1);
        order->BeginEdit();
        order->ParamByName(QStringLiteral("cislo"))->SetText(QStringLiteral("42"));
        ASSERT_TRUE(order->IsModified());
        button.params = order.get();
        // The counters are reset per case, and one answer is queued for the single question of
        // each press.
        dropped = 0;
        ui->questions.clear();
        ui->answers.push_back(c.answer);
        Press();
        EXPECT_EQ(ui->questions, QStringList{kSaveFirstQuestion});
        EXPECT_EQ(kSaveFirstQuestion,
                  QStringLiteral("Nejdříve se musí data uložit?\r\nPřejete si uložit změny nyní?"));
        EXPECT_EQ(StoredNumber(1), c.stored);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(order->IsModified(), c.modifiedAfter);
        EXPECT_FALSE(m_model->InTransaction()) << "the bracket never stays open";
        // Closes the menu the Yes case dropped, so that every case starts with it closed.
        menu.hide();
    }
    // Of the two cases only Yes saved, so exactly one history row of parameter 401 is expected.
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM parlog WHERE syspar=401")), QStringList{"1"})
        << "the save writes the value's history in the same bracket";
}

TEST_F(SaveFirstTest, AUserWithoutTheWriteRightIsToldAndNothingIsSaved)
{
    // Order 2 belongs to user 8 in group 41, where user 7 has no rights; a Yes is still queued to
    // show that even a willing answer saves nothing.
    auto order = StoredOrder(2);
    order->BeginEdit();
    order->ParamByName(QStringLiteral("cislo"))->SetText(QStringLiteral("7"));
    button.params = order.get();
    ui->answers.push_back(UiAnswer::Yes);
    Press();
    // The refusal is a message, and afterwards nothing is stored, the menu stays closed and no
    // transaction is left open.
    EXPECT_EQ(ui->messages, QStringList{"Nemáte dostatečná oprávnění pro zápis údajů"});
    EXPECT_TRUE(StoredNumber(2).isEmpty());
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(m_model->InTransaction());
}

} // namespace
} // namespace beacon
