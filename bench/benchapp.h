#pragma once
// The Qt application of a benchmark program, at most one, made on first use by the
// benchmark that needs it and destroyed at the end of main (bench_main.cpp), before
// Qt's own globals go: destroyed after main it would leave their caches behind.

#include <QCoreApplication>
#include <memory>

namespace tolver::bench {

std::unique_ptr<QCoreApplication>& BenchApp();

// The program's application, of type App (QCoreApplication or derived).
template <class App>
App& TheApp() {
    std::unique_ptr<QCoreApplication>& app = BenchApp();
    if (!app) {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<App>(argc, argv);
    }
    return static_cast<App&>(*app);
}

}  // namespace tolver::bench
