// Headless message queues and the window table. The table is process-wide behind one mutex; each
// queue has its own mutex and condition, so a timer thread posting never waits for the window
// table longer than one lookup, and never for a handler.
#include "platform/Messages.h"

#include <chrono>

#include "platform/Clock.h"
#include "platform/headless/WindowSystem.h"

namespace platform {

namespace ws {

TSystem& System() {
    static TSystem s;
    return s;
}

TWin* Find(TSystem& S, TWindowHandle Window) {
    const auto it = S.Windows.find(Window);
    return it == S.Windows.end() ? nullptr : it->second.get();
}

TWin* FindTree(TSystem& S, TWindowHandle Window) {
    TWin* w = Find(S, Window);
    return w && !w->MessageOnly ? w : nullptr;
}

// Set when the process's exit destroys the queues; plain data, so still readable afterwards by a
// static object of another module that stops its timers later in the exit.
bool QueuesDestroyed = false;

// This thread's queue. The thread-local is a plain pointer: a thread-local with a destructor would
// keep a plugin library holding this code loaded, and call into it after it is gone. The queues
// are owned by a process-wide list instead; one per thread that ever used one.
std::shared_ptr<TQueue> ThisQueue() {
    struct TOwners {
        std::mutex Lock;
        std::unordered_map<TQueue*, std::shared_ptr<TQueue>> Queues;
        ~TOwners() { QueuesDestroyed = true; }
    };
    static TOwners owners;
    thread_local TQueue* mine = nullptr;
    if (QueuesDestroyed) return std::make_shared<TQueue>();  // an empty queue, never kept
    std::lock_guard<std::mutex> guard(owners.Lock);
    if (!mine) {
        auto q = std::make_shared<TQueue>();
        mine = q.get();
        owners.Queues.emplace(mine, std::move(q));
    }
    return owners.Queues[mine];
}

void Append(TQueue& Q, const TQueued& M) {
    {
        std::lock_guard<std::mutex> guard(Q.Lock);
        Q.Messages.push_back(M);
    }
    Q.Arrived.notify_all();
}

int64_t NowMs() {
    const IClock& c = ActiveClock();
    return CounterToMs(c.Counter(), c.CounterFrequency());
}

}  // namespace ws

using namespace ws;

namespace {

// What the message last taken from this thread's queue carried.
thread_local int64_t LastTime = 0;
thread_local int32_t LastX = 0, LastY = 0;
thread_local uintptr_t LastExtra = 0;

bool Matches(const TMessage& M, TWindowHandle Window, uint32_t First, uint32_t Last) {
    if (M.Msg == MsgQuit && M.Window == 0) return true;
    if (Window != 0 && M.Window != Window) return false;
    if (First == 0 && Last == 0) return true;
    return M.Msg >= First && M.Msg <= Last;
}

bool IsMouseMessage(uint32_t Msg) {
    return (Msg >= MsgMouseFirst && Msg <= MsgMouseLast) || (Msg >= MsgNcMouseMove && Msg <= MsgNcXButtonDblClk);
}

bool AdmitsInput(uint32_t First, uint32_t Last) {
    if (First == 0 && Last == 0) return true;
    const auto overlaps = [First, Last](uint32_t A, uint32_t B) { return First <= B && Last >= A; };
    return overlaps(MsgKeyDown, MsgSysChar) || overlaps(MsgMouseFirst, MsgMouseLast) ||
           overlaps(MsgNcMouseMove, MsgNcXButtonDblClk) || overlaps(MsgTouch, MsgTouch) ||
           overlaps(MsgMouseLeave, MsgMouseLeave) || overlaps(MsgSetCursor, MsgMouseActivate);
}

TQueued Stamp(const TMessage& M) {
    TQueued q;
    q.M = M;
    q.Time = NowMs();
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    q.Pos = s.Cursor;
    return q;
}

}  // namespace

TWindowHandle CreateMessageWindow(const std::string& ClassName, TWindowProc Proc) {
    if (!Proc) return 0;
    TSystem& s = System();
    std::shared_ptr<TQueue> q = ThisQueue();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWindowHandle h = s.Next++;
    auto w = std::make_unique<TWin>();
    w->Handle = h;
    w->MessageOnly = true;
    w->ClassName = ClassName;
    w->Proc = Proc;
    w->Thread = std::this_thread::get_id();
    w->Queue = std::move(q);
    s.Windows.emplace(h, std::move(w));
    return h;
}

bool IsWindow(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return Find(s, Window) != nullptr;
}

std::string WindowClassName(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = Find(s, Window);
    return w ? w->ClassName : std::string();
}

TWindowProc SetWindowProc(TWindowHandle Window, TWindowProc Proc) {
    if (!Proc) return {};
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    TWin* w = Find(s, Window);
    if (!w) return {};
    return std::exchange(w->Proc, Proc);
}

TWindowProc WindowProcOf(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = Find(s, Window);
    return w ? w->Proc : TWindowProc{};
}

bool PostMessage(TWindowHandle Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    std::shared_ptr<TQueue> q;
    TQueued m;
    m.M = TMessage{Window, Msg, WParam, LParam};
    m.Time = NowMs();
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = Find(s, Window);
        if (!w || w->Destroying) return false;
        q = w->Queue;
        m.Pos = s.Cursor;
    }
    Append(*q, m);
    return true;
}

