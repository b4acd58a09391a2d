// The event dialog, EditOccurrence, the reminder dialog and the calendar dialog on a real database:
// the start and end split into date and time and joined again (wall clock across daylight
// saving), the duration text, a weekly item made in the dialog expanding as the engine says, the
// refused entries, the reminders page, the scopes of an occurrence's change and the calendar's
// default reminders.
#include "calendar/dialogs/frmicalitm.h"
#include "calendar/dialogs/frmicalmsg.h"
#include "calendar/dialogs/frmievical.h"
#include "calendar/dialogs/tests/dialogfixture.h"

#include "shell/controls/boundcontrols.h"
#include "shell/controls/paramcontrols.h"

#include <QLabel>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>

namespace beacon::caltest {
namespace {

// `DurationText` writes whole days with the Czech plural (den, dny, dnů) and the rest as
// hours:minutes rounded down to a half hour. For example, 5 days + 100 min gives "5 dnů, 01:30
// hodin", and 0 s gives "00:00 hodin".
TEST(DurationTextTest, DaysAndHalfHours)
{
    const struct
    {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {90 * 60, "01:30 hodin"},
        {WallTime::SecondsPerDay + 30 * 60, "1 den, 00:30 hodin"},
        {2 * WallTime::SecondsPerDay + 90 * 60, "2 dny, 01:30 hodin"},
        {5 * WallTime::SecondsPerDay + 100 * 60, "5 dnů, 01:30 hodin"}, // 1:40 rounds to 1:30
        {0, "00:00 hodin"},
    };
    // Each failing case reports its seconds, so the broken row can be found.
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

// Item dialog tests on the fixture's database. Each test starts with calendar 1 loaded for 13 May
// to 9 June 2024.
class ItemDialogTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // When the base fixture set up no model, the calendar stays null and the tests cannot use
        // it.
        if (!m_model)
            return;
        // This window holds the Mondays 13, 20 and 27 May and 3 June, which gives the four
        // occurrences `EditOccurrenceTest` expects.
        calendar = Calendar(1, At(2024, 5, 13), At(2024, 6, 9));
    }

    // A new item of calendar 1 in the dialog (not saved).
    TKobCalitmItem* NewInDialog(TFrmiCalitm& dialog, WallTime from, WallTime to)
    {
        // The item is new and unsaved; its `Ident()` stays 0 until it is stored. The end is
        // written once more after the start, so the final end is `to` whatever setting the start
        // did to it.
        TKobCalitmItem* item = calendar->NewEvent();
        item->FieldByName(QStringLiteral("i_subjec"))->SetText(QStringLiteral("Porada"));
        SetTime(item->FieldByName(QStringLiteral("i_platdo")), to);
        SetTime(item->FieldByName(QStringLiteral("i_platod")), from);
        SetTime(item->FieldByName(QStringLiteral("i_platdo")), to);
        // The dialog receives the item only after all its fields are filled, so its controls show
        // these values.
        dialog.SetItem(item);
        return item;
    }
    // Counts every stored item row; the refusal test expects it to be 0.
    int Items() const { return Count(QStringLiteral("SELECT COUNT(*) FROM calitm")); }

    std::unique_ptr<TKobEvicalItem> calendar;
};

TEST_F(ItemDialogTest, StartAndEndAreSplitAndTheDurationShown)
{
    TFrmiCalitm dialog;
    NewInDialog(dialog, At(2024, 5, 14, 9), At(2024, 5, 14, 10, 30));
    // The title check accepts either form of the window's title: one containing "Úloha" or one
    // starting with '['.
    EXPECT_EQ(dialog.windowTitle().contains(QStringLiteral("Úloha")) || dialog.windowTitle().startsWith(u'['), true);
    EXPECT_EQ(dialog.edplatod->text(), QStringLiteral("14.5.2024"));
    EXPECT_EQ(dialog.etplatod->currentText(), QStringLiteral("9:00"));
    EXPECT_EQ(dialog.edplatdo->text(), QStringLiteral("14.5.2024"));
    EXPECT_EQ(dialog.etplatdo->currentText(), QStringLiteral("10:30"));
    EXPECT_EQ(dialog.eDurati->text(), QStringLiteral("01:30 hodin"));
    // A plain event hides the tasks tab. The visible tabs are then collected in tab order,
    // accelerator marks included.
    EXPECT_FALSE(dialog.PC->isTabVisible(dialog.PC->indexOf(dialog.tsUkoly)));
    QStringList tabs;
    for (int i = 0; i < dialog.PC->count(); ++i)
        if (dialog.PC->isTabVisible(i))
            tabs << dialog.PC->tabText(i);
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("&Hlavní"), QStringLiteral("&Soubory"), QStringLiteral("&Mapa"),
                                 QStringLiteral("&Opakování"), QStringLiteral("Zabezpečení"), QStringLiteral("Z&právy")}));
}

