// Shared benchmark main: runs everything, then prints each subject's time divided by its reference's.
// A reference is named like its subject with "_Ref" after the function name ("Copy/512" ~ "Copy_Ref/512").
// With repetitions each side counts its fastest run, the one least disturbed by the rest of a shared
// machine (--benchmark_repetitions=N --benchmark_enable_random_interleaving=true mixes the runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& r : Runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                const auto [it, added] = Times.emplace(r.run_name.str(), r.GetAdjustedRealTime());
                if (!added) it->second = std::min(it->second, r.GetAdjustedRealTime());
            }
        ConsoleReporter::ReportRuns(Runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-56s %12s\n", "subject / reference", "ratio");
        for (const auto& [name, time] : Times) {
            const auto slash = name.find('/');
            const std::string fn = name.substr(0, slash);
            const std::string rest = slash == std::string::npos ? "" : name.substr(slash);
            if (fn.size() > 4 && fn.compare(fn.size() - 4, 4, "_Ref") == 0) continue;
            const auto ref = Times.find(fn + "_Ref" + rest);
            if (ref == Times.end() || ref->second <= 0) continue;
            std::printf("%-56s %12.3f\n", name.c_str(), time / ref->second);
        }
    }

private:
    std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
