#pragma once
// What a module (the executable or one shared library) asks of its toolchain, in one place: the
// export macros, a function run when the module is loaded, and shut-down work registered for the
// module itself, which runs when the module is unloaded or, if it never is, at exit.
//
// LUMETRA_PLATFORM_API marks the platform library's interface; the library is built with every
// other symbol hidden. LUMETRA_EXPORT marks a module's own entry points (the plugin's
// CreatePlugInstance). LUMETRA_ON_MODULE_LOAD(Name) defines a function `void Name()` that runs
// when its module is loaded, before dlopen returns or main starts; it may not rely on any other
// static object of the module being constructed yet. LUMETRA_ON_MODULE_UNLOAD(Name) defines one
// that runs when the module is unloaded, before its static objects are destroyed, or at exit,
// after them; it may touch only objects without destructors.
#if defined(__GNUC__)
#define LUMETRA_EXPORT __attribute__((visibility("default")))
#define LUMETRA_PLATFORM_API __attribute__((visibility("default")))
#define LUMETRA_ON_MODULE_LOAD(Name) __attribute__((constructor)) static void Name()
#define LUMETRA_ON_MODULE_UNLOAD(Name) __attribute__((destructor)) static void Name()
extern "C" void* __dso_handle;  // the toolchain's tag of the module being linked
#else
#error "platform/Module.h: no module support for this toolchain"
#endif

namespace platform {

using TModuleTag = const void*;

// The tag of the module that holds the call: static, so that every module has its own copy.
[[maybe_unused]] static inline TModuleTag ThisModule() { return &__dso_handle; }

// Registers Shutdown(Argument) for the module with tag Module: it runs when that module is
// unloaded, or at exit, after the module's static objects made later are gone and before those
// made earlier. False when it cannot be registered.
using TModuleShutdown = void (*)(void* Argument);
LUMETRA_PLATFORM_API bool RegisterModuleShutdown(TModuleShutdown Shutdown, void* Argument, TModuleTag Module);

}  // namespace platform
