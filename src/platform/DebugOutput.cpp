// The debug output record: a bounded list of lines, and the sink that shows them.
#include "platform/DebugOutput.h"
#include "platform/Backend.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace platform {

namespace {

// The process-wide record, made on first use. Lines are under Lock; the sink is swapped atomically
// so that it can be called outside the lock.
struct TDebugRecord {
    std::mutex Lock;
    std::deque<std::string> Lines;          // at most DebugOutputCapacity
    std::atomic<TDebugSink> Sink{nullptr};  // nullptr: the backend's stream
};

TDebugRecord& Record() {
    static TDebugRecord record;
    return record;
}

}  // namespace

void OutputDebugText(std::string_view Text) {
    if (Text.empty()) return;
    if (Text.back() == '\n') Text.remove_suffix(1);
    std::vector<std::string> lines;
    for (size_t i = 0;;) {
        size_t j = Text.find('\n', i);
        const bool last = j == std::string_view::npos;
        if (last) j = Text.size();
        std::string_view line = Text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (last) break;
        i = j + 1;
    }

    TDebugRecord& r = Record();
    {
        std::lock_guard<std::mutex> guard(r.Lock);
        for (const std::string& line : lines) {
            if (r.Lines.size() >= DebugOutputCapacity) r.Lines.pop_front();
            r.Lines.push_back(line);
        }
    }
    const TDebugSink sink = r.Sink.load(std::memory_order_acquire);
    for (const std::string& line : lines) {
        if (sink) sink(line.c_str());
        else WriteDebugStream(line);
    }
}

std::vector<std::string> DebugOutputLines() {
    TDebugRecord& r = Record();
    std::lock_guard<std::mutex> guard(r.Lock);
    return std::vector<std::string>(r.Lines.begin(), r.Lines.end());
}

void ClearDebugOutput() {
    TDebugRecord& r = Record();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.Lines.clear();
}

void SetDebugOutputSink(TDebugSink Sink) { Record().Sink.store(Sink, std::memory_order_release); }

}  // namespace platform
