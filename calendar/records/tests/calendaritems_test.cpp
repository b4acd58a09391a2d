// Calendar items on the database: parameter rules, validation, creatable calendars and moving an
// item between calendars, the expansion into stored occurrences with their reminders, the delete
// cascade, and the scopes of changing and deleting one occurrence.
#include "calendar/records/tests/calendarfixture.h"
#include "testing/failures.h"

namespace beacon::caltest {
namespace {

// Adds nothing to the fixture: each test starts on the seeded database with calendars 1 and 2,
// user 7 and the clock fixed at 08:00 on 13 May 2024.
class CalendarItems : public CalendarFixture
{
};

TEST_F(CalendarItems, ParameterChangesFollowTheItemRules)
{
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 20));
    TKobCalitmItem* item = calendar->NewEvent();
    TZelField* from = item->FieldByName(QStringLiteral("i_platod"));
    TZelField* to = item->FieldByName(QStringLiteral("i_platdo"));
    // A new item starts now (08:00 on the fixed clock), half an hour long.
    EXPECT_EQ(item->From(), At(2024, 5, 13, 8, 0));
    EXPECT_EQ(item->To(), At(2024, 5, 13, 8, 30));
    // From 10:10 with no length: 10:00 to 10:30.
    SetTime(to, At(2024, 5, 13, 8, 0));
    // The `to` was first set to the item's own from, so the item has no length here; a from of
    // 10:10 is rounded down to the half hour, 10:00, and with no length the item gets the half
    // hour it starts with, so it ends at 10:30.
    SetTime(from, At(2024, 5, 14, 10, 10));
    EXPECT_EQ(item->From(), At(2024, 5, 14, 10, 0));
    EXPECT_EQ(item->To(), At(2024, 5, 14, 10, 30));
    // Moving the start keeps the length.
    SetTime(to, At(2024, 5, 14, 12, 0));
    // The `to` of 12:00 on the 14th made the item two hours long (10:00 to 12:00); the from of
    // 9:15 rounds to 9:00 and `to` follows it to 11:00.
    SetTime(from, At(2024, 5, 15, 9, 15));
    EXPECT_EQ(item->From(), At(2024, 5, 15, 9, 0));
    EXPECT_EQ(item->To(), At(2024, 5, 15, 11, 0));

    // The place is copied into i_gpsloc: "Brno" is stored as "cz, Brno", while "Praha, CZ" is kept
    // as it was written.
    TZelField* place = item->FieldByName(QStringLiteral("i_wheris"));
    place->SetText(QStringLiteral("Brno"));
    EXPECT_EQ(item->FieldByName(QStringLiteral("i_gpsloc"))->GetText(), QStringLiteral("cz, Brno"));
    place->SetText(QStringLiteral("Praha, CZ"));
    EXPECT_EQ(item->FieldByName(QStringLiteral("i_gpsloc"))->GetText(), QStringLiteral("Praha, CZ"));

    TZelField* kind = item->FieldByName(QStringLiteral("i_reptyp"));
    // Choosing a weekly repeat sets the period to 1, and going back to once sets it to 0, so a
    // period is never left over from another kind.
    kind->SetAsInteger(RepeatKind::Weekly);
    EXPECT_EQ(item->FieldByName(QStringLiteral("i_repper"))->GetText(), QStringLiteral("1"));
    kind->SetAsInteger(RepeatKind::Once);
    EXPECT_EQ(item->FieldByName(QStringLiteral("i_repper"))->GetText(), QStringLiteral("0"));

    // The end of a repeat keeps only its date: a time of 13:45 becomes midnight of 7 June.
    SetTime(item->FieldByName(QStringLiteral("i_repend")), At(2024, 6, 7, 13, 45));
    EXPECT_EQ(TimeOf(item->FieldByName(QStringLiteral("i_repend"))), At(2024, 6, 7));
}

