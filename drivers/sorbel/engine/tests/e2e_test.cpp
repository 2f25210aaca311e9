// The ER-350F engine end to end against the register simulator
// (drivers/engine/testing/engine_on_sim.h: its real port on a pseudo-terminal, its
// protocol thread, the lockstep clock), so each run sees the same bytes at the same
// times.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "drivers/engine/testing/engine_on_sim.h"
#include "drivers/sorbel/engine/samser350fkeys.h"
#include "drivers/sorbel/engine/samser350fprotocol.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_fixture.h"
#include "platform/testing/run_until.h"
#include "platform/variant/codepage.h"
#include "platform/variant/utf.h"
#include "sim/er350f/samser350fsim.h"

using namespace tolver;

namespace {

using Results = std::vector<std::pair<int, int>>;
constexpr std::uint8_t P = kSamsKeyPosP;
constexpr int kCom = 7;

// The log line of an echo, without its time: "<- " and the echo text for the code.
std::string EchoLine(const char* hex) {
    std::string f = "эхо $%.2x\r\n";
    f.replace(f.find("%.2x"), 4, hex);
    return "<- " + f;
}

// The engine on the simulator (COM7) with the firmware row given, and the print
// copy and the results it reported.
class Bench : public testutil::TEngineOnSim<TSamsER350FProtocol, TSamsER350FSim> {
public:
    explicit Bench(int model) : TEngineOnSim(kCom) {
        engine->SetModel(model);
        engine->OnPrint = [&](int c) { printed += static_cast<char>(c); };
        engine->OnCommandResult = [&](int id, int r) { results.emplace_back(id, r); };
    }
    ~Bench() { engine.reset(); }
    // Serves the event loop until pred holds; the guard only catches a hang.
    template <typename Pred>
    bool RunUntil(Pred pred, int guardMs = 120000) {
        return testutil::RunUntil(pred, guardMs);
    }
    bool RunFor(std::int64_t virtualMs) {
        const std::int64_t end = clock.NowMs() + virtualMs;
        return RunUntil([&] { return clock.NowMs() >= end; });
    }
    // A sale by department: 7, the price, the department key (with the id).
    int Sale(int units, int dep) {
        engine->Enqueue(kSamsKeyStart, P, kSamsKindStart, "", TSamsER350FProtocol::kFirstKey);
        EnterNumber(*engine, units, 0, P, kSamsKindShort, "", 0);
        return engine->EnqueueWithId(KeyOfDigit(dep + 9), P, "", kSamsKindSale);
    }

