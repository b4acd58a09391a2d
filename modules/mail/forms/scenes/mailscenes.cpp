#include "shell/scenes/scenes.h"
namespace beacon {
void RegisterMailScenes(SceneRegistry&) {}
}
