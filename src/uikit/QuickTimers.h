#pragma once
// The kit's timers. So far: the display frame interval that animation ticks and video-mode
// timers are paced by. User-interface thread (timer threads may call it too: it only reads the
// screen facts).
#include <cstdint>

namespace uikit {

// Milliseconds that Frames + 1 display frames last: positive when taken from the compositor's
// refresh rate, negative when estimated from the display mode's frequency (or 60 Hz).
int32_t DisplayFrameInterval(int32_t Frames);

}  // namespace uikit
