#pragma once
// The font-cache library's entry for views of the shared animation timer, found as the kit finds
// it at run time (null when the library is not beside the test). For test programs that link
// the platform layer.
#include "platform/Locator.h"
#include "platform/SharedLibrary.h"

namespace testsupport {

using TAcquireAnimTimer = void* (*)();

inline TAcquireAnimTimer AnimTimerSource() {
    static const TAcquireAnimTimer acquire = [] {
        const platform::TLibraryHandle lib = platform::LoadLocatedLibrary("QuickFontCache.dll");
        return lib ? reinterpret_cast<TAcquireAnimTimer>(platform::LibrarySymbol(lib, "AcquireSharedAnimTimer"))
                   : nullptr;
    }();
    return acquire;
}

}  // namespace testsupport
