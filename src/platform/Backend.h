#pragma once
// Inside the platform library only: what the core asks of the backend and its shared services.
#include <string>

namespace platform {

// The system's debug stream (stderr on posix, only while $LUMETRA_DEBUG_OUTPUT is set and not
// empty).
void WriteDebugStream(const std::string& Line);

// Ends the system timer queue's thread and drops its timers; a later timer starts a new thread.
void StopSystemTimers();

}  // namespace platform
