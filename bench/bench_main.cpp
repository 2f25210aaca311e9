// The benchmarks' main: Google Benchmark's, except that it exits 1 when a benchmark
// reported an error (SkipWithError), so that a run that breaks fails, and that it
// destroys the program's Qt application before it returns.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/benchapp.h"

namespace tolver::bench {

std::unique_ptr<QCoreApplication>& BenchApp() {
    static std::unique_ptr<QCoreApplication> app;
    return app;
}

}  // namespace tolver::bench

namespace {

class TReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) failed = failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    tolver::bench::BenchApp().reset();
    return reporter.failed ? 1 : 0;
}