// Moving the start from 9:00 to 11:00 shifts both ends by two hours. 16 May 10:30 becomes 12:30,
// and the length of 2 days 1:30 stays the same.
TEST_F(ItemDialogTest, ChangingTheStartTimeMovesTheItemAndKeepsItsLength)
{
    TFrmiCalitm dialog;
    TKobCalitmItem* item = NewInDialog(dialog, At(2024, 5, 14, 9), At(2024, 5, 16, 10, 30));
    EXPECT_EQ(dialog.eDurati->text(), QStringLiteral("2 dny, 01:30 hodin"));
    // `Pick` emits `activated` as a user's choice would, so the combo's handlers run.
    Pick(*dialog.etplatod, QStringLiteral("11:00"));
    EXPECT_EQ(item->From(), At(2024, 5, 14, 11));
    EXPECT_EQ(item->To(), At(2024, 5, 16, 12, 30));
    EXPECT_EQ(dialog.etplatdo->currentText(), QStringLiteral("12:30"));
    EXPECT_EQ(dialog.edplatdo->text(), QStringLiteral("16.5.2024"));
    EXPECT_EQ(dialog.eDurati->text(), QStringLiteral("2 dny, 01:30 hodin"));
}

TEST_F(ItemDialogTest, TimesKeepTheirWallClockAcrossDaylightSaving)
{
    // 31 March 2024 is 23 hours long in Prague; the 9:00 chosen stays 9:00 on either side of it.
    TFrmiCalitm dialog;
    TKobCalitmItem* item = NewInDialog(dialog, At(2024, 3, 30, 9), At(2024, 3, 30, 10));
    // The date is typed as "01.04.2024", although the field displays "14.5.2024" style, and it
    // only takes effect on `Commit`. The end follows the start, keeping the one hour.
    dialog.edplatod->setText(QStringLiteral("01.04.2024"));
    ASSERT_TRUE(dialog.edplatod->Commit());
    EXPECT_EQ(item->From(), At(2024, 4, 1, 9));
    EXPECT_EQ(item->To(), At(2024, 4, 1, 10));
    EXPECT_EQ(dialog.etplatod->currentText(), QStringLiteral("9:00"));
    EXPECT_EQ(dialog.eDurati->text(), QStringLiteral("01:00 hodin"));
}

