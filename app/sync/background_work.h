// What runs behind the screens, started in one visible order by whoever owns the registry (the
// program's entry point, or a test standing in for it): the station controller's start-up at once,
// then the upload loop the first time the counter is registered, kept for the rest of the process.
// The controller starts counter-to-counter sync and update checks itself once it holds a pack.
// Disposing the registry stops them newest first: the upload loop, then the controller.
#pragma once

namespace movani {

class HolderRegistry;

void startBackgroundWork(HolderRegistry& registry);

} // namespace movani
