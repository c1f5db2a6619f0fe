#include "plugsdk/QP_EditorPlug.h"

#include <algorithm>
#include <cstring>

#include "controls/QuickControls.h"
#include "controls/QuickHelpers.h"
#include "graphics/DIBmp.h"
#include "platform/TextConv.h"
#include "platform/Windows.h"
#include "platform/vcl/Menus.h"
#include "uikit/QuickTimers.h"

namespace plugsdk {

namespace {

std::unique_ptr<TPlugHelper> Helper;

void Remove(std::vector<TEditorQueltPlug*>& List, TEditorQueltPlug* Item) {
    List.erase(std::remove(List.begin(), List.end(), Item), List.end());
}

// The host's texts are its own; a null answer is an empty text.
std::string HostString(intptr_t Address) {
    const char* text = reinterpret_cast<const char*>(Address);
    return text ? std::string(text) : std::string();
}

uikit::TAnimEvent HintTracker() { return uikit::TAnimEvent::Of<&TPlugHelper::TrackHint>(Helper.get()); }

}  // namespace

TPlugHelper* PlugHelper() { return Helper.get(); }

// The C++ run-time is multi-threaded whatever a flag says, so of the load steps only the number
// format, the helper and the idle handler are left to do.
void InitPlugHelper() {
    if (Helper) return;
    controls::NumberFormat.DecimalSeparator = '.';
    controls::NumberFormat.ThousandSeparator = 0;
    Helper = std::make_unique<TPlugHelper>();
    if (vcl::Application) vcl::Application->OnIdle = vcl::TIdleEvent::Of<&TPlugHelper::ApplicationIdle>(Helper.get());
}

void FinalizePlugHelper() {
    if (!Helper) return;
    if (vcl::TApplication* app = vcl::Application) {
        // Only the hooks that are still this library's: a host's own stay.
        if (app->OnIdle.Data == Helper.get()) app->OnIdle = {};
        if (app->OnGetMainFormHandle.Data == Helper.get()) app->OnGetMainFormHandle = {};
        if (app->OnHint.Data == Helper.get()) app->OnHint = {};
        app->Handle = 0;
    }
    uikit::UnregisterAnimationsOf(Helper.get());
    for (TEditorQueltPlug* plug : Helper->OpenEditors) uikit::UnregisterAnimationsOf(plug);
    Helper.reset();
}

bool EditorContains(const TEditorQueltPlug& Plug, const vcl::TControl* Control) {
    if (!Control) return false;
    if (Plug.EditorForm && Control->Owner() == Plug.EditorForm) return true;
    const vcl::TControl* c = Control;
    while (c && !dynamic_cast<const vcl::TWinControl*>(c)) c = c->Parent();
    const auto* windowed = static_cast<const vcl::TWinControl*>(c);
    const platform::TWindowHandle window = windowed ? windowed->WindowHandle() : 0;
    const auto editor = platform::TWindowHandle(Plug.EditorWindow());
    return window && editor && (window == editor || platform::IsChild(editor, window));
}

void TPlugHelper::TrackHint() {
    vcl::TApplication* app = vcl::Application;
    if (!app || vcl::GetCaptureControl() || platform::GetCapture()) return;
    const platform::TIntPoint p = platform::GetCursorPos();
    vcl::TControl* c = vcl::FindDragTarget({p.X, p.Y}, true);
    if (!c) return;
    app->SetMouseControl(c);
    app->SetHint(c->Hint());
}

void TPlugHelper::HintChanged(vcl::TObject*) {
    vcl::TApplication* app = vcl::Application;
    if (!app) return;
    const vcl::TControl* mouse = app->MouseControl();
    ForwardHint(platform::Utf8ToUtf16(app->Hint()),
                [mouse](const TEditorQueltPlug& Plug) { return EditorContains(Plug, mouse); });
}

void TPlugHelper::ApplicationIdle(vcl::TObject*, bool&) {
    if (!Instances.empty()) Instances.front()->HostDispatch(dmIdle, 0, 0);
}

void TPlugHelper::GetMainWindow(vcl::TWindowHandle& Handle) { Handle = vcl::TWindowHandle(MainWindow); }

TEditorQueltPlug* HintTarget(const TContainsMouseControl& Contains) {
    if (!Helper || Helper->OpenEditors.empty()) return nullptr;
    const std::vector<TEditorQueltPlug*>& open = Helper->OpenEditors;
    if (Contains)
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (Contains(**it)) return *it;
    return open.front();
}

void ForwardHint(std::u16string_view Hint, const TContainsMouseControl& Contains) {
    TEditorQueltPlug* target = HintTarget(Contains);
    if (!target) return;
    const size_t bar = Hint.find(u'|');
    target->ShowHintText(bar == std::u16string_view::npos ? Hint : Hint.substr(bar + 1));
}

namespace {

// Message 35: the picture of the editor's kit control, at most the request's largest size, as
// 24-bit rows of exactly 3 W bytes, bottom row first. The rows are written here rather than through
// a wrapping bitmap: the host's rows need neither the 4-byte alignment nor the top-down order the
// bitmaps keep.
void PaintSnapshot(intptr_t EditorWindow, TSnapshotRequest* Request) {
    if (!EditorWindow || !Request || !Request->Pixels || Request->Width != 0) return;
    vcl::TWinControl* c = vcl::FindControl(platform::TWindowHandle(EditorWindow));
    if (!c) return;
    if (!dynamic_cast<controls::TQuickWinControl*>(c))
        for (vcl::TWinControl* child : controls::WindowedChildren(c))
            if (dynamic_cast<controls::TQuickWinControl*>(child)) {
                c = child;
                break;
            }
    const int32_t w = std::min(c->Width(), Request->MaxWidth), h = std::min(c->Height(), Request->MaxHeight);
    if (w <= 0 || h <= 0) return;
    Request->Width = w;
    Request->Height = h;
    graphics::TDIB* picture = graphics::AcquireTempBitmap(w, h, true);
    if (!picture) return;
    picture->FillRect({0, 0, w, h}, 0xFF000000u);
    controls::PaintRootToBitmap(c, *picture, 0, 0);
    const size_t row = size_t(w) * 3;
    for (int32_t y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(picture->PixelPtr(0, y));
        uint8_t* to = Request->Pixels + size_t(h - 1 - y) * row;
        for (int32_t x = 0; x < w; ++x, to += 3) {
            const uint32_t v = from[x];
            to[0] = uint8_t(v), to[1] = uint8_t(v >> 8), to[2] = uint8_t(v >> 16);
        }
    }
    graphics::ReleaseTempBitmap(picture);
}

}  // namespace

TEditorQueltPlug::TEditorQueltPlug(intptr_t Tag, THostObject* Host) : TQueltPlug(Tag, Host) {
    HostDispatch(dmCreated, 0, 0);
    InitPlugHelper();  // a statically linked host may create instances before any library hook ran
    Helper->Instances.push_back(this);
    vcl::TApplication* app = vcl::Application;
    if (app) app->MainFormOnTaskBar = true;
    Helper->MainWindow = HostDispatch(dmMainWindow, 0, 0);
    if (app) {
        app->OnGetMainFormHandle = vcl::TGetHandleEvent::Of<&TPlugHelper::GetMainWindow>(Helper.get());
        app->OnHint = vcl::TNotifyEvent::Of<&TPlugHelper::HintChanged>(Helper.get());
        if (Host) app->Handle = vcl::TWindowHandle(Host->ApplicationWindow);
        // Hints come from the tracker on the animation timer, not from the idle pass.
        app->IdleHintTracking = false;
    }
    Renderer = std::make_unique<dsp::TAudioRenderer>(nullptr);
    PathManager.Handle = HostDispatch(dmPathManager, 0, 0);
    HostText = HostString(HostDispatch(dmHostText, 0, 0));
    for (uint8_t kind = 0; kind < 2; ++kind) SideConnections[kind] = {this, kind, {}};
}

TEditorQueltPlug::~TEditorQueltPlug() { Release(); }

// The editor form goes while the derived plugin it calls back is still whole.
void TEditorQueltPlug::DestroyPlugin() {
    Release();
    TQueltPlug::DestroyPlugin();
}

void TEditorQueltPlug::Release() {
    // Every callback bound to this instance, whatever registered it, so no tick reaches it later.
    uikit::UnregisterAnimationsOf(this);
    if (Helper) {
        Remove(Helper->Instances, this);
        Remove(Helper->OpenEditors, this);
        if (Helper->OpenEditors.empty()) uikit::UnregisterAnimation(HintTracker());
    }
    Renderer.reset();
    delete EditorForm;
    EditorForm = nullptr;
}

intptr_t TEditorQueltPlug::HandleMessage(int32_t Id, intptr_t Index, intptr_t Value) {
    if (Id == hmMenuCommand) return HostMenuCommand(Index, Value);
    if (Id == hmEditorShow && Helper) {
        const uikit::TAnimEvent idle = uikit::TAnimEvent::Of<&TEditorQueltPlug::EditorIdle>(this);
        std::vector<TEditorQueltPlug*>& open = Helper->OpenEditors;
        if (Value != 0) {
            if (open.empty()) uikit::RegisterAnimation(HintTracker(), false);
            if (std::find(open.begin(), open.end(), this) == open.end()) open.push_back(this);
            uikit::RegisterAnimation(idle, false);  // a second show keeps the one registration
        } else {
            uikit::UnregisterAnimation(idle);
            Remove(open, this);
            if (open.empty()) uikit::UnregisterAnimation(HintTracker());
        }
    } else if (Id == hmSnapshot) {
        PaintSnapshot(EditorWindow(), reinterpret_cast<TSnapshotRequest*>(Value));
    }
    return 0;
}

void AddHostMenuEntries(const TEditorQueltPlug& Plugin, vcl::TMenuItem& Menu, int32_t ParamIndex, int32_t Keep,
                        vcl::TNotifyEvent OnClick) {
    if (Keep > 0 && Keep <= Menu.Count() && Menu.Items(Keep - 1)->IsLine()) Menu.Items(Keep - 1)->Visible = false;
    while (Menu.Count() > std::max(Keep, 0)) delete Menu.Items(Menu.Count() - 1);
    // A host that never ends its list would hang the menu; no parameter has this many entries.
    constexpr intptr_t MaxEntries = 65536;
    for (intptr_t n = 0; n < MaxEntries; ++n) {
        const auto* entry = reinterpret_cast<const THostMenuEntry*>(Plugin.HostDispatch(dmMenuEntry, ParamIndex, n));
        if (!entry) break;
        auto* item = new vcl::TMenuItem(&Menu);
        item->SetCaption(platform::Utf16ToUtf8(platform::Utf8ToUtf16(HostString(intptr_t(entry->Caption)))));
        item->Tag = n;
        item->SetChecked((entry->Flags & 2) != 0);
        item->Enabled = (entry->Flags & 1) == 0;
        item->OnClick = OnClick;
        Menu.Add(item);
    }
}

void TEditorQueltPlug::ShowHintText(std::u16string_view Text) {
    const std::string utf8 = platform::Utf16ToUtf8(Text);
    HostShowHint(utf8.c_str());
}

}  // namespace plugsdk
