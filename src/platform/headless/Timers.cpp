// The headless backend's timer hooks: the queue in force, the manual queue that fires when a test
// advances it, and the timer resolution kept as a setting.
#include <algorithm>
#include <atomic>

#include "platform/Timers.h"
#include "platform/headless/TestHooks.h"

namespace platform {

namespace {

// Null means no replacement is set, and ActiveTimerQueue then answers the system queue. The
// pointer is borrowed, so whoever sets it keeps the queue alive until it is replaced.
std::atomic<ITimerQueue*> InForce{nullptr};

struct TPeriodState {
    std::mutex Lock;
    TTimerPeriodCaps Caps;
    std::vector<int32_t> Active;
};

TPeriodState& Periods() {
    static TPeriodState s;
    return s;
}

}  // namespace

ITimerQueue& ActiveTimerQueue() {
    ITimerQueue* q = InForce.load(std::memory_order_acquire);
    return q ? *q : SystemTimerQueue();
}

// The release store pairs with the acquire load above: a thread that sees the new pointer also
// sees the queue as it was fully built.
void SetActiveTimerQueue(ITimerQueue* Queue) { InForce.store(Queue, std::memory_order_release); }

// ---- manual queue -------------------------------------------------------------------------------

TTimerHandle TManualTimerQueue::CreateTimer(TTimerCallback Callback, void* Param, int32_t DueMs, int32_t PeriodMs) {
    std::lock_guard<std::mutex> guard(FLock);
    // Zero is the failure answer, for bad arguments as well as for a failure asked for through
    // FFailCreate.
    if (!Callback || DueMs < 0 || PeriodMs < 0 || FFailCreate) return 0;
    const TTimerHandle h = FNext++;
    FTimers.push_back(TEntry{h, Callback, Param, FNow + DueMs, PeriodMs});
    return h;
}

bool TManualTimerQueue::ChangeTimer(TTimerHandle Timer, int32_t DueMs, int32_t PeriodMs) {
    std::lock_guard<std::mutex> guard(FLock);
    if (DueMs < 0 || PeriodMs < 0) return false;
    for (TEntry& e : FTimers)
        if (e.Handle == Timer) {
            e.Due = FNow + DueMs;
            e.Period = PeriodMs;
            return true;
        }
    return false;
}

bool TManualTimerQueue::DeleteTimer(TTimerHandle Timer) {
    std::lock_guard<std::mutex> guard(FLock);
    return std::erase_if(FTimers, [Timer](const TEntry& e) { return e.Handle == Timer; }) != 0;
}

// Both totals are converted to ticks before subtracting, so rounding does not pile up. At 1500
// ticks a second, going from 1 ms to 2 ms advances 3 - 1 = 2 ticks.
void TManualTimerQueue::MoveClockTo(int64_t Ms) {
    if (!FClock) return;
    const int64_t f = FClock->CounterFrequency();
    FClock->Advance(Ms * f / 1000 - FClockMs * f / 1000);
    FClockMs = Ms;
}

// Fires what falls due, one callback at a time in due order, with the clock standing at each due
// time. A timer due at 10 with period 10 fires at 10 and 20 under Advance(25) and is next due at
// 30.
void TManualTimerQueue::Advance(int64_t Ms) {
    std::unique_lock<std::mutex> lock(FLock);
    const int64_t target = FNow + std::max<int64_t>(Ms, 0);
    for (;;) {
        const TEntry* next = nullptr;
        // The strict comparison lets the timer created first win a tie.
        for (const TEntry& e : FTimers)
            if (e.Due >= 0 && e.Due <= target && (!next || e.Due < next->Due)) next = &e;
        if (!next) break;
        FNow = next->Due;
        const TEntry fired = *next;
        TEntry& e = const_cast<TEntry&>(*next);
        // Rescheduled before the callback, so a ChangeTimer or DeleteTimer made inside it has the
        // last word. A one-shot gets -1 but stays in the table until deleted.
        e.Due = e.Period > 0 ? e.Due + e.Period : -1;
        MoveClockTo(FNow);
        // The callback may call back into this queue and reallocate FTimers, so the lock is
        // released and only the copy is used from here.
        lock.unlock();
        fired.Callback(fired.Param);
        lock.lock();
    }
    FNow = target;
    MoveClockTo(FNow);
}

int64_t TManualTimerQueue::NowMs() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FNow;
}

size_t TManualTimerQueue::TimerCount() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FTimers.size();
}

int32_t TManualTimerQueue::PeriodOf(TTimerHandle Timer) const {
    std::lock_guard<std::mutex> guard(FLock);
    for (const TEntry& e : FTimers)
        if (e.Handle == Timer) return e.Period;
    return -1;
}

// Answers -1 for an unknown timer and for a one-shot that has fired.
int64_t TManualTimerQueue::NextDueOf(TTimerHandle Timer) const {
    std::lock_guard<std::mutex> guard(FLock);
    for (const TEntry& e : FTimers)
        if (e.Handle == Timer) return e.Due;
    return -1;
}

// ---- timer resolution ---------------------------------------------------------------------------

TTimerPeriodCaps TimerPeriodCaps() {
    TPeriodState& s = Periods();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.Caps;
}

bool BeginTimerPeriod(int32_t PeriodMs) {
    TPeriodState& s = Periods();
    std::lock_guard<std::mutex> guard(s.Lock);
    if (PeriodMs < s.Caps.PeriodMin || PeriodMs > s.Caps.PeriodMax) return false;
    s.Active.push_back(PeriodMs);
    return true;
}

bool EndTimerPeriod(int32_t PeriodMs) {
    TPeriodState& s = Periods();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Equal periods are recorded once per BeginTimerPeriod, and one call here takes back one of
    // them.
    const auto it = std::find(s.Active.begin(), s.Active.end(), PeriodMs);
    if (it == s.Active.end()) return false;
    s.Active.erase(it);
    return true;
}

std::vector<int32_t> ActiveTimerPeriods() {
    TPeriodState& s = Periods();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.Active;
}

void SetTimerPeriodCaps(TTimerPeriodCaps Caps) {
    TPeriodState& s = Periods();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Caps = Caps;
}

void ResetTimerPeriods() {
    TPeriodState& s = Periods();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Caps = TTimerPeriodCaps{};
    s.Active.clear();
}

}  // namespace platform
