#pragma once
// The kit's timers: TQuickTimer, whose ticks come from timer-queue threads as messages posted to
// one hidden tick window (optionally coalesced, optionally paced by the display's vertical blank);
// the shared callback timer that runs one control's callback at an interval; the helpers around
// the font-cache library's shared animation timer (registration, decay, the shared animation
// settings); and the display frame interval. User-interface thread, except where a comment says
// timer thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Messages.h"
#include "platform/Timers.h"
#include "platform/vcl/Classes.h"
#include "runtime/fontcache/AnimTimer.h"

namespace uikit {

// Milliseconds that Frames + 1 display frames last: positive when taken from the compositor's
// refresh rate, negative when estimated from the display mode's frequency (or 60 Hz).
int32_t DisplayFrameInterval(int32_t Frames);

// ---- TQuickTimer ----------------------------------------------------------------------------------

// WParam: the timer; LParam: the ticks the message stands for beyond the first.
inline constexpr uint32_t MsgQuickTimerTick = 36860;
inline constexpr const char* TickWindowClassName = "TTimerWindow";

enum TQuickTimerMode { QT_Normal, QT_Video };

class TQuickCustomTimer;

// What the tick window needs of a timer: its handler, its interval and the coalescing state that
// the timer thread shares with the user-interface thread. Owner: whoever creates it; a timer
// still linked to another is unlinked on destruction. Flags touched by the timer thread are atomic.
class TQuickBaseTimer : public vcl::TComponent {
public:
    explicit TQuickBaseTimer(vcl::TComponent* AOwner = nullptr);
    ~TQuickBaseTimer() override;

    // The owner's own value; the timer gives it no meaning (the shared callback timer keeps its
    // control there).
    virtual void SetUserValue(intptr_t Value) { FUserValue = Value; }
    intptr_t UserValue() const { return FUserValue; }

    int32_t Interval() const { return FInterval; }
    platform::TWindowHandle TickWindow() const { return FTickWindow; }
    int32_t MissedTicks() const { return FMissedTicks.load(std::memory_order_relaxed); }
    bool TickPending() const { return FTickPending.load(std::memory_order_relaxed); }
    // During OnTimer: how many further ticks were coalesced into this one; 0 otherwise.
    int32_t TicksDuringCall() const { return FTicksDuringCall; }

    vcl::TNotifyEvent OnTimer;

protected:
    // Timer thread: posts a tick unless one is pending, else counts it as missed.
    void PostCoalesced();
    // Removes this timer's queued tick messages, putting those of other timers (and a quit
    // message) back in their order.
    void PurgeTicks();
    static platform::TWindowHandle EnsureTickWindow();  // 0 when it cannot be made

    int32_t FInterval = 100;                  // milliseconds
    platform::TWindowHandle FTickWindow = 0;  // the process-wide tick window, once started
    std::atomic<int32_t> FMissedTicks{0};
    std::atomic<bool> FTickPending{false};
    int32_t FTicksDuringCall = 0;
    intptr_t FUserValue = 0;
    TQuickCustomTimer* FLinkMaster = nullptr;  // not owned: the timer this one ticks with

    friend class TQuickCustomTimer;
    friend intptr_t TickWindowProc(void*, const platform::TMessage&);
};

// A timer-queue timer behind a base timer: start and stop, interval, mode, coalescing, the system
// timer resolution it asks for, and the timers linked to it. Owner: whoever creates it.
// User-interface thread; its tick routines run on the timer thread.
class TQuickCustomTimer : public TQuickBaseTimer {
public:
    enum class TTickRoutine { None, Post, Coalesce, Video };

    explicit TQuickCustomTimer(vcl::TComponent* AOwner = nullptr) : TQuickBaseTimer(AOwner) {}
    ~TQuickCustomTimer() override;

    virtual bool Start();  // false when the timer-queue timer cannot be made
    virtual void Stop();   // after it returns no tick of this timer reaches OnTimer

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    void SetInterval(int32_t Value);
    int32_t Resolution() const { return FResolution; }
    void SetResolution(int32_t Value);
    int32_t RequestedResolution() const { return FRequestedResolution; }  // -1: none
    TQuickTimerMode Mode() const { return FMode; }
    void SetMode(TQuickTimerMode Value);  // a running timer restarts
    bool NoOverflow() const { return FNoOverflow; }
    void SetNoOverflow(bool Value);  // a running timer restarts