// Mondays and Thursdays from 13 May to 9 June are 13, 16, 20, 23, 27 and 30 May and 3 and 6 June,
// eight in all. The stored occurrences must match what `Expand` yields for the saved rule.
TEST_F(ItemDialogTest, AWeeklyItemOnMondayAndThursdayExpandsAsTheEngineSays)
{
    TFrmiCalitm dialog;
    TKobCalitmItem* item = NewInDialog(dialog, At(2024, 5, 13, 10), At(2024, 5, 13, 11));
    // Repeat page 0 goes with a single occurrence. Choosing weekly must switch to the weekday
    // boxes on page 1.
    EXPECT_EQ(dialog.nperiods->currentIndex(), 0);
    Pick(*dialog.ereptyp, QStringLiteral("týdně"));
    EXPECT_EQ(dialog.nperiods->currentIndex(), 1) << "the weekday page";
    for (TTvBitCheckBox* box : dialog.DayBoxes)
        if (box->text() == QStringLiteral("pondělí") || box->text() == QStringLiteral("čtvrtek"))
            box->click();
    EXPECT_EQ(item->Rule().details, RepeatBits::Monday | RepeatBits::Thursday);
    // OK only ends the dialog with a result. Writing to the database happens separately, in `Save`
    // inside the bracket.
    dialog.actOK->trigger();
    ASSERT_EQ(dialog.StoredResult(), TModalResult::Ok) << qPrintable(errors.last.text);
    RunInBracket(*m_model, [&] { item->Save(); });

    RecurrenceRule rule = item->Rule();
    QStringList expected;
    // Builds lines such as "2024-05-13 10:00-11:00", the same form that `Occurrences` returns for
    // the stored rows.
    for (const Occurrence& o : Expand(rule, At(2024, 5, 13).Day(), At(2024, 6, 9).Day()).occurrences)
        expected << o.from.Date().toString(Qt::ISODate) + u' ' + o.from.Time().toString(QStringLiteral("HH:mm")) + u'-'
                        + o.to.Time().toString(QStringLiteral("HH:mm"));
    ASSERT_EQ(expected.size(), 8);
    EXPECT_EQ(Occurrences(item->Ident()), expected);
}

// A single Sunday box must give the Sunday bit alone. Changing the kind must swap the repeat page:
// monthly goes to page 2 and once goes back to page 0.
TEST_F(ItemDialogTest, SundayIsBitOneAndTheMonthPageFollowsTheKind)
{
    TFrmiCalitm dialog;
    TKobCalitmItem* item = NewInDialog(dialog, At(2024, 5, 13, 10), At(2024, 5, 13, 11));
    Pick(*dialog.ereptyp, QStringLiteral("týdně"));
    for (TTvBitCheckBox* box : dialog.DayBoxes)
        if (box->text() == QStringLiteral("neděle"))
            box->click();
    EXPECT_EQ(item->Rule().details, RepeatBits::Sunday);
    Pick(*dialog.ereptyp, QStringLiteral("měsíčně"));
    EXPECT_EQ(dialog.nperiods->currentIndex(), 2);
    Pick(*dialog.ereptyp, QStringLiteral("jednou"));
    EXPECT_EQ(dialog.nperiods->currentIndex(), 0);
}

