#pragma once
// The composition root: the library's process-wide start-up and shut-down in their fixed order,
// and the one exported entry, CreatePlugInstance. Linked into the plugin library and into hosts
// that link the units themselves (lumetra, the tests).
namespace plugin {

// Set by the plugin library's load hook: start-up then also seeds the registry when the plugin is
// the platform's first user, and registers the shut-down for the library's unload. A host that
// links the units itself (lumetra, the tests) does both itself.
extern bool LoadedAsPluginLibrary;
// Each runs once however often called; start-up runs again after a shut-down.
bool InitPlugLibrary();
void FinalizePlugLibrary();

}  // namespace plugin
