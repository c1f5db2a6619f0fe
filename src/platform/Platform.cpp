#include "platform/Platform.h"

#include <mutex>

#include "platform/Backend.h"

namespace platform {

namespace {

std::mutex UsersLock;
int Users = 0;  // InitPlatform calls not yet matched by FinalizePlatform

// The platform's threads end when its last user is gone. Its other process-wide objects hold
// memory only and are freed with the library's static objects.
void StopPlatform() { StopSystemTimers(); }

// At the library's unload this runs before its static objects go, so no timer thread outlives
// what it may reach. StopPlatform touches nothing static with a destructor, so at exit, where
// this runs after the static objects, it is just as safe.
LUMETRA_ON_MODULE_UNLOAD(PlatformUnloaded) {
    {
        std::lock_guard<std::mutex> guard(UsersLock);
        Users = 0;
    }
    StopPlatform();
}

}  // namespace

bool InitPlatform() {
    std::lock_guard<std::mutex> guard(UsersLock);
    return ++Users == 1;
}

void FinalizePlatform() {
    {
        std::lock_guard<std::mutex> guard(UsersLock);
        if (Users == 0 || --Users > 0) return;
    }
    StopPlatform();
}

bool PlatformRunning() {
    std::lock_guard<std::mutex> guard(UsersLock);
    return Users > 0;
}

}  // namespace platform
