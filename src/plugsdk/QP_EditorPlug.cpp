#include "plugsdk/QP_EditorPlug.h"

#include <algorithm>
#include <cstring>

#include "platform/TextConv.h"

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
void FinalizePlugHelper() { Helper.reset(); }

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
    if (Helper) {
        Remove(Helper->Instances, this);
        Remove(Helper->OpenEditors, this);
    }
}

intptr_t TEditorQueltPlug::HandleMessage(int32_t Id, intptr_t Index, intptr_t Value) {
    if (Id == hmEditorShow && Helper) {
        if (Value != 0) {
            if (std::find(Helper->OpenEditors.begin(), Helper->OpenEditors.end(), this) == Helper->OpenEditors.end())
                Helper->OpenEditors.push_back(this);
        } else {
            Remove(Helper->OpenEditors, this);
        }
    }
    return 0;
}

void TEditorQueltPlug::ShowHintText(std::u16string_view Text) {
    const std::string utf8 = platform::Utf16ToUtf8(Text);
    HostShowHint(utf8.c_str());
}

}  // namespace plugsdk
