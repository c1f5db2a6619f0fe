// The plugin library's load and unload hooks: the registry is seeded, then the units start in
// their fixed order; unloading reverses it. Exports CreatePlugInstance and nothing else.
#include "analyser/TestPlug.h"
#include "platform/Registry.h"

namespace {

__attribute__((constructor)) void LibraryLoaded() {
    try {
        platform::InitRegistry();
        analyser::InitPlugLibrary();
    } catch (...) {
        // CreatePlugInstance retries and reports failure as a null instance.
    }
}

__attribute__((destructor)) void LibraryUnloaded() {
    try {
        analyser::FinalizePlugLibrary();
    } catch (...) {
    }
}

}  // namespace
