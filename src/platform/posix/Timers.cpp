// Headless timer queues and timer resolution. The system queue is one thread that sleeps until the
// earliest due timer, as the original system's timer thread does; callbacks run with the queue's
// lock released, so they may re-arm or delete timers themselves.
#include "platform/Timers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <unordered_map>

namespace platform {

namespace {

class TSystemTimerQueue : public ITimerQueue {
public:
    ~TSystemTimerQueue() override { Stop(); }

    // Ends the timer thread and drops every timer; the next CreateTimer starts a new thread.
    void Stop() {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FQuitting = true;
        }
        FChanged.notify_all();
        if (FWorker.joinable() && FWorker.get_id() != std::this_thread::get_id()) FWorker.join();
        std::lock_guard<std::mutex> guard(FLock);
        FTimers.clear();
        FWorker = std::thread();
        FWorkerId = {};
        FQuitting = false;
    }

    TTimerHandle CreateTimer(TTimerCallback Callback, void* Param, int32_t DueMs, int32_t PeriodMs) override {
        if (!Callback || DueMs < 0 || PeriodMs < 0) return 0;
        std::lock_guard<std::mutex> guard(FLock);
        if (FQuitting) return 0;
        if (!FWorker.joinable()) {
            FWorker = std::thread([this] { Run(); });
            FWorkerId = FWorker.get_id();
        }
        const TTimerHandle h = FNext++;
        FTimers.emplace(h, TEntry{Callback, Param, clock::now() + std::chrono::milliseconds(DueMs), PeriodMs, true, 0});
        FChanged.notify_all();
        return h;
    }

    bool ChangeTimer(TTimerHandle Timer, int32_t DueMs, int32_t PeriodMs) override {
        if (DueMs < 0 || PeriodMs < 0) return false;
        std::lock_guard<std::mutex> guard(FLock);
        const auto it = FTimers.find(Timer);
        if (it == FTimers.end()) return false;
        it->second.Due = clock::now() + std::chrono::milliseconds(DueMs);
        it->second.Period = PeriodMs;
        it->second.Armed = true;
        ++it->second.Generation;
        FChanged.notify_all();
        return true;
    }

    bool DeleteTimer(TTimerHandle Timer) override {
        std::unique_lock<std::mutex> lock(FLock);
        if (FTimers.erase(Timer) == 0) return false;
        FChanged.notify_all();
        if (std::this_thread::get_id() != FWorkerId)
            FFinished.wait(lock, [this, Timer] { return FRunning != Timer; });
        return true;
    }

private:
    using clock = std::chrono::steady_clock;
    struct TEntry {
        TTimerCallback Callback = nullptr;
        void* Param = nullptr;
        clock::time_point Due;
        int32_t Period = 0;
        bool Armed = false;
        uint64_t Generation = 0;     // bumped by ChangeTimer, so a re-arm from the callback stands
    };

    void Run() {
        std::unique_lock<std::mutex> lock(FLock);
        while (!FQuitting) {
            auto next = FTimers.end();
            for (auto it = FTimers.begin(); it != FTimers.end(); ++it)
                if (it->second.Armed && (next == FTimers.end() || it->second.Due < next->second.Due)) next = it;
            if (next == FTimers.end()) {
                FChanged.wait(lock);
                continue;
            }
            // A copy: the entry may go while the lock is released for the wait.
            const clock::time_point due = next->second.Due;
            if (due > clock::now()) {
                FChanged.wait_until(lock, due);
                continue;
            }
            const TTimerHandle h = next->first;
            const TEntry e = next->second;
            FRunning = h;
            lock.unlock();
            e.Callback(e.Param);
            lock.lock();
            FRunning = 0;
            FFinished.notify_all();
            const auto it = FTimers.find(h);
            if (it == FTimers.end() || it->second.Generation != e.Generation) continue;
            if (e.Period == 0) {
                it->second.Armed = false;
                continue;
            }
            // A thread held up for longer than a period resumes from now instead of firing a burst.
            const auto period = std::chrono::milliseconds(e.Period);
            it->second.Due = e.Due + period;
            const auto after = clock::now();
            if (it->second.Due + period <= after) it->second.Due = after;
        }
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    std::condition_variable FFinished;
    std::unordered_map<TTimerHandle, TEntry> FTimers;
    std::thread FWorker;
    std::thread::id FWorkerId;
    TTimerHandle FNext = 1;
    TTimerHandle FRunning = 0;
    bool FQuitting = false;
};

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

namespace {
TSystemTimerQueue& TheSystemQueue() {
    static TSystemTimerQueue queue;  // FinalizeTimers stops its thread before a library holding it unloads
    return queue;
}
}  // namespace

ITimerQueue& SystemTimerQueue() { return TheSystemQueue(); }

void FinalizeTimers() { TheSystemQueue().Stop(); }

ITimerQueue& ActiveTimerQueue() {
    ITimerQueue* q = InForce.load(std::memory_order_acquire);
    return q ? *q : SystemTimerQueue();
}

void SetActiveTimerQueue(ITimerQueue* Queue) { InForce.store(Queue, std::memory_order_release); }

// ---- manual queue -------------------------------------------------------------------------------

TTimerHandle TManualTimerQueue::CreateTimer(TTimerCallback Callback, void* Param, int32_t DueMs, int32_t PeriodMs) {
    std::lock_guard<std::mutex> guard(FLock);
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

void TManualTimerQueue::MoveClockTo(int64_t Ms) {
    if (!FClock) return;
    const int64_t f = FClock->CounterFrequency();
    FClock->Advance(Ms * f / 1000 - FClockMs * f / 1000);
    FClockMs = Ms;
}

void TManualTimerQueue::Advance(int64_t Ms) {
    std::unique_lock<std::mutex> lock(FLock);
    const int64_t target = FNow + std::max<int64_t>(Ms, 0);
    for (;;) {
        const TEntry* next = nullptr;
        for (const TEntry& e : FTimers)
            if (e.Due >= 0 && e.Due <= target && (!next || e.Due < next->Due)) next = &e;
        if (!next) break;
        FNow = next->Due;
        const TEntry fired = *next;
        TEntry& e = const_cast<TEntry&>(*next);
        e.Due = e.Period > 0 ? e.Due + e.Period : -1;
        MoveClockTo(FNow);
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