    std::string printed;
    Results results;
};

// The keys of Bench::Sale as the register receives them.
std::string SaleKeys(int units, int dep) {
    std::string keys(1, static_cast<char>(kSamsKeyStart));
    for (const char d : std::to_string(units)) keys += static_cast<char>(KeyOfDigit(d - '0'));
    return keys + static_cast<char>(KeyOfDigit(dep + 9));
}

// The line of a department sale as the register prints it: 26 characters.
std::string DepartmentLine(int dep, unsigned hundredths) {
    const std::string left = "ОТДЕЛ " + std::to_string(dep);
    char right[32];
    std::snprintf(right, sizeof right, "%u.%02u", hundredths / 100, hundredths % 100);
    const std::size_t used = Utf8Length(left) + std::strlen(right);
    return left + std::string(used < 25 ? 26 - used : 1, ' ') + right;
}

// The department lines the register printed.
std::vector<std::string> SaleLines(const TSamsER350FSim& sim) {
    std::vector<std::string> out;
    for (const std::string& line : sim.Tape())
        if (line.rfind("ОТДЕЛ", 0) == 0) out.push_back(line);
    return out;
}

class EndToEnd : public RegistryTest {};

TEST_F(EndToEnd, AQueuedSaleWithItsEchoesAndResult) {
    Bench b(2);
    const int id = b.Sale(1234, 1);
    b.Open();
    ASSERT_TRUE(b.RunUntil([&] { return !b.results.empty(); }));
    EXPECT_EQ(b.results, (Results{{id, 0}}));
    EXPECT_EQ(b.engine->ID(), "ER350F0001");
    // Two polls (the first unanswered), the identification, then every key after its query.
    EXPECT_EQ(b.sim.ReceivedBytes(), std::string("\x02\x02\x08"
                                                 "\x02\x07\x02\x12\x02\x13\x02\x17\x02\x16\x02\x37"));
    EXPECT_EQ(b.sim.Received()[0].time, 1800);
    EXPECT_EQ(b.sim.Received()[1].time, 3600);
    for (const char* code : {"07", "12", "13", "17", "16", "37"})
        EXPECT_NE(b.log.find(EchoLine(code)), std::string::npos) << code;
    // The department key's print copy arrived while its completion was awaited.
    EXPECT_EQ(Cp1251ToUtf8(b.printed), b.sim.Tape()[0] + "\n");
    EXPECT_TRUE(b.errors.empty());

    // No step after Close: the line stays quiet however long the loop runs.
    b.engine->Close();
    const std::size_t heard = b.sim.Received().size();
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(b.sim.Received().size(), heard);
}

TEST_F(EndToEnd, AnErrorByteAndItsAcknowledgement) {
    Bench b(2);
    // Queries 1 and 2 are the polls, 3 the check before key 7. The register answers
    // the check before the first digit with E1 (the key is tried again) and, in the
    // next sale, with E3: the queue is flushed, but the sale keyed in part is keyed to
    // its end, so that no later key completes it into another line.
    b.sim.AddFaults(ParseSamsER350FFaults("query 4 error E1; query 9 error E3"));
    const int first = b.Sale(5, 2);
    int second = 0, third = 0;
    b.engine->OnCommandResult = [&](int id, int r) {
        b.results.emplace_back(id, r);
        if (id == first) {
            second = b.Sale(77, 3);
            third = b.Sale(1, 1);
        }
    };
    b.Open();
    ASSERT_TRUE(b.RunUntil([&] { return b.results.size() == 3; }));
    EXPECT_EQ(b.results[0], std::make_pair(first, 0));
    EXPECT_EQ(b.errors[0], SamsErrorText(0xE1));
    ASSERT_TRUE(b.RunUntil([&] { return b.engine->Queue().empty(); }));
    EXPECT_EQ(b.sim.Keys(), SaleKeys(5, 2) + SaleKeys(77, 3));  // E3 came before the second digit
    EXPECT_EQ(b.results[1], std::make_pair(second, kCommandFailed));  // keyed in part at the flush
    EXPECT_EQ(b.results[2], std::make_pair(third, kCommandRefused));
    EXPECT_EQ(SaleLines(b.sim), (std::vector<std::string>{DepartmentLine(2, 5), DepartmentLine(3, 77)}));
    EXPECT_EQ(b.errors, (std::vector<std::string>{SamsErrorText(0xE1), SamsErrorText(0xE3)}));
    EXPECT_EQ(b.sim.Acknowledgements(), 2);
    EXPECT_EQ(b.sim.PendingError(), 0);
    EXPECT_TRUE(b.engine->Queue().empty());
}

TEST_F(EndToEnd, TheLinkLostAndRecoveredKeepsTheQueuedCommands) {
    Bench b(1);
    b.Open();
    ASSERT_TRUE(b.RunUntil([&] { return b.engine->Connected() && !b.engine->IdPending(); }));
    b.sim.SetSilent(true);
    ASSERT_TRUE(b.RunUntil([&] { return !b.engine->Connected(); }));
    EXPECT_NE(b.log.find("нет связи в КА (счетчик переполнен)\r\n"), std::string::npos);

    const std::size_t keysBefore = b.sim.Keys().size();
    const int a = b.Sale(250, 4);
    const int c = b.Sale(99, 8);
    ASSERT_TRUE(b.RunFor(10000));
    EXPECT_EQ(b.engine->Queue().size(), 9u);  // waiting, none sent
    EXPECT_EQ(b.sim.Keys().size(), keysBefore);

    b.sim.SetSilent(false);
    ASSERT_TRUE(b.RunUntil([&] { return b.results.size() == 2; }));
    EXPECT_EQ(b.results, (Results{{a, 0}, {c, 0}}));
    EXPECT_EQ(b.sim.Keys().substr(keysBefore), SaleKeys(250, 4) + SaleKeys(99, 8));
    EXPECT_TRUE(b.engine->Connected());
}

// The host closes the line (Done, then Init) while a digit's echo is late: Close
// waits for it and keys the sale to its end, once, and tells its result.
TEST_F(EndToEnd, ACloseWhileAnEchoIsAwaitedFinishesTheSaleAndNeverKeysADigitTwice) {
    Bench b(2);
    b.sim.AddFaults(ParseSamsER350FFaults("key 3 delay-echo 1000"));  // the digit 2 of 12.34
    const int first = b.Sale(1234, 1);
    b.Open();
    ASSERT_TRUE(b.RunUntil([&] { return b.sim.Keys().size() == 3; }));
    ASSERT_EQ(b.engine->State(), TSamsER350FProtocol::StateEcho);
    b.engine->Close();
    EXPECT_EQ(b.results, (Results{{first, 0}}));
    b.Open();
    const int second = b.Sale(1234, 1);
    ASSERT_TRUE(b.RunUntil([&] { return b.results.size() == 2; }));
    EXPECT_EQ(b.results, (Results{{first, 0}, {second, 0}}));
    EXPECT_EQ(b.sim.Keys(), SaleKeys(1234, 1) + SaleKeys(1234, 1));
    EXPECT_EQ(SaleLines(b.sim), (std::vector<std::string>(2, "ОТДЕЛ 1              12.34")));
}

// A text line as the driver keys it outside a receipt: the text-line key, the
// characters, the end and the print key.
void QueueTextLine(TSamsER350FProtocol& e, const std::string& text) {
    e.Enqueue(kSamsKeyTextLine, P, kSamsKindNoEcho, "", TSamsER350FProtocol::kFirstKey);
    for (const char c : text) e.EnqueueKey(AnsiToDevice(static_cast<std::uint8_t>(c)), P, kSamsKindRaw);
    e.EnqueueKey(kSamsKeyTextEnd, P, kSamsKindShort);
    e.EnqueueKey(kSamsKeyTextPrint, P, kSamsKindTextEnd);
}

// A client's text as the register prints it and copies it back: Ґ ґ as Г г, І і as
// Latin I i, a sign it lacks as "?"; every character keeps its place.
TEST_F(EndToEnd, UkrainianLettersAndSignsOnTheTape) {
    Bench b(2);
    QueueTextLine(*b.engine, Utf8ToCp1251("Хліб їжа єнот ґанок ІЇЄҐ «5 €» №1 😀"));
    b.Open();
    const std::string printed = "Хлiб їжа єнот ганок IЇЄГ ?5 ?? ?1 ?";
    ASSERT_TRUE(b.RunUntil([&] { return b.printed.find('\n') != std::string::npos; }));
    EXPECT_EQ(b.sim.Tape(), std::vector<std::string>{printed});
    EXPECT_EQ(Cp1251ToUtf8(b.printed), printed + "\n");
}

TEST_F(EndToEnd, AFailureInsideATextLineLeavesTheRegisterUsable) {
    // Key 1 is the text-line key, keys 2..21 the characters, 22 the end of the line.
    // The register answers nothing, or an error in place of a character; E6 flushes.
    for (const char* fault : {"key 15 silent 3000", "key 15 error E1", "key 3 error E6"}) {
        SCOPED_TRACE(fault);
        Bench b(2);
        b.sim.AddFaults(ParseSamsER350FFaults(fault));
        QueueTextLine(*b.engine, "TEXT LINE 1234567890");
        b.Open();
        // The failure flushes the line; then the register is brought out of it.
        ASSERT_TRUE(b.RunUntil([&] {
            return !b.errors.empty() && b.engine->Queue().empty() && b.engine->State() == TSamsER350FProtocol::StateIdle;
        }));
        const int sale = b.Sale(1234, 1);
        ASSERT_TRUE(b.RunUntil([&] { return !b.results.empty(); }));
        EXPECT_EQ(b.results, (Results{{sale, 0}}));
        EXPECT_FALSE(b.engine->TextLineOpen());
        EXPECT_EQ(SaleLines(b.sim), (std::vector<std::string>{"ОТДЕЛ 1              12.34"}));
    }
}

struct Outcome {
    std::map<int, std::vector<int>> results;  // per id, in order
    std::vector<int> ids;
    std::map<int, bool> accepted;  // ids whose key was echoed
    std::string trace;             // every byte both ways with its virtual time
    // The department lines of the items queued, and those the register printed.
    std::vector<std::string> expectedLines, printedLines;
    // A sale of 12.34 and its closing in cash after the schedule, on a quiet line.
    Results clean;
    std::vector<std::string> cleanTape;  // what the register printed for them
    bool receiptClosed = false;
};

// At least 200 commands with an id (and about a thousand keys) in operations of
// random length, under a random fault schedule: dropped and late echoes, error
// bytes, garbage, silence; with reopens, the host closes and reopens the line that
// many times on the way, each time while an echo is awaited.
Outcome RunRandomFaults(unsigned seed, int model, int reopens = 0) {
    Bench b(model);
    b.engine->SetWaitCheckOutPrint(std::chrono::milliseconds(60));
    std::mt19937 rng(seed);
    const auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };

