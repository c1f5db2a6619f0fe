/*
 * Plays the host's side of the plugin interface for a command-line tool. The plugin's calls arrive
 * through HostTable and StreamTable as plain functions, which cast the object pointer back to the
 * TToolHost or TMemoryStream around it. Calls the other way go through the plugin's own table,
 * wrapped by TInstance. Hints, parameter changes, dispatches and host keys leave as JSON members
 * through the Report callback when one is set. The host must outlive its instances, and its window
 * has to be open before an editor is shown in it.
 */
#include "Host.h"

#include "Args.h"
#include "Json.h"
#include "Library.h"
#include "PngWriter.h"
#include "graphics/DIBFiles.h"
#include "graphics/DIBmp.h"
#include "platform/Messages.h"
#include "platform/Windows.h"
#include "platform/headless/TestHooks.h"
#include "platform/vcl/Forms.h"
#include "plugsdk/QP_EditorPlug.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace lumetra {

namespace {

using plugsdk::IStream;
using plugsdk::THostObject;

// Gives a JSON array without spaces: 18, 0 and 2 become [18,0,2].
std::string Triple(int64_t A, int64_t B, int64_t C) {
    return "[" + std::to_string(A) + "," + std::to_string(B) + "," + std::to_string(C) + "]";
}

// Answers travel as intptr_t, so the text and menu entries go out as addresses. The text is static
// and stays valid; a menu entry's address holds only until the next SetHostMenu. Value picks the
// entry, and an index outside the list gets 0: with three entries, 3 and -1 both do.
intptr_t HostDispatch(THostObject* Host, intptr_t, int32_t Id, intptr_t Index, intptr_t Value) {
    static const char hostText[] = "lumetra";
    TToolHost* h = TToolHost::Of(Host);
    // The idle pass's message comes on every pass; it says nothing a script could use.
    if (h->ReportDispatch && h->Report && Id != plugsdk::dmIdle) h->Report("\"dispatch\":" + Triple(Id, Index, Value));
    switch (Id) {
    case plugsdk::dmHostText: return reinterpret_cast<intptr_t>(hostText);
    // Still 0 when OpenWindow has not run.
    case plugsdk::dmMainWindow: return intptr_t(h->Window);
    case plugsdk::dmMenuEntry:
        return Value >= 0 && size_t(Value) < h->MenuItems.size() ? reinterpret_cast<intptr_t>(&h->MenuItems[Value]) : 0;
    default: return 0;  // no path manager
    }
}

void EditorParamChanged(THostObject* Host, intptr_t, int32_t Index, int32_t Value) {
    TToolHost* h = TToolHost::Of(Host);
    if (h->Report) h->Report("\"paramChanged\":[" + std::to_string(Index) + "," + std::to_string(Value) + "]");
}

// A null Text is kept as an empty hint, so Hints has one entry for each call. The text is copied
// here, and the report is built from that copy.
void HostShowHint(THostObject* Host, intptr_t, const char* Text) {
    TToolHost* h = TToolHost::Of(Host);
    h->Hints.emplace_back(Text ? Text : "");
    if (h->Verbose) std::fprintf(stderr, "hint: %s\n", Text ? Text : "");
    if (h->Report) {
        std::string members = "\"hint\":";
        AppendJsonString(members, h->Hints.back());
        h->Report(members);
    }
}

// The host window's procedure: key messages that reach it are reported, the rest is default.
intptr_t HostWindowProc(void* Data, const platform::TMessage& M) {
    // Data is the TToolHost that OpenWindow bound into the window's procedure.
    auto* h = static_cast<TToolHost*>(Data);
    using namespace platform;
    // A reported key is not consumed: it goes on to the default procedure like any other message.
    if ((M.Msg == MsgKeyDown || M.Msg == MsgKeyUp || M.Msg == MsgSysKeyDown || M.Msg == MsgSysKeyUp) && h->Report)
        h->Report("\"hostKey\":[" + std::to_string(M.Msg) + "," + std::to_string(M.WParam & 0xFFFF) + "]");
    return DefWindowProc(M);
}

// The mutex is recursive, so one thread may nest these calls, but each lock needs its own unlock
// on the same thread. LockDepth is changed only while the mutex is held, hence after locking here
// and before unlocking in UnlockProcessing.
void LockProcessing(THostObject* Host) {
    TToolHost* h = TToolHost::Of(Host);
    h->Processing.lock();
    ++h->LockDepth;
}

void UnlockProcessing(THostObject* Host) {
    TToolHost* h = TToolHost::Of(Host);
    --h->LockDepth;
    h->Processing.unlock();
}

// The entries are matched by position, so their order must follow THostTable; the null slots are
// operations this host does not provide.
const plugsdk::THostTable HostTable = {HostDispatch, EditorParamChanged, HostShowHint,    nullptr, nullptr, nullptr,
                                       nullptr,      LockProcessing,     UnlockProcessing};

// Works only because Object is the first member of TMemoryStream and so shares its address.
TMemoryStream* StreamOf(IStream* This) { return reinterpret_cast<TMemoryStream*>(This); }

int32_t StreamQueryInterface(IStream*, const void*, void** Object) {
    if (Object) *Object = nullptr;
    return int32_t(0x80004002u);  // E_NOINTERFACE
}
// The reference count is a constant 1: the stream belongs to the C++ code that declared it, and
// Release frees nothing.
uint32_t StreamAddRef(IStream*) { return 1; }
uint32_t StreamRelease(IStream*) { return 1; }

// Copies what is left, up to Count, and advances by that much. With 10 bytes, Position 8 and Count
// 4 it copies 2, moves to 10 and returns 1. A Position beyond the end counts as nothing left,
// which keeps the subtraction from wrapping.
int32_t StreamRead(IStream* This, void* Data, uint32_t Count, uint32_t* CountRead) {
    TMemoryStream* s = StreamOf(This);
    const size_t available = s->Position < s->Data.size() ? s->Data.size() - s->Position : 0;
    const size_t n = std::min<size_t>(Count, available);
    if (n) std::memcpy(Data, s->Data.data() + s->Position, n);
    s->Position += n;
    if (CountRead) *CountRead = uint32_t(n);
    return n == Count ? 0 : 1;  // S_OK, or S_FALSE at the end
}

// Overwrites in place and grows the data only when the write passes its end. After a seek beyond
// the end the gap is filled with zeros: size 4, Position 6 and Count 2 give size 8, with bytes 4
// and 5 zero.
int32_t StreamWrite(IStream* This, const void* Data, uint32_t Count, uint32_t* CountWritten) {
    TMemoryStream* s = StreamOf(This);
    if (s->Position + Count > s->Data.size()) s->Data.resize(s->Position + Count);
    if (Count) std::memcpy(s->Data.data() + s->Position, Data, Count);
    s->Position += Count;
    if (CountWritten) *CountWritten = Count;
    return 0;
}

// The target may lie beyond the end, where StreamWrite can grow the data to it. A target before
// the start is refused with Position unchanged. With 10 bytes, a Move of -4 from the end gives 6.
int32_t StreamSeek(IStream* This, int64_t Move, uint32_t Origin, uint64_t* NewPosition) {
    TMemoryStream* s = StreamOf(This);
    int64_t base = 0;
    switch (Origin) {
    case plugsdk::STREAM_SEEK_SET: base = 0; break;
    case plugsdk::STREAM_SEEK_CUR: base = int64_t(s->Position); break;
    case plugsdk::STREAM_SEEK_END: base = int64_t(s->Data.size()); break;
    default: return int32_t(0x80030001u);  // STG_E_INVALIDFUNCTION
    }
    if (base + Move < 0) return int32_t(0x80030019u);  // STG_E_SEEKERROR
    s->Position = size_t(base + Move);
    if (NewPosition) *NewPosition = s->Position;
    return 0;
}

const plugsdk::IStreamTable StreamTable = {
    StreamQueryInterface, StreamAddRef, StreamRelease, StreamRead, StreamWrite, StreamSeek, {}};

}  // namespace