// Each case gets a fresh dialog and a new item, makes one wrong entry and presses OK. It expects
// exactly one error window with the case's message prefix, no OK result and no stored item.
TEST_F(ItemDialogTest, WrongEntriesAreRefusedAndNothingIsStored)
{
    const struct
    {
        const char* what;
        std::function<void(TFrmiCalitm&, TKobCalitmItem&)> make;
        const char* message;
    } cases[] = {
        {"end before start",
         [](TFrmiCalitm& d, TKobCalitmItem&) {
             // 12 May lies before the item's start on 13 May 10:00.
             d.edplatdo->setText(QStringLiteral("12.05.2024"));
             d.edplatdo->Commit();
         },
         "Konec události nesmí být před jejím začátkem"},
        {"weekly without a day", [](TFrmiCalitm& d, TKobCalitmItem&) { Pick(*d.ereptyp, QStringLiteral("týdně")); },
         "Vyberte alespoň jeden den v týdnu, kdy se má událost opakovat"},
        {"period 0",
         [](TFrmiCalitm& d, TKobCalitmItem&) {
             Pick(*d.ereptyp, QStringLiteral("denně"));
             d.erepper->setText(QStringLiteral("0"));
         },
         "Perioda opakování musí být alespoň 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFrmiCalitm dialog;
        TKobCalitmItem* item = NewInDialog(dialog, At(2024, 5, 13, 10), At(2024, 5, 13, 11));
        c.make(dialog, *item);
        // The error count is read just before OK, so only the refusal itself is counted.
        const int before = errors.count;
        dialog.actOK->trigger();
        EXPECT_EQ(errors.count, before + 1);
        EXPECT_TRUE(errors.last.text.startsWith(QString::fromUtf8(c.message))) << qPrintable(errors.last.text);
        EXPECT_NE(dialog.StoredResult(), TModalResult::Ok);
        EXPECT_EQ(item->Ident(), 0) << "nothing stored";
    }
    // No case may leave an item row behind.
    EXPECT_EQ(Items(), 0);
}

TEST_F(ItemDialogTest, TheRemindersPageShowsTheTemplatesAndAddsEditsAndRemoves)
{
    // A stored item: the alarm times of its templates count from its start.
    TKobCalitmItem* item = NewItem(*calendar, QStringLiteral("Porada"), At(2024, 5, 14, 9), At(2024, 5, 14, 10));
    item->BeginEdit();
    TFrmiCalitm dialog;
    dialog.SetItem(item);
    // The calendar's default reminder (15 minutes ahead, user 7) came with the calendar.
    ASSERT_EQ(item->GetAlertList().Count(), 1);
    // User 99 is shown as "neznámý" and the postponed state as "odloženo", which tests the cell
    // texts of `TReminderTexts`.
    item->GetAlertList().GetReminder(0)->FieldByName(QStringLiteral("usride"))->SetAsInteger(99);
    item->GetAlertList().GetReminder(0)->FieldByName(QStringLiteral("finish"))->SetAsInteger(ReminderState::Postponed);
    dialog.PC->setCurrentWidget(dialog.tsZpravy);
    EXPECT_EQ(dialog.GrdCalmsg->RowLimit(), 1);
    TReminderTexts texts;
    texts.Load(m_model.get());
    TKobCalmsgItem& first = *item->GetAlertList().GetReminder(0);
    EXPECT_EQ(texts.CellText(first, QStringLiteral("usride")), QStringLiteral("neznámý"));
    EXPECT_EQ(texts.CellText(first, QStringLiteral("finish")), QStringLiteral("odloženo"));
    EXPECT_FALSE(texts.CellText(first, QStringLiteral("msgtim")).isEmpty());

    // "přidat..." then Storno: the new reminder stays with its initial values.
    shelltest::WhenModal<TFrmItemCalmsg>([](TFrmItemCalmsg& d) { d.actCancel->trigger(); });
    // `WhenModal` answers the next modal dialog of that type; here it presses Storno. The reminder
    // added by "přidat..." stays anyway, with the fixture's user 7 and the waiting state "čeká".
    dialog.actAddCalmsg->trigger();
    ASSERT_EQ(item->GetAlertList().Count(), 2);
    EXPECT_EQ(dialog.GrdCalmsg->RowLimit(), 2);
    TKobCalmsgItem& added = *item->GetAlertList().GetReminder(1);
    EXPECT_EQ(IntegerOrZero(added, QStringLiteral("usride")), 7);
    EXPECT_EQ(texts.CellText(added, QStringLiteral("finish")), QStringLiteral("čeká"));

    // "upravit...": a longer lead moves the alarm time at once, and OK keeps it.
    dialog.GrdCalmsg->SetActiveRow(2);
    const std::optional<WallTime> before = added.AlarmTime();
    QString shown;
    shelltest::WhenModal<TFrmItemCalmsg>([&](TFrmItemCalmsg& d) {
        // Choosing the last lead in the list gives the longest lead, so the alarm must come
        // earlier than before. The dialog's displayed alarm must equal the stored `calalr` text.
        Pick(*d.emsgtim, d.emsgtim->itemText(d.emsgtim->count() - 1));
        shown = d.ecalalr->text();
        d.actOK->trigger();
    });
    dialog.actEdiCalmsg->trigger();
    ASSERT_TRUE(added.AlarmTime().has_value());
    EXPECT_LT(*added.AlarmTime(), *before);
    EXPECT_EQ(shown, DisplayTextOrEmpty(added.FieldByName(QStringLiteral("calalr"))));

    // Row 1 is the first reminder. It is removed with no question recorded by the scripted UI.
    dialog.GrdCalmsg->SetActiveRow(1);
    dialog.actDelCalmsg->trigger();
    EXPECT_EQ(dialog.GrdCalmsg->RowLimit(), 1);
    EXPECT_EQ(ui->questions.size(), 0) << "removed without a question";
}

// A lead of 999 is not among the combo's items, so OK refuses it with the "Zvolte…" message.
TEST_F(ItemDialogTest, AReminderLeadOutsideTheListIsRefused)
{
    TKobCalitmItem* item = NewItem(*calendar, QStringLiteral("Porada"), At(2024, 5, 14, 9), At(2024, 5, 14, 10));
    TKobCalmsgItem& reminder = *item->GetAlertList().GetReminder(0);
    reminder.BeginEdit();
    reminder.FieldByName(QStringLiteral("msgtim"))->SetAsInteger(999);
    TFrmItemCalmsg dialog;
    dialog.SetItem(&reminder);
    dialog.actOK->trigger();
    EXPECT_TRUE(errors.last.text.startsWith(QStringLiteral("Zvolte, jak dlouho předem upozornit"))) << qPrintable(errors.last.text);
    EXPECT_NE(dialog.StoredResult(), TModalResult::Ok);
}

TEST_F(ItemDialogTest, ARecordsNewTaskIsPresetAndStaysWithTheRecord)
{
    // Any parameter record has tasks; the calendar stands in for a business record here.
    InstallRecordTaskWindows();
    // The record-task windows and tasks page are installed for this test only. The scope guard
    // clears them even when an ASSERT leaves the test early.
    SetRecordTasksPage({[](TQDMParametryItem& record) -> TSQLListObject& { return GetTasks(record); }, RecordTaskText});
    const auto uninstall = qScopeGuard([] {
        SetRecordTaskWindows({});
        SetRecordTasksPage({});
    });
    calendar->BeginEdit();
    TFrmiparamsSheets form;
    form.SetItem(calendar.get());
    const qint64 today = CalendarNow().Day();
    shelltest::WhenModal<TFrmiCalitm>([&](TFrmiCalitm& d) {
        // Named after the window, the subject fixed, no recurrence; its own dates free to change.
        EXPECT_EQ(d.esubjec->text(), form.windowTitle());
        EXPECT_FALSE(d.esubjec->isEnabled());
        EXPECT_FALSE(d.PC->isTabVisible(d.PC->indexOf(d.tsOpakovani)));
        EXPECT_TRUE(d.edplatod->isEnabled());
        EXPECT_TRUE(d.etplatdo->isEnabled());
        d.actCancel->trigger();
    });
    // A new task spans tomorrow to the day after, carries "přidaný úkol", points back to the
    // record by `reftyp` and `refeid`, has calendar 0, and stays new and unsaved even though its
    // dialog was cancelled.
    form.actTskAddExecute();
    ASSERT_EQ(GetTasks(*calendar).Count(), 1) << "the task made stays, whatever its dialog ended with";
    TKobCalitmItem& task = *GetTasks(*calendar).GetCalitm(0);
    EXPECT_EQ(task.From(), WallTime::FromDay(today + 1));
    EXPECT_EQ(task.To(), WallTime::FromDay(today + 2));
    EXPECT_EQ(task.ParamByName(QStringLiteral("descpt"))->GetText(), QStringLiteral("přidaný úkol"));
    EXPECT_EQ(IntegerOrZero(task, QStringLiteral("reftyp")), calendar->ObjectType());
    EXPECT_EQ(IntegerOrZero(task, QStringLiteral("refeid")), calendar->Ident());
    EXPECT_EQ(task.Calendar(), 0);
    EXPECT_TRUE(task.IsNew());
    EXPECT_EQ(form.GrdUkoly->model()->rowCount(), 1);

    // Without an occurrence (it gets its first when the record is stored) it is not opened.
    const int shownBefore = errors.count;
    // Row 1 is the only task. It has no occurrence yet, so opening it is refused with one error
    // window.
    form.GrdUkoly->SetActiveRow(1);
    form.actTskEdiExecute();
    EXPECT_EQ(errors.count, shownBefore + 1);
    EXPECT_TRUE(errors.last.text.startsWith(QStringLiteral("Ještě nebyla vygenerována položka úkolu"))) << qPrintable(errors.last.text);
}

TEST_F(ItemDialogTest, TheLinkerOpensTheDialogsForTheirTypes)
{
    // The linker names the dialog class for each item type, and the reminder dialog must be
    // registered under its class name.
    EXPECT_EQ(Linker().GetItemFormClass(1010).Name, QStringLiteral("TFrmiCalitm"));
    EXPECT_EQ(Linker().GetItemFormClass(1000).Name, QStringLiteral("TFrmiEvical"));
    EXPECT_NE(TMyClasses::Instance().FindClass(QStringLiteral("TFrmItemCalmsg")), nullptr);
    // The half hours of a day for the time combos.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=31")), 48);
}

// --- EditOccurrence ------------------------------------------------------------------------------

class EditOccurrenceTest : public ItemDialogTest
{
protected:
    // A weekly Monday item from 13 May, 10:00 to 11:00 with period 1. It is stored in setup, and
    // its four occurrences in the window are checked before any test runs.
    void SetUp() override
    {
        ItemDialogTest::SetUp();
        if (!m_model)
            return;
        item = NewItem(*calendar, QStringLiteral("Porada"), At(2024, 5, 13, 10), At(2024, 5, 13, 11), RepeatKind::Weekly, 1,
                       RepeatBits::Monday);
        ASSERT_EQ(Occurrences(item->Ident()).size(), 4);
    }
    // Finds the item's occurrence that starts on `day`, or returns null. The tests dereference the
    // result, so they must only ask for Mondays in the window.
    TKobCalpolItem* On(const QDate& day)
    {
        TKobCalpolList& list = item->GetOccurrences();
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetOccurrence(i)->From()->Date() == day)
                return list.GetOccurrence(i);
        return nullptr;
    }
    // A snapshot of the committed items, occurrences and reminders, compared before and after to
    // prove that nothing was written.
    QStringList Rows() const
    {
        return Committed(QStringLiteral("SELECT i_subjec, i_reptyp, CAST(platod AS VARCHAR(24)) FROM calitm ORDER BY ident"))
               + Committed(QStringLiteral("SELECT calitm, CAST(platod AS VARCHAR(24)) FROM calpol ORDER BY ident"))
               + Committed(QStringLiteral("SELECT ident, calitm, calpol, msgtim, calalr FROM calmsg ORDER BY ident"));
    }
    // The dialog opens with the occurrence; the subject is changed (unless empty) and OK pressed;
    // then the scope button, when the scope dialog comes.
    void Script(const QString& subject, QPushButton* TFrmiCalitmChose::*button)
    {
        // `subject` and `button` are captured by value because the handler runs later, when
        // `EditOccurrence` opens the dialog. `shown` records the date and time the dialog opened
        // with.
        shelltest::WhenModal<TFrmiCalitm>([this, subject, button](TFrmiCalitm& d) {
            shown = d.edplatod->text() + u' ' + d.etplatod->currentText();
            if (!subject.isEmpty())
                d.esubjec->setText(subject);
            if (button)
                shelltest::WhenModal<TFrmiCalitmChose>([button](TFrmiCalitmChose& c) { (c.*button)->click(); });
            d.actOK->trigger();
        });
    }

    TKobCalitmItem* item = nullptr;
    QString shown;
};

