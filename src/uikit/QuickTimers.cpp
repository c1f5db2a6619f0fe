// Index: display frame interval; tick window and live timers; TQuickBaseTimer; TQuickCustomTimer
// (start, stop, tick routines, properties); shared callback timer; shared animation timer and
// settings; unit start and end.
#include "uikit/QuickTimers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "platform/Clock.h"
#include "platform/Screen.h"
#include "uikit/QuickDispMetrics.h"

namespace uikit {

namespace {

// Ticks arrive on a timer queue's thread and become messages to one hidden window, whose procedure
// calls OnTimer on the user-interface thread. A tick routine either posts every tick or keeps one
// message in flight and counts the rest; the video routine also re-aims its timer at a vertical
// blank after each tick. Two shared timers build on this: one runs a single control's callback,
// the other pulses the font-cache library's animation timer, which serves the registered
// animations. Shutdown runs in the reverse direction of use: library view, timers, then window.
int32_t Saturate(__int128 V) { return int32_t(std::clamp<__int128>(V, INT32_MIN, INT32_MAX)); }

// floor(A / B) for B > 0, exact for every 128-bit A.
__int128 FloorDiv(__int128 A, __int128 B) {
    // Division truncates toward zero, so a negative inexact quotient comes out one too high: -7 /
    // 2 gives -3, corrected to -4.
    __int128 q = A / B;
    if (A % B != 0 && A < 0) --q;
    return q;
}

}  // namespace

int32_t DisplayFrameInterval(int32_t Frames) {
    // Widened before adding one, so that INT32_MAX frames do not overflow.
    const int64_t n = int64_t(Frames) + 1;
    __int128 c = 0;
    if (platform::IsCompositionEnabled()) {
        // A compositor reporting a zero rate is treated like one whose timing cannot be read.
        const auto timing = platform::CompositionTiming();
        if (timing && timing->RateNumerator != 0) {
            // Rate is numerator over denominator in frames per second: 60/1 and one frame give 16
            // ms.
            c = FloorDiv(__int128(n) * 1000 * timing->RateDenominator, timing->RateNumerator);
            if (c > 0) {
                // A compositor running at a multiple of the display's rate: pace by 8 ms or more.
                while (c < __int128(8) * n) c *= 2;
                // More than 20 ms a frame is not accepted from the compositor: at 30 Hz one frame
                // gives 33, and the display mode decides instead. A 144 Hz compositor gives 6,
                // doubled to 12 above, and passes.
                if (c > __int128(20) * n) c = 0;
            }
        }
    }
    if (c == 0) {
        int32_t d = platform::DisplayModeFrequency();
        // Readings under 50, zero included, are skipped and end in the 60 Hz estimate below.
        if (d >= 50) {
            while (d >= 120) d /= 2;
            // Negated to mark an estimate. At 144 Hz d is halved to 72, so one frame gives -13.
            c = -__int128(std::floor(1000.0 / d * double(n)));
        }
    }
    if (c == 0) c = -__int128(std::floor(16.666666666666668 * double(n)));
    return Saturate(c);
}

// ---- tick window and live timers ------------------------------------------------------------------

namespace {

platform::TWindowHandle TheTickWindow = 0;

// Timers that exist, so that a tick message never reaches a freed timer (a handler may free its
// own timer) even if one slipped past a purge.
std::mutex LiveLock;
// Built on first use, so a timer constructed during another unit's static initialisation finds the
// set ready.
std::unordered_set<const TQuickBaseTimer*>& LiveTimers() {
    static std::unordered_set<const TQuickBaseTimer*> s;
    return s;
}

// Compares the address without reading through it, so the pointer may belong to a timer already
// freed.
bool IsLive(const TQuickBaseTimer* T) {
    std::lock_guard<std::mutex> guard(LiveLock);
    return LiveTimers().count(T) != 0;
}

}  // namespace

intptr_t TickWindowProc(void*, const platform::TMessage& M) {
    if (M.Msg != MsgQuickTimerTick) return platform::DefWindowProc(M);
    auto* t = reinterpret_cast<TQuickBaseTimer*>(M.WParam);
    if (!IsLive(t)) return 0;
    t->FTicksDuringCall = int32_t(std::clamp<intptr_t>(M.LParam, 0, INT32_MAX));
    // A failing handler ends this tick only; the timer keeps ticking.
    try {
        t->OnTimer(t);
    } catch (...) {}
    if (!IsLive(t)) return 0;  // the handler freed its timer
    // Cleared only after the handler returns, so coalesced ticks that fire during a slow handler
    // are counted, not queued. If three fire meanwhile, the next one posts a message with LParam
    // 3.
    t->FTickPending.store(false, std::memory_order_relaxed);
    t->FTicksDuringCall = 0;
    return 0;
}

platform::TWindowHandle TQuickBaseTimer::EnsureTickWindow() {
    // Made on first need and then shared; after a failure the handle stays 0 and the next call
    // tries again.
    if (TheTickWindow == 0)
        TheTickWindow =
            platform::CreateMessageWindow(TickWindowClassName, platform::TWindowProc{nullptr, TickWindowProc});
    return TheTickWindow;
}

// ---- TQuickBaseTimer ------------------------------------------------------------------------------

TQuickBaseTimer::TQuickBaseTimer(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
    std::lock_guard<std::mutex> guard(LiveLock);
    LiveTimers().insert(this);
}

// The order matters: unlinking first stops the master's timer thread from posting for this timer,
// so the purge that follows leaves nothing behind. The purge is needed besides the live set,
// because a new timer at the same address would pass IsLive and receive the old ticks.
TQuickBaseTimer::~TQuickBaseTimer() {
    if (FLinkMaster) FLinkMaster->UnlinkTimer(this);
    PurgeTicks();
    std::lock_guard<std::mutex> guard(LiveLock);
    LiveTimers().erase(this);
}

void TQuickBaseTimer::PostCoalesced() {
    // The pending flag is set before the post: set after it, a handler finishing in between would
    // leave it set with no message queued, and the timer would never post again.
    if (FTickPending.exchange(true, std::memory_order_relaxed)) {
        FMissedTicks.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Takes the count and zeroes it in one step, so a tick is reported by one message only.
    const int32_t missed = FMissedTicks.exchange(0, std::memory_order_relaxed);
    if (!platform::PostMessage(FTickWindow, MsgQuickTimerTick, uintptr_t(this), missed)) {
        // The post failed: the count is added back, not stored, to keep any increment made
        // meanwhile, and the cleared flag lets the next tick try again.
        FMissedTicks.fetch_add(missed, std::memory_order_relaxed);
        FTickPending.store(false, std::memory_order_relaxed);
    }
}

void TQuickBaseTimer::PurgeTicks() {
    if (FTickWindow == 0) return;
    std::vector<platform::TMessage> others;
    platform::TMessage m;
    while (platform::PeekMessage(m, FTickWindow, MsgQuickTimerTick, MsgQuickTimerTick, true))
        if (m.Msg != MsgQuickTimerTick || m.WParam != uintptr_t(this)) others.push_back(m);
    // Put back only once the loop has emptied the queue; reposting inside it would make it find
    // the same messages forever.
    for (const platform::TMessage& o : others) {
        // PeekMessage returns a quit message whatever the filter. It belongs to the thread, not to
        // a window, so it is posted again as a quit with its exit code.
        if (o.Msg == platform::MsgQuit && o.Window == 0) platform::PostQuitMessage(int32_t(intptr_t(o.WParam)));
        else platform::PostMessage(o.Window, o.Msg, o.WParam, o.LParam);
    }
}

// ---- TQuickCustomTimer ----------------------------------------------------------------------------

TQuickCustomTimer::~TQuickCustomTimer() {
    // Called before FLock is taken: Stop waits for a running tick routine, which may itself be
    // waiting for that lock.
    Stop();
    SetResolution(-1);
    std::lock_guard<std::mutex> guard(FLock);
    // Linked timers may outlive this one; their destructors would otherwise call UnlinkTimer on a
    // freed master.
    for (TQuickBaseTimer* t : FLinked) t->FLinkMaster = nullptr;
    FLinked.clear();
}

// Also serves as a restart, since it stops first. FEnabled is left to the callers, which store the
// result in it.
bool TQuickCustomTimer::Start() {
    Stop();
    FTickWindow = EnsureTickWindow();
    if (FTickWindow == 0) return false;
    FMissedTicks.store(0, std::memory_order_relaxed);
    // PostTick posts for this timer alone; linked timers are served by the coalescing and video
    // routines.
    platform::TTimerCallback routine = FNoOverflow ? CoalesceTick : PostTick;
    FRoutine = FNoOverflow ? TTickRoutine::Coalesce : TTickRoutine::Post;
    FVideoInterval = 0;
    if (FMode == QT_Video) {
        const int64_t f = platform::ActiveClock().CounterFrequency();
        // A positive interval means the compositor's rate was usable. Without it, or without a
        // counter, the routine chosen above stays.
        if (f > 0 && DisplayFrameInterval(0) > 0) {
            routine = VideoTick;
            FRoutine = TTickRoutine::Video;
            // Milliseconds to counter units: 16 ms at 10,000,000 counts a second is 160,000.
            FVideoInterval = int64_t(FInterval) * f / 1000;
        }
    }
    // Remembered so that changing and deleting the timer go to the queue that made it, even if
    // another becomes active.
    FQueue = &platform::ActiveTimerQueue();
    const platform::TTimerHandle h = FQueue->CreateTimer(routine, this, FInterval, FInterval);
    // A first tick can run before this store; VideoTick then reads 0 and leaves the timer's period
    // unchanged.
    FQueueTimer.store(h, std::memory_order_relaxed);
    if (h == 0) FRoutine = TTickRoutine::None;
    return h != 0;
}

void TQuickCustomTimer::Stop() {
    const platform::TTimerHandle h = FQueueTimer.load(std::memory_order_relaxed);
    if (h != 0 && FQueue) FQueue->DeleteTimer(h);  // waits for a running tick routine
    FQueueTimer.store(0, std::memory_order_relaxed);
    // Must follow the deletion, or a routine still running could post after the purge.
    PurgeTicks();
    // The purge may have removed the message this flag stood for; left set, it would make every
    // later tick count as missed.
    FTickPending.store(false, std::memory_order_relaxed);
    FMissedTicks.store(0, std::memory_order_relaxed);
}

void TQuickCustomTimer::PostTick(void* Self) {
    auto* t = static_cast<TQuickCustomTimer*>(Self);
    // LParam 0 because each message stands for one tick; ticks pile up in the queue if the handler
    // is slower than the interval.
    platform::PostMessage(t->FTickWindow, MsgQuickTimerTick, uintptr_t(t), 0);
}

void TQuickCustomTimer::CoalesceWithLinked() {
    PostCoalesced();
    std::lock_guard<std::mutex> guard(FLock);
    // The lock is held across the posts, so once UnlinkTimer returns this pass can no longer touch
    // the timer it removed.
    for (auto it = FLinked.rbegin(); it != FLinked.rend(); ++it) (*it)->PostCoalesced();
}

void TQuickCustomTimer::CoalesceTick(void* Self) { static_cast<TQuickCustomTimer*>(Self)->CoalesceWithLinked(); }

void TQuickCustomTimer::VideoTick(void* Self) {
    auto* t = static_cast<TQuickCustomTimer*>(Self);
    t->CoalesceWithLinked();
    int64_t due = t->FInterval;
    const platform::IClock& clock = platform::ActiveClock();
    const int64_t f = clock.CounterFrequency();
    const auto timing = platform::CompositionTiming();
    if (timing && timing->RefreshPeriod > 0 && f > 0) {
        // Aim at the vertical blank closest to one interval ahead, and wake 2 ms after it.
        const int64_t p = timing->RefreshPeriod;
        int64_t b = timing->VBlank - clock.Counter();
        // b is the distance from now to the reported blank, negative if that has passed; whole
        // periods move it to the blank nearest one interval ahead. With p 166,667, an interval of
        // 160,000 and a blank 50,000 ago, one period is added and b becomes 116,667: 11 ms at 10
        // MHz, 13 with the margin.
        b += p * ((t->FVideoInterval + p / 2 - b) / p);
        const __int128 ms = __int128(b) * 1000 / f + 2;
        due = ms < 1 || ms > INT32_MAX ? 1 : int64_t(ms);
        // Caps the wait at one and a half intervals, 24 ms for 16, so a distant blank cannot stall
        // the timer.
        due = std::min<int64_t>(due, int64_t(t->FInterval) * 3 / 2);
    }
    due = std::max<int64_t>(due, 1);
    const platform::TTimerHandle h = t->FQueueTimer.load(std::memory_order_relaxed);
    // The period is set along with the due time, so ticks go on at this pace until the next one
    // re-aims.
    if (h != 0) t->FQueue->ChangeTimer(h, int32_t(due), int32_t(due));
}

void TQuickCustomTimer::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    if (Value) {
        FTickPending.store(false, std::memory_order_relaxed);
        // Holds whether the start worked, so after a failure SetEnabled(true) tries again instead
        // of returning early.
        FEnabled = Start();
    } else {
        Stop();
        FEnabled = false;
    }
}

void TQuickCustomTimer::Restart() {
    // A failed restart leaves the timer disabled.
    if (FEnabled) FEnabled = Start();
}

void TQuickCustomTimer::SetInterval(int32_t Value) {
    if (Value == FInterval) return;
    // VideoTick reads FInterval on the timer thread, so ticking ends before the value changes.
    // Stop leaves FEnabled alone, which is how Restart knows to start again.
    Stop();
    FInterval = Value;
    Restart();
}

void TQuickCustomTimer::SetMode(TQuickTimerMode Value) {
    if (Value == FMode) return;
    // The tick routines do not read the mode, so it can change while they run; Start picks the
    // routine from it.
    FMode = Value;
    Restart();
}

void TQuickCustomTimer::SetNoOverflow(bool Value) {
    if (Value == FNoOverflow) return;
    FNoOverflow = Value;
    Restart();
}

void TQuickCustomTimer::SetResolution(int32_t Value) {
    if (Value == FResolution) return;
    if (FRequestedResolution >= 0) {
        // A period must be ended with the value it was begun with, hence the clamped value is kept
        // apart from FResolution.
        platform::EndTimerPeriod(FRequestedResolution);
        FRequestedResolution = -1;
    }
    FResolution = Value;
    if (Value < 0) return;
    const platform::TTimerPeriodCaps caps = platform::TimerPeriodCaps();
    // The inner max keeps the bounds in order, which std::clamp requires. If the request then
    // fails, FRequestedResolution stays -1 and there is nothing to end later.
    const int32_t r = std::clamp(Value, caps.PeriodMin, std::max(caps.PeriodMin, caps.PeriodMax));
    if (platform::BeginTimerPeriod(r)) FRequestedResolution = r;
}

void TQuickCustomTimer::LinkTimer(TQuickBaseTimer* Timer) {
    if (!Timer || Timer == this || Timer->FLinkMaster == this) return;
    // A timer has one master at a time, so linking moves it. This happens before FLock is taken,
    // so the two masters' locks are never held together.
    if (Timer->FLinkMaster) Timer->FLinkMaster->UnlinkTimer(Timer);
    // Set before the timer joins the list, because the timer thread may post to this window as
    // soon as it is in there.
    Timer->FTickWindow = EnsureTickWindow();
    std::lock_guard<std::mutex> guard(FLock);
    FLinked.push_back(Timer);
    Timer->FLinkMaster = this;
}

// A tick already queued for Timer still arrives after this; only the timer's own purge removes it.
bool TQuickCustomTimer::UnlinkTimer(TQuickBaseTimer* Timer) {
    std::lock_guard<std::mutex> guard(FLock);
    const auto it = std::find(FLinked.begin(), FLinked.end(), Timer);
    if (it == FLinked.end()) return false;
    FLinked.erase(it);
    Timer->FLinkMaster = nullptr;
    return true;
}

// ---- shared callback timer ------------------------------------------------------------------------

namespace {

std::unique_ptr<TQuickTimer> CallbackTimer;  // owned; from the first ScheduleCallback to finalisation
vcl::TObject* CallbackControl = nullptr;     // not owned

bool HoldsPair(const vcl::TNotifyEvent& Callback, vcl::TObject* Control) {
    return CallbackTimer && CallbackTimer->OnTimer == Callback && CallbackControl == Control;
}

// Needs an existing CallbackTimer, which both callers check. Disabling comes first and purges
// queued ticks; the timer itself is kept for the next schedule.
void ReleaseCallback() {
    CallbackTimer->SetEnabled(false);
    CallbackTimer->OnTimer = {};
    CallbackControl = nullptr;
    CallbackTimer->SetUserValue(0);
}

}  // namespace

void ScheduleCallback(int32_t Interval, vcl::TNotifyEvent Callback, vcl::TObject* Control) {
    if (!CallbackTimer) {
        CallbackTimer = std::make_unique<TQuickTimer>();
        CallbackTimer->SetNoOverflow(true);
    }
    CallbackTimer->OnTimer = Callback;
    CallbackControl = Control;
    CallbackTimer->SetUserValue(intptr_t(Control));
    // A different interval restarts a running timer. With the same one it keeps its rhythm, and a
    // tick already queued goes to the new callback.
    CallbackTimer->SetInterval(Interval);
    CallbackTimer->SetEnabled(true);
}

bool CancelCallback(vcl::TNotifyEvent Callback, vcl::TObject* Control) {
    // After a release both callback and control are empty, so an empty pair would match; the
    // second test makes that return false.
    if (!HoldsPair(Callback, Control) || !CallbackTimer->OnTimer) return false;
    ReleaseCallback();
    return true;
}

bool CancelCallbacksFor(vcl::TObject* Control) {
    if (!CallbackTimer || !CallbackTimer->OnTimer || CallbackControl != Control) return false;
    ReleaseCallback();
    return true;
}

TQuickTimer* SharedCallbackTimer() { return CallbackTimer.get(); }

// ---- shared animation timer -----------------------------------------------------------------------

int32_t AnimTickInterval = 16;
// Until the settings are computed, 1 moves a smoothed value the whole distance in one tick.
double AnimSmoothing = 1;

namespace {

TAcquireSharedAnimTimer AnimSource = nullptr;
fontcache::TSharedAnimTimer* AnimTimer = nullptr;  // the library's view; freed by its Shutdown

// The pulse the library asks for: a coalescing timer paced by the vertical blank, whose ticks
// reach the library's Tick on this thread together with the ticks coalesced into them.
class TAnimPulse : public vcl::TObject {
public:
    void PulseTimer(vcl::TObject*) {
        // The message's own tick plus those coalesced into it: with two coalesced, the library is
        // told of 3.
        if (AnimTimer) AnimTimer->Slots->Tick(AnimTimer, 1 + Timer->TicksDuringCall());
    }
    std::unique_ptr<TQuickTimer> Timer;  // owned
};

std::unique_ptr<TAnimPulse> Pulse;  // owned; made by the first StartPulse

int64_t HostFrequency(void*) { return platform::ActiveClock().CounterFrequency(); }
int64_t HostCounter(void*) { return platform::ActiveClock().Counter(); }

bool HostStartPulse(void*, int32_t IntervalMs) {
    try {
        if (!Pulse) {
            Pulse = std::make_unique<TAnimPulse>();
            Pulse->Timer = std::make_unique<TQuickTimer>();
            Pulse->Timer->SetMode(QT_Video);
            Pulse->Timer->SetNoOverflow(true);
            Pulse->Timer->OnTimer = vcl::TNotifyEvent::Of<&TAnimPulse::PulseTimer>(Pulse.get());
        }
        Pulse->Timer->SetInterval(IntervalMs);
        Pulse->Timer->SetEnabled(true);
        // False when the timer could not be started, since SetEnabled keeps the result of Start.
        return Pulse->Timer->Enabled();
    } catch (...) {
        return false;
    }
}

void HostStopPulse(void*) {
    if (Pulse) Pulse->Timer->SetEnabled(false);
}

// Obtains the view on first use and hands it the kit's clock and pulse.
fontcache::TSharedAnimTimer* ObtainAnimTimer() {
    // Without a source, or when it yields no view, nothing is remembered and the next registration
    // tries again.
    if (AnimTimer || !AnimSource) return AnimTimer;
    AnimTimer = static_cast<fontcache::TSharedAnimTimer*>(AnimSource());
    if (!AnimTimer) return nullptr;
    fontcache::TAnimTimerHost host;
    host.CounterFrequency = HostFrequency;
    host.Counter = HostCounter;
    host.StartPulse = HostStartPulse;
    host.StopPulse = HostStopPulse;
    AnimTimer->Slots->Attach(AnimTimer, &host);
    // The settings may have been computed before the view existed, so the current interval is
    // passed on here.
    AnimTimer->Slots->SetTickInterval(AnimTimer, AnimTickInterval);
    return AnimTimer;
}

// Kit callbacks run inside the library's dispatch; nothing may unwind through it.
fontcache::TAnimClient ClientOf(const TAnimEvent& Callback) {
    return fontcache::TAnimClient{Callback.Code, Callback.Data};
}

}  // namespace

void SetSharedAnimTimerSource(TAcquireSharedAnimTimer Acquire) { AnimSource = Acquire; }

fontcache::TSharedAnimTimer* SharedAnimTimer() { return AnimTimer; }

bool RegisterAnimation(TAnimEvent Callback, bool CallNow) {
    fontcache::TSharedAnimTimer* timer = ObtainAnimTimer();
    const fontcache::TAnimClient client = ClientOf(Callback);
    const int32_t result = timer ? timer->Slots->AddClient(timer, &client) : 0;
    // A result of 2 means already registered. If registration fails the callback still runs once,
    // although false is returned.
    if (CallNow && result != 2) Callback();
    return result != 0;
}

bool UnregisterAnimation(TAnimEvent Callback) {
    // Does not obtain the view: without one, nothing can be registered.
    if (!AnimTimer) return false;
    const fontcache::TAnimClient client = ClientOf(Callback);
    return AnimTimer->Slots->RemoveClient(AnimTimer, &client);
}

bool UnregisterAnimationsOf(void* Object) { return AnimTimer && AnimTimer->Slots->RemoveClientsOf(AnimTimer, Object); }

int32_t AnimElapsedTicks() { return AnimTimer ? AnimTimer->Slots->ElapsedTicks(AnimTimer) : 0; }
int32_t AnimElapsedMs() { return AnimTimer ? AnimTimer->Slots->ElapsedMs(AnimTimer) : 0; }

double DecayFactor(double T) {
    // Written as a negation so that NaN also gives 0. For T 200 and 100 ms elapsed the result is
    // 0.01^0.5 = 0.1; without a timer the elapsed time is 0 and the factor 1.
    if (!(T > 0)) return 0;
    return std::pow(0.01, double(AnimElapsedMs()) / T);
}

void UpdateAnimationSettings() {
    const int32_t frame = DisplayFrameInterval(0);
    // INT32_MIN has no positive counterpart in 32 bits, so it is handled before std::abs.
    AnimTickInterval = frame == INT32_MIN ? INT32_MAX : std::abs(frame);
    // With a 16 ms tick and a factor of 100, 1 - 0.01^(16 / 107.42) is about 0.5, so half the
    // remaining distance goes each tick.
    AnimSmoothing =
        SmoothingFactor > 0 ? 1 - std::pow(0.01, double(AnimTickInterval) / (SmoothingFactor * 1.07421875)) : 1;
    if (AnimTimer) AnimTimer->Slots->SetTickInterval(AnimTimer, AnimTickInterval);
}

// ---- unit start and end ---------------------------------------------------------------------------

void InitQuickTimers() {
    DispMetricsHooks.SmoothingFactorChanged = UpdateAnimationSettings;
    UpdateAnimationSettings();
}

void FinalizeQuickTimers() {
    // Cleared only while it still points here, so a hook installed by other code is kept.
    if (DispMetricsHooks.SmoothingFactorChanged == UpdateAnimationSettings)
        DispMetricsHooks.SmoothingFactorChanged = nullptr;
    if (AnimTimer) AnimTimer->Slots->Shutdown(AnimTimer);  // stops the pulse through the host
    AnimTimer = nullptr;
    // Freed after the view's shutdown, because HostStopPulse still uses it.
    Pulse.reset();
    CallbackTimer.reset();
    CallbackControl = nullptr;
    // Destroyed after both timers, whose destructors still purge this window's messages.
    if (TheTickWindow) platform::DestroyWindow(TheTickWindow);
    TheTickWindow = 0;
}

}  // namespace uikit