TToolHost::TToolHost() { Object.Table = &HostTable; }

// The window goes first, since its procedure holds a pointer to this object.
TToolHost::~TToolHost() {
    if (Window) platform::DestroyWindow(Window);
}

// A desktop of 1920 x 1080 gives a window at 32, 32 of 1856 x 1016.
void TToolHost::OpenDesktopWindow() {
    const platform::TScreenSettings s = platform::ScreenSettings();
    OpenWindow(HostWindowMargin, HostWindowMargin, s.DesktopWidth - 2 * HostWindowMargin,
               s.DesktopHeight - 2 * HostWindowMargin);
}

// Does nothing when a window is already open, so the first position and size stay in force.
void TToolHost::OpenWindow(int32_t X, int32_t Y, int32_t Width, int32_t Height) {
    if (Window) return;
    platform::TCreateParams p;
    p.ClassName = "LumetraHostWindow";
    p.Text = "lumetra";
    p.Style = platform::WsPopup | platform::WsVisible | platform::WsClipChildren;
    p.X = X, p.Y = Y, p.Width = Width, p.Height = Height;
    // The window keeps this address, one reason why the host cannot be copied.
    p.Proc = {this, &HostWindowProc};
    Window = platform::CreateWindow(p);
    if (!Window) throw std::runtime_error("the host window could not be made");
    Object.ApplicationWindow = intptr_t(Window);
}

