#pragma once
// The toolkit's root classes: TObject (virtual destruction), TPersistent (assignment between
// objects of related classes), TComponent (an owned, named part of a form or module), and the
// method-pointer events every class fires. Owner: whoever creates an object frees it; a
// component's Owner frees it only where the owner says so. User-interface thread.
#include <stdexcept>
#include <string>

namespace vcl {

// An event is a method bound to its object; two events are equal when code and object match.
template <class... Args> struct TEvent {
    void* Data = nullptr;                    // the bound object; not owned
    void (*Code)(void*, Args...) = nullptr;
    template <auto Method, class C> static TEvent Of(C* Self) {
        return {Self, [](void* d, Args... a) { (static_cast<C*>(d)->*Method)(a...); }};
    }
    explicit operator bool() const { return Code != nullptr; }
    void operator()(Args... a) const { if (Code) Code(Data, a...); }
    bool operator==(const TEvent&) const = default;
};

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

class TPersistent : public TObject {
public:
    // Copies Source into this object; a class that does not know Source asks Source to assign
    // itself to this object, and raises EConvertError when neither knows the other.
    virtual void Assign(const TPersistent* Source);

protected:
    virtual void AssignTo(TPersistent* Dest) const;
};

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner = nullptr) : Owner(AOwner) {}
    TComponent* Owner = nullptr;  // not owned; the component's owner
    std::string Name;
};

}  // namespace vcl
