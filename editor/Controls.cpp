#include "editor/Root.h"

// The groups of controls not yet on the canvas; their places stay empty until they are wired.

namespace tessui
{

void Root::addHeader() {}
void Root::addScenes() {}
void Root::addExport() {}
void Root::addSessionTools() {}
void Root::addLaneTabs() {}
void Root::addTrackTools() {}

} // namespace tessui
