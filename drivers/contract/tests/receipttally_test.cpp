// The receipt's lines as the register holds them after each outcome: a known outcome
// keeps the total and the last line known; an outcome that is not known leaves the
// receipt unknown (no total, no last line) until a close settles it.

#include <gtest/gtest.h>

#include "common/commandids.h"
#include "drivers/contract/receipttally.h"

namespace tolver {
namespace {

using Line = TReceiptTally::Line;

// Two booked lines, 10.00 of article 5 and 2.00 of article 6, ids 1 and 2.
TReceiptTally TwoLines() {
    TReceiptTally t;
    t.Add(Line{1, 5, 1000, 1000});
    t.Add(Line{2, 6, 200, 200});
    t.Result(1, kCommandDone);
    t.Result(2, kCommandDone);
    return t;
}

TEST(ReceiptTally, EachOutcomeOfACloseVoidAndSale) {
    struct Case {
        const char* what;
        void (*act)(TReceiptTally&);
        std::int32_t result;
        std::optional<std::int64_t> total;  // afterwards
        int last;                           // the article of the last line, 0 for none
    };
    const auto close = [](TReceiptTally& t) { t.Close(3); };
    const auto voidLast = [](TReceiptTally& t) { t.VoidLast(3); };
    const auto sale = [](TReceiptTally& t) { t.Add(Line{3, 7, 50, 50}); };
    const Case cases[] = {
        {"close done", close, kCommandDone, 0, 0},
        {"close: no receipt was open", close, kCommandNoReceipt, 0, 0},
        {"close refused", close, kCommandRefused, 1200, 6},
        {"close unknown", close, kCommandFailed, std::nullopt, 0},
        {"close dropped on a malformed reply", close, 1, std::nullopt, 0},
        {"void done", voidLast, kCommandDone, 1000, 5},
        {"void refused", voidLast, kCommandRefused, 1200, 6},
        {"void unknown", voidLast, kCommandFailed, std::nullopt, 0},
        {"sale done", sale, kCommandDone, 1250, 7},
        {"sale refused", sale, kCommandRefused, 1200, 6},
        {"sale unknown", sale, kCommandFailed, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TReceiptTally t = TwoLines();
        c.act(t);
        t.Result(3, c.result);
        EXPECT_EQ(t.Total(), c.total);
        EXPECT_EQ(t.Last() ? t.Last()->article : 0, c.last);
        // A close the register takes settles whatever was not known.
        t.Close(4);
        t.Result(4, kCommandDone);
        t.Add(Line{5, 8, 300, 300});
        EXPECT_EQ(t.Total(), 300);
        EXPECT_EQ(t.Last() ? t.Last()->article : 0, 8);
    }
}

// Lines sold behind a close on its way are the next receipt: known when that close
// is taken, unknown with the old lines when its outcome is not known.
TEST(ReceiptTally, LinesBehindACloseAndALostLine) {
    for (const std::int32_t outcome : {kCommandDone, kCommandFailed}) {
        SCOPED_TRACE(outcome);
        TReceiptTally t = TwoLines();
        t.Close(3);
        t.Add(Line{4, 9, 100, 100});
        EXPECT_EQ(t.Total(), 100);
        t.Result(3, outcome);
        EXPECT_EQ(t.Total(), outcome == kCommandDone ? std::optional<std::int64_t>(100) : std::nullopt);
    }
    TReceiptTally t = TwoLines();
    t.Close(3);
    t.Unsettle();  // the register may have restarted: the receipt being closed is not known
    EXPECT_EQ(t.Total(), 0);  // a receipt without lines stays known
    t.Add(Line{4, 9, 100, 100});
    t.Result(3, kCommandRefused);
    EXPECT_EQ(t.Total(), std::nullopt);
    EXPECT_EQ(t.Last(), nullptr);
}

}  // namespace
}  // namespace tolver
