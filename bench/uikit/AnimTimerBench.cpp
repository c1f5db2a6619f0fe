// The shared animation timer's dispatch: one tick with 100 registered callbacks, against 100 plain
// indirect calls of the same callbacks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/Locator.h"
#include "runtime/fontcache/AnimTimer.h"

namespace {

constexpr int Clients = 100;

struct TAnimatedStub {
    int64_t Steps = 0;
};

void StepStub(void* Data) { ++static_cast<TAnimatedStub*>(Data)->Steps; }

bool AlwaysPulse(void*, int32_t) { return true; }
void NoPulse(void*) {}

fontcache::TSharedAnimTimer* AcquireView() {
    const platform::TLibraryHandle lib = platform::LoadLocatedLibrary("QuickFontCache.dll");
    if (!lib) return nullptr;
    auto acquire = reinterpret_cast<void* (*)()>(platform::LibrarySymbol(lib, "AcquireSharedAnimTimer"));
    return acquire ? static_cast<fontcache::TSharedAnimTimer*>(acquire()) : nullptr;
}

void Dispatch100(benchmark::State& State) {
    fontcache::TSharedAnimTimer* t = AcquireView();
    if (!t) return State.SkipWithError("QuickFontCache_x64.so not found");
    // A host whose pulse is the benchmark loop itself: each Tick is one dispatch.
    fontcache::TAnimTimerHost host;
    host.StartPulse = AlwaysPulse;
    host.StopPulse = NoPulse;
    t->Slots->Attach(t, &host);
    std::vector<TAnimatedStub> objects(Clients);
    for (TAnimatedStub& o : objects) {
        const fontcache::TAnimClient c{StepStub, &o};
        t->Slots->AddClient(t, &c);
    }
    for (auto _ : State) t->Slots->Tick(t, 1);
    benchmark::DoNotOptimize(objects[Clients - 1].Steps);
    t->Slots->Shutdown(t);
}

void Dispatch100_Ref(benchmark::State& State) {
    std::vector<TAnimatedStub> objects(Clients);
    std::vector<fontcache::TAnimClient> clients;
    for (TAnimatedStub& o : objects) clients.push_back(fontcache::TAnimClient{StepStub, &o});
    benchmark::DoNotOptimize(clients.data());
    for (auto _ : State)
        for (const fontcache::TAnimClient& c : clients) c.Code(c.Data);
    benchmark::DoNotOptimize(objects[Clients - 1].Steps);
}

}  // namespace

BENCHMARK(Dispatch100);      // one tick of the shared animation timer with 100 clients
BENCHMARK(Dispatch100_Ref);  // the same 100 callbacks called from a plain array: the divisor
