// The calendar, task and view wizards walked in the wizard window on a real database: Next, Prev
// and Finish on a scripted path, the branch of the reminders, a cancel on every step leaving no
// rows, and a finish that fails half-way leaving no rows and the wizard open.
#include "calendar/dialogs/tests/dialogfixture.h"
#include "calendar/wizards/calendarwizards.h"
#include "calendar/wizards/wizardframes.h"
#include "rights/recordrights.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/paramcontrols.h"
#include "shell/wizard/frmwizard.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace beacon::caltest {
namespace {

// The fixture adds user 7 to the calendars' group and loads two lists over the same evical query:
// a TKobEvicalList and a TKobEvicalCreateList. The wizards below take them as the calendar list
// and the creatable list.
class WizardTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Without a model from DialogFixture::SetUp nothing below can run, so the lists stay null.
        if (!m_model)
            return;
        // Group 1000 (the calendars') has two members: user 8 from the seed and user 7.
        m_model->ExecScriptText(QStringLiteral(
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (2, 1000, 7, 1, 1, 0, 1);\n"
            "SET GENERATOR GEN_GRPUSR TO 100;\n"));
        calendars = NewSQLObject<TKobEvicalList>();
        calendars->SetModel(m_model.get());
        calendars->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
        creatable = NewSQLObject<TKobEvicalCreateList>();
        creatable->SetModel(m_model.get());
        creatable->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
    }
    // Rows reads, through Committed, every table the three wizards write, as one list. Tests take
    // it before and after a cancel or a failed finish to show that nothing was stored.
    QStringList Rows() const
    {
        return Committed(QStringLiteral("SELECT ident, sysgrp, sysclr FROM evical ORDER BY ident"))
               + Committed(QStringLiteral("SELECT cisval, ciscap FROM cisval WHERE cislst=59 ORDER BY cisval"))
               + Committed(QStringLiteral("SELECT sysgrp, usride FROM grpusr ORDER BY ident"))
               + Committed(QStringLiteral("SELECT evical, usride, msgtim FROM calmsg ORDER BY ident"))
               + Committed(QStringLiteral("SELECT ident FROM calitm")) + Committed(QStringLiteral("SELECT ident FROM calvie"))
               + Committed(QStringLiteral("SELECT ident FROM caldis"));
    }
    // Page returns the shown page as the expected frame and throws on any other page.
    // ASSERT_NO_THROW(Page<...>) therefore checks which step is shown, and any other call fails
    // the test when the wizard is elsewhere.
    template <class Frame>
    Frame& Page(TFrmWizard& window)
    {
        auto* page = dynamic_cast<Frame*>(window.CurrentPage());
        if (!page)
            throw std::logic_error("another page is shown");
        return *page;
    }
    // Log splits the finish page's log box into lines. Like Page, it throws unless the finish page
    // is shown.
    QStringList Log(TFrmWizard& window) { return Page<TFrameFinish>(window).eLog->toPlainText().split(u'\n'); }

    // Calendar 1 over its date range is loaded only once and kept in calendarOne. Every task
    // wizard in a test therefore gets the same event list.
    TSQLListObject& Events()
    {
        if (!calendarOne)
            calendarOne = Calendar(1, At(2024, 5, 13), At(2024, 6, 9));
        return calendarOne->GetEvents();
    }

    std::unique_ptr<TKobEvicalList> calendars;
    std::unique_ptr<TKobEvicalCreateList> creatable;
    std::unique_ptr<TKobEvicalItem> calendarOne;
};

// --- the calendar wizard -------------------------------------------------------------------------

