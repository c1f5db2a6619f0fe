#pragma once
// The shared animation timer of the font-cache library: one process-wide clock to which animated
// controls register callbacks, called once per tick on the user-interface thread.
//
// Why the kit passes in its services. The library is loaded at run time by every plugin of the
// process that uses the kit, and each plugin links its own copy of the platform layer (windows,
// message queues, timer queues, clock), with its own state. The library cannot link that layer a
// third time: its windows and queues would be strangers to the plugins' message loops. So the
// library keeps only the clock's bookkeeping (tick interval, tick count, time of the last tick,
// the callbacks) and each kit hands in what belongs to its platform layer, through Attach:
//   - its clock (counter and frequency), from which ElapsedMs is measured;
//   - a pulse: StartPulse(Interval) asks the kit to call Tick on its user-interface thread every
//     Interval milliseconds, through its own message loop (the kit uses a coalescing timer that
//     posts to a message-only window, so a busy thread never lets ticks pile up, and reports the
//     ticks it coalesced); StopPulse ends it.
// Each AcquireSharedAnimTimer call returns a view of the one clock, with its own callbacks and its
// own host; Shutdown frees the view and its callbacks. One attached view, the driver, gives the
// pulse: the first one attached that is still there. Its Tick advances the clock and calls the
// callbacks of every view; a Tick of any other view does nothing. The pulse runs only while some
// view has a callback. Without any host nothing ticks, but registration still works.
//
// Threads: every slot runs on the user-interface thread (the one the pulses arrive on). Slots
// never throw; a callback that throws is skipped for that tick.
#include <cstddef>
#include <cstdint>

#include "runtime/fontcache/FontCache.h"

namespace fontcache {

struct TSharedAnimTimer;

// A callback: a method bound to its object, code then data; two are equal when both match. The
// data is the animated object, so RemoveClientsOf can drop every callback of one object.
struct TAnimClient {
    void (*Code)(void* Data) = nullptr;
    void* Data = nullptr;
};

// What a kit hands in. Size lets a later library read an older, shorter record.
struct TAnimTimerHost {
    uint32_t Size = sizeof(TAnimTimerHost);
    void* Context = nullptr;                               // the kit's; passed back as is
    int64_t (*CounterFrequency)(void* Context) = nullptr;  // ticks per second; 0 unknown
    int64_t (*Counter)(void* Context) = nullptr;
    // Starts the pulse, or changes its interval while it runs. False when no pulse could be made.
    bool (*StartPulse)(void* Context, int32_t IntervalMs) = nullptr;
    void (*StopPulse)(void* Context) = nullptr;
};

// Slot n sits at offset 8 x n: the order is an interface between separately built binaries.
struct TSharedAnimTimerSlots {
    int32_t (*TickInterval)(TSharedAnimTimer* Self);                          // 0: milliseconds
    int32_t (*ElapsedTicks)(TSharedAnimTimer* Self);                          // 1
    int32_t (*ElapsedMs)(TSharedAnimTimer* Self);                             // 2
    int64_t (*TickCount)(TSharedAnimTimer* Self);                             // 3: ticks since load
    void (*SetTickInterval)(TSharedAnimTimer* Self, int32_t IntervalMs);      // 4
    void (*Shutdown)(TSharedAnimTimer* Self);                                 // 5: frees the view
    bool (*Attach)(TSharedAnimTimer* Self, const TAnimTimerHost* Host);       // 6
    void (*Tick)(TSharedAnimTimer* Self, int32_t Ticks);                      // 7
    int32_t (*AddClient)(TSharedAnimTimer* Self, const TAnimClient* Client);  // 8
    bool (*RemoveClient)(TSharedAnimTimer* Self, const TAnimClient* Client);  // 9
    bool (*RemoveClientsOf)(TSharedAnimTimer* Self, void* Data);              // 10
};
static_assert(offsetof(TSharedAnimTimerSlots, ElapsedTicks) == 8);
static_assert(offsetof(TSharedAnimTimerSlots, SetTickInterval) == 32);
static_assert(offsetof(TSharedAnimTimerSlots, Shutdown) == 40);
static_assert(offsetof(TSharedAnimTimerSlots, AddClient) == 64);
static_assert(offsetof(TSharedAnimTimerSlots, RemoveClientsOf) == 80);

struct TSharedAnimTimer {
    const TSharedAnimTimerSlots* Slots = nullptr;
};

// Slot semantics:
//  TickInterval / SetTickInterval: the clock's period in milliseconds, for every view (values
//    below 1 become 1; 16 until set). A running pulse is re-timed at once.
//  ElapsedTicks: ticks since the caller's previous query. Inside a callback the caller is that
//    callback (counted from its registration); elsewhere it is the view. At most INT32_MAX.
//  ElapsedMs: milliseconds between the last tick and the one before it (the first tick after the
//    pulse started: since the start). Without a counter frequency: the interval times the ticks.
//  Attach: sets the view's host (a null Host detaches it); false for a record too short to use.
//  Tick (driver only): Ticks >= 1 pulses have passed (the kit's coalesced ones included); the
//    clock advances by them and each callback registered before the tick is called once, in
//    registration order, unless it was removed meanwhile. A Tick that arrives while callbacks are
//    being called (a callback running a modal loop) only advances the clock.
//  AddClient: 0 failure (no callback or no code), 2 already registered, 1 registered.
//  RemoveClient / RemoveClientsOf: whether something was removed. Both are safe inside a callback,
//    for the callback itself and for any other.
//  Shutdown: removes the view's callbacks and frees it; the caller forgets the pointer.

}  // namespace fontcache

extern "C" {
// A new view of the shared animation timer, as fontcache::TSharedAnimTimer*; null only when
// memory ran out.
FONTCACHE_API void* AcquireSharedAnimTimer();
}