TEST_F(CalendarItems, ValidationNamesTheMissingValue)
{
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 20));
    TKobCalitmItem* item = calendar->NewEvent();
    // A new item already has its from and to, so the subject is the first value found missing.
    EXPECT_EQ(coretest::MessageOf([&] { item->Validate(); }), QStringLiteral("Není zadán předmět"));
    item->FieldByName(QStringLiteral("i_subjec"))->SetText(QStringLiteral("Porada"));
    item->FieldByName(QStringLiteral("i_platdo"))->SetText(QString());
    EXPECT_EQ(coretest::MessageOf([&] { item->Validate(); }), QStringLiteral("není zadán termín do"));
    item->FieldByName(QStringLiteral("i_platod"))->SetText(QString());
    // With both times empty the message names the from, so the from is checked before the to.
    EXPECT_EQ(coretest::MessageOf([&] { item->Validate(); }), QStringLiteral("není zadán termín od"));
}

TEST_F(CalendarItems, CreatableCalendarsAndMovingAnItemBetweenThem)
{
    // The list reads the user from the context, so changing m_context.user changes what the same
    // query returns. The SQL asks for every calendar and the list keeps only those the user may
    // create in; the idents are sorted because the row order is not fixed.
    auto creatable = [&](int user) {
        m_context.user = user;
        auto list = NewSQLObject<TKobEvicalCreateList>();
        list->SetModel(m_model.get());
        list->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
        QList<int> idents;
        for (int i = 0; i < list->Count(); ++i)
            idents << list->GetItem(i)->Ident();
        std::sort(idents.begin(), idents.end());
        return idents;
    };
    EXPECT_EQ(creatable(7), (QList<int>{1}));    // the owner of 1
    EXPECT_EQ(creatable(8), (QList<int>{1, 2})); // owner of 2, creating member of group 1000

    // User 8 moves an item from calendar 2 into calendar 1: colour, group and default reminders
    // come with it. User 7 cannot create in calendar 2: moving there copies nothing.
    m_context.user = 8;
    auto own = Calendar(2, At(2024, 5, 13), At(2024, 5, 20));
    TKobCalitmItem* item = NewItem(*own, QStringLiteral("Přesun"), At(2024, 5, 14, 9), At(2024, 5, 14, 10));
    item->BeginEdit();
    item->FieldByName(QStringLiteral("evical"))->SetAsInteger(1);
    item->EndEdit();
    item->Save();
    // The moved item takes the colour (3) and group (1000) of calendar 1, and its default reminder
    // is the one calendar 1 has for user 7 (msgtim 1, from the seed); its occurrence follows it
    // into calendar 1.
    EXPECT_EQ(Committed(QStringLiteral("SELECT evical, sysclr, sysgrp FROM calitm WHERE ident=%1").arg(item->Ident())),
              QStringList{QStringLiteral("1|3|1000")});
    EXPECT_EQ(Committed(QStringLiteral("SELECT evical, usride, msgtim FROM calmsg WHERE calitm=%1 AND calpol=0").arg(item->Ident())),
              QStringList{QStringLiteral("1|7|1")});
    EXPECT_EQ(Committed(QStringLiteral("SELECT evical FROM calpol WHERE calitm=%1").arg(item->Ident())), QStringList{QStringLiteral("1")});

    m_context.user = 7;
    auto first = Calendar(1, At(2024, 5, 13), At(2024, 5, 20));
    TKobCalitmItem* other = NewItem(*first, QStringLiteral("Zůstane"), At(2024, 5, 14, 9), At(2024, 5, 14, 10));
    other->BeginEdit();
    other->FieldByName(QStringLiteral("evical"))->SetAsInteger(2);
    other->EndEdit();
    other->Save();
    // User 7 may not create in calendar 2: the item's row points to calendar 2, but it keeps the
    // colour and group it had in calendar 1.
    EXPECT_EQ(Committed(QStringLiteral("SELECT evical, sysclr, sysgrp FROM calitm WHERE ident=%1").arg(other->Ident())),
              QStringList{QStringLiteral("2|3|1000")});
}

