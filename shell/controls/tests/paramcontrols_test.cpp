// The controls bound to parameter values, on a real database: Czech numbers and dates read or
// refused with the record left as it was, the rights rule, a new code-list value typed into the
// combo and written in a bracket of its own, and the change history on Ctrl+G.
#include "shell/controls/paramcontrols.h"

#include "base/formatsettings.h"
#include "shell/testing/scriptedui.h"
#include "testing/paramsfixture.h"
#include "qstringprint.h"

#include <QTest>

namespace beacon {
namespace {

// Checks the controls bound to one parameter of an order record. Each control takes the
// parameter's value field and writes it on Commit. When a text cannot be read, the value stays and
// one message shows after the focus events. The fixture stores order 1 of user 7, order 2 of user
// 8 in group 41, and order 3 of type 42. It leaves Jan Novák, ident 7, as the only user, whose
// name appears in the change history. MessagesAfterEvents runs pending events before reading the
// messages.
struct ParamControlsTest : paramtest::ParamsFixture
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        // 1 is the user's own order, 2 belongs to user 8 in group 41 where user 7 has no rights,
        // 3 is the user's own record of type 42 (dates and a long text).
        Exec(QStringLiteral("INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'vlastní');\n"
                            "INSERT INTO zakazk VALUES (2, 40, 8, 41, 0, 'cizí');\n"
                            "INSERT INTO zakazk VALUES (3, 42, 7, 40, 0, 'termíny');\n"
                            "DELETE FROM usride;\n"
                            "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (7, 'jan', 'Jan Novák', 0);\n"));
    }
    // The messages shown once the focus changes are over.
    QStringList MessagesAfterEvents()
    {
        QCoreApplication::processEvents();
        return ui->messages;
    }
};

TEST_F(ParamControlsTest, ANumberIsReadInCzechAndAnotherTextIsRefusedWithTheRecordUnchanged)
{
    auto order = StoredOrder(1);
    order->BeginEdit();
    TQDMEdit edit;
    edit.SetParam(order->ParamByName(QStringLiteral("cislo")));
    ASSERT_TRUE(edit.isEnabled());
    TZelField& value = *order->ParamByName(QStringLiteral("cislo"))->GetValueField();

    // 12,5 uses the decimal comma and reads as 12.5.
    edit.setText(QStringLiteral("12,5"));
    EXPECT_TRUE(edit.Commit());
    EXPECT_DOUBLE_EQ(value.GetAsFloat(), 12.5);

    // Letters, a second separator and stray words are each refused.
    for (const char* bad : {"abc", "12.5.", "1 2 x"}) {
        // The messages are cleared for each case, so each bad text must give exactly one message.
        ui->messages.clear();
        edit.setText(QString::fromUtf8(bad));
        EXPECT_FALSE(edit.Commit()) << bad;
        EXPECT_DOUBLE_EQ(value.GetAsFloat(), 12.5) << bad << ": the value stays";
        EXPECT_EQ(MessagesAfterEvents(), QStringList{kBadFieldFormat}) << bad;
    }
    // A value changed by code shows at once.
    value.SetAsFloat(3);
    EXPECT_EQ(edit.text(), value.GetDisplayText());
}

TEST_F(ParamControlsTest, ControlsOfARecordTheUserMayNotWriteAreDisabled)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<paramtest::TZakazkItem>()> record;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"own stored record", [this] { return StoredOrder(1); }, true},
        {"another user's record without the write right", [this] { return StoredOrder(2); }, false},
        {"a new record of the user", [this] { return NewOrder(QStringLiteral("nová")); }, true},
    };
    // Each case binds an edit, a combo and a memo to the same record. Write rights decide whether
    // they are enabled, and a new record of the user counts as writable.
    for (const Case& c : cases) {
        auto order = c.record();
        TQDMEdit edit;
        TQDMComboBox combo;
        TQdmMemo memo;
        edit.SetParam(order->ParamByName(QStringLiteral("cislo")));
        combo.SetParam(order->ParamByName(QStringLiteral("stav")));
        memo.SetParam(order->ParamByName(QStringLiteral("popis")));
        for (QWidget* control : std::initializer_list<QWidget*>{&edit, &combo, &memo})
            EXPECT_EQ(control->isEnabled(), c.enabled) << c.what << " " << control->metaObject()->className();
    }
    // Binding never enables a control the window disabled.
    auto own = StoredOrder(1);
    TQDMEdit edit;
    edit.setEnabled(false);
    // Binding leaves an edit the window disabled still disabled.
    edit.SetParam(own->ParamByName(QStringLiteral("cislo")));
    EXPECT_FALSE(edit.isEnabled());
}

