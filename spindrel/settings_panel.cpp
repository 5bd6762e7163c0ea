// The settings panel: the plugin's page in the host's settings window.
#include "spindrel.h"

void spindrel::DrawSettings() {}