TEST_F(WizardTest, ACalendarWithoutRemindersSkipsStepFourAndMakesItsGroup)
{
    auto wizard = NewSQLObject<TKobWizardCalendar>();
    wizard->Setup(*calendars);
    TFrmWizard window;
    window.SetWizard(wizard.get());
    // The default name does not do.
    window.actNext->trigger();
    EXPECT_EQ(errors.last.text.left(23), QStringLiteral("Zadejte název kalendáře"));
    ASSERT_NO_THROW(Page<TFrameCalendar01>(window));
    Page<TFrameCalendar01>(window).enazkal->setText(QStringLiteral("Servis Žďár"));
    window.actNext->trigger();
    // The rights page has one row per group member: user 8 from the seed and user 7 added in
    // SetUp.
    EXPECT_EQ(Page<TFrameCalendar02>(window).GrdMain->RowLimit(), 2);
    // Prev and Next again must keep the typed name.
    window.actPrev->trigger();
    EXPECT_EQ(Page<TFrameCalendar01>(window).enazkal->text(), QStringLiteral("Servis Žďár"));
    window.actNext->trigger();
    window.actNext->trigger();
    // Reminders are on when the page opens, so this click turns them off and disables the type.
    // The next Next goes straight to the finish page, skipping step 4.
    Page<TFrameCalendar03>(window).emsgyes->click();
    EXPECT_FALSE(Page<TFrameCalendar03>(window).emsgtyp->isEnabled());
    window.actNext->trigger();
    ASSERT_NO_THROW(Page<TFrameFinish>(window));
    window.actFinish->trigger();

    EXPECT_TRUE(wizard->Finished());
    // The calendar's group is found by its caption, "kalendář - " followed by the name. The group
    // gets both members, and the new calendar gets no reminder rows.
    const QStringList groups = Committed(QStringLiteral("SELECT cisval FROM cisval WHERE cislst=59 AND ciscap='kalendář - Servis Žďár'"));
    ASSERT_EQ(groups.size(), 1);
    const int group = groups.front().toInt();
    EXPECT_EQ(Committed(QStringLiteral("SELECT usride FROM grpusr WHERE sysgrp=%1 ORDER BY usride").arg(group)),
              (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
    const QStringList made = Committed(QStringLiteral("SELECT ident FROM evical WHERE sysgrp=%1").arg(group));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE evical=%1").arg(made.front())), 0);
    // The log has the wizard's title, a rule of 30 dashes, the added calendar, and the saved line
    // last.
    const QStringList log = Log(window);
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log[0], QStringLiteral("Průvodce přidáním nového kalendáře"));
    EXPECT_EQ(log[1], QString(30, u'-'));
    EXPECT_EQ(log[2], QStringLiteral("přidán kalendář Servis Žďár"));
    EXPECT_EQ(log.last(), QStringLiteral("kalendář uložen"));
}

TEST_F(WizardTest, RemindersGiveOneDefaultReminderPerMemberAndGoingBackCanDropThem)
{
    auto wizard = NewSQLObject<TKobWizardCalendar>();
    wizard->Setup(*calendars);
    TFrmWizard window;
    window.SetWizard(wizard.get());
    Page<TFrameCalendar01>(window).enazkal->setText(QStringLiteral("Dílna"));
    window.actNext->trigger();
    window.actNext->trigger();
    // The lead time picked here is copied into the default reminders. The assert below shows that
    // this pick gives msgtim 4.
    Pick(*Page<TFrameCalendar03>(window).emsgtim, QStringLiteral("1 hodina"));
    window.actNext->trigger();
    // The Next from step 3 makes one reminder per member, so step 4 shows 2 rows.
    EXPECT_EQ(Page<TFrameCalendar04>(window).GrdMain->RowLimit(), 2);
    TKobCalmsgList& reminders = wizard->Calendar()->GetAlertList();
    ASSERT_EQ(reminders.Count(), 2);
    EXPECT_EQ(IntegerOrZero(*reminders.GetReminder(0), QStringLiteral("msgtim")), 4);

    // Back to step 3 and unticked: step 4 goes, the finish follows step 3.
    window.actPrev->trigger();
    // Unticking on step 3 removes step 4 from the wizard (FindStep gives null) and empties the
    // reminder list.
    Page<TFrameCalendar03>(window).emsgyes->click();
    window.actNext->trigger();
    ASSERT_NO_THROW(Page<TFrameFinish>(window));
    EXPECT_EQ(wizard->FindStep<TKobWizardCalendar04>(), nullptr);
    EXPECT_EQ(reminders.Count(), 0);

    // And ticked again: one reminder per member, stored with the calendar.
    window.actPrev->trigger();
    // Ticking again rebuilds one reminder per member. After Finish, calmsg holds users 7 and 8,
    // both with msgtyp 1 and msgtim 4.
    Page<TFrameCalendar03>(window).emsgyes->click();
    window.actNext->trigger();
    window.actNext->trigger();
    window.actFinish->trigger();
    ASSERT_TRUE(wizard->Finished()) << qPrintable(wizard->LogLines().join(u'\n'));
    EXPECT_EQ(Committed(QStringLiteral("SELECT usride, msgtyp, msgtim FROM calmsg WHERE evical=%1 AND calitm=0 ORDER BY usride")
                            .arg(wizard->Calendar()->Ident())),
              (QStringList{QStringLiteral("7|1|4"), QStringLiteral("8|1|4")}));
}

TEST_F(WizardTest, ACancelOnAnyStepLeavesNothing)
{
    const QStringList before = Rows();
    const int shown = calendars->Count();
    // steps runs from 0 to 4 because reminders are on by default. Four Nexts reach the finish
    // page, so a cancel is tried on every page including the finish.
    for (int steps = 0; steps <= 4; ++steps) {
        SCOPED_TRACE(steps);
        {
            auto wizard = NewSQLObject<TKobWizardCalendar>();
            wizard->Setup(*calendars);
            TFrmWizard window;
            window.SetWizard(wizard.get());
            Page<TFrameCalendar01>(window).enazkal->setText(QStringLiteral("Zrušený"));
            for (int i = 0; i < steps; ++i)
                window.actNext->trigger();
            window.CancelRequested();
        }
        EXPECT_EQ(Rows(), before);
        // The shown calendar list must not keep the cancelled calendar either.
        EXPECT_EQ(calendars->Count(), shown);
    }
}

TEST_F(WizardTest, AFinishFailingHalfWayStoresNothingAndKeepsTheWizardOpen)
{
    // The calendar's own row is refused: the group and its members were written before it.
    m_model->ExecScriptText(QStringLiteral("ALTER TABLE evical ADD CONSTRAINT evical_no77 CHECK (sysclr IS NULL OR sysclr <> 77);\n"));
    const QStringList before = Rows();
    auto wizard = NewSQLObject<TKobWizardCalendar>();
    wizard->Setup(*calendars);
    TFrmWizard window;
    window.SetWizard(wizard.get());
    Page<TFrameCalendar01>(window).enazkal->setText(QStringLiteral("Nezdar"));
    // The colour is set directly on the calendar's field, not through the combo, so that the
    // finish hits the check.
    wizard->Calendar()->FieldByName(QStringLiteral("sysclr"))->SetAsInteger(77);
    // Reminders are on, so three Nexts reach step 4 and one more reaches the finish page.
    for (int i = 0; i < 3; ++i)
        window.actNext->trigger();
    ASSERT_NO_THROW(Page<TFrameCalendar04>(window));
    window.actNext->trigger();
    window.actFinish->trigger();
    EXPECT_FALSE(wizard->Finished());
    EXPECT_EQ(Rows(), before);
    // The wizard stays open because the Next button is not turned into Close.
    EXPECT_NE(window.NextButtonAction(), window.actClose);

    // Mended and finished again: one group, one calendar.
    wizard->Calendar()->FieldByName(QStringLiteral("sysclr"))->SetAsInteger(3);
    window.actFinish->trigger();
    EXPECT_TRUE(wizard->Finished()) << qPrintable(wizard->LogLines().join(u'\n'));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=59 AND ciscap='kalendář - Nezdar'")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM evical")), 3);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE evical=%1").arg(wizard->Calendar()->Ident())), 2);
}