// With nothing changed, `EditOccurrence` returns false and the dialog showed the chosen Monday, 20
// May 10:00.
TEST_F(EditOccurrenceTest, OkWithoutAChangeAsksNothingAndChangesNothing)
{
    const QStringList before = Rows();
    Script(QString(), nullptr);
    EXPECT_FALSE(EditOccurrence(*On(QDate(2024, 5, 20)), *item));
    EXPECT_EQ(shown, QStringLiteral("20.5.2024 10:00"));
    EXPECT_EQ(Rows(), before);
}

// "This one" keeps the series row and adds a separate one-off row with the new subject. The series
// loses only its 20 May occurrence, and no reminder is left without its item.
TEST_F(EditOccurrenceTest, OnlyThisOneMakesASeparateItemAndLeavesTheOthers)
{
    Script(QStringLiteral("Porada u ředitele"), &TFrmiCalitmChose::bThis);
    EXPECT_TRUE(EditOccurrence(*On(QDate(2024, 5, 20)), *item));
    EXPECT_EQ(Committed(QStringLiteral("SELECT i_subjec, i_reptyp FROM calitm ORDER BY ident")),
              (QStringList{QStringLiteral("Porada|3"), QStringLiteral("Porada u ředitele|1")}));
    EXPECT_EQ(Occurrences(item->Ident()), (QStringList{QStringLiteral("2024-05-13 10:00-11:00"), QStringLiteral("2024-05-27 10:00-11:00"),
                                                       QStringLiteral("2024-06-03 10:00-11:00")}));
    EXPECT_EQ(OrphanReminders(), 0);
}

