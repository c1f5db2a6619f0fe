// The system timer queue on posix threads: one thread that sleeps until the earliest due timer, as
// the original system's timer thread does; callbacks run with the queue's lock released, so they
// may re-arm or delete timers themselves.
#include "platform/Timers.h"

#include "platform/Backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <unordered_map>
#include <utility>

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
        if (std::this_thread::get_id() != FWorkerId) FFinished.wait(lock, [this, Timer] { return FRunning != Timer; });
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
        uint64_t Generation = 0;  // bumped by ChangeTimer, so a re-arm from the callback stands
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

// The system queue is made by the first timer and ended by StopSystemTimers (the platform's
// shut-down); it is never a static object, so nothing of it is left for the run-time's exit
// sequence, which would run its destructor after or before the platform's shut-down depending on
// whether the process exits or the library is unloaded.
std::mutex QueueLock;
TSystemTimerQueue* Queue = nullptr;  // owned

}  // namespace

ITimerQueue& SystemTimerQueue() {
    std::lock_guard<std::mutex> guard(QueueLock);
    if (!Queue) Queue = new TSystemTimerQueue;
    return *Queue;
}

void StopSystemTimers() {
    TSystemTimerQueue* q = nullptr;
    {
        std::lock_guard<std::mutex> guard(QueueLock);
        q = std::exchange(Queue, nullptr);
    }
    delete q;  // joins the timer thread
}

}  // namespace platform