// --- the task wizard -----------------------------------------------------------------------------

class TaskWizardTest : public WizardTest
{
protected:
    // Walks to the timing page with a subject; the page is left to the test.
    void Walk(TFrmWizard& window, TKobWizardTask& wizard)
    {
        window.SetWizard(&wizard);
        // Next with an empty subject is refused with an error.
        window.actNext->trigger();
        EXPECT_TRUE(errors.last.text.startsWith(QStringLiteral("Zadejte předmět úkolu")));
        Page<TFrameTask01>(window).esubjec->setText(QStringLiteral("Zavolat dodavateli"));
        window.actNext->trigger();
        Page<TFrameTask02>(window).edescpt->setPlainText(QStringLiteral("kvůli termínu dodávky"));
        window.actNext->trigger();
    }
    QStringList Task() const
    {
        // Each task row is evical, subject, start, end and i_typpla, with the dates cast to text
        // so they can be compared as strings.
        return Committed(QStringLiteral("SELECT evical, i_subjec, CAST(i_platod AS VARCHAR(24)), CAST(i_platdo AS VARCHAR(24)), "
                                        "i_typpla FROM calitm"));
    }
};

TEST_F(TaskWizardTest, AfterTheDelayTheTaskStartsRoundedAndLastsItsLength)
{
    // The clock reads 10:10, and 10:10 plus the one-hour delay is 11:10. The stored start is
    // 11:00, and the end adds 1 day and 2:00, giving 2024-05-14 13:00.
    m_clock.Set(At(2024, 5, 13, 10, 10));
    auto wizard = NewSQLObject<TKobWizardTask>();
    wizard->Setup(Events(), *creatable, 1);
    TFrmWizard window;
    Walk(window, *wizard);
    TFrameTask03& page = Page<TFrameTask03>(window);
    // Choosing the delay enables only the delay combo; the date edit stays disabled.
    page.rbAway->click();
    EXPECT_TRUE(page.eaway->isEnabled());
    EXPECT_FALSE(page.edplatod->isEnabled());
    Pick(*page.eaway, QStringLiteral("1 hodina"));
    Pick(*page.elen_days, QStringLiteral("1 den"));
    Pick(*page.elen_hours, QStringLiteral("2:00"));
    window.actNext->trigger();
    window.actFinish->trigger();
    ASSERT_TRUE(wizard->Finished()) << qPrintable(wizard->LogLines().join(u'\n'));
    EXPECT_EQ(Task(), QStringList{QStringLiteral(
                          "1|Zavolat dodavateli|2024-05-13 11:00:00.0000|2024-05-14 13:00:00.0000|4")});
}