// Replaces the whole menu. Marks are stripped from the front in any order and number, so "!*Cut"
// becomes "Cut" with flags 3. Empty pieces count as entries: an empty List makes one blank entry,
// and a trailing comma adds one.
void TToolHost::SetHostMenu(const std::string& List) {
    MenuCaptions.clear();
    MenuItems.clear();
    // Flags wait here until the caption list is complete, because growing MenuCaptions can move
    // its strings and leave earlier c_str() pointers dangling.
    std::vector<int32_t> flags;
    size_t at = 0;
    while (at <= List.size()) {
        size_t end = List.find(',', at);
        if (end == std::string::npos) end = List.size();
        std::string caption = List.substr(at, end - at);
        int32_t f = 0;
        while (!caption.empty() && (caption[0] == '!' || caption[0] == '*')) {
            f |= caption[0] == '!' ? 1 : 2;
            caption.erase(0, 1);
        }
        MenuCaptions.push_back(caption);
        flags.push_back(f);
        at = end + 1;
    }
    // The captions are in place now: the entries point into them.
    for (size_t i = 0; i < MenuCaptions.size(); ++i) MenuItems.push_back({MenuCaptions[i].c_str(), flags[i]});
}

TMemoryStream::TMemoryStream() { Object.Table = &StreamTable; }
TMemoryStream::TMemoryStream(std::vector<uint8_t> Bytes) : Data(std::move(Bytes)) { Object.Table = &StreamTable; }

// The plugin is given the address of Host.Object, not a copy, so Host must stay in place for as
// long as the instance lives.
TInstance::TInstance(TToolHost& Host, intptr_t Tag) {
    Plug = CreatePlugInstance(&Host.Object, Tag);
    if (!Plug) throw std::runtime_error("the plugin could not create an instance");
}

TInstance::~TInstance() {
    if (Plug) Plug->Table->DestroyPlugin(Plug);
}

intptr_t TInstance::Message(int32_t Id, intptr_t Index, intptr_t Value) {
    return Plug->Table->HandleMessage(Plug, Id, Index, Value);
}

int32_t TInstance::Param(int32_t Index, int32_t Value, int32_t Flags) {
    return Plug->Table->AccessParam(Plug, Index, Value, Flags);
}

// The mutex is recursive, so the plugin may call LockProcessing on this thread during the render
// without blocking itself.
void TInstance::Render(const float* Source, float* Destination, int32_t Length) {
    // As a host does: the processing lock keeps the render call out while the plugin holds it.
    std::lock_guard<std::recursive_mutex> lock(TToolHost::Of(Plug->Host)->Processing);
    Plug->Table->RenderEffect(Plug, Source, Destination, Length);
}

std::vector<uint8_t> TInstance::SaveState() {
    TMemoryStream stream;
    // The last argument gives the direction: 1 saves into the stream, 0 in LoadState reads from
    // it.
    Plug->Table->SaveLoadState(Plug, &stream.Object, 1);
    return stream.Data;
}

