#include "shell/scenes/scenes.h"
namespace beacon {
void RegisterInvoiceScenes(SceneRegistry&) {}
}