// "All" rewrites the single series row in place and keeps all four occurrences.
TEST_F(EditOccurrenceTest, AllChangesTheSeriesInItsOwnRow)
{
    Script(QStringLiteral("Porada týmu"), &TFrmiCalitmChose::bAll);
    EXPECT_TRUE(EditOccurrence(*On(QDate(2024, 5, 27)), *item));
    EXPECT_EQ(Committed(QStringLiteral("SELECT i_subjec, i_reptyp FROM calitm")), QStringList{QStringLiteral("Porada týmu|3")});
    EXPECT_EQ(Occurrences(item->Ident()).size(), 4);
}

// Storno in the scope dialog returns false and leaves the database and the item's subject as they
// were.
TEST_F(EditOccurrenceTest, StornoInTheScopeDialogChangesNothing)
{
    const QStringList before = Rows();
    Script(QStringLiteral("Porada týmu"), &TFrmiCalitmChose::bCancel);
    EXPECT_FALSE(EditOccurrence(*On(QDate(2024, 5, 27)), *item));
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(item->ParamByName(QStringLiteral("subjec"))->GetText(), QStringLiteral("Porada")) << "the window's item is untouched";
}

// --- the calendar dialog -------------------------------------------------------------------------

TEST_F(ItemDialogTest, TheCalendarDialogShowsAndEditsTheDefaultReminders)
{
    // The calendar is put into edit before the dialog gets it. The calendar dialog has no files
    // tab and starts with its single default reminder.
    calendar->BeginEdit();
    TFrmiEvical dialog;
    dialog.SetItem(calendar.get());
    EXPECT_EQ(dialog.enazkal->Param()->GetName(), QStringLiteral("nazkal"));
    EXPECT_FALSE(dialog.PC->isTabVisible(dialog.PC->indexOf(dialog.tsFiles)));
    dialog.PC->setCurrentWidget(dialog.tsZpravy);
    EXPECT_EQ(dialog.GrdCalmsg->RowLimit(), 1);

    shelltest::WhenModal<TFrmItemCalmsg>([](TFrmItemCalmsg& d) { d.actOK->trigger(); });
    // The scripted OK keeps the added reminder, so the grid grows to 2 rows.
    dialog.actAddCalmsgExecute();
    EXPECT_EQ(dialog.GrdCalmsg->RowLimit(), 2);

    // Row 1 is the stored default reminder. After saving, only the newly added one remains for
    // calendar 1, and the row with ident 1 is gone.
    dialog.GrdCalmsg->SetActiveRow(1);
    dialog.actDelCalmsgExecute();
    EXPECT_EQ(dialog.GrdCalmsg->RowLimit(), 1) << "the row leaves at once";
    dialog.actOK->trigger();
    ASSERT_EQ(dialog.StoredResult(), TModalResult::Ok) << qPrintable(errors.last.text);
    // Saving runs inside a bracket on the model, after the dialog has ended with OK.
    RunInBracket(*m_model, [&] { calendar->Save(); });
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE evical=1 AND calitm=0")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE ident=1")), 0);
}

} // namespace
} // namespace beacon::caltest
