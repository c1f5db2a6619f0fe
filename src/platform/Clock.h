#pragma once
// What the kit needs of time: a high-resolution monotonic counter and its frequency (the
// performance counter). SystemClock is the backend's; tests put a TTestClock in force with
// SetActiveClock and advance it by hand, so nothing that reads ActiveClock depends on real time.
// Any thread: timer threads read the clock in force.
#include <atomic>
#include <cstdint>

namespace platform {

struct IClock {
    virtual ~IClock() = default;
    virtual int64_t CounterFrequency() const = 0;         // ticks per second; 0 when unknown
    virtual int64_t Counter() const = 0;
};

IClock& SystemClock();                                    // defined by the backend that is linked in

// The clock the kit reads. SetActiveClock(nullptr) restores SystemClock; a clock put in force must
// outlive every reader, so tests restore the system clock before theirs goes.
IClock& ActiveClock();
void SetActiveClock(IClock* Clock);

// Whole milliseconds in Ticks counter units, rounded toward zero; 0 when Frequency is unknown.
int64_t CounterToMs(int64_t Ticks, int64_t Frequency);

// A clock that moves only when told. Frequency 0 stands for a machine without a counter.
class TTestClock : public IClock {
public:
    explicit TTestClock(int64_t Frequency = 10'000'000, int64_t Start = 0) : FFrequency(Frequency), FCounter(Start) {}
    int64_t CounterFrequency() const override { return FFrequency.load(std::memory_order_relaxed); }
    int64_t Counter() const override { return FCounter.load(std::memory_order_relaxed); }
    void SetFrequency(int64_t Frequency) { FFrequency.store(Frequency, std::memory_order_relaxed); }
    void SetCounter(int64_t Value) { FCounter.store(Value, std::memory_order_relaxed); }
    void Advance(int64_t Ticks) { FCounter.fetch_add(Ticks, std::memory_order_relaxed); }
    // Whole milliseconds; nothing moves while the frequency is unknown.
    void AdvanceMs(int64_t Ms) { Advance(Ms * CounterFrequency() / 1000); }

private:
    std::atomic<int64_t> FFrequency{0};
    std::atomic<int64_t> FCounter{0};
};

// Puts Clock in force for a scope and restores the system clock after it.
class TClockScope {
public:
    explicit TClockScope(IClock& Clock) { SetActiveClock(&Clock); }
    ~TClockScope() { SetActiveClock(nullptr); }
    TClockScope(const TClockScope&) = delete;
    TClockScope& operator=(const TClockScope&) = delete;
};

}  // namespace platform