TEST_F(ParamControlsTest, ADateIsTypedPickedOrClearedAndANonDateIsRefused)
{
    auto record = StoredOrder(3);
    record->BeginEdit();
    TQDMparamsItem& termin = *record->ParamByName(QStringLiteral("termin"));
    TZelField& value = *termin.GetValueField();
    TQDMDateEdit date;
    date.Setparams(&termin);
    EXPECT_TRUE(date.text().isEmpty()) << "an empty date looks empty";
    // NotNULL reports whether the value holds a date.
    EXPECT_FALSE(date.NotNULL());
    EXPECT_EQ(date.CalendarDate(), QDate::currentDate()) << "its calendar opens on today";

    // Dates are typed as day.month.year, so 5.3.2024 is 5 March 2024.
    date.setText(QStringLiteral("5.3.2024"));
    EXPECT_TRUE(date.Commit());
    EXPECT_EQ(FormatSettings::ToQDate(value.GetAsDateTime()), QDate(2024, 3, 5));
    EXPECT_TRUE(date.NotNULL());
    EXPECT_EQ(date.CalendarDate(), QDate(2024, 3, 5));

    // 31.2.2024 names a day February lacks, 5.13.2024 a thirteenth month, and zítra is no date.
    // Each is refused with the date message, and the value stays 5 March.
    for (const char* bad : {"31.2.2024", "zítra", "5.13.2024"}) {
        ui->messages.clear();
        date.setText(QString::fromUtf8(bad));
        EXPECT_FALSE(date.Commit()) << bad;
        EXPECT_EQ(FormatSettings::ToQDate(value.GetAsDateTime()), QDate(2024, 3, 5)) << bad;
        EXPECT_EQ(MessagesAfterEvents(), QStringList{kBadDateFormat}) << bad;
    }

    // A day picked in the calendar writes the value at once, and the text is redrawn from it.
    date.DayPicked(QDate(2024, 4, 1));
    EXPECT_EQ(FormatSettings::ToQDate(value.GetAsDateTime()), QDate(2024, 4, 1));
    EXPECT_EQ(date.text(), value.GetDisplayText()) << "the edit follows its value";

    // An empty text is accepted and clears the value, unlike the refused texts.
    date.setText(QString());
    EXPECT_TRUE(date.Commit());
    EXPECT_TRUE(value.IsEmpty()) << "an empty text empties the value";
    EXPECT_FALSE(date.NotNULL());
}

TEST_F(ParamControlsTest, AnEndShownAsItsLastDayKeepsTheDayAfterAsItsValue)
{
    auto record = StoredOrder(3);
    record->BeginEdit();
    TQDMparamsItem& termin = *record->ParamByName(QStringLiteral("termin"));
    TZelField& value = *termin.GetValueField();
    TQDMDateEdit date;
    // With this set, the edit shows the day before the stored value and stores the day after the
    // typed text.
    date.SetShowsLastDay(true);
    date.Setparams(&termin);
    EXPECT_TRUE(date.text().isEmpty()) << "no end looks empty";

    // Typed, picked in the calendar, and set by code: the value is always the day after the shown one.
    date.setText(QStringLiteral("29.5.2024"));
    EXPECT_TRUE(date.Commit());
    // Typing 29.5.2024 stores 30.5.2024.
    EXPECT_EQ(FormatSettings::ToQDate(value.GetAsDateTime()), QDate(2024, 5, 30));
    EXPECT_EQ(date.text(), QStringLiteral("29.5.2024"));
    EXPECT_EQ(date.CalendarDate(), QDate(2024, 5, 29));
    // Committing the unchanged text moves nothing.
    EXPECT_TRUE(date.Commit());
    // Were the shown text read again as a new date, the value would step on to 31 May.
    EXPECT_EQ(FormatSettings::ToQDate(value.GetAsDateTime()), QDate(2024, 5, 30));
    date.DayPicked(QDate(2024, 12, 31));
    // Picking 31.12.2024 stores the following day, 1.1.2025, across the year end.
    EXPECT_EQ(FormatSettings::ToQDate(value.GetAsDateTime()), QDate(2025, 1, 1));
    EXPECT_EQ(date.text(), QStringLiteral("31.12.2024"));
    value.SetAsDateTime(FormatSettings::FromQDate(QDate(2024, 3, 1)));
    // A value of 1.3.2024 shows as 29.2.2024, since 2024 is a leap year.
    EXPECT_EQ(date.text(), QStringLiteral("29.2.2024"));

    date.setText(QString());
    EXPECT_TRUE(date.Commit());
    EXPECT_TRUE(value.IsEmpty());
}

TEST_F(ParamControlsTest, ATypedTextBecomesANewValueOfTheCodeListInItsOwnBracket)
{
    auto order = StoredOrder(1);
    order->BeginEdit();
    TQDMparamsItem& stav = *order->ParamByName(QStringLiteral("stav"));
    // stav holds code-list value 2, which the combo shows as hotová among three items.
    stav.GetValueField()->SetAsFloat(2);
    TQDMComboBox combo;
    combo.SetParam(&stav);
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentText(), QStringLiteral("hotová"));

    // An existing caption in another case is that value, not a new one.
    combo.lineEdit()->setText(QStringLiteral("ZRUŠENÁ"));
    EXPECT_TRUE(combo.Commit());
    // Code list 50 still has three values, so no row was added for ZRUŠENÁ.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=50")), 3);

    combo.lineEdit()->setText(QStringLiteral("archivovaná"));
    EXPECT_TRUE(combo.Commit());
    // The new caption gets value 6 and is readable as committed at once.
    EXPECT_EQ(Committed(QStringLiteral("SELECT cisval FROM cisval WHERE cislst=50 AND ciscap='archivovaná'")),
              QStringList{"6"})
        << "numbered after the highest value and committed at once";
    EXPECT_DOUBLE_EQ(stav.GetValueField()->GetAsFloat(), 6);
    // The combo fills again with four items, the new one selected.
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.currentText(), QStringLiteral("archivovaná"));
    EXPECT_FALSE(m_model->InTransaction());
}

