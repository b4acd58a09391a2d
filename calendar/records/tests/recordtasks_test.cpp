// Reminder tasks of a business record: a date parameter with a calendar keeps a task there from
// the date to the next day; changing the date moves the same task, clearing it removes the task,
// deleting the record deletes its tasks (those another user made too), and a task moved by the
// calendar gives the record its date back.
#include "calendar/records/tests/calendarfixture.h"
#include "testing/recordingui.h"

namespace beacon::caltest {
namespace {

using dbtest::TZakazkItem;

class RecordTasks : public CalendarFixture
{
protected:
    void SetUp() override
    {
        CalendarFixture::SetUp();
        if (!m_model)
            return;
        // Orders (type 40) with a deadline whose reminder goes to calendar 1; the shipped cash book is
        // object type 40 too, and its rows give way to the orders.
        m_model->ExecScriptText(QStringLiteral(
            "DELETE FROM syspar WHERE typobj=40;\n"
            "DELETE FROM cisval WHERE cislst=7 AND cisval=40;\n"
            "CREATE TABLE zakazk (ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, usride INTEGER, sysgrp INTEGER, "
            "sysclr INTEGER, nazev VARCHAR(60));\n"
            "CREATE GENERATOR GEN_ZAKAZK;\n"
            "INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, hlpint, stdusr) VALUES (901, 40, 'termin', 3, "
            "'Termín dodání', 0, 1);\n"
            "INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, hlpint, stdusr) VALUES (902, 40, 'cislo', 2, "
            "'Číslo', 0, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (9000, 7, 40, 'Zakázka', 400);\n"));
    }

    coretest::UiServicesScope<> m_ui;

