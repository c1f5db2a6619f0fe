// The plugin library's load hook. It only marks that the library is loaded as a plugin: the
// process-wide start-up then runs, in its fixed order, when the host first calls
// CreatePlugInstance. By then every static object of the library has been constructed, which a
// load hook cannot rely on (its place among the static initialisers follows link order), and the
// shut-down that start-up registers runs before those objects are destroyed, at unload and at
// process exit alike. Exports CreatePlugInstance and nothing else.
#include "platform/Module.h"
#include "plugin/PlugLibrary.h"

namespace {

LUMETRA_ON_MODULE_LOAD(LibraryLoaded) { plugin::LoadedAsPluginLibrary = true; }

}  // namespace