TEST_F(CalendarItems, ExpansionStoresOccurrencesWithRemindersOnce)
{
    // The window runs from 13 to 16 May, so a series every two days from the 13th stores the 13th
    // and the 15th; the 17th is past the window.
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 16));
    // Every 2 days from Monday 10:00 to 11:00; the calendar's default reminder comes with it.
    TKobCalitmItem* item = NewItem(*calendar, QStringLiteral("Porada"), At(2024, 5, 13, 10), At(2024, 5, 13, 11),
                                   RepeatKind::Daily, 2);
    const int id = item->Ident();
    EXPECT_EQ(Occurrences(id), (QStringList{QStringLiteral("2024-05-13 10:00-11:00"), QStringLiteral("2024-05-15 10:00-11:00")}));
    // The item records 17 May, the day after the window's end, as how far it was expanded.
    EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(lstgen AS DATE) FROM calitm WHERE ident=%1").arg(id)),
              QStringList{QStringLiteral("17.5.2024")});
    // Each occurrence has its reminder 15 minutes ahead; the template stays.
    EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(m.calalr AS VARCHAR(24)), m.finish FROM calmsg m JOIN calpol p ON "
                                       "p.ident=m.calpol WHERE m.calitm=%1 ORDER BY m.calalr").arg(id)),
              (QStringList{QStringLiteral("2024-05-13 09:45:00.0000|0"), QStringLiteral("2024-05-15 09:45:00.0000|0")}));
    // The item's own reminder template (calpol 0) stays a single row next to the two copies made
    // for its occurrences.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calitm=%1 AND calpol=0").arg(id)), 1);

    // Saving the unchanged item expands nothing again.
    item->BeginEdit();
    item->FieldByName(QStringLiteral("i_descpt"))->SetText(QStringLiteral("jen text"));
    item->EndEdit();
    item->Save();
    // Only the description changed, so the count stays at two and no occurrence is made twice.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE calitm=%1").arg(id)), 2);

    // A wider window adds only the days not examined yet: the same rows as one expansion would.
    auto later = Calendar(1, At(2024, 5, 13), At(2024, 5, 24));
    later->GetEvents().FillAll();
    // The expected rows come from one expansion over the whole 13–24 May range. Comparing them
    // with the stored rows shows that growing the window only adds the missing days and duplicates
    // none, with exactly one reminder per stored occurrence.
    const Expansion whole = Expand(item->Rule(), At(2024, 5, 13).Day(), At(2024, 5, 24).Day());
    QStringList expected;
    for (const Occurrence& o : whole.occurrences)
        expected << o.from.ToDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + u'-' + o.to.Time().toString(QStringLiteral("HH:mm"));
    EXPECT_EQ(Occurrences(id), expected);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calitm=%1 AND calpol>0").arg(id)), expected.size());
}

TEST_F(CalendarItems, HiddenCalendarsAndRecycledItemsLoadNoEvents)
{
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 20));
    NewItem(*calendar, QStringLiteral("Vidět"), At(2024, 5, 14, 9), At(2024, 5, 14, 10));
    // Recycled, still readable by its owner, never expanded: it must not come back for expansion.
    TKobCalitmItem* recycled = NewItem(*calendar, QStringLiteral("Koš"), At(2024, 5, 15, 9), At(2024, 5, 15, 10),
                                       RepeatKind::Daily, 1);
    // Group 1 is the recycle group; clearing lstgen makes the item look unexpanded, so only the
    // group filter can keep it out.
    m_model->ExecScriptText(QStringLiteral("UPDATE calitm SET sysgrp=1, lstgen=NULL WHERE ident=%1;").arg(recycled->Ident()));

    auto shown = Calendar(1, At(2024, 5, 13), At(2024, 5, 27));
    // Only "Vidět" loads; the recycled daily item gives nothing, although the window covers its
    // days.
    EXPECT_EQ(shown->GetEvents().Count(), 1);
    auto hidden = Calendar(1, At(2024, 5, 13), At(2024, 5, 27));
    hidden->SetSelected(true);
    // The same calendar set as selected loads no events at all.
    EXPECT_EQ(hidden->GetEvents().Count(), 0);
}