TEST_F(TaskWizardTest, OnAChosenDayTheTaskStartsAtTheChosenTime)
{
    auto wizard = NewSQLObject<TKobWizardTask>();
    wizard->Setup(Events(), *creatable, 1);
    TFrmWizard window;
    Walk(window, *wizard);
    TFrameTask03& page = Page<TFrameTask03>(window);
    page.rbDate->click();
    page.edplatod->setText(QStringLiteral("20.5.2024"));
    // Commit must succeed so that the typed date reaches the field before the page is left.
    ASSERT_TRUE(page.edplatod->Commit());
    Pick(*page.etplatod, QStringLiteral("14:30"));
    window.actNext->trigger();
    window.actFinish->trigger();
    ASSERT_TRUE(wizard->Finished()) << qPrintable(wizard->LogLines().join(u'\n'));
    // No length is picked, so the end is 30 minutes after the 14:30 start.
    EXPECT_EQ(Task(), QStringList{QStringLiteral(
                          "1|Zavolat dodavateli|2024-05-20 14:30:00.0000|2024-05-20 15:00:00.0000|4")});
    // The description typed on page 2 is stored in i_descpt.
    EXPECT_EQ(Committed(QStringLiteral("SELECT i_descpt FROM calitm")), QStringList{QStringLiteral("kvůli termínu dodávky")});
}

