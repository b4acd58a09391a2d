#include "shell/scenes/scenes.h"

namespace beacon {

void RegisterCalendarScenes(SceneRegistry& registry)
{
    (void)registry;
}

} // namespace beacon
