// The ER-350F engine against cashsim in real time, through its real port, protocol
// thread and Qt event loop:
//   IdleEngineCpu   CPU time of the whole process while the open engine idles for
//                   10 s (target: under 2 % of one core);
//   TenItemReceipt  wall time of a ten-item receipt with no device delay, divided
//                   by the sum of the waits the protocol itself prescribes (target:
//                   under 1.2);
//   MainThreadBlock the longest time the main thread is kept from its event loop by
//                   one engine step while a ten-item receipt prints, on firmware rows 0
//                   and 2 (target: under 2 ms), and how many steps took longer.
// cashsim runs as a child process, so that its own work is not counted.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/simbench.h"
#include "drivers/sorbel/engine/samser350fkeys.h"
#include "drivers/sorbel/engine/samser350fprotocol.h"

using namespace tolver;
using namespace tolver::bench;

namespace {

constexpr int kCom = 9;

// An open engine, connected and identified.
bool OpenEngine(TSamsER350FProtocol& p) {
    p.SetComNumber(kCom);
    p.SetBaud(9600);
    p.SetModel(2);
    std::string cause;
    if (p.Open(cause) != 0) return false;
    return RunUntil([&] { return p.Connected() && !p.IdPending(); }, 30000);
}

void IdleEngineCpu(benchmark::State& state) {
    App();
    Register reg("er350f", {}, kCom);
    MeasureIdleEngine<TSamsER350FProtocol>(state, OpenEngine,
                                           [&](TSamsER350FProtocol& p) { state.counters["connected"] = p.Connected(); });
}

// Queues a ten-item receipt and its closing; returns the id of the closing.
int QueueReceipt(TSamsER350FProtocol& p) {
    constexpr std::uint8_t P = kSamsKeyPosP;
    for (int item = 0; item < 10; ++item) {
        p.Enqueue(kSamsKeyStart, P, kSamsKindStart, "", TSamsER350FProtocol::kFirstKey);
        EnterNumber(p, 1234 + item, 0, P, kSamsKindShort, "", 0);
        p.EnqueueWithId(KeyOfDigit(10 + item % 8), P, "", kSamsKindSale);
    }
    p.Enqueue(kSamsKeyStart, P, kSamsKindStart, "", TSamsER350FProtocol::kFirstKey);
    p.EnqueueKey(kSamsKeyCash, P, kSamsKindShort);
    EnterNumber(p, 20000, 0, P, kSamsKindShort, "", 0);
    return p.EnqueueWithId(kSamsKeyCash, P, "", kSamsKindSale);
}

void TenItemReceipt(benchmark::State& state) {
    App();
    Register reg("er350f", {"--print-delay", "0"}, kCom);
    for (auto _ : state) {
        TSamsER350FProtocol p;
        if (!OpenEngine(p)) {
            state.SkipWithError("the engine did not connect");
            return;
        }
        const int last = QueueReceipt(p);

        // The waits the protocol prescribes for each key: the 1 ms pause of each step
        // it needs at least (key-position query, send, echo, completion) and, where it
        // reads until silence, the completion wait in place of the last.
        double prescribed = 0;
        for (const TCommand& c : p.Queue()) {
            p.SetKind(c.Kind);
            const bool query = !p.NoKeyCheck() && (p.KeyCheckMode() != 1 || (c.Flags & 1));
            prescribed += (query ? 1 : 0) + 1 + (p.NoEcho() ? 0 : 1) + (p.ReadAll() ? p.DoneWait().count() : 1);
        }
        int failures = 0;
        bool done = false;
        p.OnCommandResult = [&](int id, int r) {
            failures += r != 0;
            done = done || id == last;
        };
        QElapsedTimer wall;
        wall.start();
        if (!RunUntil([&] { return done; }, 60000)) {
            state.SkipWithError("the receipt did not complete");
            return;
        }
        ReportAgainstPrescribed(state, static_cast<double>(wall.nsecsElapsed()) / 1e6, prescribed, failures);
    }
}

void MainThreadBlock(benchmark::State& state) {
    App();
    Register reg("er350f", {}, kCom);
    for (auto _ : state) {
        TSamsER350FProtocol p;
        if (!OpenEngine(p)) {
            state.SkipWithError("the engine did not connect");
            return;
        }
        p.SetModel(static_cast<int>(state.range(0)));
        const int last = QueueReceipt(p);
        bool done = false;
        int failures = 0;
        p.OnCommandResult = [&](int id, int r) {
            failures += r != 0;
            done = done || id == last;
        };
        // Row 0 reports no successes: there the closing's echo (the second of key 99) ends it.
        int cashEchoes = 0;
        if (state.range(0) == 0)
            p.OnLog = [&](const std::string& s) {
                if (s.find("эхо $63") != std::string::npos && ++cashEchoes == 2) done = true;
            };
        App().ResetTimes();
        if (!RunUntil([&] { return done; }, 60000)) {
            state.SkipWithError("the receipt did not complete");
            return;
        }
        state.counters["longest_step_ms"] = static_cast<double>(App().longestStepNs) / 1e6;
        state.counters["steps_over_2ms"] = static_cast<double>(App().stepsOver2ms);
        state.counters["steps"] = static_cast<double>(App().steps);
        state.counters["failures"] = failures;
    }
}

}  // namespace

BENCHMARK(MainThreadBlock)->Arg(0)->Arg(2)->Iterations(SmokeOr(3, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IdleEngineCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TenItemReceipt)->Iterations(SmokeOr(3, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
