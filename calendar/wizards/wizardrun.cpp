// The entry points of calendardialogs.h that run the wizards.
#include "calendar/dialogs/calendardialogs.h"
#include "base/errors.h"
#include "calendar/records/calendars.h"
#include "calendar/wizards/calendarwizards.h"
#include "shell/errors/errorwindow.h"
#include "shell/wizard/frmwizard.h"
#include "shell/wizard/wizardpages.h"

namespace beacon {

namespace {

// Runs the wizard `setup` prepares in the wizard window, again while the user asks for it; true when
// one run finished. A wizard that cannot be prepared (no database) shows why.
template <class Wizard>
bool RunWizard(const std::function<void(Wizard&)>& setup, bool repeatable, QWidget* parent)
{
    bool finished = false;
    do {
        auto wizard = NewSQLObject<Wizard>();
        try {
            setup(*wizard);
        } catch (const AbortError& e) {
            ShowErrorMessage(e.message());
            return finished;
        }
        TFrmWizard window;
        window.SetRepeatAllowed(repeatable);
        window.SetWizard(wizard.get());
        ExecModal(window, parent);
        finished = finished || wizard->Finished();
        if constexpr (std::is_same_v<Wizard, TKobWizardView>)
            wizard->CancelWizard();
    } while (repeatable && WizardRepeatRequested());
    return finished;
}

} // namespace

bool RunCalendarWizard(TSQLListObject& calendars, QWidget* parent)
{
    return RunWizard<TKobWizardCalendar>([&](TKobWizardCalendar& wizard) { wizard.Setup(calendars); }, true, parent);
}

bool RunTaskWizard(TSQLListObject& events, TSQLListObject& createCalendars, int calendar, QWidget* parent)
{
    auto* creatable = dynamic_cast<TQDMParametryList*>(&createCalendars);
    if (!creatable)
        return false;
    return RunWizard<TKobWizardTask>([&](TKobWizardTask& wizard) { wizard.Setup(events, *creatable, calendar); }, true, parent);
}

bool RunViewWizard(TKobCalvieList& views, TKobCalvieItem* view, TSQLListObject& calendars, TSQLListObject& createCalendars,
                   QWidget* parent)
{
    auto* all = dynamic_cast<TQDMParametryList*>(&calendars);
    auto* creatable = dynamic_cast<TQDMParametryList*>(&createCalendars);
    if (!all || !creatable)
        return false;
    return RunWizard<TKobWizardView>([&](TKobWizardView& wizard) { wizard.Setup(views, view, *all, *creatable); }, false,
                                     parent);
}

} // namespace beacon
