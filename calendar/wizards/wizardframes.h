#pragma once
// The pages of the calendar's wizards (calendarwizards.h), one per step.
#include "calendar/dialogs/frmicalmsg.h"
#include "shell/controls/boundcontrols.h"
#include "shell/wizard/wizardpages.h"

#include <memory>

class QButtonGroup;
class QListWidget;
class QRadioButton;

namespace beacon {

class TListCache;
class TPelComboBox;
class TQDMApplsComboBox;
class TQDMDateEdit;
class TQDMEdit;
class TQdmMemo;
class TTVCheckBox;

// Name and colour of the new calendar.
class TFrameCalendar01 : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameCalendar01(QWidget* parent = nullptr);
    ~TFrameCalendar01() override;
    void LoadPage(TKobWizardItem& step) override;
    // What is typed counts also when Next is pressed without leaving the control.
    void SavePage() override { CommitBoundControls(*this); }
    TQDMEdit* enazkal;
    TPelComboBox* esysclr;

private:
    std::unique_ptr<TListCache> m_own;
};

// The members of the new calendar's group and their rights.
class TFrameCalendar02 : public TFrameList
{
    Q_OBJECT
public:
    explicit TFrameCalendar02(QWidget* parent = nullptr);
    void LoadPage(TKobWizardItem& step) override;
    QString CellText(const QString& fieldName, const TZelField* field, TSQLItemObject& row) override;

private:
    TReminderTexts m_texts;
};

// Whether and how the members are reminded.
class TFrameCalendar03 : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameCalendar03(QWidget* parent = nullptr);
    void LoadPage(TKobWizardItem& step) override;
    void FieldChanged(TZelField& field) override;
    TTVCheckBox* emsgyes;
    TPelComboBox* emsgtyp;
    TPelComboBox* emsgtim;

private:
    void EnableChoices();
    TReminderTexts m_texts;
};

// Each member's default reminder.
class TFrameCalendar04 : public TFrameList
{
    Q_OBJECT
public:
    explicit TFrameCalendar04(QWidget* parent = nullptr);
    void LoadPage(TKobWizardItem& step) override;
    // The new calendar's default reminders.
    TSQLListObject* GetChildList() const override;
    QString CellText(const QString& fieldName, const TZelField* field, TSQLItemObject& row) override;

private:
    TReminderTexts m_texts;
};

class TFrameTask01 : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameTask01(QWidget* parent = nullptr);
    void LoadPage(TKobWizardItem& step) override;
    // What is typed counts also when Next is pressed without leaving the control.
    void SavePage() override { CommitBoundControls(*this); }
    TQDMApplsComboBox* eCalendar;
    TQDMEdit* esubjec;
};

class TFrameTask02 : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameTask02(QWidget* parent = nullptr);
    void LoadPage(TKobWizardItem& step) override;
    // What is typed counts also when Next is pressed without leaving the control.
    void SavePage() override { CommitBoundControls(*this); }
    TQdmMemo* edescpt;
};

class TFrameTask03 : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameTask03(QWidget* parent = nullptr);
    ~TFrameTask03() override;
    void LoadPage(TKobWizardItem& step) override;
    // What is typed counts also when Next is pressed without leaving the control.
    void SavePage() override { CommitBoundControls(*this); }
    // The three start choices: `solution` 0, 1 or 2 and the controls of the choice enabled.
    void rbNowClick(int solution);
    TPelComboBox* elen_days;
    TPelComboBox* elen_hours;
    QRadioButton* rbNow;
    QRadioButton* rbAway;
    QRadioButton* rbDate;
    TPelComboBox* eaway;
    TQDMDateEdit* edplatod;
    TPelComboBox* etplatod;

private:
    std::unique_ptr<TListCache> m_own;
};

class TFrameCalvie01 : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameCalvie01(QWidget* parent = nullptr);
    void LoadPage(TKobWizardItem& step) override;
    // What is typed counts also when Next is pressed without leaving the control.
    void SavePage() override { CommitBoundControls(*this); }
    TQDMEdit* enamvie;
};

class TFrameCalvie02 : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameCalvie02(QWidget* parent = nullptr);
    ~TFrameCalvie02() override;
    void LoadPage(TKobWizardItem& step) override;
    TPelComboBox* eworkfr;
    TPelComboBox* eworkto;

private:
    std::unique_ptr<TListCache> m_own;
};

class TFrameCalvie03 : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameCalvie03(QWidget* parent = nullptr);
    void LoadPage(TKobWizardItem& step) override;
    // What is typed counts also when Next is pressed without leaving the control.
    void SavePage() override { CommitBoundControls(*this); }
    TQDMEdit* edefvie;
    TQDMApplsComboBox* enewcal;
};

// The calendars the view shows: a line per calendar of the window, ticked unless hidden.
class TFrameCalvie04 : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameCalvie04(QWidget* parent = nullptr);
    void LoadPage(TKobWizardItem& step) override;
    // The view's hidden calendars := the calendars not ticked.
    void SavePage() override;
    QListWidget* lbCalendars;
};

} // namespace beacon