    std::vector<TSamsER350FFault> faults;
    using T = TSamsER350FFault::Trigger;
    using A = TSamsER350FFault::Action;
    for (int key = 1; key <= 1500; ++key) {
        if (!chance(5)) continue;
        TSamsER350FFault f;
        f.trigger = chance(70) ? T::Key : T::Query;
        f.at = f.trigger == T::Key ? key : key + 3;
        switch (rng() % 5) {
            case 0: f.action = f.trigger == T::Key ? A::DropEcho : A::Garbage; f.bytes = "\x33"; break;
            case 1:
                f.action = f.trigger == T::Key ? A::DelayEcho : A::Error;
                f.ms = static_cast<int>(rng() % 1500);
                f.error = 0xE1;
                break;
            case 2: {
                static const std::uint8_t errorBytes[] = {0xE0, 0xE1, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9};
                f.action = A::Error;
                f.error = errorBytes[rng() % 9];
                break;
            }
            case 3:
                f.action = A::Garbage;
                // No error bytes: acknowledging one the register never sent would be its
                // start key, which drops what was keyed (a hazard of the protocol itself).
                for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) {
                    int byte = static_cast<int>(rng() % 256);
                    if (SamsIsErrorByte(byte)) byte ^= 0x10;
                    f.bytes += static_cast<char>(byte);
                }
                break;
            default:
                // A register deaf to a key for less than the echo time-out, and
                // answering the poll after it, looks the same as one whose echo was
                // lost: the engine takes the key as taken. A silence that starts with a
                // key lasts past that poll here; a shorter one is played at a query.
                f.action = A::Silent;
                f.ms = (f.trigger == T::Key ? 1300 : 500) + static_cast<int>(rng() % 7000);
                break;
        }
        faults.push_back(f);
    }
    b.sim.AddFaults(faults);

    // The operations, fed one or two at a time whenever the queue runs empty (a
    // flush empties it all): sales of one to three items, each item's department
    // key with an id, then a closing in cash with an id.
    struct Key {
        int code, kind, flags;
        bool id;
    };
    std::vector<std::vector<Key>> ops;
    std::size_t withId = 0;
    Outcome out;
    while (withId < 200) {
        std::vector<Key> op = {{kSamsKeyStart, kSamsKindStart, TSamsER350FProtocol::kFirstKey, false}};
        const int items = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < items; ++i) {
            const unsigned price = 1 + rng() % 100000;
            for (const char d : std::to_string(price)) op.push_back({KeyOfDigit(d - '0'), kSamsKindShort, 0, false});
            const int dep = 1 + static_cast<int>(rng() % 8);
            op.push_back({KeyOfDigit(9 + dep), kSamsKindSale, 0, true});
            out.expectedLines.push_back(DepartmentLine(dep, price));
            ++withId;
        }
        ops.push_back(op);
        ops.push_back({{kSamsKeyStart, kSamsKindStart, TSamsER350FProtocol::kFirstKey, false},
                       {kSamsKeyCash, kSamsKindShort, 0, false},
                       {kSamsKeyCash, kSamsKindSale, 0, true}});
        ++withId;
    }

    std::size_t next = 0;
    const auto feed = [&] {
        if (!b.engine->Queue().empty() || next == ops.size()) return;
        for (int n = 1 + static_cast<int>(rng() % 2); n > 0 && next < ops.size(); --n, ++next) {
            for (const Key& k : ops[next]) {
                if (k.id)
                    out.ids.push_back(b.engine->EnqueueWithId(k.code, P, "", static_cast<std::uint8_t>(k.kind)));
                else
                    b.engine->Enqueue(k.code, P, static_cast<std::uint8_t>(k.kind), "", k.flags);
            }
        }
    };
    std::int64_t drainedAt = -1;  // the virtual time all was done, seen inside a step
    b.clock.OnSleep = [&](std::int64_t now) {
        feed();
        if (drainedAt < 0 && next == ops.size() && b.engine->Queue().empty() &&
            b.engine->State() == TSamsER350FProtocol::StateIdle)
            drainedAt = now;
    };
    b.engine->OnCommandResult = [&](int id, int r) { out.results[id].push_back(r); };
    const std::string echoPrefix = EchoLine("").substr(0, EchoLine("").find('$'));
    b.engine->OnLog = [&](const std::string& s) {
        // An echo is logged while the key it answers is the current command.
        if (s.find(echoPrefix) != std::string::npos && b.engine->Current().ID > 0)
            out.accepted[b.engine->Current().ID] = true;
    };
    b.Open();
    for (int r = 1; r <= reopens; ++r) {
        const std::size_t at = ops.size() * static_cast<std::size_t>(r) / static_cast<std::size_t>(reopens + 1);
        // Where it hurts: while the echo of a key is awaited.
        EXPECT_TRUE(b.RunUntil([&] { return next >= at && b.engine->State() == TSamsER350FProtocol::StateEcho; }, 240000))
            << "reopen " << r;
        b.engine->Close();
        b.Open();
    }
    const bool drained = b.RunUntil([&] { return drainedAt >= 0; }, 240000);
    EXPECT_TRUE(drained) << "the queue never drained";
    // Nothing late; the trace covers a fixed stretch of virtual time, so that where the
    // event loop happens to stop does not matter.
    const std::int64_t end = drainedAt + 3000;
    b.RunUntil([&] { return b.clock.NowMs() > end; });
    for (const TSimByte& x : b.sim.Received())
        if (x.time <= end) out.trace += std::to_string(x.time) + "<" + std::to_string(x.byte) + " ";
    for (const TSimByte& x : b.sim.Sent())
        if (x.time <= end) out.trace += std::to_string(x.time) + ">" + std::to_string(x.byte) + " ";

    out.printedLines = SaleLines(b.sim);

    // Then the line is quiet: a sale and its closing go through as keyed.
    b.sim.ClearFaults();
    b.engine->OnCommandResult = [&](int id, int r) { out.clean.emplace_back(id, r); };
    const std::size_t printed = b.sim.Tape().size();
    const int sale = b.Sale(1234, 1);
    b.engine->Enqueue(kSamsKeyStart, P, kSamsKindStart, "", TSamsER350FProtocol::kFirstKey);
    const int close = b.engine->EnqueueWithId(kSamsKeyCash, P, "", kSamsKindSale);
    b.RunUntil([&] { return b.engine->Queue().empty() && b.engine->State() == TSamsER350FProtocol::StateIdle; });
    b.RunFor(3000);
    if (model != 0) {
        EXPECT_EQ(out.clean, (Results{{sale, 0}, {close, 0}}));
    }
    out.cleanTape.assign(b.sim.Tape().begin() + static_cast<std::ptrdiff_t>(printed), b.sim.Tape().end());
    out.receiptClosed = !b.sim.ReceiptOpen();
    return out;
}

