// The shared animation timer: the clock's bookkeeping and the dispatch of its callbacks. The pulse
// and the time come from the kits that attach (see AnimTimer.h). User-interface thread only.
#include "runtime/fontcache/AnimTimer.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

namespace fontcache {

namespace {

struct TClientRecord {
    TAnimClient Client;
    int64_t LastQuery = 0;  // tick count at the client's last ElapsedTicks (or registration)
    bool Removed = false;   // removed while callbacks were being called; dropped afterwards
};

struct TView : TSharedAnimTimer {
    TAnimTimerHost Host;
    bool HasHost = false;
    std::vector<TClientRecord> Clients;
    int64_t LastQuery = 0;   // for ElapsedTicks outside a callback
    ptrdiff_t Current = -1;  // index of the callback being called, -1 outside
    bool Dead = false;       // shut down while callbacks were being called
};

// The one clock. Plain data: nothing runs before the first Acquire.
struct TClock {
    std::vector<TView*> Views;  // owned; in acquisition order
    int32_t Interval = 16;
    int64_t Ticks = 0;
    int64_t LastTickCounter = 0;
    int32_t LastElapsedMs = 0;
    TView* Pulsing = nullptr;   // the view whose host gives the pulse now, or none
    int32_t PulseInterval = 0;  // the interval that pulse was started with
    bool Dispatching = false;
};

TClock Clock;

bool Live(const TClientRecord& C) { return !C.Removed; }

bool HasClients(const TView* V) { return !V->Dead && std::any_of(V->Clients.begin(), V->Clients.end(), Live); }

int64_t ReadCounter(const TView* V) {
    return V && V->HasHost && V->Host.Counter ? V->Host.Counter(V->Host.Context) : 0;
}

int64_t ReadFrequency(const TView* V) {
    return V && V->HasHost && V->Host.CounterFrequency ? V->Host.CounterFrequency(V->Host.Context) : 0;
}

void StopPulse() {
    TView* v = Clock.Pulsing;
    Clock.Pulsing = nullptr;
    if (v && v->HasHost && v->Host.StopPulse) v->Host.StopPulse(v->Host.Context);
}

// Keeps exactly one pulse while some view has callbacks, given by the first attached view.
void UpdatePulse() {
    const bool wanted = std::any_of(Clock.Views.begin(), Clock.Views.end(), HasClients);
    TView* driver = nullptr;
    if (wanted)
        for (TView* v : Clock.Views)
            if (!v->Dead && v->HasHost && v->Host.StartPulse) {
                driver = v;
                break;
            }
    if (driver != Clock.Pulsing) StopPulse();
    if (!driver) return;
    if (Clock.Pulsing == driver && Clock.PulseInterval == Clock.Interval) return;
    const bool starting = Clock.Pulsing != driver;
    if (!driver->Host.StartPulse(driver->Host.Context, Clock.Interval)) return;
    Clock.Pulsing = driver;
    Clock.PulseInterval = Clock.Interval;
    if (starting) Clock.LastTickCounter = ReadCounter(driver);
}

int32_t Saturate(int64_t V) { return int32_t(std::clamp<int64_t>(V, 0, INT32_MAX)); }

int32_t ElapsedMsOf(int64_t Counts, int64_t Frequency) {
    if (Counts <= 0) return 0;
    return Saturate(Counts / Frequency * 1000 + Counts % Frequency * 1000 / Frequency);
}

void Compact(TView* V) {
    std::erase_if(V->Clients, [](const TClientRecord& c) { return c.Removed; });
}

void FreeDeadViews() {
    std::erase_if(Clock.Views, [](TView* v) {
        if (!v->Dead) return false;
        delete v;
        return true;
    });
}

// ---- slots -------------------------------------------------------------------------------------

TView* ViewOf(TSharedAnimTimer* Self) { return static_cast<TView*>(Self); }

int32_t SlotTickInterval(TSharedAnimTimer*) { return Clock.Interval; }

int32_t SlotElapsedTicks(TSharedAnimTimer* Self) {
    TView* v = ViewOf(Self);
    int64_t& last = v->Current >= 0 ? v->Clients[size_t(v->Current)].LastQuery : v->LastQuery;
    const int64_t n = Clock.Ticks - last;
    last = Clock.Ticks;
    return Saturate(n);
}

int32_t SlotElapsedMs(TSharedAnimTimer*) { return Clock.LastElapsedMs; }

int64_t SlotTickCount(TSharedAnimTimer*) { return Clock.Ticks; }

void SlotSetTickInterval(TSharedAnimTimer*, int32_t IntervalMs) {
    Clock.Interval = std::max(IntervalMs, 1);
    UpdatePulse();
}

void SlotShutdown(TSharedAnimTimer* Self) {
    TView* v = ViewOf(Self);
    if (v->Dead) return;
    v->Dead = true;
    for (TClientRecord& c : v->Clients) c.Removed = true;
    if (Clock.Pulsing == v) StopPulse();
    UpdatePulse();  // another view may take the pulse over
    if (!Clock.Dispatching) FreeDeadViews();
}

bool SlotAttach(TSharedAnimTimer* Self, const TAnimTimerHost* Host) {
    TView* v = ViewOf(Self);
    if (Host && Host->Size < sizeof(TAnimTimerHost)) return false;
    if (Clock.Pulsing == v) StopPulse();
    v->HasHost = Host != nullptr;
    v->Host = Host ? *Host : TAnimTimerHost{};
    UpdatePulse();
    return true;
}

void SlotTick(TSharedAnimTimer* Self, int32_t Ticks) {
    TView* driver = ViewOf(Self);
    if (driver != Clock.Pulsing) return;
    const int32_t n = std::max(Ticks, 1);
    Clock.Ticks += n;
    const int64_t f = ReadFrequency(driver);
    if (f > 0) {
        const int64_t now = ReadCounter(driver);
        Clock.LastElapsedMs = ElapsedMsOf(now - Clock.LastTickCounter, f);
        Clock.LastTickCounter = now;
    } else {
        Clock.LastElapsedMs = Saturate(int64_t(Clock.Interval) * n);
    }
    if (Clock.Dispatching) return;
    Clock.Dispatching = true;
    // Views and callbacks added during the tick wait for the next one; the vectors may grow
    // meanwhile, so records are reached by index and copied before each call.
    const size_t views = Clock.Views.size();
    for (size_t i = 0; i < views; ++i) {
        TView* v = Clock.Views[i];
        const size_t count = v->Clients.size();
        for (size_t k = 0; k < count && !v->Dead; ++k) {
            if (v->Clients[k].Removed) continue;
            const TAnimClient c = v->Clients[k].Client;
            v->Current = ptrdiff_t(k);
            try {
                c.Code(c.Data);
            } catch (...) {}
            v->Current = -1;
        }
    }
    Clock.Dispatching = false;
    for (TView* v : Clock.Views) Compact(v);
    FreeDeadViews();
    UpdatePulse();  // the last callback may have gone
}

int32_t SlotAddClient(TSharedAnimTimer* Self, const TAnimClient* Client) {
    TView* v = ViewOf(Self);
    if (!Client || !Client->Code || v->Dead) return 0;
    for (const TClientRecord& c : v->Clients)
        if (!c.Removed && c.Client.Code == Client->Code && c.Client.Data == Client->Data) return 2;
    try {
        v->Clients.push_back(TClientRecord{*Client, Clock.Ticks, false});
    } catch (...) {
        return 0;
    }
    UpdatePulse();
    return 1;
}

// Marks while callbacks are being called (indices must stay put), erases otherwise.
template <class F>
bool RemoveWhere(TView* V, F&& Match) {
    bool removed = false;
    for (TClientRecord& c : V->Clients)
        if (!c.Removed && Match(c.Client)) {
            c.Removed = true;
            removed = true;
        }
    if (!removed) return false;
    if (!Clock.Dispatching) Compact(V);
    UpdatePulse();
    return true;
}

bool SlotRemoveClient(TSharedAnimTimer* Self, const TAnimClient* Client) {
    if (!Client) return false;
    const TAnimClient key = *Client;
    return RemoveWhere(ViewOf(Self), [key](const TAnimClient& c) { return c.Code == key.Code && c.Data == key.Data; });
}

bool SlotRemoveClientsOf(TSharedAnimTimer* Self, void* Data) {
    return RemoveWhere(ViewOf(Self), [Data](const TAnimClient& c) { return c.Data == Data; });
}

const TSharedAnimTimerSlots Slots = {
    SlotTickInterval, SlotElapsedTicks, SlotElapsedMs, SlotTickCount,    SlotSetTickInterval, SlotShutdown,
    SlotAttach,       SlotTick,         SlotAddClient, SlotRemoveClient, SlotRemoveClientsOf,
};

}  // namespace

}  // namespace fontcache

extern "C" FONTCACHE_API void* AcquireSharedAnimTimer() {
    using namespace fontcache;
    TView* v = new (std::nothrow) TView;
    if (!v) return nullptr;
    v->Slots = &Slots;
    v->LastQuery = Clock.Ticks;
    try {
        Clock.Views.push_back(v);
    } catch (...) {
        delete v;
        return nullptr;
    }
    return static_cast<TSharedAnimTimer*>(v);
}
