// The automation objects' logic: the open-receipt rules of both interfaces, the
// sign-on password split, the item lists, failing drivers and a missing main window,
// the client list and the event sinks.

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/hresult.h"
#include "spooler/automation/memberbinding.h"
#include "spooler/automation/spoolauto.h"
#include "spooler/automation/tests/fakehost.h"
#include "spooler/spoolernotice.h"

namespace tolver::spooler {
namespace {

using testing::FakeHost;
using Calls = std::vector<std::string>;

// Parses a decimal text into Currency, so the cases' sums read as they print in the recorded
// calls.
Currency Cy(const char* text) { return Currency::Parse(text); }

// A member as the bus runs it, through its binding: the arguments carried as its row
// says, and its result (the row's last out argument) read back.
template <bus::MemberName Name, class Object, class... A>
auto BusCall(Object& object, const A&... args) {
    // The member table is chosen at compile time by the object's type: TSpoolAuto gets
    // kSpoolAutoMembers and any other object gets kSpoolAuto1Members.
    constexpr std::span<const bus::Member> table = std::is_same_v<Object, TSpoolAuto>
                                                       ? std::span<const bus::Member>(bus::kSpoolAutoMembers)
                                                       : std::span<const bus::Member>(bus::kSpoolAuto1Members);
    // The row gives each in argument's wire type and the count of out arguments.
    constexpr const bus::Member& row = table[bus::MemberIndex(table, Name.view())];
    QList<QVariant> out;
    // An immediately invoked lambda over an index pack converts argument K to the wire type of the
    // row's K-th in argument; the answer callback copies the reply list into out.
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        FindBinding(Object::Bindings(), Name.view())
            ->invoke(object, {bus::ToWire<bus::ArgAt(row.in, K).type>(args)...},
                     [&](const QList<QVariant>& answer) { out = answer; });
    }(std::index_sequence_for<A...>{});
    // Only the last out argument is read back. For a row with two outs, index 1 is taken;
    // QList::value yields an invalid QVariant when the answer is shorter.
    constexpr std::size_t outs = bus::ArgCount(row.out);
    return bus::FromWire<bus::ArgAt(row.out, outs - 1).type>(out.value(static_cast<int>(outs - 1)));
}

// Any sale that the driver queued opens the receipt through either interface, whatever
// its sign or sum (a sale at the register's price or a payout opens one at the
// register too); a sale refused at the call leaves the receipt as it was.
TEST(SpoolAutoCheckOpen, EveryQueuedSaleOpensTheReceipt) {
    // One case is: the sum text, the id the fake hands the sale, whether the receipt is open
    // before, and whether it must be open after.
    struct Case {
        const char* sum;
        std::int32_t result;
        bool before;
        bool after;
    };
    // For example, {"6.00", -1, true, true} is a refused sale that leaves an already open receipt
    // open, and {"-6.00", 1, false, true} is a queued payout that opens one.
    const Case cases[] = {
        {"6.00", 1, false, true},   {"-6.00", 1, false, true}, {"0", 1, false, true},
        {"6.00", -1, false, false}, {"6.00", -1, true, true},  {"-6.00", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sum) + " -> " + std::to_string(c.result) + (c.before ? " open" : " closed"));
        {
            // A fresh host per object keeps each sale's receipt state from leaking into the next.
            FakeHost host;
            host.checkOpen = c.before;
            host.nextResult = c.result;
            TSpoolAuto(&host).AddPayDep(Cy(c.sum), Cy("1"), Cy(c.sum), 3);
            EXPECT_EQ(host.checkOpen, c.after);
            // The legacy AddPayDep carries no name, so the recorded call starts with an empty
            // field, followed by the NDS of 1 and the sum twice.
            EXPECT_EQ(host.calls, Calls{"AddPayDep(,1," + Cy(c.sum).ToString() + "," + Cy(c.sum).ToString() + ",3)"});
        }
        // The same case runs through TSpoolAuto1's AddPayArt and AddPayDep, whose return value
        // must be the very id the fake handed out.
        for (bool art : {false, true}) {
            FakeHost host;
            host.checkOpen = c.before;
            host.nextResult = c.result;
            TSpoolAuto1 client(&host);
            const std::int32_t value = art ? client.AddPayArt(2.5, Cy(c.sum), Cy(c.sum), 5)
                                           : client.AddPayDep("Хлеб", 2.5, Cy(c.sum), Cy(c.sum), 3);
            EXPECT_EQ(value, c.result);
            EXPECT_EQ(host.checkOpen, c.after);
        }
    }
}

