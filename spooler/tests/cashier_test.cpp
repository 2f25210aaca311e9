// The cashier's sign-on: the receipt closed first, the reports around RegOp, errors
// that end the sequence but keep the cashier, and the tray menu's receipt close.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/commandids.h"
#include "platform/registry/registry.h"
#include "platform/testing/gui_test_main.h"
#include "spooler/tests/core_rig.h"

using namespace tolver;
using namespace tolver::testing;

namespace {

class CashierTest : public ::testing::Test, public TCoreRig {};

// ---- sign-on ---------------------------------------------------------------------------

TEST_F(CashierTest, SignOnClosesTheReceiptAndRunsReportsAroundRegOp) {
    Start();
    auto* op = static_cast<TCashOpProperties*>(setup.OpList.CreateItem(2));
    op->Password = "77";
    setup.AutoXReportsBefore = "0;";
    setup.AutoZReportsBefore = "1;";
    setup.AutoXReportsAfter = "2;";
    setup.AutoZReportsAfter = "";
    core.Receipt().Opened();
    driver->Calls.clear();
    driver->NextId = 10;
    EXPECT_EQ(core.Cashier().RegisterCashier(2, "Петров", true, ""), 13);
    const std::vector<std::string> expected = {"CloseCheck(0,0)", "GetXReport(0;)", "GetZReport(1;)",
                                               "RegOp(2,Петров,77)", "ProgramAfterReg(BeginMsg)", "GetXReport(2;)"};
    EXPECT_EQ(driver->Calls, expected);
    EXPECT_TRUE(core.Receipt().Open());  // until the register takes the close
    driver->RaiseCommandResult(10, 0);
    EXPECT_FALSE(core.Receipt().Open());
    EXPECT_EQ(core.Cashier().CashierN(), 2);

    // Without reports none runs; a typed password goes as typed.
    driver->Calls.clear();
    core.Cashier().RegisterCashier(2, "", false, "secret");
    EXPECT_EQ(driver->Calls, (std::vector<std::string>{"RegOp(2,,secret)", "ProgramAfterReg(BeginMsg)"}));
}

TEST_F(CashierTest, SignOnErrorsEndTheSequenceButKeepTheCashier) {
    Start();
    setup.AutoXReportsAfter = "0;";
    driver->Failing.insert("ProgramAfterReg");
    driver->NextId = 50;
    EXPECT_EQ(core.Cashier().RegisterCashier(4, "", true, ""), 50);  // RegOp's id stays the result
    EXPECT_TRUE(driver->CallsOf("GetXReport").empty());
    EXPECT_EQ(core.Cashier().CashierN(), 4);

    driver->Failing = {"RegOp"};
    EXPECT_EQ(core.Cashier().RegisterCashier(5, "", false, ""), -1);
    EXPECT_EQ(core.Cashier().CashierN(), 5);
    driver->Failing = {"UnRegOp"};
    EXPECT_EQ(core.Cashier().UnregisterCashier(), -1);
    EXPECT_EQ(core.Cashier().CashierN(), -1);
}

// The link signs on again only a cashier it lost: a sign-on just before its first good
// poll stays as it is, and so does the receipt opened after it. A receipt open when the
// link comes back is left to its client: the sign-on, which would close it in cash
// first, waits for its close.
TEST_F(CashierTest, TheLinkSignsOnAgainOnlyACashierItLost) {
    Start();
    auto* op = static_cast<TCashOpProperties*>(setup.OpList.CreateItem(2));
    op->Password = "77";
    ASSERT_GT(core.Cashier().RegisterCashier(2, "Петров", false, ""), 0);
    core.Receipt().Opened();  // a sale opened the receipt
    driver->Calls.clear();
    Ticks(3);  // good polls
    EXPECT_TRUE(driver->CallsOf("RegOp").empty());
    EXPECT_TRUE(driver->CallsOf("CloseCheck").empty());
    EXPECT_TRUE(core.Receipt().Open());

    // The register goes silent long enough for the failure box, then answers again.
    setup.DriverSetup.NotificationOn = false;
    driver->Polls = std::deque<bool>(5, false);
    Ticks(5);
    EXPECT_FALSE(link.CashierRestored());
    Ticks(2);
    EXPECT_TRUE(driver->CallsOf("RegOp").empty());
    EXPECT_TRUE(driver->CallsOf("CloseCheck").empty());
    EXPECT_TRUE(core.Receipt().Open());
    EXPECT_FALSE(link.CashierRestored());

    // Its client closes it as the customer pays; the next good poll signs on again.
    driver->NextId = 30;
    ASSERT_EQ(core.Receipt().Close(Currency::Parse("10"), TPayType::Credit), 30);
    driver->RaiseCommandResult(30, 0);
    EXPECT_FALSE(core.Receipt().Open());
    Ticks(1);
    EXPECT_EQ(driver->CallsOf("CloseCheck"), (std::vector<std::string>{"CloseCheck(10,2)"}));
    EXPECT_EQ(driver->CallsOf("RegOp"), (std::vector<std::string>{"RegOp(2,,77)"}));
    EXPECT_TRUE(link.CashierRestored());

    // A sign-on the driver refuses leaves the cashier to be signed on again.
    driver->Polls = std::deque<bool>(5, false);
    Ticks(5);
    driver->Failing = {"RegOp"};
    EXPECT_EQ(core.Cashier().RegisterCashier(3, "", false, ""), -1);
    EXPECT_FALSE(link.CashierRestored());
}

// A cashier signed on with a typed password that the cashier list does not hold is
// signed on again with it, not with none.
TEST_F(CashierTest, TheLinkSignsOnAgainWithThePasswordTheCashierGave) {
    Start();
    ASSERT_GT(core.Cashier().RegisterCashier(2, "Анна", false, "1234"), 0);
    Ticks(3);
    driver->Calls.clear();
    setup.DriverSetup.NotificationOn = false;
    driver->Polls = std::deque<bool>(5, false);
    Ticks(6);
    EXPECT_EQ(driver->CallsOf("RegOp"), (std::vector<std::string>{"RegOp(2,,1234)"}));

    // After a sign-off nobody is signed on again.
    core.Cashier().UnregisterCashier();
    driver->Calls.clear();
    driver->Polls = std::deque<bool>(5, false);
    Ticks(6);
    EXPECT_TRUE(driver->CallsOf("RegOp").empty());
}

TEST_F(CashierTest, CloseCheckFromTheMenuSwallowsErrors) {
    Start();
    core.Receipt().Opened();
    driver->Failing.insert("CloseCheck");
    core.Cashier().CloseCheckNow();
    EXPECT_TRUE(core.Receipt().Open());  // nothing closed it
}

// ---- the open receipt --------------------------------------------------------------------

// A receipt closes when the register accepts its close, not when the close is sent:
// a refused close leaves it open for everyone, and a close on its way is not sent
// again by the members that close a receipt first.
TEST_F(CashierTest, TheReceiptClosesWhenTheRegisterTakesTheClose) {
    Start();
    TOpenReceipt& receipt = core.Receipt();
    receipt.SetCaller("a");
    receipt.Opened();
    driver->Calls.clear();
    driver->NextId = 20;
    EXPECT_EQ(receipt.Close(Currency::Parse("10"), TPayType::Cash), 20);
    EXPECT_TRUE(receipt.Open());
    EXPECT_FALSE(receipt.Unclosed());
    core.Cashier().UnregisterCashier();  // closes first, but the close is on its way
    EXPECT_EQ(driver->CallsOf("CloseCheck").size(), 1u);

    driver->RaiseCommandResult(20, -1);  // refused: still open, and closed first again
    EXPECT_TRUE(receipt.Open());
    EXPECT_TRUE(receipt.Unclosed());
    EXPECT_EQ(receipt.Owner(), "a");
    driver->NextId = 30;
    core.Cashier().UnregisterCashier();
    EXPECT_EQ(driver->CallsOf("CloseCheck").size(), 2u);
    driver->RaiseCommandResult(29, 0);  // another command's outcome changes nothing
    EXPECT_TRUE(receipt.Open());
    driver->RaiseCommandResult(30, 0);
    EXPECT_FALSE(receipt.Open());
    EXPECT_EQ(receipt.Owner(), "");
}

// A sale queued behind a close on its way opens the next receipt, its caller's: it
// stays open when that close is accepted, and joins the old one when it is refused.
// An owner that leaves the bus abandons only a receipt that is not being closed.
TEST_F(CashierTest, ASaleBehindAPendingCloseOpensTheNextReceipt) {
    Start();
    for (const std::int32_t outcome : {0, -1}) {
        SCOPED_TRACE(outcome);
        TOpenReceipt receipt(core.Binding().Driver());
        receipt.SetCaller("a");
        receipt.Opened();
        driver->NextId = 40;
        receipt.Close(Currency(), TPayType::Cash);
        receipt.OwnerLeft("a");
        EXPECT_FALSE(receipt.Abandoned());
        receipt.SetCaller("b");
        receipt.Opened();
        EXPECT_EQ(receipt.Owner(), "b");
        EXPECT_TRUE(receipt.Unclosed());  // a close-first member closes the new one
        receipt.CommandCompleted(40, outcome);
        EXPECT_TRUE(receipt.Open());
        EXPECT_TRUE(receipt.Unclosed());
        receipt.OwnerLeft("b");
        EXPECT_TRUE(receipt.Abandoned());
    }
}

// The receipt follows what the register may have booked: a sale the register refused
// takes back the receipt it alone opened; a sale or a close whose outcome is unknown
// leaves it open; a close refused because no receipt was open ends it.
TEST_F(CashierTest, TheReceiptIsOpenWhileASaleOfItMayHaveBeenBooked) {
    Start();
    struct Step {
        std::int32_t id;  // a sale of this id is queued first (0: none)
        std::int32_t result;
    };
    struct Case {
        const char* what;
        std::vector<Step> sales;  // queued, then their outcomes in order
        bool open;
    };
    const Case cases[] = {
        {"a sale the register refused", {{5, kCommandRefused}}, false},
        {"a sale whose outcome is unknown", {{5, kCommandFailed}}, true},
        {"a sale dropped on a malformed reply", {{5, 1}}, true},
        {"a sale the register booked", {{5, kCommandDone}}, true},
        {"one refused beside one booked", {{5, kCommandDone}, {6, kCommandRefused}}, true},
        {"both refused", {{5, kCommandRefused}, {6, kCommandRefused}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOpenReceipt receipt(core.Binding().Driver());
        for (const Step& s : c.sales) receipt.Opened(s.id);
        EXPECT_TRUE(receipt.Open());
        for (const Step& s : c.sales) receipt.CommandCompleted(s.id, s.result);
        EXPECT_EQ(receipt.Open(), c.open);
    }
    for (const std::int32_t outcome : {kCommandRefused, kCommandFailed, kCommandNoReceipt, kCommandDone}) {
        SCOPED_TRACE(outcome);
        TOpenReceipt receipt(core.Binding().Driver());
        receipt.Opened(5);
        receipt.CommandCompleted(5, kCommandDone);
        driver->NextId = 9;
        EXPECT_EQ(receipt.Close(Currency(), TPayType::Cash), 9);
        receipt.CommandCompleted(9, outcome);
        EXPECT_EQ(receipt.Open(), outcome == kCommandRefused || outcome == kCommandFailed);
    }
}

// What the register holds outlives the spooler: the receipt is written open before the
// sale's id goes back, a new spooler in the same store finds it open and abandoned
// (nobody's sale may join it, nobody may exit) and says so, a spooler ending with it
// open says so, and the close that the register takes writes it closed.
TEST_F(CashierTest, AnOpenReceiptOutlivesTheSpooler) {
    const auto stored = [] {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        return reg.OpenKey(kSpoolerStateKey, false) && reg.ValueExists("CheckOpen") ? reg.ReadInteger("CheckOpen") : -1;
    };
    Start();
    core.Receipt().SetCaller("a");
    core.Receipt().Opened(5);
    EXPECT_EQ(stored(), 1);
    ::testing::internal::CaptureStderr();
    core.Stop();
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("Выход при незавершенном чеке"));

    auto other = MakeComObject<TFakeDriver>();
    TSpoolerCore next([&](const std::string&) { return ComPtr<IDispatch>(other.get()); });
    next.Setup().DriverSetup.CashDriverProperties->AutoObjectName = "Fake.Driver";
    ::testing::internal::CaptureStderr();
    next.Start();
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("Имеется незавершенный чек с прошлого запуска"));
    EXPECT_TRUE(next.Receipt().Open());
    EXPECT_TRUE(next.Receipt().Abandoned());
    EXPECT_EQ(next.Receipt().Owner(), "");
    other->NextId = 40;
    next.Cashier().CloseCheckNow();
    EXPECT_EQ(stored(), 1);  // until the register takes it
    other->RaiseCommandResult(40, 0);
    EXPECT_FALSE(next.Receipt().Open());
    EXPECT_EQ(stored(), 0);
    ::testing::internal::CaptureStderr();
    next.Stop();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // nothing open at the end
}

// Command ids go on across restarts: each run starts past every id the last one may
// have handed out, and every engine of the process draws from the spooler's store.
TEST_F(CashierTest, CommandIdsNeverRepeatAcrossRestarts) {
    Start();
    EXPECT_EQ(CommandIdSource(), &core.State());
    TSpoolerState& first = core.State();
    EXPECT_EQ(first.NextCommandId(), 1);
    EXPECT_EQ(first.NextCommandId(), 2);
    TSpoolerState second;
    second.Load();
    EXPECT_EQ(second.NextCommandId(), TSpoolerState::kIdBlock + 1);
    for (int i = 0; i < TSpoolerState::kIdBlock; ++i) second.NextCommandId();
    TSpoolerState third;
    third.Load();
    EXPECT_EQ(third.NextCommandId(), 3 * TSpoolerState::kIdBlock + 1);
}
}  // namespace

TOLVER_GUI_TEST_MAIN()
