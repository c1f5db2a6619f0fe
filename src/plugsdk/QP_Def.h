#pragma once
// The binary records exchanged with the host: the info record, the host object and its operation
// table, the plugin's operation table and host-visible block, the saved-state stream, and the
// message numbers in both directions. Every offset here is relied on by the host; each is checked
// at compile time. x86-64: pointers, handles and pointer-sized values are 8 bytes.
#include <cstddef>
#include <cstdint>

namespace plugsdk {

class TQueltPlug;
struct TPlugObject;
struct THostObject;

#pragma pack(push, 1)
// Lives in the library's static data for the whole life of every instance.
struct TPlugInfoRecord {
    int32_t InterfaceVersion = 0;
    const char* FullName = nullptr;   // offset 4: the record is packed
    const char* BriefName = nullptr;  // offset 12
    int32_t Options = 0;
    int32_t ParamCount = 0;
    uint8_t Reserved[132] = {};  // host-defined, all zero
};
#pragma pack(pop)
static_assert(sizeof(TPlugInfoRecord) == 160);
static_assert(offsetof(TPlugInfoRecord, FullName) == 4);
static_assert(offsetof(TPlugInfoRecord, BriefName) == 12);
static_assert(offsetof(TPlugInfoRecord, Options) == 20);
static_assert(offsetof(TPlugInfoRecord, ParamCount) == 24);

// The host's table of operations, as far as the plugin calls it. Results of slots 1, 2, 7 and 8 are
// ignored; slots 3 to 6 are never called.
struct THostTable {
    intptr_t (*HostDispatch)(THostObject* Host, intptr_t Tag, int32_t Id, intptr_t Index, intptr_t Value);
    void (*EditorParamChanged)(THostObject* Host, intptr_t Tag, int32_t Index, int32_t Value);
    void (*HostShowHint)(THostObject* Host, intptr_t Tag, const char* Text);  // zero-terminated UTF-8
    void* Unused3;
    void* Unused4;
    void* Unused5;
    void* Unused6;
    void (*LockProcessing)(THostObject* Host);
    void (*UnlockProcessing)(THostObject* Host);
};
static_assert(offsetof(THostTable, LockProcessing) == 7 * 8);
static_assert(offsetof(THostTable, UnlockProcessing) == 8 * 8);

// The host's object; the plugin reads offsets 0 and 16 only and never owns it.
struct THostObject {
    const THostTable* Table;
    intptr_t HostReserved;
    intptr_t ApplicationWindow;  // the window the plugin's user-interface platform adopts
};
static_assert(offsetof(THostObject, ApplicationWindow) == 16);

// COM IStream as far as the saved state uses it: IUnknown's three slots, then Read, Write, Seek, ...
struct IStream;
struct IStreamTable {
    int32_t (*QueryInterface)(IStream* This, const void* Iid, void** Object);
    uint32_t (*AddRef)(IStream* This);
    uint32_t (*Release)(IStream* This);
    int32_t (*Read)(IStream* This, void* Data, uint32_t Count, uint32_t* CountRead);
    int32_t (*Write)(IStream* This, const void* Data, uint32_t Count, uint32_t* CountWritten);
    int32_t (*Seek)(IStream* This, int64_t Move, uint32_t Origin, uint64_t* NewPosition);
    void* Later[8];  // SetSize, CopyTo, Commit, Revert, LockRegion, UnlockRegion, Stat, Clone
};
struct IStream {
    const IStreamTable* Table;
};
inline constexpr uint32_t STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2;

// The plugin's operation table: slot n at table + 8 n. Slots 8 to 19 exist and return 0.
struct TPlugTable {
    void (*DestroyPlugin)(TPlugObject* Self);
    intptr_t (*HandleMessage)(TPlugObject* Self, int32_t Id, intptr_t Index, intptr_t Value);
    void (*HostIdle)(TPlugObject* Self);
    void (*SaveLoadState)(TPlugObject* Self, IStream* Stream, int32_t Save);
    void (*GetItemText)(TPlugObject* Self, int32_t Kind, int32_t Index, intptr_t Value, char* Destination);
    int32_t (*HandleEvent)(TPlugObject* Self, int32_t Kind, int32_t Value);
    int32_t (*AccessParam)(TPlugObject* Self, int32_t Index, int32_t Value, int32_t Flags);
    void (*RenderEffect)(TPlugObject* Self, const float* Source, float* Destination, int32_t Length);
    intptr_t (*Reserved[12])(TPlugObject* Self);
};
static_assert(sizeof(TPlugTable) == 20 * 8);
static_assert(offsetof(TPlugTable, RenderEffect) == 7 * 8);

// The block CreatePlugInstance returns. Offsets 0 to 167 are the host's layout; from 168 on the
// fields are the plugin's own.
struct TPlugObject {
    const TPlugTable* Table = nullptr;
    intptr_t InstanceTag = 0;
    const TPlugInfoRecord* InfoRecord = nullptr;
    intptr_t EditorWindow = 0;
    uint8_t HostLayout[136] = {};  // never written by the plugin
    THostObject* Host = nullptr;
    TQueltPlug* Owner = nullptr;  // the C++ object behind the block; the thunks call it
};
static_assert(offsetof(TPlugObject, Table) == 0);
static_assert(offsetof(TPlugObject, InstanceTag) == 8);
static_assert(offsetof(TPlugObject, InfoRecord) == 16);
static_assert(offsetof(TPlugObject, EditorWindow) == 24);
static_assert(offsetof(TPlugObject, HostLayout) == 32);
static_assert(offsetof(TPlugObject, Host) == 168);

// Host-to-plugin messages (HandleMessage ids).
inline constexpr int32_t hmEditorShow = 0;    // value: parent window, or 0 to hide
inline constexpr int32_t hmProcessFlags = 1;  // bit 4 suspends the analysis
inline constexpr int32_t hmSampleRate = 4;
inline constexpr int32_t hmSizeLimits = 5;  // index: int32[4] rectangle, value: int32[2] step
inline constexpr int32_t hmReset = 11;
inline constexpr int32_t hmMenuCommand = 23;
inline constexpr int32_t hmSnapshot = 35;
inline constexpr intptr_t hfSuspend = 0x10;

// Plugin-to-host messages (HostDispatch ids).
inline constexpr int32_t dmRunMenuEntry = 0;
inline constexpr int32_t dmCreated = 13;
inline constexpr int32_t dmMenuEntry = 18;
inline constexpr int32_t dmHostText = 29;
inline constexpr int32_t dmInstanceReady = 33;
inline constexpr int32_t dmMainWindow = 46;
inline constexpr int32_t dmIdle = 59;
inline constexpr int32_t dmPathManager = 71;
inline constexpr int32_t dmSideList0 = 72;
inline constexpr int32_t dmSideList1 = 73;

// Window message the analyser posts to its own editor form with a new output mode.
inline constexpr uint32_t MsgApplyOutputMode = 1358;

}  // namespace plugsdk

extern "C" plugsdk::TPlugObject* CreatePlugInstance(plugsdk::THostObject* Host, intptr_t Tag);
