#include "shell/scenes/scenes.h"
namespace beacon { void RegisterCalendarDialogScenes(SceneRegistry&) {} }