void PostQuitMessage(int32_t ExitCode) {
    Append(*ThisQueue(), Stamp(TMessage{0, MsgQuit, uintptr_t(intptr_t(ExitCode)), 0}));
}

intptr_t SendMessage(TWindowHandle Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    TWindowProc proc;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = Find(s, Window);
        if (!w || w->Thread != std::this_thread::get_id()) return 0;
        proc = w->Proc;
    }
    const TMessage m{Window, Msg, WParam, LParam};
    CallWndProcHooks(m);
    // Outside the lock: the procedure may make, destroy or post to windows.
    return proc.Code(proc.Data, m);
}

bool PeekMessage(TMessage& Out, TWindowHandle Window, uint32_t First, uint32_t Last, bool Remove) {
    if (QueuesDestroyed) return false;  // the process is ending: nothing is queued any more
    const std::shared_ptr<TQueue> queue = ThisQueue();
    TQueue& q = *queue;
    for (;;) {
        TQueued taken;
        bool found = false;
        {
            std::lock_guard<std::mutex> guard(q.Lock);
            for (auto it = q.Messages.begin(); it != q.Messages.end(); ++it) {
                if (!Matches(it->M, Window, First, Last)) continue;
                taken = *it;
                found = true;
                if (Remove) q.Messages.erase(it);
                break;
            }
        }
        if (!found) {
            // Input waiting to be placed: one event becomes messages, then the queue is read again.
            if (AdmitsInput(First, Last) && ConvertRawInput()) continue;
            break;
        }
        if (Remove) {
            LastTime = taken.Time, LastX = taken.Pos.X, LastY = taken.Pos.Y, LastExtra = taken.ExtraInfo;
            if (taken.Key >= 0) {
                TSystem& s = System();
                std::lock_guard<std::mutex> guard(s.Lock);
                ApplySyncKey(s, taken.Key, taken.KeyDown);
            }
            // A mouse hook may eat the message; the next one is looked for then.
            if (IsMouseMessage(taken.M.Msg) && CallMouseHooks(taken.M)) continue;
        }
        Out = taken.M;
        return true;
    }
    // Nothing posted matches: a paint message, when the filter admits one.
    if (!Matches(TMessage{Window, MsgPaint, 0, 0}, Window, First, Last)) return false;
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWindowHandle w = FindPaintL(s, Window);
    if (!w) return false;
    Out = TMessage{w, MsgPaint, 0, 0};
    return true;
}

intptr_t DispatchMessage(const TMessage& M) {
    TWindowProc proc;
    TRegion before;
    int paintCalls = 0;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = Find(s, M.Window);
        if (!w || w->Thread != std::this_thread::get_id()) return 0;
        proc = w->Proc;
        if (M.Msg == MsgPaint) {
            before = w->Update, paintCalls = w->PaintCalls;
            PaintDispatchStartsL(s, M.Window);
        }
    }
    CallWndProcHooks(M);
    const intptr_t r = proc.Code(proc.Data, M);
    if (M.Msg == MsgPaint) {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        ValidateLeftOverL(s, M.Window, before, paintCalls);
    }
    return r;
}