TEST(SpoolAutoCheckOpen, ClosingMembersCloseAnOpenReceiptFirst) {
    FakeHost host;
    host.checkOpen = true;
    TSpoolAuto1 client(&host);
    // The closing CloseCheck(0,0) sent first takes id 1, so AddCash gets the next id, 2.
    EXPECT_EQ(BusCall<"AddCash">(client, Cy("10"), TPayType::Check, "in"), 2);
    EXPECT_FALSE(host.checkOpen);
    EXPECT_EQ(host.calls, (Calls{"CloseCheck(0,0)", "AddCash(10,1,in)"}));

    // The members that must not close a receipt leave it open.
    host.calls.clear();
    host.checkOpen = true;
    BusCall<"AddInfo">(client, "x");
    BusCall<"SetArt">(client, 1, 2, 3, Cy("4"), "a", true);
    BusCall<"ID">(client);
    // ArtItems reads the setup, not the driver, so it adds nothing to the recorded calls.
    client.ArtItems();
    EXPECT_TRUE(host.checkOpen);
    EXPECT_EQ(host.calls, (Calls{"AddInfo(x)", "SetArt(1,2,3,4,a,1)", "ID"}));

    // Each of these closes first.
    using Member = std::function<void()>;
    // Each pair holds the call text expected after the forced close and the member that makes it.
    // TPayType::Credit shows as 2 here, as Check showed as 1 in AddCash.
    const std::pair<const char*, Member> closing[] = {
        {"ReturnCash(1,2,)", [&] { BusCall<"ReturnCash">(client, Cy("1"), TPayType::Credit, ""); }},
        {"RegisterCashier(1,Ann,none,pw)", [&] { client.RegOp(1, "Ann", "pw"); }},
        {"UnregisterCashier", [&] { client.UnRegOp(); }},
        {"GetXReport(0;)", [&] { BusCall<"GetXReport">(client, "0;"); }},
        {"GetZReport(1;)", [&] { BusCall<"GetZReport">(client, "1;"); }},
        {"OpenCheck(no 5)", [&] { BusCall<"OpenCheck">(client, "no 5"); }},
    };
    for (const auto& [call, member] : closing) {
        host.calls.clear();
        // Calls are cleared and the receipt reopened each round, so every member starts from the
        // same open state.
        host.checkOpen = true;
        member();
        EXPECT_EQ(host.calls, (Calls{"CloseCheck(0,0)", call}));
        EXPECT_FALSE(host.checkOpen);
    }
}

TEST(SpoolAutoCheckOpen, SpoolAutoCashMovesOnlyWhenPrinted) {
    FakeHost host;
    host.checkOpen = true;
    TSpoolAuto legacy(&host);
    // Cash moves that are not printed reach nothing at all, so the open receipt survives them.
    legacy.AddCash(Cy("5"), false);
    legacy.ReturnCash(Cy("5"), false);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.checkOpen);
    legacy.ReturnCash(Cy("5"), true);
    // The legacy ReturnCash passes 0 where TSpoolAuto1 passes the pay type.
    EXPECT_EQ(host.calls, (Calls{"CloseCheck(0,0)", "ReturnCash(5,0,)"}));
    EXPECT_FALSE(host.checkOpen);
    // Ident only prints; the receipt stays as it is.
    host.checkOpen = true;
    legacy.SetIdent("Касса 1");
    legacy.SetIdentOnce("Касса 2");
    EXPECT_TRUE(host.checkOpen);
}

