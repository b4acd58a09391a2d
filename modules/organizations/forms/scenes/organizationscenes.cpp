#include "shell/scenes/scenes.h"
namespace beacon {
void RegisterOrganizationScenes(SceneRegistry&) {}
}
