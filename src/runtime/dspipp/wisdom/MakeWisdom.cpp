// Build step of the DSP library: measures the plans of its real transforms on this machine and
// writes them, as FFTW wisdom, into a header the library embeds (see FFTPlans.h for why).
// Usage: MakeWisdom OUTPUT.h
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/dspipp/FFTPlans.h"

namespace {

using namespace dspipp;

// Plans every order on the library's kind of arrays and returns the wisdom they leave.
template <class T>
std::string Measure() {
    using F = TFftw<T>;
    for (int order = 1; order <= FFTWisdomMaxOrder; ++order) {
        const size_t n = size_t(1) << order;
        T* in = static_cast<T*>(F::Malloc(n * sizeof(T)));
        auto* out = static_cast<typename F::TComplex*>(F::Malloc((n / 2 + 1) * sizeof(typename F::TComplex)));
        if (!in || !out) return {};
        typename F::TPlan plan = F::Plan(int(n), in, out, WisdomRigour(order) | FFTW_PRESERVE_INPUT);
        if (plan) F::Destroy(plan);
        F::Free(in);
        F::Free(out);
        if (!plan) return {};
    }
    char* text = F::ExportWisdom();
    std::string wisdom = text ? text : "";
    std::free(text);
    return wisdom;
}

constexpr const char* Delimiter = "wisdom";

bool Write(std::FILE* Out, const char* Name, const std::string& Wisdom) {
    if (Wisdom.empty() || Wisdom.find(std::string(")") + Delimiter + "\"") != std::string::npos) return false;
    return std::fprintf(Out, "inline constexpr char %s[] = R\"%s(%s)%s\";\n", Name, Delimiter, Wisdom.c_str(),
                        Delimiter) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeWisdom OUTPUT.h\n");
        return 2;
    }
    const std::string wisdom32 = Measure<float>(), wisdom64 = Measure<double>();
    const std::string temporary = std::string(argv[1]) + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "MakeWisdom: cannot write %s\n", temporary.c_str());
        return 1;
    }
    bool ok = std::fprintf(out,
                           "#pragma once\n// Made at build time by MakeWisdom: the measured plans of the DSP "
                           "library's real transforms.\nnamespace dspipp {\n") > 0;
    ok = ok && Write(out, "FFTWisdom32", wisdom32) && Write(out, "FFTWisdom64", wisdom64);
    ok = ok && std::fprintf(out, "}  // namespace dspipp\n") > 0;
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "MakeWisdom: could not make the wisdom for %s\n", argv[1]);
        return 1;
    }
    return 0;
}