TEST(SpoolAutoCheckOpen, FailedCloseKeepsTheReceiptOpenAndCancelsNeedAnOpenReceipt) {
    FakeHost host;
    host.checkOpen = true;
    // The failing driver throws on every call, so neither object's close is queued and the receipt
    // stays open.
    host.driverFails = true;
    TSpoolAuto1 client(&host);
    EXPECT_EQ(client.CloseCheck(Cy("0"), TPayType::Cash), -1);
    TSpoolAuto(&host).CloseCheck(Cy("0"));
    EXPECT_TRUE(host.checkOpen);

    host.driverFails = false;
    host.checkOpen = false;
    // With the receipt closed, both cancels are refused before the driver is called, hence the
    // empty call list.
    EXPECT_EQ(BusCall<"DelPayArt">(client, Cy("1"), Cy("1"), 5), -1);
    EXPECT_EQ(BusCall<"DelPayDep">(client, Cy("1"), Cy("1"), 5), -1);
    EXPECT_TRUE(host.calls.empty());
    host.checkOpen = true;
    // No id was taken by the earlier failures, so the queued cancel gets 1. A cancel does not
    // close the receipt.
    EXPECT_EQ(BusCall<"DelPayArt">(client, Cy("1"), Cy("1.5"), 5), 1);
    EXPECT_EQ(host.calls, Calls{"DelPayArt(1,1.5,5)"});
    EXPECT_TRUE(host.checkOpen);
}

TEST(SpoolAutoCheckOpen, CanExitAnswersForTheOpenReceipt) {
    FakeHost host;
    TSpoolAuto1 client(&host);
    TSpoolAuto legacy(&host);
    std::string info = "untouched";
    // With no open receipt both objects allow exit and leave Info as it was.
    EXPECT_TRUE(client.CanExit(info));
    EXPECT_TRUE(legacy.CanExit(info));
    EXPECT_EQ(info, "untouched");
    host.checkOpen = true;
    EXPECT_FALSE(client.CanExit(info));
    // With a receipt open, Info gets the shared text; the legacy object is checked against the
    // same literal.
    EXPECT_EQ(info, kUnfinishedCheckText);
    info.clear();
    EXPECT_FALSE(legacy.CanExit(info));
    EXPECT_EQ(info, "Имеется незавершенный чек");
}

