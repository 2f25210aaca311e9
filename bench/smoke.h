#pragma once
// The smoke run of the benchmarks (TOLVER_BENCH_SMOKE set, as scripts/test.sh runs
// every benchmark once): each benchmark runs once, briefly, on a machine loaded by
// nobody on purpose, so that one that breaks is seen. Its figures mean nothing then.

#include <cstdlib>

namespace tolver::bench {

inline bool Smoke() {
    static const bool on = std::getenv("TOLVER_BENCH_SMOKE") != nullptr;
    return on;
}

// full, or brief in a smoke run.
template <class T>
T SmokeOr(T full, T brief) {
    return Smoke() ? brief : full;
}

}  // namespace tolver::bench