// The register printed only items as they were queued (some may be missing, none
// altered): a key sent twice would show as a wrong amount.
void ExpectOnlyQueuedItems(const Outcome& o) {
    std::size_t at = 0;
    for (const std::string& line : o.printedLines) {
        std::size_t found = at;
        while (found < o.expectedLines.size() && o.expectedLines[found] != line) ++found;
        EXPECT_LT(found, o.expectedLines.size()) << "printed \"" << line << "\", never queued there";
        if (found < o.expectedLines.size()) at = found + 1;
    }
    EXPECT_FALSE(o.printedLines.empty());
}

// The clean sale after a schedule: its line, then the receipt's end.
void ExpectCleanSale(const Outcome& o) {
    ASSERT_GE(o.cleanTape.size(), 3u);
    EXPECT_EQ(o.cleanTape[0], "ОТДЕЛ 1              12.34");
    EXPECT_EQ(o.cleanTape[1].rfind("ИТОГ", 0), 0u);
    EXPECT_TRUE(o.receiptClosed);
}

// Every id got exactly one result: 0 when its key was echoed, else a failure (-1 when
// its key went out unanswered, -2 when it never went out). Returns the failures.
int ExpectExactlyOnce(const Outcome& o) {
    int failed = 0;
    for (const int id : o.ids) {
        EXPECT_EQ(o.results.count(id), 1u) << "id " << id << " got no result";
        if (!o.results.count(id)) continue;
        const std::vector<int>& r = o.results.at(id);
        EXPECT_EQ(r.size(), 1u) << "id " << id << " got " << r.size() << " results";
        if (o.accepted.count(id))
            EXPECT_EQ(r[0], 0) << "id " << id;
        else
            EXPECT_TRUE(r[0] == kCommandFailed || r[0] == kCommandRefused) << "id " << id << ": " << r[0];
        failed += r[0] < 0;
    }
    EXPECT_GE(o.ids.size(), 200u);
    EXPECT_EQ(o.results.size(), o.ids.size());
    EXPECT_GT(failed, 0);  // the schedule did fail some
    EXPECT_LT(failed, static_cast<int>(o.ids.size()));
    return failed;
}