TEST(RegOpPassword, SplitsAtTheLastSeparator) {
    struct Case {
        std::string given, password;
        bool reports;
    };
    // Only the last separator splits: earlier ones stay in the password. The tail must match
    // "DoReports" exactly, so "doreports" does not run the reports.
    const Case cases[] = {
        {"1234", "1234", false},
        {"1234\x01" "DoReports", "1234", true},
        {"\x01" "DoReports", "", true},
        {"1234\x01", "", false},              // the tail is "1234"
        {"ab\x01" "cd\x01", "ab", false},     // tail "cd"
        {"1234\x01" "doreports", "1234", false},
        {"a\x01" "b\x01" "DoReports", "a\x01" "b", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const RegOpPassword split = SplitRegOpPassword(c.given);
        EXPECT_EQ(split.password, c.password);
        EXPECT_EQ(split.doReports, c.reports);
    }
    FakeHost host;
    // RegOp passes the split on: the password without its tail, and "reports" for the flag.
    TSpoolAuto1(&host).RegOp(3, "Ann", "77\x01" "DoReports");
    EXPECT_EQ(host.calls, Calls{"RegisterCashier(3,Ann,reports,77)"});
}

TEST(SpoolAutoItems, ListsAndParamsComeFromTheSetup) {
    FakeHost host;
    TSpoolAuto1 client(&host);
    // An empty setup lists nothing, not even a separator.
    EXPECT_EQ(client.ArtItems(), "");
    // Articles are created with ids 7, 3 and 7 again, each with its department equal to its id,
    // tax 2 and price 1.25.
    for (auto [n, name] : {std::pair{7, "first"}, std::pair{3, "other"}, std::pair{7, "second"}}) {
        auto* art = static_cast<TCashArtProperties*>(host.setup.ArtList.CreateItem(n));
        art->Description = name;
        art->NDep = n;
        art->NTax = 2;
        art->Price = Cy("1.25");
    }
    auto* tax = static_cast<TCashTaxProperties*>(host.setup.TaxList.CreateItem(2));
    tax->Description = "НДС";
    tax->Value = Cy("20");
    tax->ValueAdv = Cy("1.5");
    static_cast<TCashDepProperties*>(host.setup.DepList.CreateItem(4))->NTax = 2;
    // Ids come back in creation order, duplicates included, each followed by ";".
    EXPECT_EQ(client.ArtItems(), "7;3;7;");
    EXPECT_EQ(client.TaxItems(), "2;");
    EXPECT_EQ(client.DepItems(), "4;");

    std::string description = "in";
    std::int32_t nDep = -5, nTax = -5;
    Currency price = Cy("9");
    // With two articles numbered 7, the first created one ("first") answers.
    EXPECT_EQ(client.GetArtParams(7, description, nDep, nTax, price), 0);
    EXPECT_EQ(description, "first");
    EXPECT_EQ(price, Cy("1.25"));
    description = "in";
    nDep = -5;
    // An unknown id answers -1 and leaves every out argument as the caller passed it.
    EXPECT_EQ(client.GetArtParams(8, description, nDep, nTax, price), -1);
    EXPECT_EQ(description, "in");
    EXPECT_EQ(nDep, -5);
    Currency value, adv;
    EXPECT_EQ(client.GetTaxParams(2, description, value, adv), 0);
    EXPECT_EQ(description, "НДС");
    EXPECT_EQ(adv, Cy("1.5"));
    EXPECT_EQ(client.GetDepParams(4, description, nTax), 0);
    EXPECT_EQ(nTax, 2);
}

TEST(SpoolAutoFailures, FailingDriverLeavesTheInitialValues) {
    FakeHost host;
    host.driverFails = true;
    TSpoolAuto1 client(&host);
    // The refused sale leaves the receipt closed, and the queries below answer their initial
    // values.
    EXPECT_EQ(client.AddPayArt(1, Cy("1"), Cy("1"), 1), -1);
    EXPECT_FALSE(host.checkOpen);
    EXPECT_FALSE(BusCall<"InInteraction">(client));
    EXPECT_EQ(BusCall<"ID">(client), "");
    EXPECT_EQ(BusCall<"XReportItems">(client), "");
    TSpoolAuto legacy(&host);
    EXPECT_EQ(BusCall<"ID">(legacy), "");
    // The opening message comes from the host, not the driver, so a failing driver does not empty
    // it.
    EXPECT_EQ(client.BeginMsg(), "Header\r\n");
    // The menu's failure goes back to the caller.
    host.controlEnabledFails = true;
    try {
        client.SetControlEnabled(false);
        ADD_FAILURE() << "no error";
    } catch (const EOleError& e) {
        // The host's exception reaches the caller as EOleError with E_FAIL, keeping its message.
        EXPECT_EQ(e.ErrorCode(), E_FAIL);
        EXPECT_STREQ(e.what(), "menu gone");
    }
}

// A driver that could not open the register's line would queue commands that never
// get a result: every command is refused, nothing reaches the driver, and the
// questions are still answered.
TEST(SpoolAutoFailures, ADriverWithoutItsLineTakesNoCommand) {
    FakeHost host;
    host.lineClosed = true;
    host.checkOpen = true;
    TSpoolAuto1 client(&host);
    TSpoolAuto legacy(&host);
    // Every member here is refused with -1 before reaching the driver, including AddInfo and
    // SetArt, which do not need a receipt.
    const std::int32_t commands[] = {
        client.AddPayArt(1, Cy("1"), Cy("1"), 1),
        client.AddPayDep("", 1, Cy("1"), Cy("1"), 1),
        BusCall<"DelPayArt">(client, Cy("1"), Cy("1"), 1),
        client.CloseCheck(Cy("5"), TPayType::Cash),
        BusCall<"AddCash">(client, Cy("5"), TPayType::Cash, ""),
        BusCall<"ReturnCash">(client, Cy("5"), TPayType::Cash, ""),
        client.RegOp(1, "", "1"),
        client.UnRegOp(),
        BusCall<"GetXReport">(client, "0;"),
        BusCall<"OpenCheck">(client, "x"),
        BusCall<"AddInfo">(client, "x"),
        BusCall<"SetArt">(client, 1, 1, 1, Cy("1"), "a", false),
    };
    for (const std::int32_t value : commands) EXPECT_EQ(value, -1);
    // The legacy members return nothing; the recorded calls and the still open receipt show that
    // they were refused too.
    legacy.AddPayArt(Cy("1"), Cy("0"), Cy("1"), 1);
    legacy.CloseCheck(Cy("0"));
    legacy.AddCash(Cy("5"), true);
    // Questions still reach the driver: ID is the only recorded call.
    EXPECT_EQ(BusCall<"ID">(client), "ER-350F 1234");
    EXPECT_EQ(host.calls, std::vector<std::string>{"ID"});
    EXPECT_TRUE(host.checkOpen);
}

// The spooler's own refusals at the call say which member, with which arguments,
// broke which rule, on standard error and to the log sink (the protocol log); a member
// that does nothing by its arguments (a cash move not printed) says nothing.
TEST(SpoolAutoFailures, TheSpoolersOwnRefusalsAreTold) {
    std::vector<std::string> told;
    // The previous log sink is kept so it can be restored when the test ends.
    const TSpoolerMessageLog before = SetSpoolerMessageLog([&](const std::string& line) { told.push_back(line); });
    FakeHost host;
    TSpoolAuto1 client(&host);
    TSpoolAuto legacy(&host);
    // These are the three refusal reasons whose texts the cases expect after each member and its
    // arguments.
    const std::string noReceipt = "нет открытого чека (или его закрытие уже отправлено)";
    const std::string notReady =
        "драйвер не готов: не выбран или не открыл порт кассового аппарата (причина — в окне состояния)";
    const std::string closing = "спулер завершает работу: новые команды не принимаются";
    const struct {
        std::function<void()> call;
        // The cases run in order on one host, so the line that case three closes stays closed
        // until case four reopens it.
        std::vector<std::string> lines;
    } cases[] = {
        {[&] { EXPECT_EQ(BusCall<"DelPayArt">(client, Cy("10"), Cy("12"), 5), -1); },
         {"Отказ: DelPayArt(10, 12, 5): " + noReceipt}},
        {[&] { EXPECT_EQ(BusCall<"DelPayDep">(client, Cy("10"), Cy("12"), 1), -1); },
         {"Отказ: DelPayDep(10, 12, 1): " + noReceipt}},
        {[&] {
             host.lineClosed = true;
             EXPECT_EQ(client.AddPayArt(0.5, Cy("21.05"), Cy("21.05"), 5), -1);
             // The password is shown as "***" in the refusal, never in clear.
             EXPECT_EQ(client.RegOp(1, "Анна", "1234\x01" "DoReports"), -1);
             EXPECT_EQ(BusCall<"GetXReport">(client, "0"), -1);
             // An unprinted cash move does nothing by its arguments, so it tells nothing and adds
             // no line.
             legacy.AddCash(Cy("5"), false);
             legacy.AddPayDepName("Хлеб", Cy("10"), Cy("12"), 2);
         },
         {"Отказ: AddPayArt(0.5, 21.05, 21.05, 5): " + notReady, "Отказ: RegOp(1, \"Анна\", \"***\"): " + notReady,
          "Отказ: GetXReport(\"0\"): " + notReady, "Отказ: AddPayDepName(\"Хлеб\", 10, 12, 2): " + notReady}},
        // A sale whose receipt the store cannot take as open goes nowhere.
        {[&] {
             host.lineClosed = false;
             // The store's failure text becomes the refusal reason for both objects' sales.
             host.Receipt().SetStore([](bool) { return std::string("состояние спулера не записано: disk full"); });
             EXPECT_EQ(client.AddPayDep("Хлеб", 1, Cy("12"), Cy("12"), 1), -1);
             legacy.AddPayArt(Cy("10"), Cy("2"), Cy("12"), 5);
         },
         {"Отказ: AddPayDep(\"Хлеб\", 1, 12, 12, 1): состояние спулера не записано: disk full",
          "Отказ: AddPayArt(10, 2, 12, 5): состояние спулера не записано: disk full"}},
        // Closing: no command and no sign-on dialog, whatever the line.
        {[&] {
             host.closing = true;
             host.checkOpen = true;
             EXPECT_EQ(client.CloseCheck(Cy("5"), TPayType::Cash), -1);
             EXPECT_EQ(BusCall<"AddInfo">(client, "x"), -1);
             std::int32_t signedOn = 0;
             // While closing, the sign-on dialog is not shown: done gets -1 at once, before
             // GetRegDialog returns.
             client.GetRegDialog([&](std::int32_t r) { signedOn = r; });
             EXPECT_EQ(signedOn, -1);
             legacy.AddPayArt(Cy("1"), Cy("0"), Cy("1"), 1);
             EXPECT_TRUE(host.checkOpen);
         },
         {"Отказ: CloseCheck(5, 0): " + closing, "Отказ: AddInfo(\"x\"): " + closing, "Отказ: GetRegDialog(): " + closing,
          "Отказ: AddPayArt(1, 0, 1, 1): " + closing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        told.clear();
        ::testing::internal::CaptureStderr();
        c.call();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(told, c.lines);
        std::string expected;
        for (const std::string& line : c.lines) expected += "Spooler: " + line + "\n";
        EXPECT_EQ(err, expected);
    }
    // No case reached the driver.
    EXPECT_TRUE(host.calls.empty());
    SetSpoolerMessageLog(before);
}

TEST(SpoolAutoFailures, WithoutMainWindowMembersAnswerTheirInitialValues) {
    // Without a main window, every member answers its initial value: -1 for commands, true for
    // CanExit, empty texts, and -1 for the dialog.
    TSpoolAuto1 client(nullptr);
    TSpoolAuto legacy(nullptr);
    std::string info = "kept";
    EXPECT_EQ(client.AddPayArt(1, Cy("1"), Cy("1"), 1), -1);
    EXPECT_EQ(client.RegOp(1, "", ""), -1);
    EXPECT_EQ(BusCall<"ID">(client), "");
    EXPECT_TRUE(client.CanExit(info));
    EXPECT_TRUE(legacy.CanExit(info));
    EXPECT_EQ(legacy.DriverInfo(), "");
    EXPECT_EQ(info, "kept");
    std::int32_t reg = 0;
    client.GetRegDialog([&](std::int32_t v) { reg = v; });
    EXPECT_EQ(reg, -1);
    // SetControlEnabled is the one member that fails instead of answering.
    EXPECT_THROW(client.SetControlEnabled(true), EOleError);
}

TEST(SpoolAutoClients, JoinsAndLeavesTheClientListWithItsSinksInOrder) {
    FakeHost host;
    std::vector<std::string> seen;
    {
        // A TSpoolAuto does not join the client list, so it never counts as the last client.
        TSpoolAuto legacy(&host);
        EXPECT_TRUE(host.clients.empty());
    }
    EXPECT_EQ(host.closeRequests, 0);  // a SpoolAuto never closes the spooler
    {
        TSpoolAuto1 first(&host);
        auto second = std::make_unique<TSpoolAuto1>(&host);
        ASSERT_EQ(host.clients.size(), 2u);
        first.Advise([&](std::int32_t id, std::int32_t r) { seen.push_back("a" + std::to_string(id) + ":" + std::to_string(r)); });
        const auto dropped = first.Advise([&](std::int32_t id, std::int32_t) { seen.push_back("x" + std::to_string(id)); });
        first.Advise([&](std::int32_t id, std::int32_t) { seen.push_back("b" + std::to_string(id)); });
        second->Advise([&](std::int32_t id, std::int32_t) { seen.push_back("c" + std::to_string(id)); });
        // Sinks are called per client in join order, and within a client in the order they were
        // advised; the cookie of a removed sink cannot be removed twice.
        host.Relay(5, 0);
        EXPECT_TRUE(first.Unadvise(dropped));
        EXPECT_FALSE(first.Unadvise(dropped));
        host.Relay(6, -1);
        // Destroying the second client leaves one client on the list, so no close is requested.
        second.reset();
        EXPECT_EQ(host.closeRequests, 0);
    }
    EXPECT_EQ(seen, (Calls{"a5:0", "x5", "b5", "c5", "a6:-1", "b6", "c6"}));
    // Destroying the first client at the end of the scope empties the list and asks once for the
    // spooler to close.
    EXPECT_EQ(host.closeRequests, 1);
}

}  // namespace
}  // namespace tolver::spooler