TEST_F(CalendarItems, DeletingAnItemOrACalendarTakesEverythingOfIt)
{
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 19));
    TKobCalitmItem* daily = NewItem(*calendar, QStringLiteral("Denně"), At(2024, 5, 13, 10), At(2024, 5, 13, 11),
                                    RepeatKind::Daily, 1);
    TKobCalitmItem* once = NewItem(*calendar, QStringLiteral("Jednou"), At(2024, 5, 14, 9), At(2024, 5, 14, 10));
    const QString counts = QStringLiteral("SELECT (SELECT COUNT(*) FROM calitm) AS a, (SELECT COUNT(*) FROM calpol) AS b, "
                                          "(SELECT COUNT(*) FROM calmsg) AS c FROM rdb$database");
    EXPECT_EQ(Committed(counts), QStringList{QStringLiteral("2|8|11")}); // 7 + 1 occurrences, 2 + 8 + 1 reminders

    once->Delete();
    // Deleting the one-time item removes its row, its occurrence and its two reminders (template
    // and occurrence copy): 2|8|11 becomes 1|7|9.
    EXPECT_EQ(Committed(counts), QStringList{QStringLiteral("1|7|9")});
    (void)daily;
    calendar->Delete();
    // Deleting the calendar takes the daily item, its seven occurrences, their reminders and the
    // calendar's default reminder row, so all three counts reach zero.
    EXPECT_EQ(Committed(counts), QStringList{QStringLiteral("0|0|0")});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM evical WHERE ident=1")), 0);
}

TEST_F(CalendarItems, DeletingAViewLeavesTheValuesOfOtherRecordsOfItsTableCode)
{
    // Views and extra parameters share table code 18: a view's values go, those of the extra
    // parameter with the same ident stay.
    m_model->ExecScriptText(QStringLiteral(
        "INSERT INTO evipar (ident, typobj, usride, sysgrp, sysclr, reftyp, refeid) VALUES (500, 300, 7, 300, 1, 40, 1);\n"
        "INSERT INTO calvie (ident, typobj, usride, sysgrp, sysclr) VALUES (500, 1020, 7, 1020, 1);\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (9001, 18, 500, 394, 'hodnota');\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) SELECT 9002, 18, 500, ident, 'Týden' FROM syspar "
        "WHERE typobj=1020 AND nazpar='namvie';\n"));
    auto view = NewSQLObject<TKobCalvieItem>();
    view->SetModel(m_model.get());
    view->LoadById(500);
    // The view's name is read through parval row 9002, which is tied to the namvie parameter of
    // type 1020 by the subselect above.
    EXPECT_EQ(view->ParamByName(QStringLiteral("namvie"))->GetText(), QStringLiteral("Týden"));
    view->Delete();
    EXPECT_EQ(Committed(QStringLiteral("SELECT ident FROM parval WHERE reftbl=18 AND refeid=500")), QStringList{QStringLiteral("9001")});
}

// The scopes of a change to one occurrence of a weekly series (Mondays from 13 May 2024, 10:00 to
// 11:00, expanded to 9 June: four occurrences, each with its reminder).
class OccurrenceScopes : public CalendarFixture
{
protected:
    void SetUp() override
    {
        CalendarFixture::SetUp();
        calendar = Calendar(1, At(2024, 5, 13), At(2024, 6, 9));
        // The weekly series on Mondays within the window to 9 June gives 13, 20 and 27 May and 3
        // June; the ASSERT stops the test when the expansion differs.
        item = NewItem(*calendar, QStringLiteral("Porada"), At(2024, 5, 13, 10), At(2024, 5, 13, 11), RepeatKind::Weekly,
                       1, RepeatBits::Monday);
        id = item->Ident();
        ASSERT_EQ(Occurrences(id).size(), 4);
    }

