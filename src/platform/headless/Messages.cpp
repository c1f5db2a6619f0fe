// Headless windows and message queues. The window table is process-wide behind one mutex; each
// queue has its own mutex and condition, so a timer thread posting never waits for the window
// table longer than one lookup, and never for a handler.
#include "platform/Messages.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

struct TQueue {
    std::mutex Lock;
    std::condition_variable Arrived;
    std::deque<TMessage> Messages;
};

struct TWindowRecord {
    std::string ClassName;
    TWindowProc Proc;
    std::thread::id Thread;
    std::shared_ptr<TQueue> Queue;    // shared with the owning thread, which may end first
};

struct TWindowTable {
    std::mutex Lock;
    std::unordered_map<TWindowHandle, TWindowRecord> Windows;
    TWindowHandle Next = 0x10000;
};

TWindowTable& Table() {
    static TWindowTable t;
    return t;
}

// This thread's queue. The thread-local is a plain pointer: a thread-local with a destructor would
// keep a plugin library holding this code loaded, and call into it after it is gone. The queues
// are owned by a process-wide list instead; one per thread that ever used one.
std::shared_ptr<TQueue> ThisQueue() {
    struct TOwners {
        std::mutex Lock;
        std::unordered_map<TQueue*, std::shared_ptr<TQueue>> Queues;
    };
    static TOwners owners;
    thread_local TQueue* mine = nullptr;
    std::lock_guard<std::mutex> guard(owners.Lock);
    if (!mine) {
        auto q = std::make_shared<TQueue>();
        mine = q.get();
        owners.Queues.emplace(mine, std::move(q));
    }
    return owners.Queues[mine];
}

void Append(TQueue& Q, const TMessage& M) {
    {
        std::lock_guard<std::mutex> guard(Q.Lock);
        Q.Messages.push_back(M);
    }
    Q.Arrived.notify_all();
}

bool Matches(const TMessage& M, TWindowHandle Window, uint32_t First, uint32_t Last) {
    if (M.Msg == MsgQuit && M.Window == 0) return true;
    if (Window != 0 && M.Window != Window) return false;
    if (First == 0 && Last == 0) return true;
    return M.Msg >= First && M.Msg <= Last;
}

}  // namespace

intptr_t DefWindowProc(const TMessage&) { return 0; }

TWindowHandle CreateMessageWindow(const std::string& ClassName, TWindowProc Proc) {
    if (!Proc) return 0;
    TWindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    const TWindowHandle h = t.Next++;
    t.Windows.emplace(h, TWindowRecord{ClassName, Proc, std::this_thread::get_id(), ThisQueue()});
    return h;
}

bool DestroyWindow(TWindowHandle Window) {
    std::shared_ptr<TQueue> q;
    {
        TWindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.Lock);
        const auto it = t.Windows.find(Window);
        if (it == t.Windows.end()) return false;
        q = std::move(it->second.Queue);
        t.Windows.erase(it);
    }
    // Their parameters may name objects that go with the window.
    std::lock_guard<std::mutex> guard(q->Lock);
    std::erase_if(q->Messages, [Window](const TMessage& m) { return m.Window == Window; });
    return true;
}

bool IsWindow(TWindowHandle Window) {
    TWindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    return t.Windows.count(Window) != 0;
}

std::string WindowClassName(TWindowHandle Window) {
    TWindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    const auto it = t.Windows.find(Window);
    return it == t.Windows.end() ? std::string() : it->second.ClassName;
}

TWindowProc SetWindowProc(TWindowHandle Window, TWindowProc Proc) {
    if (!Proc) return {};
    TWindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    const auto it = t.Windows.find(Window);
    if (it == t.Windows.end()) return {};
    const TWindowProc old = it->second.Proc;
    it->second.Proc = Proc;
    return old;
}

TWindowProc WindowProcOf(TWindowHandle Window) {
    TWindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    const auto it = t.Windows.find(Window);
    return it == t.Windows.end() ? TWindowProc{} : it->second.Proc;
}

bool PostMessage(TWindowHandle Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    std::shared_ptr<TQueue> q;
    {
        TWindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.Lock);
        const auto it = t.Windows.find(Window);
        if (it == t.Windows.end()) return false;
        q = it->second.Queue;
    }
    Append(*q, TMessage{Window, Msg, WParam, LParam});
    return true;
}

void PostQuitMessage(int32_t ExitCode) { Append(*ThisQueue(), TMessage{0, MsgQuit, uintptr_t(intptr_t(ExitCode)), 0}); }

intptr_t SendMessage(TWindowHandle Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    return DispatchMessage(TMessage{Window, Msg, WParam, LParam});
}

bool PeekMessage(TMessage& Out, TWindowHandle Window, uint32_t First, uint32_t Last, bool Remove) {
    const std::shared_ptr<TQueue> queue = ThisQueue();
    TQueue& q = *queue;
    std::lock_guard<std::mutex> guard(q.Lock);
    for (auto it = q.Messages.begin(); it != q.Messages.end(); ++it) {
        if (!Matches(*it, Window, First, Last)) continue;
        Out = *it;
        if (Remove) q.Messages.erase(it);
        return true;
    }
    return false;
}

intptr_t DispatchMessage(const TMessage& M) {
    TWindowProc proc;
    {
        TWindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.Lock);
        const auto it = t.Windows.find(M.Window);
        if (it == t.Windows.end() || it->second.Thread != std::this_thread::get_id()) return 0;
        proc = it->second.Proc;
    }
    // Outside the lock: the procedure may make, destroy or post to windows.
    return proc.Code(proc.Data, M);
}

bool WaitMessage(int32_t TimeoutMs) {
    const std::shared_ptr<TQueue> queue = ThisQueue();
    TQueue& q = *queue;
    std::unique_lock<std::mutex> lock(q.Lock);
    const auto ready = [&q] { return !q.Messages.empty(); };
    if (TimeoutMs < 0) {
        q.Arrived.wait(lock, ready);
        return true;
    }
    return q.Arrived.wait_for(lock, std::chrono::milliseconds(TimeoutMs), ready);
}

size_t QueuedMessageCount() {
    const std::shared_ptr<TQueue> queue = ThisQueue();
    TQueue& q = *queue;
    std::lock_guard<std::mutex> guard(q.Lock);
    return q.Messages.size();
}

namespace {

// One message: false when the queue was empty. A quit message ends the loop.
bool Step(TLoopResult& R) {
    TMessage m;
    if (!PeekMessage(m, 0, 0, 0, true)) return false;
    if (m.Msg == MsgQuit && m.Window == 0) {
        R.Quit = true;
        R.ExitCode = int32_t(intptr_t(m.WParam));
        return true;
    }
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
        if (QueuedMessageCount() != 0) continue;   // the idle pass posted something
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
