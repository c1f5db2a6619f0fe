#include "plugsdk/QP_EditorPlug.h"

#include <algorithm>
#include <cstring>

#include "platform/TextConv.h"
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

}  // namespace

TPlugHelper* PlugHelper() { return Helper.get(); }
void InitPlugHelper() {
    if (!Helper) Helper = std::make_unique<TPlugHelper>();
}
void FinalizePlugHelper() {
    if (!Helper) return;
    for (TEditorQueltPlug* plug : Helper->OpenEditors) uikit::UnregisterAnimationsOf(plug);
    Helper.reset();
}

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

TEditorQueltPlug::TEditorQueltPlug(intptr_t Tag, THostObject* Host) : TQueltPlug(Tag, Host) {
    HostDispatch(dmCreated, 0, 0);
    InitPlugHelper();  // a statically linked host may create instances before any library hook ran
    Helper->Instances.push_back(this);
    Helper->MainWindow = HostDispatch(dmMainWindow, 0, 0);
    Renderer = std::make_unique<dsp::TAudioRenderer>(nullptr);
    PathManager.Handle = HostDispatch(dmPathManager, 0, 0);
    HostText = HostString(HostDispatch(dmHostText, 0, 0));
    for (uint8_t kind = 0; kind < 2; ++kind) SideConnections[kind] = {this, kind, {}};
}

TEditorQueltPlug::~TEditorQueltPlug() {
    // Every callback bound to this instance, whatever registered it, so no tick reaches it later.
    uikit::UnregisterAnimationsOf(this);
    if (Helper) {
        Remove(Helper->Instances, this);
        Remove(Helper->OpenEditors, this);
    }
}

intptr_t TEditorQueltPlug::HandleMessage(int32_t Id, intptr_t Index, intptr_t Value) {
    if (Id == hmMenuCommand) return HostMenuCommand(Index, Value);
    if (Id == hmEditorShow && Helper) {
        const uikit::TAnimEvent idle = uikit::TAnimEvent::Of<&TEditorQueltPlug::EditorIdle>(this);
        if (Value != 0) {
            if (std::find(Helper->OpenEditors.begin(), Helper->OpenEditors.end(), this) == Helper->OpenEditors.end())
                Helper->OpenEditors.push_back(this);
            uikit::RegisterAnimation(idle, false);  // a second show keeps the one registration
        } else {
            uikit::UnregisterAnimation(idle);
            Remove(Helper->OpenEditors, this);
        }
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