TEST_F(TaskWizardTest, ACancelOnAnyStepLeavesNothing)
{
    const QStringList before = Rows();
    // steps runs from 0 to 3, with the finish page reached after three Nexts. The window and the
    // wizard go out of scope at the end of each pass, before the next pass starts.
    for (int steps = 0; steps <= 3; ++steps) {
        SCOPED_TRACE(steps);
        auto wizard = NewSQLObject<TKobWizardTask>();
        wizard->Setup(Events(), *creatable, 1);
        TFrmWizard window;
        window.SetWizard(wizard.get());
        Page<TFrameTask01>(window).esubjec->setText(QStringLiteral("Zrušit"));
        for (int i = 0; i < steps; ++i)
            window.actNext->trigger();
        window.CancelRequested();
    }
    EXPECT_EQ(Rows(), before);
}

// --- the view wizard -----------------------------------------------------------------------------

TEST_F(WizardTest, AViewWithEveryCalendarTickedHidesNoneAndAnUntickedOneIsHidden)
{
    // Both passes share one view list, so two views are stored in the end.
    auto views = NewSQLObject<TKobCalvieList>();
    views->SetModel(m_model.get());
    for (const bool untickOne : {false, true}) {
        SCOPED_TRACE(untickOne);
        auto wizard = NewSQLObject<TKobWizardView>();
        wizard->Setup(*views, nullptr, *calendars, *creatable);
        TFrmWizard window;
        window.SetWizard(wizard.get());
        window.actNext->trigger();
        // Next with an empty view name is refused.
        EXPECT_TRUE(errors.last.text.startsWith(QStringLiteral("Zadejte název pohledu")));
        Page<TFrameCalvie01>(window).enamvie->setText(untickOne ? QStringLiteral("Bez druhého") : QStringLiteral("Vše"));
        window.actNext->trigger();
        Pick(*Page<TFrameCalvie02>(window).eworkfr, QStringLiteral("8:00"));
        window.actNext->trigger();
        window.actNext->trigger();
        // Step 4 lists every calendar from `calendars`, and all are ticked for a new view.
        QListWidget& list = *Page<TFrameCalvie04>(window).lbCalendars;
        ASSERT_EQ(list.count(), calendars->Count());
        EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
        if (untickOne)
            list.item(0)->setCheckState(Qt::Unchecked);
        window.actNext->trigger();
        window.actFinish->trigger();
        ASSERT_TRUE(wizard->Finished()) << qPrintable(wizard->LogLines().join(u'\n'));
        // Unticking one calendar stores one caldis row for this view; with all ticked, none is
        // stored.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM caldis WHERE calvie=%1").arg(wizard->View()->Ident())), untickOne ? 1 : 0);
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calvie")), 2);
}

TEST_F(WizardTest, AViewCancelledOnAnyStepLeavesNothing)
{
    auto views = NewSQLObject<TKobCalvieList>();
    views->SetModel(m_model.get());
    const QStringList before = Rows();
    for (int steps = 0; steps <= 4; ++steps) {
        SCOPED_TRACE(steps);
        auto wizard = NewSQLObject<TKobWizardView>();
        wizard->Setup(*views, nullptr, *calendars, *creatable);
        TFrmWizard window;
        window.SetWizard(wizard.get());
        Page<TFrameCalvie01>(window).enamvie->setText(QStringLiteral("Zrušený"));
        for (int i = 0; i < steps; ++i)
            window.actNext->trigger();
        // This test calls CancelWizard on the wizard after the window's CancelRequested.
        window.CancelRequested();
        wizard->CancelWizard();
    }
    EXPECT_EQ(Rows(), before);
}

} // namespace
} // namespace beacon::caltest
