// Module shut-down on the Itanium C++ ABI: the run-time's own list of exit functions, which runs a
// module's entries when that module is unloaded.
#include "platform/Module.h"

extern "C" int __cxa_atexit(void (*Function)(void*), void* Argument, void* Module);

namespace platform {

bool RegisterModuleShutdown(TModuleShutdown Shutdown, void* Argument, TModuleTag Module) {
    if (!Shutdown || !Module) return false;
    return __cxa_atexit(Shutdown, Argument, const_cast<void*>(Module)) == 0;
}

}  // namespace platform
