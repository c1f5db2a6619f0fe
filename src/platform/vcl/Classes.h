#pragma once
// The toolkit's root classes: TObject (virtual destruction), TPersistent (assignment between
// objects of related classes), TComponent (an owned, named part of a form or module: its Owner
// frees it, and components linked to it hear of its removal), the method-pointer events every
// class fires, small sets of enumerations, points and rectangles, and the string list.
// User-interface thread.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace vcl {

// An event is a method bound to its object; two events are equal when code and object match.
template <class... Args>
struct TEvent {
    void* Data = nullptr;  // the bound object; not owned
    void (*Code)(void*, Args...) = nullptr;
    template <auto Method, class C>
    static TEvent Of(C* Self) {
        return {Self, [](void* d, Args... a) { (static_cast<C*>(d)->*Method)(a...); }};
    }
    explicit operator bool() const { return Code != nullptr; }
    void operator()(Args... a) const {
        if (Code) Code(Data, a...);
    }
    bool operator==(const TEvent&) const = default;
};

// A set of up to 32 members of the enumeration E (members are bit numbers 0..31).
template <class E>
struct TSet {
    uint32_t Bits = 0;
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> Members) {
        for (E m : Members) Bits |= Bit(m);
    }
    static constexpr TSet FromBits(uint32_t B) {
        TSet s;
        s.Bits = B;
        return s;
    }
    constexpr bool Contains(E M) const { return (Bits & Bit(M)) != 0; }
    constexpr bool Empty() const { return Bits == 0; }
    constexpr void Include(E M) { Bits |= Bit(M); }
    constexpr void Exclude(E M) { Bits &= ~Bit(M); }
    constexpr TSet operator+(TSet B) const { return FromBits(Bits | B.Bits); }
    constexpr TSet operator-(TSet B) const { return FromBits(Bits & ~B.Bits); }
    constexpr TSet operator*(TSet B) const { return FromBits(Bits & B.Bits); }
    constexpr TSet operator+(E M) const { return FromBits(Bits | Bit(M)); }
    constexpr TSet operator-(E M) const { return FromBits(Bits & ~Bit(M)); }
    constexpr TSet& operator+=(TSet B) {
        Bits |= B.Bits;
        return *this;
    }
    constexpr TSet& operator-=(TSet B) {
        Bits &= ~B.Bits;
        return *this;
    }
    constexpr TSet& operator+=(E M) {
        Include(M);
        return *this;
    }
    constexpr TSet& operator-=(E M) {
        Exclude(M);
        return *this;
    }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr uint32_t Bit(E M) { return uint32_t(1) << uint32_t(M); }
};