    // The stored occurrence of a day and an edited copy of the item with its times and reminders.
    TKobCalpolItem* OccurrenceOn(const QDate& day)
    {
        // The search uses the item's loaded occurrences and compares only the date of each from;
        // it returns null when no occurrence falls on that day, and callers dereference the result
        // without checking.
        TKobCalpolList& list = item->GetOccurrences();
        for (int i = 0; i < list.Count(); ++i) {
            if (list.GetOccurrence(i)->From()->Date() == day)
                return list.GetOccurrence(i);
        }
        return nullptr;
    }
    std::unique_ptr<TKobCalitmItem> EditedCopy(TKobCalpolItem& occurrence, WallTime from, WallTime to)
    {
        auto copy = NewSQLObject<TKobCalitmItem>();
        copy->SetModel(m_model.get());
        copy->InitNew();
        // The copy takes every value of the series item, and then the reminders of the chosen
        // occurrence instead of the item's template.
        copy->AssignRecord(*item, 0);
        copy->UseOccurrenceReminders(occurrence);
        copy->BeginEdit();
        copy->FieldByName(QStringLiteral("i_subjec"))->SetText(QStringLiteral("Porada změněná"));
        // Setting the from moves the to with it to keep the length (see the first test), so the to
        // is put a day late first and set again after the from; the last SetTime gives the wanted
        // end.
        SetTime(copy->FieldByName(QStringLiteral("i_platdo")), to.AddDays(1));
        SetTime(copy->FieldByName(QStringLiteral("i_platod")), from);
        SetTime(copy->FieldByName(QStringLiteral("i_platdo")), to);
        copy->EndEdit();
        return copy;
    }
    void Apply(TKobCalitmItem& copy, TKobCalpolItem& occurrence, int scope)
    {
        // The change runs in one piece of work, so the separate connection used by Committed sees
        // it only after CommitWork.
        m_model->BeginWork();
        TKobCalitmItem::ApplyToOccurrence(*item, copy, occurrence, scope);
        m_model->CommitWork();
    }
    QStringList Subjects() const
    {
        // The third column stays empty when the item has no repeat end.
        return Committed(QStringLiteral("SELECT i_subjec, i_reptyp, CAST(i_repend AS DATE) FROM calitm ORDER BY ident"));
    }

    std::unique_ptr<TKobEvicalItem> calendar;
    TKobCalitmItem* item = nullptr;
    int id = 0;
};

TEST_F(OccurrenceScopes, CancelChangesNothingNotEvenTheReminders)
{
    TKobCalpolItem* occurrence = OccurrenceOn(QDate(2024, 5, 20));
    auto copy = EditedCopy(*occurrence, At(2024, 5, 20, 14), At(2024, 5, 20, 15));
    // The copy's reminders are marked finished, so an unchanged reminder table shows that Cancel
    // saves nothing of the copy.
    copy->GetAlertList().FinishAll();
    const QStringList before = Committed(QStringLiteral("SELECT ident, finish, calalr FROM calmsg ORDER BY ident"));
    Apply(*copy, *occurrence, OccurrenceScope::Cancel);
    EXPECT_EQ(Committed(QStringLiteral("SELECT ident, finish, calalr FROM calmsg ORDER BY ident")), before);
    EXPECT_EQ(Subjects(), QStringList{QStringLiteral("Porada|3|")});
}

TEST_F(OccurrenceScopes, OnlyThisOneDetachesAOneTimeItem)
{
    TKobCalpolItem* occurrence = OccurrenceOn(QDate(2024, 5, 20));
    auto copy = EditedCopy(*occurrence, At(2024, 5, 20, 14), At(2024, 5, 20, 15));
    Apply(*copy, *occurrence, OccurrenceScope::ThisOne);
    // The copy becomes an item of its own that does not repeat, while the series keeps its row and
    // repeat kind.
    EXPECT_EQ(Subjects(), (QStringList{QStringLiteral("Porada|3|"), QStringLiteral("Porada změněná|1|")}));
    // The series loses only the occurrence of 20 May; the copy holds it at the new time, 14:00 to
    // 15:00.
    EXPECT_EQ(Occurrences(id), (QStringList{QStringLiteral("2024-05-13 10:00-11:00"), QStringLiteral("2024-05-27 10:00-11:00"),
                                            QStringLiteral("2024-06-03 10:00-11:00")}));
    EXPECT_EQ(Occurrences(copy->Ident()), QStringList{QStringLiteral("2024-05-20 14:00-15:00")});
    // Every item and occurrence has its own reminders: one template each, one per occurrence.
    EXPECT_EQ(OrphanReminders(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calitm=%1 AND calpol=0").arg(copy->Ident())), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calitm=%1 AND calpol>0").arg(copy->Ident())), 1);
    // The series keeps four reminder rows: its template and one for each of its three remaining
    // occurrences.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calitm=%1").arg(id)), 4);
}

