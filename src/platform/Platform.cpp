#include "platform/Platform.h"

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Locator.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/Timers.h"

namespace platform {

// Each call below is the cheapest query that makes one process-wide object.
void InitPlatform() {
    RegReadInteger(THive::CurrentUser, "", "");
    LibrarySearchFolder();
    DebugOutputLines();
    ScreenSettings();
    SystemClock();
    TimerPeriodCaps();
    SystemTimerQueue();
    IsWindow(0);
    QueuedMessageCount();
}

}  // namespace platform
