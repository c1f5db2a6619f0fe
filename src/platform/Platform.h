#pragma once
// The platform layer's start and stop. The layer is one shared library per process, as the
// operating system is: the host (or lumetra, or a test), the plugin and anything else in the
// process share its windows, queues, registry and timer thread.
//
// Every module that uses the platform calls InitPlatform once before its first use and
// FinalizePlatform once after its last; calls nest. Starting is cheap (nothing is read or started
// that a module may never use: the font list is read when asked for, the timer thread starts with
// the first timer). The last FinalizePlatform ends the platform's threads and drops what is left;
// the library does the same when it is unloaded while still running, so a host that unloads the
// plugin, the platform's only user, is left with no thread and no memory of it. Objects that
// hold memory only (the registry, the window table, the screen settings) are made on first use, so
// a test program that never calls InitPlatform still finds the platform working.
// User-interface thread.
#include "platform/Module.h"

namespace platform {

// True for the call that started the platform, false when it was running already.
LUMETRA_PLATFORM_API bool InitPlatform();
LUMETRA_PLATFORM_API void FinalizePlatform();
LUMETRA_PLATFORM_API bool PlatformRunning();

}  // namespace platform