void TInstance::LoadState(const std::vector<uint8_t>& Bytes) {
    // The stream works on its own copy of Bytes, starting at position 0.
    TMemoryStream stream(Bytes);
    Plug->Table->SaveLoadState(Plug, &stream.Object, 0);
}

void TInstance::ProcessUIMessages() { PumpHost(); }

void TInstance::ShowEditor(TToolHost& Host) {
    Message(plugsdk::hmEditorShow, 0, intptr_t(Host.Window));
    ProcessUIMessages();
}

platform::TIntRect TInstance::EditorRect() const {
    const auto window = platform::TWindowHandle(Plug->EditorWindow);
    return window ? platform::GetClientRect(window) : platform::TIntRect{};
}

TInstance::TPicture TInstance::Snapshot(int32_t MaxW, int32_t MaxH) {
    TPicture picture;
    if (MaxW <= 0 || MaxH <= 0) return picture;
    // The request caps the buffer: never more than the editor's own size is asked for.
    const platform::TIntRect r = EditorRect();
    // Each side is capped on its own: asking 4000 x 300 of an 800 x 600 editor requests 800 x 300.
    const int32_t w = std::min(MaxW, r.Right - r.Left), h = std::min(MaxH, r.Bottom - r.Top);
    if (w <= 0 || h <= 0) return picture;
    std::vector<uint8_t> buffer(size_t(w) * size_t(h) * 3);
    plugsdk::TSnapshotRequest request{buffer.data(), w, h, 0, 0, 0};
    Message(plugsdk::hmSnapshot, 0, reinterpret_cast<intptr_t>(&request));
    // The plugin answers in the request itself. A size that is empty or larger than the buffer was
    // made for is refused, and the caller gets an empty picture.
    if (request.Width <= 0 || request.Height <= 0 || request.Width > w || request.Height > h) return picture;
    picture.Width = request.Width;
    picture.Height = request.Height;
    // A smaller answer is packed at the front of the buffer, three bytes a pixel without row
    // padding, so the tail is cut off.
    buffer.resize(size_t(picture.Width) * size_t(picture.Height) * 3);
    picture.Bytes = std::move(buffer);
    return picture;
}

bool WritePicturePng(const TInstance::TPicture& Picture, const std::string& Path) {
    if (Picture.Width <= 0 || Picture.Height <= 0) return false;
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f) return false;
    // Deflated quickly: render writes one per video frame. The rows come bottom up, as blue,
    // green, red.
    const size_t row = size_t(Picture.Width) * 3;
    bool ok = true;
    try {
        TPngWriter(f, Path, 1)
            .Write(Picture.Width, Picture.Height, 3, TPngWriter::FilterUp, [&](int32_t Y, uint8_t* Rgb) {
                // Flips the rows: with a Height of 3, output row 0 reads stored row 2.
                const uint8_t* bgr = Picture.Bytes.data() + size_t(Picture.Height - 1 - Y) * row;
                for (size_t i = 0; i < row; i += 3) {
                    Rgb[i] = bgr[i + 2];
                    Rgb[i + 1] = bgr[i + 1];
                    Rgb[i + 2] = bgr[i];
                }
            });
    } catch (const EUsage&) {
        ok = false;
    }
    // fclose stands first so that the file is closed even after a failed write; its own result
    // counts too, since buffered data may only reach the disk there.
    return std::fclose(f) == 0 && ok;
}

// A negative argument leaves that switch as it is. The switches are bytes 16, 17 and 18 of the
// saved state, so a state shorter than 19 bytes is left alone and nothing is loaded.
void TInstance::SetSwitches(int Windowing, int ShowPeaks, int Stereo) {
    std::vector<uint8_t> state = SaveState();
    if (state.size() < 19) return;
    if (Windowing >= 0) state[16] = uint8_t(Windowing);
    if (ShowPeaks >= 0) state[17] = uint8_t(ShowPeaks);
    if (Stereo >= 0) state[18] = uint8_t(Stereo);
    LoadState(state);
}

}  // namespace lumetra