TEST_F(EndToEnd, RandomFaultsGiveEveryCommandExactlyOneResult) {
    const unsigned seed = std::getenv("TOLVER_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("TOLVER_SEED"))) : 20240611u;
    SCOPED_TRACE(seed);
    const Outcome o = RunRandomFaults(seed, 1);
    ExpectExactlyOnce(o);
    ExpectOnlyQueuedItems(o);
    ExpectCleanSale(o);

    // The same seed plays the same game.
    const Outcome again = RunRandomFaults(seed, 1);
    EXPECT_EQ(again.results, o.results);
    EXPECT_EQ(again.trace, o.trace);
}

// Seeds on each row that reports successes, with the line closed and reopened twice
// on the way.
class RandomFaultsWithReopens : public RegistryTest, public ::testing::WithParamInterface<std::tuple<unsigned, int>> {};

TEST_P(RandomFaultsWithReopens, ExactlyOneResultAndThenACleanSale) {
    const auto [seed, model] = GetParam();
    const Outcome o = RunRandomFaults(seed, model, 2);
    ExpectExactlyOnce(o);
    ExpectOnlyQueuedItems(o);
    ExpectCleanSale(o);
}

INSTANTIATE_TEST_SUITE_P(SeedsAndRows, RandomFaultsWithReopens,
                         ::testing::Combine(::testing::Values(11u, 23u, 37u), ::testing::Values(1, 2, 3)));

TEST_F(EndToEnd, RandomFaultsOnTheRowThatReportsOnlyFailures) {
    const Outcome o = RunRandomFaults(7u, 0, 2);
    int failed = 0;
    for (const int id : o.ids) {
        const auto it = o.results.find(id);
        if (o.accepted.count(id)) {
            EXPECT_EQ(it, o.results.end()) << "id " << id << " succeeded and reported";
        } else {
            ASSERT_NE(it, o.results.end()) << "id " << id << " failed silently";
            ASSERT_EQ(it->second.size(), 1u) << "id " << id;
            EXPECT_LT(it->second[0], 0) << "id " << id;
            ++failed;
        }
    }
    EXPECT_GT(failed, 0);
    ExpectOnlyQueuedItems(o);
    ExpectCleanSale(o);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
