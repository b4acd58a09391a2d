#include "shell/scenes/scenes.h"
namespace beacon { void RegisterCalendarWizardScenes(SceneRegistry&) {} }
