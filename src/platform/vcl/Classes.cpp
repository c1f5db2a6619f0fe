// Assignment fallback of the toolkit's persistent objects.
#include "platform/vcl/Classes.h"

namespace vcl {

void TPersistent::Assign(const TPersistent* Source) {
    if (Source) return Source->AssignTo(this);
    throw EConvertError("Cannot assign a nil to a TPersistent");
}

void TPersistent::AssignTo(TPersistent* Dest) const {
    throw EConvertError("Cannot assign a TPersistent to a TPersistent");
}

}  // namespace vcl
