// Assignment fallback, component ownership and notification, and the string lists.
#include "platform/vcl/Classes.h"

#include <algorithm>

namespace vcl {

// Provides rectangle, scaling and text-comparison helpers, assignment between objects, the
// ownership tree of components, and the string lists. A component has at most one owner, which
// deletes it, and can also be linked to others; both relations are recorded at both ends, so a
// change to one end must be matched at the other. Removals are announced through Notification
// before the component's memory goes. The base string list builds adding, copying and text
// conversion on a few virtual primitives, which TStringList supplies over a vector, reporting its
// changes through OnChange.
TRect IntersectRect(const TRect& A, const TRect& B) {
    TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
    return r.Empty() ? TRect{} : r;
}

int32_t MulDiv(int32_t A, int32_t M, int32_t D) {
    if (D == 0) return A;
    int64_t n = int64_t(A) * M;
    // Works on magnitudes, so that adding half the divisor rounds away from zero for both signs.
    // For 5 * 1 / 2 this is (10 + 2) / 4 = 3, and -5 gives -3 once the sign is put back. D is
    // widened before it is negated because the lowest int32_t has no positive counterpart.
    int64_t q = (2 * (n < 0 ? -n : n) + (D < 0 ? -int64_t(D) : D)) / (2 * (D < 0 ? -int64_t(D) : int64_t(D)));
    return int32_t((n < 0) != (D < 0) ? -q : q);
}

int32_t CompareText(const std::string& A, const std::string& B) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        // The casts to uint8_t make bytes above 127 sort after ASCII instead of comparing as
        // negative values.
        int d = lower(uint8_t(A[i])) - lower(uint8_t(B[i]));
        if (d) return d;
    }
    // With an equal common part the shorter text comes first: "ab" against "ABC" gives -1.
    return int32_t(A.size()) - int32_t(B.size());
}

void TPersistent::Assign(const TPersistent* Source) {
    // Reached when no override handled the source. The base AssignTo throws, so a pair that
    // neither class knows ends in EConvertError and not in endless calls back and forth.
    if (Source) return Source->AssignTo(this);
    throw EConvertError("Cannot assign a nil to a TPersistent");
}

void TPersistent::AssignTo(TPersistent* Dest) const {
    throw EConvertError("Cannot assign a TPersistent to a TPersistent");
}

// ---- TComponent ----

TComponent::TComponent(TComponent* AOwner) {
    // The owner's Notification runs here while only the TComponent part of this object exists, so
    // a handler must not yet rely on the derived class.
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    // Linked components drop their links first, while this object is still whole; each is told
    // once however many links it held.
    while (!FFreeNotifies.empty()) {
        TComponent* c = FFreeNotifies.back();
        // All entries for c go on both sides before the call, so neither list still names the
        // other when the handler runs. The loop rereads the list each time, since a handler may
        // change it.
        FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), c), FFreeNotifies.end());
        auto& theirs = c->FFreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        c->Notification(this, opRemove);
    }
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
    // Last made goes first; each one removes itself from the list as it goes.
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        delete c;
        // The destructor normally erases c through RemoveComponent; this covers an entry that is
        // still there, which would otherwise be deleted again.
        if (!FComponents.empty() && FComponents.back() == c) FComponents.pop_back();
    }
}

TComponent* TComponent::Components(int32_t Index) const {
    if (Index < 0 || Index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FComponents[size_t(Index)];
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
    // Without this test an empty name would match the first unnamed component.
    if (AName.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (CompareText(c->Name, AName) == 0) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner == this) return;
    // Leaving the former owner first keeps two owners from both deleting the component.
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner != this) return;
    // Sent before the entry is erased, so handlers still see the component in the list with its
    // owner set.
    Notification(AComponent, opRemove);
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent), FComponents.end());
    AComponent->FOwner = nullptr;
}

void TComponent::EndLoading() {
    // Owned components finish loading before their owner, so an owner's Loaded can count on its
    // parts.
    for (TComponent* c : FComponents) c->EndLoading();
    if (FComponentState.Contains(csLoading)) Loaded();
}

// Each call adds one link, each removal takes one away: two relations between the same pair (a
// control's popup menu that was opened for that control) do not undo each other.
void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    auto dropOne = [](std::vector<TComponent*>& v, TComponent* c) {
        auto it = std::find(v.begin(), v.end(), c);
        if (it != v.end()) v.erase(it);
    };
    // One entry goes from each side, which keeps the link counts of the pair equal.
    dropOne(FFreeNotifies, AComponent);
    dropOne(AComponent->FFreeNotifies, this);
}

