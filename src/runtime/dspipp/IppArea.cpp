// Area entries of the DSP library: in-place box filters of 3- and 4-channel pixels, under their
// published names and signatures. Pure functions of their arguments; callable from any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/dspipp/IppsPrivate.h"

namespace {

using std::ptrdiff_t;

// Sum / Count to nearest, ties to even.
inline Ipp8u RoundMean(uint64_t Sum, uint64_t Count) {
    uint64_t q = Sum / Count;
    const uint64_t r2 = 2 * (Sum % Count);
    if (r2 > Count || (r2 == Count && (q & 1))) ++q;
    return Ipp8u(q > 255 ? 255 : q);
}

// The neighbourhood (region widened by the mask) is copied first, so the filter reads only
// unfiltered values although it writes in place. Column sums over the mask's rows slide down,
// row sums over the mask's columns slide right.
template <int N>
IppStatus FilterBoxInPlace(Ipp8u* pSrcDst, int step, IppiSize roi, IppiSize mask, IppiPoint anchor) {
    if (!pSrcDst) return ippStsNullPtrErr;
    if (roi.width <= 0 || roi.height <= 0 || mask.width <= 0 || mask.height <= 0) return ippStsSizeErr;
    const int nw = roi.width + mask.width - 1, nh = roi.height + mask.height - 1;
    const Ipp8u* origin = pSrcDst - ptrdiff_t(anchor.y) * step - ptrdiff_t(anchor.x) * N;
    const size_t rowBytes = size_t(nw) * N;
    std::vector<Ipp8u> copy(rowBytes * size_t(nh));
    for (int y = 0; y < nh; ++y) std::memcpy(copy.data() + rowBytes * y, origin + ptrdiff_t(y) * step, rowBytes);
    std::vector<uint64_t> col(rowBytes, 0);
    for (int y = 0; y < mask.height; ++y)
        for (size_t i = 0; i < rowBytes; ++i) col[i] += copy[rowBytes * y + i];
    const uint64_t count = uint64_t(mask.width) * uint64_t(mask.height);
    for (int y = 0; y < roi.height; ++y) {
        if (y > 0) {
            const Ipp8u* out = copy.data() + rowBytes * (y - 1);
            const Ipp8u* in = copy.data() + rowBytes * (y - 1 + mask.height);
            for (size_t i = 0; i < rowBytes; ++i) col[i] += in[i], col[i] -= out[i];
        }
        Ipp8u* d = pSrcDst + ptrdiff_t(y) * step;
        uint64_t sum[N] = {};
        for (int x = 0; x < mask.width; ++x)
            for (int k = 0; k < N; ++k) sum[k] += col[size_t(x) * N + k];
        for (int x = 0; x < roi.width; ++x) {
            if (x > 0)
                for (int k = 0; k < N; ++k)
                    sum[k] += col[size_t(x - 1 + mask.width) * N + k], sum[k] -= col[size_t(x - 1) * N + k];
            for (int k = 0; k < N; ++k) d[size_t(x) * N + k] = RoundMean(sum[k], count);
        }
    }
    return ippStsNoErr;
}

}  // namespace

DSP_IPP_EXPORT IppStatus ippiFilterBox_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize dstRoiSize, IppiSize maskSize,
                                               IppiPoint anchor) {
    try {
        return FilterBoxInPlace<3>(pSrcDst, srcDstStep, dstRoiSize, maskSize, anchor);
    } catch (...) {  // the neighbourhood copy could not be allocated
        return ippStsNoMemErr;
    }
}

DSP_IPP_EXPORT IppStatus ippiFilterBox_8u_C4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize dstRoiSize, IppiSize maskSize,
                                               IppiPoint anchor) {
    try {
        return FilterBoxInPlace<4>(pSrcDst, srcDstStep, dstRoiSize, maskSize, anchor);
    } catch (...) {
        return ippStsNoMemErr;
    }
}