struct TPoint {
    int32_t X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

using TRect = platform::TIntRect;
inline TRect Rect(int32_t L, int32_t T, int32_t R, int32_t B) { return {L, T, R, B}; }
inline TRect Bounds(int32_t L, int32_t T, int32_t W, int32_t H) { return {L, T, L + W, T + H}; }
inline bool PtInRect(const TRect& R, TPoint P) {
    return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}
inline TRect OffsetRect(TRect R, int32_t DX, int32_t DY) {
    return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}
// The common part; an empty result is all zeros.
TRect IntersectRect(const TRect& A, const TRect& B);
// A * M / D in 64 bits, rounded to nearest with halves away from zero (the platform's MulDiv);
// A when D is 0.
int32_t MulDiv(int32_t A, int32_t M, int32_t D);

class TObject;
using TNotifyEvent = TEvent<TObject*>;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// Raised when an assignment between two classes is not defined ("Cannot assign a X to a Y").
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised for an index outside a list ("List index out of bounds (5)").
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPersistent : public TObject {
public:
    // Copies Source into this object; a class that does not know Source asks Source to assign
    // itself to this object, and raises EConvertError when neither knows the other.
    virtual void Assign(const TPersistent* Source);

protected:
    virtual void AssignTo(TPersistent* Dest) const;
};

enum TComponentStateMember { csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating };
using TComponentState = TSet<TComponentStateMember>;
enum TOperation { opInsert, opRemove };

// A component is freed by its Owner when the owner goes (owned components in reverse order of
// insertion, as they were made); freeing a component first removes it from its owner. Components
// that asked with FreeNotification hear of each other's removal through Notification, which is
// how links to another component (a control's popup menu) are cleared before they dangle.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner = nullptr);
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    int32_t ComponentCount() const { return int32_t(FComponents.size()); }
    TComponent* Components(int32_t Index) const;
    TComponent* FindComponent(const std::string& AName) const;  // by name, letter case ignored
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    TComponentState ComponentState() const { return FComponentState; }
    // Ends loading: clears csLoading and calls Loaded on this component and all it owns.
    void EndLoading();
    // Both components are told (Notification with opRemove) when the other is freed.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    std::string Name;
    intptr_t Tag = 0;

protected:
    // Called on this component for every owned or linked component inserted or removed.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    virtual void Loaded() { FComponentState.Exclude(csLoading); }
    // Called first thing by the destructors of classes whose teardown calls virtual methods.
    void Destroying() { FComponentState.Include(csDestroying); }
    void SetLoading(bool Value) { Value ? FComponentState.Include(csLoading) : FComponentState.Exclude(csLoading); }
    // Frees the owned components. Containers call it first in their own destructors, so that the
    // parts go while the whole they sit in is still intact.
    void DestroyComponents();
    TComponentState FComponentState;

private:
    TComponent* FOwner = nullptr;            // not owned
    std::vector<TComponent*> FComponents;    // owned, in insertion order
    std::vector<TComponent*> FFreeNotifies;  // not owned; linked both ways, once per link
};

// An ordered list of strings, each with an optional object pointer (not owned).
class TStrings : public TPersistent {
public:
    virtual int32_t Count() const = 0;
    virtual const std::string& Get(int32_t Index) const = 0;
    virtual void Put(int32_t Index, const std::string& S) = 0;
    virtual TObject* GetObject(int32_t Index) const = 0;
    virtual void PutObject(int32_t Index, TObject* AObject) = 0;
    virtual void Insert(int32_t Index, const std::string& S) = 0;
    virtual void Delete(int32_t Index) = 0;
    virtual void Clear() = 0;

    const std::string& operator[](int32_t Index) const { return Get(Index); }
    virtual int32_t Add(const std::string& S);
    int32_t AddObject(const std::string& S, TObject* AObject);
    virtual int32_t IndexOf(const std::string& S) const;  // letter case ignored; -1 when absent
    // The strings, each followed by a line break ("\r\n"); setting splits at "\r\n", "\n" or "\r".
    std::string Text() const;
    void SetText(const std::string& Value);
    void Assign(const TPersistent* Source) override;
};

class TStringList : public TStrings {
public:
    int32_t Count() const override { return int32_t(FItems.size()); }
    const std::string& Get(int32_t Index) const override;
    void Put(int32_t Index, const std::string& S) override;
    TObject* GetObject(int32_t Index) const override;
    void PutObject(int32_t Index, TObject* AObject) override;
    void Insert(int32_t Index, const std::string& S) override;
    void Delete(int32_t Index) override;
    void Clear() override;
    int32_t Add(const std::string& S) override;
    int32_t IndexOf(const std::string& S) const override;
    // A sorted list keeps its strings in order (letter case ignored); Add then inserts in place.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    // The position where S is or would go in a sorted list; true when found.
    bool Find(const std::string& S, int32_t& Index) const;
    TNotifyEvent OnChange;

private:
    struct TItem {
        std::string S;
        TObject* Object = nullptr;
    };
    void Check(int32_t Index, int32_t Limit) const;
    void Changed() { OnChange(this); }
    std::vector<TItem> FItems;
    bool FSorted = false;
};

// Letter-case-free comparison of 8-bit text (ASCII letters only, as the platform's default).
int32_t CompareText(const std::string& A, const std::string& B);

}  // namespace vcl