// The call travels down the ownership tree, so an override that omits the inherited call cuts off
// the components it owns. Insertions are not passed down.
void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    // Owned components hear of each other's removal, as the components of one form do.
    if (Operation == opRemove && AComponent)
        for (TComponent* c : FComponents)
            if (c != AComponent) c->Notification(AComponent, Operation);
}

// ---- TStrings ----

int32_t TStrings::Add(const std::string& S) {
    int32_t i = Count();
    Insert(i, S);
    return i;
}

int32_t TStrings::AddObject(const std::string& S, TObject* AObject) {
    // The index must come from Add, because a sorted list may place the string anywhere.
    int32_t i = Add(S);
    PutObject(i, AObject);
    return i;
}

int32_t TStrings::IndexOf(const std::string& S) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (CompareText(Get(i), S) == 0) return i;
    return -1;
}

std::string TStrings::Text() const {
    std::string t;
    for (int32_t i = 0; i < Count(); ++i) t += Get(i) + "\r\n";
    return t;
}

void TStrings::SetText(const std::string& Value) {
    Clear();
    size_t start = 0;
    // A closing line break adds no empty string, but a blank line inside does: "a\r\n\r\nb" gives
    // "a", "" and "b".
    while (start < Value.size()) {
        size_t end = Value.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            Add(Value.substr(start));
            break;
        }
        Add(Value.substr(start, end - start));
        start = end + ((Value[end] == '\r' && end + 1 < Value.size() && Value[end + 1] == '\n') ? 2 : 1);
    }
}

void TStrings::Assign(const TPersistent* Source) {
    auto s = dynamic_cast<const TStrings*>(Source);
    // A null Source also fails the cast and ends in the base class's exception.
    if (!s) return TPersistent::Assign(Source);
    // Without this, Clear would empty the source before it is copied.
    if (s == this) return;
    Clear();
    for (int32_t i = 0; i < s->Count(); ++i) AddObject(s->Get(i), s->GetObject(i));
}

// ---- TStringList ----

void TStringList::Check(int32_t Index, int32_t Limit) const {
    if (Index < 0 || Index >= Limit) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

const std::string& TStringList::Get(int32_t Index) const {
    Check(Index, Count());
    return FItems[size_t(Index)].S;
}

void TStringList::Put(int32_t Index, const std::string& S) {
    Check(Index, Count());
    FItems[size_t(Index)].S = S;
    Changed();
}

TObject* TStringList::GetObject(int32_t Index) const {
    Check(Index, Count());
    return FItems[size_t(Index)].Object;
}

void TStringList::PutObject(int32_t Index, TObject* AObject) {
    Check(Index, Count());
    FItems[size_t(Index)].Object = AObject;
    Changed();
}

void TStringList::Insert(int32_t Index, const std::string& S) {
    // The limit is one higher than elsewhere, so that Index == Count() appends.
    Check(Index, Count() + 1);
    FItems.insert(FItems.begin() + Index, TItem{S, nullptr});
    Changed();
}

void TStringList::Delete(int32_t Index) {
    Check(Index, Count());
    FItems.erase(FItems.begin() + Index);
    Changed();
}

void TStringList::Clear() {
    if (FItems.empty()) return;
    FItems.clear();
    Changed();
}

int32_t TStringList::Add(const std::string& S) {
    if (!FSorted) return TStrings::Add(S);
    // Adding "b" to "a", "B", "c" finds position 1, steps past "B" and inserts at 2.
    int32_t i = 0;
    Find(S, i);  // duplicates are kept, after their equals
    while (i < Count() && CompareText(FItems[size_t(i)].S, S) == 0) ++i;
    Insert(i, S);
    return i;
}

int32_t TStringList::IndexOf(const std::string& S) const {
    if (!FSorted) return TStrings::IndexOf(S);
    int32_t i = 0;
    return Find(S, i) ? i : -1;
}

void TStringList::SetSorted(bool Value) {
    if (Value == FSorted) return;
    FSorted = Value;
    if (Value) {
        // A stable sort leaves strings that differ only in case in their earlier order.
        std::stable_sort(FItems.begin(), FItems.end(),
                         [](const TItem& a, const TItem& b) { return CompareText(a.S, b.S) < 0; });
        Changed();
    }
}

bool TStringList::Find(const std::string& S, int32_t& Index) const {
    // The binary search needs items already ordered by CompareText. Index is set on a miss too:
    // "b" in "a", "c" gives 1 and false.
    auto it = std::lower_bound(FItems.begin(), FItems.end(), S,
                               [](const TItem& a, const std::string& s) { return CompareText(a.S, s) < 0; });
    Index = int32_t(it - FItems.begin());
    return it != FItems.end() && CompareText(it->S, S) == 0;
}

}  // namespace vcl