TEST_F(ParamControlsTest, TheRecordsComboOffersReadableRecordsWithTheFieldAndWritesThePickedIdent)
{
    // 2 may not be read (and gives no item); 3 has no value of its own (the default shows).
    Exec(QStringLiteral("INSERT INTO zakazk VALUES (4, 40, 7, 40, 0, 'čtvrtá');\n"
                        "INSERT INTO zakazk VALUES (5, 40, 7, 40, 0, 'pátá');\n"
                        "INSERT INTO parval VALUES (1, 5, 1, 402, 'první', NULL, NULL, NULL);\n"
                        "INSERT INTO parval VALUES (2, 5, 2, 402, 'cizí', NULL, NULL, NULL);\n"
                        "INSERT INTO parval VALUES (4, 5, 4, 402, 'čtvrtá', NULL, NULL, NULL);\n"
                        "INSERT INTO parval VALUES (5, 5, 5, 402, 'pátá', NULL, NULL, NULL);\n"
                        "INSERT INTO parval VALUES (6, 5, 4, 401, NULL, 5, NULL, NULL);\n"));
    // The list is loaded after the inserts above, so it sees orders 4 and 5 and their values.
    auto records = LoadedOrders();
    auto order = StoredOrder(4);
    order->BeginEdit();
    // This is the value field the combo writes; it starts at 5, which names order 5.
    TZelField& value = *order->ParamByName(QStringLiteral("cislo"))->GetValueField();

    TQDMApplsComboBox combo;
    // NullCaption is left empty, so the null item shows its NullValue, 0.
    combo.UseNull = true;
    combo.NullValue = QStringLiteral("0");
    combo.SetListFieldName(QStringLiteral("popis"));
    combo.SetParam(order->ParamByName(QStringLiteral("cislo")));
    combo.SetParametry(records.get());
    EXPECT_FALSE(combo.isEditable());
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    // The null item comes first, then one item per readable order.
    EXPECT_EQ(items, (QStringList{QStringLiteral("0"), QStringLiteral("první"), QStringLiteral("nic"), QStringLiteral("čtvrtá"),
                                  QStringLiteral("pátá")}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("pátá")) << "the value 5 names record 5";

    const struct
    {
        QString pick;
        QString value;
    } picks[] = {{QStringLiteral("čtvrtá"), QStringLiteral("4")}, {QStringLiteral("první"), QStringLiteral("1")},
                 {QStringLiteral("nic"), QStringLiteral("3")},
                 {QStringLiteral("0"), QStringLiteral("0")}, {QStringLiteral("pátá"), QStringLiteral("5")}};
    // Each pick sets the index and emits activated as a user choice would. The picked order's
    // ident is written, so nic gives 3.
    for (const auto& p : picks) {
        const int index = combo.findText(p.pick);
        ASSERT_GE(index, 0) << p.pick.toStdString();
        combo.setCurrentIndex(index);
        emit combo.activated(index);
        EXPECT_EQ(value.GetText(), p.value) << p.pick.toStdString();
    }
    // A value changed elsewhere selects its record.
    value.SetText(QStringLiteral("1"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("první"));
}

TEST_F(ParamControlsTest, CtrlGShowsTheHistoryNewestFirst)
{
    // Two edits of popis, each saved, leave two history entries.
    for (const char* text : {"první", "druhý"}) {
        auto order = StoredOrder(1);
        order->BeginEdit();
        order->ParamByName(QStringLiteral("popis"))->SetText(QString::fromUtf8(text));
        order->EndEdit();
        SaveInBracket(*m_model, *order);
    }
    auto order = StoredOrder(1);
    TQDMEdit edit;
    edit.SetParam(order->ParamByName(QStringLiteral("popis")));
    // Ctrl+G shows the whole history as a single message.
    QTest::keyClick(&edit, Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(ui->messages.size(), 1);
    // Entries end with CR LF, the last one too, so two entries split into three parts, the last
    // one empty.
    const QStringList lines = ui->messages.front().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3) << qPrintable(ui->messages.front());
    // Newest first; each line ends with the user's real name in brackets and the text.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - [Jan Novák] druhý"))) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" - [Jan Novák] první"))) << qPrintable(lines[1]);
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(edit.text(), QStringLiteral("druhý")) << "Ctrl+G types nothing";
}

} // namespace
} // namespace beacon
