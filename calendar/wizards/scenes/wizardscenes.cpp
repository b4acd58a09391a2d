// The scenes of the calendar's wizards, one per step, on the data of the dialogs' scenes: the
// calendar wizard with its name typed and its reminders wanted, the task wizard with a subject and
// a start after a delay, the view wizard with one calendar unticked; the finish pages after the
// finish ran.
#include "shell/scenes/scenes.h"

#include "calendar/dialogs/scenes/calendarscenedata.h"
#include "calendar/wizards/calendarwizards.h"
#include "calendar/wizards/wizardframes.h"
#include "shell/controls/paramcontrols.h"
#include "shell/wizard/frmwizard.h"

#include <QListWidget>
#include <QRadioButton>

namespace beacon {

namespace {

using calscene::Attach;
using calscene::CalendarData;

// The wizard window over the wizard the setup makes, `steps` times Next (and Finish on the finish
// page when `finish`).
template <class Wizard>
std::unique_ptr<QWidget> WizardScene(const std::function<void(Wizard&, CalendarData&)>& setup,
                                     const std::function<void(TFrmWizard&)>& onFirst, int steps, bool finish = false)
{
    // The window comes first because Attach takes the window and returns the scene's CalendarData.
    // The wizard is then moved into the data's `owned` member. `made` is taken before that move,
    // so it still refers to the wizard the data now holds.
    auto window = std::make_unique<TFrmWizard>();
    CalendarData& data = Attach(*window);
    auto wizard = NewSQLObject<Wizard>();
    Wizard& made = *wizard;
    data.owned = std::move(wizard);
    // Setup runs before SetWizard, so the wizard's calendars and lists are in place when the
    // window shows its first page. onFirst then fills in that page before any Next is pressed.
    setup(made, data);
    window->resize(560, 420);
    window->SetWizard(&made);
    if (onFirst)
        onFirst(*window);
    // Each Next goes through the window's own action, so a step's checks run just as on a click.
    // For example, steps of 2 moves two pages on from the first page unless a step is skipped.
    for (int i = 0; i < steps; ++i)
        window->actNext->trigger();
    if (finish)
        window->actFinish->trigger();
    return window;
}

std::unique_ptr<QWidget> CalendarWizard(int steps, bool finish = false)
{
    return WizardScene<TKobWizardCalendar>(
        [](TKobWizardCalendar& wizard, CalendarData& data) { wizard.Setup(*data.calendars); },
        [](TFrmWizard& window) {
            // This runs only when the first page is the calendar's name page. The name is typed so
            // that the first Next passes its check. setCurrentIndex does not emit activated, so
            // the signal is emitted by hand and anything connected to it sees the colour as if a
            // user had picked it.
            if (auto* page = dynamic_cast<TFrameCalendar01*>(window.CurrentPage())) {
                page->enazkal->setText(QStringLiteral("Montáže Morava"));
                page->esysclr->setCurrentIndex(page->esysclr->findText(QStringLiteral("zelená")));
                emit page->esysclr->activated(page->esysclr->currentIndex());
            }
        },
        steps, finish);
}

std::unique_ptr<QWidget> TaskWizard(int steps, bool finish = false)
{
    return WizardScene<TKobWizardTask>(
        [](TKobWizardTask& wizard, CalendarData& data) { wizard.Setup(data.calendar->GetEvents(), *data.creatable, 1); },
        [steps](TFrmWizard& window) {
            auto* page = dynamic_cast<TFrameTask01*>(window.CurrentPage());
            if (!page)
                return;
            page->esubjec->setText(QStringLiteral("Objednat díly pro servis čerpadel"));
            // For two or more steps the description page is filled in as well: Next, type, then
            // Prev back. The Next presses in WizardScene therefore still start from the first
            // page.
            if (steps < 2)
                return;
            window.actNext->trigger();
            if (auto* description = dynamic_cast<TFrameTask02*>(window.CurrentPage()))
                description->edescpt->setPlainText(QStringLiteral("Těsnění a ložiska dle poslední revize."));
            window.actPrev->trigger();
        },
        steps, finish);
}

std::unique_ptr<QWidget> ViewWizard(int steps, bool finish = false)
{
    return WizardScene<TKobWizardView>(
        [](TKobWizardView& wizard, CalendarData& data) {
            auto views = NewSQLObject<TKobCalvieList>();
            // The view list is bound to the scene's model before the wizard is given it.
            views->SetModel(data.model.get());
            wizard.Setup(*views, nullptr, *data.calendars, *data.creatable);
        },
        [](TFrmWizard& window) {
            if (auto* page = dynamic_cast<TFrameCalvie01*>(window.CurrentPage()))
                page->enamvie->setText(QStringLiteral("Obchod a servis"));
        },
        steps, finish);
}

} // namespace

void RegisterCalendarWizardScenes(SceneRegistry& registry)
{
    // Scene numbers count from 1, so scene 1 means no Next presses and shows the first page. The
    // calendar and view finish scenes press Next four times and then Finish. The task wizard has
    // three step pages, so its finish scene uses 3.
    for (int step = 0; step < 4; ++step)
        registry.Add(QStringLiteral("calendar-wizard-calendar-%1").arg(step + 1), [step] { return CalendarWizard(step); });
    registry.Add(QStringLiteral("calendar-wizard-calendar-finish"), [] { return CalendarWizard(4, true); });
    for (int step = 0; step < 3; ++step)
        registry.Add(QStringLiteral("calendar-wizard-task-%1").arg(step + 1), [step] { return TaskWizard(step); });
    registry.Add(QStringLiteral("calendar-wizard-task-finish"), [] { return TaskWizard(3, true); });
    for (int step = 0; step < 4; ++step)
        registry.Add(QStringLiteral("calendar-wizard-view-%1").arg(step + 1), [step] { return ViewWizard(step); });
    registry.Add(QStringLiteral("calendar-wizard-view-finish"), [] { return ViewWizard(4, true); });
}

} // namespace beacon