TEST_F(OccurrenceScopes, AllMovesTheSeriesAndKeepsItsRow)
{
    TKobCalpolItem* occurrence = OccurrenceOn(QDate(2024, 5, 27));
    auto copy = EditedCopy(*occurrence, At(2024, 5, 27, 14, 10), At(2024, 5, 27, 15, 40));
    // The copy's times of 14:10 to 15:40 on 27 May are applied to the whole series: rounded to
    // 14:00 to 15:30 and set on the series' first day, 13 May.
    Apply(*copy, *occurrence, OccurrenceScope::All);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm")), 1);
    EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(i_platod AS VARCHAR(24)) AS f, CAST(i_platdo AS VARCHAR(24)) AS t FROM calitm")),
              QStringList{QStringLiteral("2024-05-13 14:00:00.0000|2024-05-13 15:30:00.0000")});
    // The series stays one row with four occurrences, all moved, each with its own reminder plus
    // the one template.
    EXPECT_EQ(Occurrences(id).size(), 4);
    EXPECT_EQ(Occurrences(id).front(), QStringLiteral("2024-05-13 14:00-15:30"));
    EXPECT_EQ(OrphanReminders(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calitm=%1 AND calpol=0").arg(id)), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calitm=%1 AND calpol>0").arg(id)), 4);
}

TEST_F(OccurrenceScopes, ThisAndLaterCutsTheSeriesAtTheEarlierDay)
{
    // The occurrence of 20 May moved to Wednesday 22 May: the old series ends before 20 May, so the
    // occurrence of the 20th does not stay behind.
    TKobCalpolItem* occurrence = OccurrenceOn(QDate(2024, 5, 20));
    auto copy = EditedCopy(*occurrence, At(2024, 5, 22, 10), At(2024, 5, 22, 11));
    // The copy repeats on Wednesdays, so the new series starts on 22 May, two days after the
    // occurrence that was changed.
    copy->FieldByName(QStringLiteral("i_repdet"))->SetAsInteger(int(RepeatBits::Wednesday));
    Apply(*copy, *occurrence, OccurrenceScope::ThisAndLater);
    // The old series ends on 20 May, the earlier of the changed occurrence's day and the new day,
    // and keeps only 13 May.
    EXPECT_EQ(Subjects(), (QStringList{QStringLiteral("Porada|3|20.5.2024"), QStringLiteral("Porada změněná|3|")}));
    EXPECT_EQ(Occurrences(id), QStringList{QStringLiteral("2024-05-13 10:00-11:00")});
    EXPECT_EQ(Occurrences(copy->Ident()).front(), QStringLiteral("2024-05-22 10:00-11:00"));
    EXPECT_EQ(OrphanReminders(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calitm=%1 AND calpol=0").arg(copy->Ident())), 1);
}

TEST_F(OccurrenceScopes, DeletingThisOneOrThisAndLater)
{
    TKobCalpolItem* second = OccurrenceOn(QDate(2024, 5, 20));
    // Deleting one occurrence leaves three, and its reminder goes with it.
    TKobCalitmItem::DeleteOccurrence(*item, *second, OccurrenceScope::ThisOne);
    EXPECT_EQ(Occurrences(id).size(), 3);
    EXPECT_EQ(OrphanReminders(), 0);
    TKobCalpolItem* first = OccurrenceOn(QDate(2024, 5, 13));
    // Deleting from the first occurrence on clears every occurrence and sets the series' end to 13
    // May.
    TKobCalitmItem::DeleteOccurrence(*item, *first, OccurrenceScope::ThisAndLater);
    EXPECT_TRUE(Occurrences(id).isEmpty());
    EXPECT_EQ(OrphanReminders(), 0);
    EXPECT_EQ(Subjects(), QStringList{QStringLiteral("Porada|3|13.5.2024")});
    // Nothing comes back when the window grows.
    auto later = Calendar(1, At(2024, 5, 13), At(2024, 7, 1));
    // With the end at 13 May, widening the window to 1 July expands nothing new.
    later->GetEvents().FillAll();
    EXPECT_TRUE(Occurrences(id).isEmpty());
}

} // namespace
} // namespace beacon::caltest