bool WaitMessage(int32_t TimeoutMs) {
    const std::shared_ptr<TQueue> queue = ThisQueue();
    TQueue& q = *queue;
    std::unique_lock<std::mutex> lock(q.Lock);
    const auto ready = [&q] { return !q.Messages.empty(); };
    if (ready()) return true;
    lock.unlock();
    if (RawInputPending()) return true;
    lock.lock();
    if (TimeoutMs < 0) {
        q.Arrived.wait(lock, ready);
        return true;
    }
    return q.Arrived.wait_for(lock, std::chrono::milliseconds(TimeoutMs), ready);
}

size_t QueuedMessageCount() {
    size_t raw = 0;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        raw = s.Raw.size();
    }
    const std::shared_ptr<TQueue> queue = ThisQueue();
    TQueue& q = *queue;
    std::lock_guard<std::mutex> guard(q.Lock);
    return q.Messages.size() + raw;
}

int64_t GetMessageTime() { return LastTime; }
uintptr_t GetMessageExtraInfo() { return LastExtra; }

void GetMessagePos(int32_t& X, int32_t& Y) {
    X = LastX;
    Y = LastY;
}

bool TranslateMessage(const TMessage& M) {
    if (M.Msg != MsgKeyDown && M.Msg != MsgSysKeyDown) return false;
    const uint16_t vk = uint16_t(M.WParam);
    const bool shift = GetKeyState(VkShift) < 0, caps = (GetKeyState(VkCapital) & 1) != 0;
    uint16_t ch = 0;
    if (vk >= VkA && vk <= VkA + 25) ch = uint16_t((shift != caps ? 'A' : 'a') + (vk - VkA));
    else if (vk >= Vk0 && vk <= Vk0 + 9 && !shift) ch = uint16_t('0' + (vk - Vk0));
    else if (vk >= VkNumpad0 && vk <= VkNumpad0 + 9) ch = uint16_t('0' + (vk - VkNumpad0));
    else if (vk == VkSpace) ch = ' ';
    else if (vk == VkReturn) ch = '\r';
    else if (vk == VkEscape) ch = 0x1B;
    else if (vk == VkBack) ch = 0x08;
    else if (vk == VkTab) ch = '\t';
    if (!ch) return false;
    // Ahead of everything queued after the key, as the system's translation does.
    std::shared_ptr<TQueue> q;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = Find(s, M.Window);
        if (!w || w->Destroying) return false;
        q = w->Queue;
    }
    TQueued c = Stamp(TMessage{M.Window, M.Msg == MsgSysKeyDown ? MsgSysChar : MsgChar, ch, M.LParam});
    {
        std::lock_guard<std::mutex> guard(q->Lock);
        q->Messages.push_front(c);
    }
    q->Arrived.notify_all();
    return true;
}

namespace {

// One message: false when there was none. A quit message ends the loop.
bool Step(TLoopResult& R) {
    TMessage m;
    if (!PeekMessage(m, 0, 0, 0, true)) return false;
    if (m.Msg == MsgQuit && m.Window == 0) {
        R.Quit = true;
        R.ExitCode = int32_t(intptr_t(m.WParam));
        return true;
    }
    TranslateMessage(m);
    DispatchMessage(m);
    ++R.Dispatched;
    return true;
}

}  // namespace

TLoopResult RunMessageLoop(const std::function<void()>& Idle, int32_t TimeoutMs) {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(TimeoutMs < 0 ? 0 : TimeoutMs);
    TLoopResult r;
    for (;;) {
        while (Step(r))
            if (r.Quit) return r;
        if (Idle) Idle();
        TMessage m;
        if (PeekMessage(m, 0, 0, 0, false)) continue;  // the idle pass posted or invalidated something
        if (TimeoutMs < 0) {
            WaitMessage(-1);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        if (left <= 0 || !WaitMessage(int32_t(left))) {
            r.TimedOut = QueuedMessageCount() == 0;
            if (r.TimedOut) return r;
        }
    }
}

TLoopResult ProcessMessages() {
    TLoopResult r;
    while (Step(r))
        if (r.Quit) break;
    return r;
}

}  // namespace platform
