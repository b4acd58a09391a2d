#pragma once
// The calendar's wizards: a new calendar with a user group of its own and default reminders, a new
// task, and a new or changed favourite view. Each wizard makes the records it works on itself and
// frees them with itself, so a wizard cancelled at any step leaves nothing behind; its finish
// writes everything in one bracket, and a finish that fails is rolled back, logged on the finish
// page and keeps the wizard open (the records are new again, so "Dokončit" may be pressed again).
//
// The entry points the calendar window calls are in calendar/dialogs/calendardialogs.h.
#include "shell/wizard/wizard.h"

#include <memory>

namespace beacon {

class TKobCalitmItem;
class TKobCalvieItem;
class TKobCalvieList;
class TKobEvicalItem;
class TQDMGrpusrList;
class TQDMParametryList;

// --- the calendar wizard -------------------------------------------------------------------------

class TKobWizardCalendar : public TKobWizardList
{
public:
    TKobWizardCalendar();
    ~TKobWizardCalendar() override;
    // The log line and the first three steps; the new calendar is made on the main connection.
    void Setup(TSQLListObject& calendars);
    // The group (a new value of code list 59), its members and the calendar with its default
    // reminders, in one bracket.
    bool FinishWizard() override;
    TKobEvicalItem* Calendar() const { return m_calendar.get(); }
    TSQLListObject* Calendars() const { return m_calendars; }
    bool Finished() const { return m_finished; }

private:
    std::unique_ptr<TKobEvicalItem> m_calendar;
    TSQLListObject* m_calendars = nullptr;
    bool m_finished = false;
};

// Name and colour of the new calendar.
class TKobWizardCalendar01 : public TKobWizardItem
{
public:
    TKobWizardCalendar01();
    bool ValidateStep() override;
    QString DefaultName;
};

// The members of the new calendar's group, copied from group 1000.
class TKobWizardCalendar02 : public TKobWizardItemChild
{
public:
    TKobWizardCalendar02();
    void Fill(TZelDBModel& connection);
    TQDMGrpusrList* Members() const;
    bool ValidateStep() override;
};

// Whether, how and how long ahead the members are reminded.
class TKobWizardCalendar03 : public TKobWizardItem
{
public:
    TKobWizardCalendar03();
    void Create(TSQLObject* owner) override;
    TKobWizardItem* NextStep() override;
};

// The default reminder of each member, editable per user.
class TKobWizardCalendar04 : public TKobWizardItemChild
{
public:
    TKobWizardCalendar04();
    TKobWizardItem* NextStep() override;
};

// --- the task wizard -----------------------------------------------------------------------------

class TKobWizardTask : public TKobWizardList
{
public:
    TKobWizardTask();
    ~TKobWizardTask() override;
    // The log line and the steps; the new item is made in the calendar chosen in the window.
    void Setup(TSQLListObject& events, TQDMParametryList& createCalendars, int calendar);
    // The start (now, after the delay or at the chosen time, rounded to the half hour), the end
    // after the length, kind 4; the item saved in one bracket.
    bool FinishWizard() override;
    TKobCalitmItem* Item() const { return m_item.get(); }
    TQDMParametryList* CreateCalendars() const { return m_createCalendars; }
    bool Finished() const { return m_finished; }

private:
    std::unique_ptr<TKobCalitmItem> m_item;
    TQDMParametryList* m_createCalendars = nullptr;
    bool m_finished = false;
};

class TKobWizardTask01 : public TKobWizardItem
{
public:
    TKobWizardTask01();
    bool ValidateStep() override;
};

class TKobWizardTask02 : public TKobWizardItem
{
public:
    TKobWizardTask02();
};

// Length and start of the task.
class TKobWizardTask03 : public TKobWizardItem
{
public:
    TKobWizardTask03();
    void Create(TSQLObject* owner) override;
    // `platod` := the date of `dplatod` + `tplatod` when either changes.
    void FieldChanged(TZelField& field) override;
};

// --- the view wizard -----------------------------------------------------------------------------

class TKobWizardView : public TKobWizardList
{
public:
    TKobWizardView();
    ~TKobWizardView() override;
    // A new view (view nullptr) or the edit of an existing one of the list.
    void Setup(TKobCalvieList& views, TKobCalvieItem* view, TQDMParametryList& calendars, TQDMParametryList& createCalendars);
    // The view saved with its hidden calendars in one bracket; a failure is logged and keeps the
    // wizard open.
    bool FinishWizard() override;
    // Puts an existing view back as it was when the wizard was cancelled.
    void CancelWizard();
    TKobCalvieItem* View() const { return m_view; }
    TQDMParametryList* Calendars() const { return m_calendars; }
    TQDMParametryList* CreateCalendars() const { return m_createCalendars; }
    bool Finished() const { return m_finished; }

private:
    std::unique_ptr<TKobCalvieItem> m_newView;
    TKobCalvieItem* m_view = nullptr;
    TQDMParametryList* m_calendars = nullptr;
    TQDMParametryList* m_createCalendars = nullptr;
    bool m_finished = false;
};

class TKobWizardCalvie01 : public TKobWizardItem
{
public:
    TKobWizardCalvie01();
    bool ValidateStep() override;
};

class TKobWizardCalvie02 : public TKobWizardItem
{
public:
    TKobWizardCalvie02();
};

class TKobWizardCalvie03 : public TKobWizardItem
{
public:
    TKobWizardCalvie03();
};

class TKobWizardCalvie04 : public TKobWizardItem
{
public:
    TKobWizardCalvie04();
};

} // namespace beacon
