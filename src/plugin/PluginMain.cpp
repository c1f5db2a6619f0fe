// The plugin library's load and unload hooks. The load hook only marks that the library is loaded
// as a plugin: the process-wide start-up then runs, in its fixed order, when the host first calls
// CreatePlugInstance. By then every static object of the library with a place among the static
// initialisers has been constructed, which a load hook cannot rely on (that place follows link
// order), and the shut-down that start-up registers runs before those objects are destroyed, at
// unload and at process exit alike. The unload hook covers the objects made later. Exports
// CreatePlugInstance and nothing else.
#include "platform/Module.h"
#include "plugin/PlugLibrary.h"

namespace {

LUMETRA_ON_MODULE_LOAD(LibraryLoaded) { plugin::LoadedAsPluginLibrary = true; }

// At unload this runs before any static object of the library is destroyed, also those made after
// start-up registered its shut-down (function-local statics made at the first drawing or the
// first menu, whose destructors run before an earlier registration). At exit it runs after them,
// when the registered shut-down has run already and this finds nothing left to do.
LUMETRA_ON_MODULE_UNLOAD(LibraryUnloading) {
    try {
        plugin::FinalizePlugLibrary();
    } catch (...) {}
}

}  // namespace
