#pragma once
// The one rectangle type of the platform and the graphics layer (which calls it TRect).
#include <cstdint>

namespace platform {

// Left and top inclusive, right and bottom exclusive.
struct TIntRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Empty() const { return Left >= Right || Top >= Bottom; }
    bool operator==(const TIntRect&) const = default;
};

}  // namespace platform