    // Timer tick together with this one (coalesced, as this one's own ticks are). Not owned;
    // a linked timer that is destroyed unlinks itself.
    void LinkTimer(TQuickBaseTimer* Timer);
    bool UnlinkTimer(TQuickBaseTimer* Timer);

    TTickRoutine Routine() const { return FRoutine; }  // chosen by the last Start
    platform::TTimerHandle QueueTimer() const { return FQueueTimer.load(std::memory_order_relaxed); }
    int64_t VideoInterval() const { return FVideoInterval; }  // counter units, video routine only

protected:
    static void PostTick(void* Self);      // timer thread
    static void CoalesceTick(void* Self);  // timer thread
    static void VideoTick(void* Self);     // timer thread
    void CoalesceWithLinked();             // timer thread
    void Restart();

    std::atomic<platform::TTimerHandle> FQueueTimer{0};
    platform::ITimerQueue* FQueue = nullptr;  // not owned: the queue FQueueTimer lives on
    TTickRoutine FRoutine = TTickRoutine::None;
    TQuickTimerMode FMode = QT_Normal;
    int32_t FResolution = -1;  // -1: leave the system resolution alone
    int32_t FRequestedResolution = -1;
    int64_t FVideoInterval = 0;
    bool FEnabled = false;
    bool FNoOverflow = false;
    std::mutex FLock;                       // guards FLinked against the timer thread
    std::vector<TQuickBaseTimer*> FLinked;  // not owned
};

// The published timer component. Owner: whoever creates it (a form or the code that uses it).
class TQuickTimer : public TQuickCustomTimer {
public:
    explicit TQuickTimer(vcl::TComponent* AOwner = nullptr) : TQuickCustomTimer(AOwner) {}
};

// ---- the shared callback timer --------------------------------------------------------------------

// One callback for one control at an interval, on a shared coalescing timer, until cancelled.
// Scheduling replaces the previous pair; the callback gets the timer as its sender.
void ScheduleCallback(int32_t Interval, vcl::TNotifyEvent Callback, vcl::TObject* Control);
bool CancelCallback(vcl::TNotifyEvent Callback, vcl::TObject* Control);  // true when it held the pair
bool CancelCallbacksFor(vcl::TObject* Control);                          // true when it held Control
TQuickTimer* SharedCallbackTimer();                                      // null before the first ScheduleCallback

// ---- the shared animation timer -------------------------------------------------------------------

using TAnimEvent = vcl::TEvent<>;

// The library entry that makes views of the shared animation timer; the fonts unit sets it when
// it has loaded the cache library (null: no timer, registrations fail).
void SetSharedAnimTimerSource(TAcquireSharedAnimTimer Acquire);
// The view in use, obtained on the first registration; null before, and when there is no source.
fontcache::TSharedAnimTimer* SharedAnimTimer();

// Registers Callback; with CallNow it is also called once at once unless it was registered
// already. True when the timer accepted it (newly or already registered).
bool RegisterAnimation(TAnimEvent Callback, bool CallNow);
bool UnregisterAnimation(TAnimEvent Callback);
bool UnregisterAnimationsOf(void* Object);  // every callback bound to Object
int32_t AnimElapsedTicks();                 // ticks since the caller's previous query (0 without a timer)
int32_t AnimElapsedMs();                    // milliseconds between the last two ticks (0 without a timer)

// The fraction of a remaining distance left after the milliseconds since the last tick, such that
// 1 % is left after T milliseconds: 0.01^(ElapsedMs / T); 0 for T <= 0.
double DecayFactor(double T);

// The shared animation settings: the tick interval (|DisplayFrameInterval(0)| ms), handed to the
// timer, and the smoothing coefficient s, the fraction of the remaining distance a smoothed value
// moves per tick (1 % is left after SmoothingFactor x 1.07421875 ms).
extern int32_t AnimTickInterval;
extern double AnimSmoothing;
void UpdateAnimationSettings();

// Computes the shared settings and follows SmoothingFactor from then on.
void InitQuickTimers();
// Shuts the animation timer view down, frees the shared timers and the tick window.
void FinalizeQuickTimers();

}  // namespace uikit
