// The shared engine core: one result per id through the queue and its flush, and the
// pacing of the steps (in the pump thread on a real clock, on the clock itself on a
// virtual one).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "drivers/engine/commandqueue.h"
#include "drivers/engine/serialengine.h"
#include "platform/serial/fakeport.h"
#include "platform/testing/run_until.h"

using namespace tolver;

namespace {

struct TCmd {
    std::string Text;
    std::int32_t ID = 0;
};

TEST(CommandQueue, FreshIdsAndAFlushReportsEveryQueuedIdInOrder) {
    TCommandQueue<TCmd> q;
    EXPECT_EQ(q.PushWithId({"a", 77}), 1);  // a stale id given in is replaced
    q.Push({"no result", 5});               // and one without a result gets none
    EXPECT_EQ(q.PushWithId({"b"}), 2);
    EXPECT_EQ(q.Front().Text, "a");
    q.PopFront();
    EXPECT_EQ(q.PushWithId({"c"}), 3);

    std::vector<std::int32_t> reported;
    q.Flush([&](std::int32_t id) {
        reported.push_back(id);
        // The queue is empty before the first report; what a handler queues stays.
        if (id == 2) {
            EXPECT_TRUE(q.Empty());
            q.PushWithId({"after"});
        }
    });
    EXPECT_EQ(reported, (std::vector<std::int32_t>{2, 3}));
    ASSERT_EQ(q.Size(), 1u);
    EXPECT_EQ(q.Front().ID, 4);  // ids are never handed out twice
}

// With a host's id source installed, every queue of the process draws from it, so
// that two engines (or two runs) never hand out one id twice.
TEST(CommandQueue, IdsComeFromTheInstalledSource) {
    struct TSource final : ICommandIdSource {
        std::int32_t next = 500;
        std::int32_t NextCommandId() override { return next++; }
    } source;
    ICommandIdSource* previous = SetCommandIdSource(&source);
    TCommandQueue<TCmd> a, b;
    EXPECT_EQ(a.PushWithId({}), 500);
    EXPECT_EQ(b.PushWithId({}), 501);
    EXPECT_EQ(a.PushWithId({}), 502);
    SetCommandIdSource(previous);
}

// The same, for an engine whose command type names its id otherwise.
struct TFrameCmd {
    std::int32_t Id = 0;
};

TEST(CommandQueue, AnIdFieldOfAnotherName) {
    TCommandQueue<TFrameCmd, &TFrameCmd::Id> q;
    q.PushWithId({});
    EXPECT_EQ(q.PushWithId({}), 2);
}

// A clock in real time whose SleepMs counts the calls: no engine step may sleep.
class TWatchedClock : public TClock {
public:
    std::int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepMs(int) override { ++sleeps; }
    bool RealTime() const override { return realTime; }
    int sleeps = 0;
    bool realTime = true;
};

// An engine that sends a byte, then waits kGap before it sends the next.
class TPacedEngine : public TSerialEngine {
public:
    static constexpr int kGap = 40;
    TPacedEngine(TClock& clock, bool withThread)
        : TSerialEngine(std::make_unique<TFakePort>(), clock, withThread) {}
    ~TPacedEngine() override { StopPump(); }
    int Open() {
        std::string cause;
        return OpenPort(cause);
    }
    std::vector<std::int64_t> sentAt;
    int steps = 0;

protected:
    void StepState() override {
        ++steps;
        if (!sentAt.empty() && !Paced(std::chrono::milliseconds(kGap))) return;
        Port().PutChar(static_cast<std::uint8_t>(sentAt.size()));
        sentAt.push_back(Clock().NowMs());
        Log("-> ", "byte");
    }
};

TEST(SerialEngine, PausesAreSpentInThePumpThreadNeverOnTheMainThread) {
    TWatchedClock clock;
    TPacedEngine e(clock, true);
    ASSERT_EQ(e.Open(), 0);
    testutil::RunUntil([&] { return e.sentAt.size() >= 4; }, 30000);
    ASSERT_GE(e.sentAt.size(), 4u);
    EXPECT_EQ(clock.sleeps, 0);
    for (std::size_t i = 1; i < e.sentAt.size(); ++i)
        EXPECT_GE(e.sentAt[i] - e.sentAt[i - 1], TPacedEngine::kGap) << i;
    // Each paced byte took two steps: one that asked for the pause, one after it.
    EXPECT_GE(e.steps, 2 * static_cast<int>(e.sentAt.size()) - 1);
}

TEST(SerialEngine, OnAVirtualClockOrWithoutAPumpThePauseIsTheClocksAndTheStepGoesOn) {
    for (const bool withThread : {false, true}) {
        TWatchedClock clock;
        clock.realTime = !withThread;  // a pump on a virtual clock, or a real clock without one
        TPacedEngine e(clock, withThread);
        std::string log;
        e.OnLog = [&](const std::string& s) { log = s; };
        ASSERT_EQ(e.Open(), 0);
        for (int i = 0; i < 3; ++i) e.Step();
        EXPECT_EQ(e.sentAt.size(), 3u);
        EXPECT_EQ(e.steps, 3);
        EXPECT_EQ(clock.sleeps, 2);
        // "hh:mm:ss.zzz " then the direction and the text.
        ASSERT_EQ(log.size(), 13u + 7u);
        EXPECT_EQ(log[2], ':');
        EXPECT_EQ(log[8], '.');
        EXPECT_EQ(log.substr(12), " -> byte");
    }
}

TEST(SerialEngine, AFailedOpenNamesThePortAndNoStepRuns) {
    TWatchedClock clock;
    auto port = std::make_unique<TFakePort>();
    port->failOpen = true;
    struct TEngine : TSerialEngine {
        using TSerialEngine::TSerialEngine;
        using TSerialEngine::OpenPort;
        void StepState() override { ++steps; }
        int steps = 0;
    } e(std::move(port), clock, false);
    e.SetComNumber(3);
    std::string cause;
    EXPECT_EQ(e.OpenPort(cause), -1);
    EXPECT_EQ(cause, "Ошибка при открытии COM3");
    e.Step();
    // Where the port knows why, the cause says it.
    static_cast<TFakePort&>(e.Port()).failReason = "устройства /dev/ttyUSB0 нет";
    EXPECT_EQ(e.OpenPort(cause), -1);
    EXPECT_EQ(cause, "Ошибка при открытии COM3: устройства /dev/ttyUSB0 нет");
    EXPECT_EQ(e.steps, 0);
    EXPECT_FALSE(e.PortOpen());
}

// A line lost while the pump thread waits long for work (here: nothing but a far
// deadline) wakes it: the next step closes the port instead of stepping, logs why,
// lets the engine settle what it held and tells the host, once; no step runs after.
TEST(SerialEngine, ALostLineIsClosedAtTheNextStepAndTold) {
    struct TEngine : TSerialEngine {
        using TSerialEngine::TSerialEngine;
        using TSerialEngine::OpenPort;
        ~TEngine() override { StopPump(); }
        TWorkWait WorkWait() override { return {std::chrono::milliseconds(60000), false, {}}; }
        void StepState() override { ++steps; }
        void LineLost() override {
            ++settled;
            stepsAtLoss = steps;
        }
        int steps = 0, settled = 0, stepsAtLoss = -1;
    };
    TWatchedClock clock;
    TEngine e(std::make_unique<TFakePort>(), clock, true);
    auto& port = static_cast<TFakePort&>(e.Port());
    e.SetComNumber(3);
    std::vector<std::string> lost, log;
    e.OnLineLost = [&](const std::string& s) { lost.push_back(s); };
    e.OnLog = [&](const std::string& s) { log.push_back(s.substr(13)); };
    std::string cause;
    ASSERT_EQ(e.OpenPort(cause), 0);
    ASSERT_TRUE(testutil::RunUntil([&] { return e.steps >= 1; }, 10000));
    port.Lose("устройство /dev/ttyUSB0 отключено (адаптер вынут?)");
    ASSERT_TRUE(testutil::RunUntil([&] { return !e.PortOpen(); }, 10000));  // well before the deadline
    const std::string text = "Связь с COM3 потеряна: устройство /dev/ttyUSB0 отключено (адаптер вынут?)";
    EXPECT_EQ(lost, std::vector<std::string>{text});
    EXPECT_EQ(log, std::vector<std::string>{text + "\r\n"});
    EXPECT_EQ(e.settled, 1);
    EXPECT_FALSE(port.IsOpen());
    const int steps = e.steps;
    EXPECT_EQ(e.stepsAtLoss, steps);
    testutil::RunUntil([] { return false; }, 100);
    EXPECT_EQ(e.steps, steps);
    EXPECT_EQ(lost.size(), 1u);
    // Opened again, it works as before.
    ASSERT_EQ(e.OpenPort(cause), 0);
    EXPECT_TRUE(port.LineLost().empty());
    EXPECT_TRUE(testutil::RunUntil([&] { return e.steps > steps; }, 10000));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