    std::unique_ptr<TZakazkItem> NewOrder()
    {
        auto order = NewSQLObject<TZakazkItem>();
        order->SetModel(m_model.get());
        order->InitNew();
        order->SetNew(true);
        order->BeginEdit();
        return order;
    }
    QStringList Tasks() const
    {
        return Committed(QStringLiteral("SELECT i_subjec, CAST(i_platod AS DATE) AS f, CAST(i_platdo AS DATE) AS t, fldend, reftyp, "
                                        "evical, i_descpt FROM calitm ORDER BY ident"));
    }
};

TEST_F(RecordTasks, ADeadlineKeepsItsTaskInTheCalendar)
{
    auto order = NewOrder();
    order->ParamByName(QStringLiteral("termin"))->GetValueField()->SetAsDateTime(At(2024, 3, 10, 14, 30).ToDays());
    order->EndEdit();
    order->Save();
    EXPECT_EQ(Tasks(), QStringList{QStringLiteral("Zakázka|10.3.2024|11.3.2024|termin|40|1|Termín dodání")});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE refeid=%1").arg(order->Ident())), 1);
    EXPECT_EQ(m_ui->balloons, QStringList{QStringLiteral("Nové upozornění: Zakázka dne 10.3.2024")});

    // Another date moves the same task; its occurrence is made anew.
    order->BeginEdit();
    order->ParamByName(QStringLiteral("termin"))->GetValueField()->SetAsDateTime(At(2024, 3, 12).ToDays());
    order->EndEdit();
    order->Save();
    EXPECT_EQ(Tasks(), QStringList{QStringLiteral("Zakázka|12.3.2024|13.3.2024|termin|40|1|Termín dodání")});
    EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(platod AS DATE) FROM calpol")), QStringList{QStringLiteral("12.3.2024")});

    // A task moved in the calendar gives the order its date back (the day before the task's end).
    TKobCalitmEventList& tasks = GetTasks(*order);
    TKobCalitmItem* task = tasks.GetCalitm(0);
    TKobCalpolItem* occurrence = task->GetOccurrences().GetOccurrence(0);
    occurrence->BeginEdit();
    occurrence->SetTimes(At(2024, 3, 15), At(2024, 3, 16));
    occurrence->EndEdit();
    order->TaskDateChanged(*task, *occurrence);
    EXPECT_EQ(TimeOf(order->ParamByName(QStringLiteral("termin"))->GetValueField()), At(2024, 3, 15));

    // An empty date removes the task: into the recycle group, without occurrences.
    order->BeginEdit();
    order->ParamByName(QStringLiteral("termin"))->GetValueField()->SetText(QString());
    order->EndEdit();
    order->Save();
    EXPECT_EQ(Committed(QStringLiteral("SELECT sysgrp, usride FROM calitm")), QStringList{QStringLiteral("1|2")});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol")), 0);
}

TEST_F(RecordTasks, DeletingTheRecordDeletesAllItsTasks)
{
    auto order = NewOrder();
    order->ParamByName(QStringLiteral("termin"))->GetValueField()->SetAsDateTime(At(2024, 3, 10).ToDays());
    order->EndEdit();
    order->Save();
    // A task of the same order that user 7 may not read.
    m_model->ExecScriptText(QStringLiteral("INSERT INTO calitm (ident, typobj, usride, sysgrp, sysclr, evical, reftyp, refeid, "
                                           "fldend, i_subjec) VALUES (900, 1010, 8, 2000, 5, 2, 40, %1, 'termin', 'cizí');\n"
                                           "INSERT INTO calpol (ident, calitm, evical) VALUES (900, 900, 2);\n")
                                .arg(order->Ident()));
    const QString counts = QStringLiteral("SELECT (SELECT COUNT(*) FROM calitm) AS a, (SELECT COUNT(*) FROM calpol) AS b FROM rdb$database");
    EXPECT_EQ(Committed(counts), QStringList{QStringLiteral("2|2")});
    order->Delete();
    EXPECT_EQ(Committed(counts), QStringList{QStringLiteral("0|0")});
}

TEST_F(RecordTasks, RecordsWithoutReminderDatesReadNoTasks)
{
    // Changing a parameter of a type without calendar dates asks nothing of the calendar.
    m_model->ExecScriptText(QStringLiteral("UPDATE syspar SET stdusr=0 WHERE ident=901;\n"));
    auto order = NewOrder();
    order->ParamByName(QStringLiteral("cislo"))->GetValueField()->SetText(QStringLiteral("7"));
    EXPECT_EQ(order->TaskList(), nullptr);
}

// The record dialog shows a task by the from of its first occurrence, its calendar's name and its
// texts; a new task, not yet expanded, has no date.
TEST_F(RecordTasks, ATaskIsShownByItsFirstOccurrenceItsCalendarAndItsTexts)
{
    m_model->ExecScriptText(QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) SELECT GEN_ID(GEN_PARVAL, 1), "
                                           "14, 1, ident, 'Porady' FROM syspar WHERE typobj=1000 AND nazpar='nazkal';\n"));
    auto order = NewOrder();
    order->ParamByName(QStringLiteral("termin"))->GetValueField()->SetAsDateTime(At(2024, 3, 10, 14, 30).ToDays());
    order->EndEdit();
    order->Save();
    auto stored = NewSQLObject<TZakazkItem>();
    stored->SetModel(m_model.get());
    stored->LoadById(order->Ident());
    TKobCalitmEventList& tasks = GetTasks(*stored);
    ASSERT_EQ(tasks.Count(), 1);
    QStringList texts;
    for (const char* column : {"platod", "evical", "descpt", "subjec", "nic"})
        texts << RecordTaskText(*tasks.GetItem(0), QLatin1String(column));
    EXPECT_EQ(texts, (QStringList{"10.3.2024", "Porady", "Termín dodání", "Zakázka", ""}));

    TSQLItemObject* fresh = tasks.NewItem();
    fresh->SetModel(m_model.get());
    fresh->InitNew();
    fresh->SetNew(true);
    EXPECT_EQ(RecordTaskText(*fresh, QStringLiteral("platod")), QString());
    EXPECT_EQ(RecordTaskText(*stored, QStringLiteral("cislo")), QString()) << "no calendar item";
    tasks.FreeItem(fresh);
}

} // namespace
} // namespace beacon::caltest
