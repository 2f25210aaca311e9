// Dalvern.csh hosted by the spooler: chosen as "РФ 2160" in the stored setup
// (spooler-setup, as the connection dialog does on OK), found by discovery, bound
// through its own events interface, and driven against "cashsim rf2160" on a
// pseudo-terminal in real time; every result reaches the spooler's client, and the
// register's journal (cashsim --journal) shows what it booked.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/cashgl.h"
#include "platform/registry/registry.h"
#include "platform/testing/gui_test_main.h"
#include "platform/testing/run_until.h"
#include "spooler/application.h"
#include "spooler/mainform.h"
#include "spooler/spoolermessage.h"
#include "spooler/tests/spooler_on_sim.h"

using namespace tolver;

namespace {

using testutil::RunUntil;

using testutil::TResultClient;

class DalvernInTheSpooler : public testutil::SpoolerOnSimulator {
protected:
    void StartSimulator(const QStringList& options = {}) {
        SpoolerOnSimulator::StartSimulator(
            QStringList{"rf2160", "--reply-delay", "20", "--journal", QString::fromStdString(journal_.string())} + options,
            DALVERN_MODULE, "--driver Dalvern.csh --com " + std::to_string(kCom));
    }
    // What the register has booked so far.
    std::vector<std::string> Journal() const {
        std::vector<std::string> lines;
        std::ifstream in(journal_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The spooler started on the register (with options) and connected, its results
    // going to client.
    TSpoolerCore& Connect(const QStringList& options) {
        StartSimulator(options);
        program_.emplace();
        TfrmMain& main = Main();
        EXPECT_TRUE(RunUntil([&] { return Connected(main); }, 60000)) << main.lInfo->text().toStdString();
        main.Core().Relay().AddClient(client);
        return main.Core();
    }
    TfrmMain& Main() { return program_->Main(); }

    std::filesystem::path journal_ = registry.dir() / "journal.txt";
    TSpoolerMessageScript boxes;
    std::shared_ptr<TResultClient> client = std::make_shared<TResultClient>();

private:
    std::optional<TSpoolerProgram> program_;
};

TEST_F(DalvernInTheSpooler, AReceiptReachesTheClient) {
    StartSimulator();
    // The stored choice is this driver, by its name and ProgID.
    TSpoolerSetup stored;
    stored.LoadFromRegistry(HKEY_LOCAL_MACHINE, kSpoolerSetupKey);
    EXPECT_EQ(stored.DriverSetup.CashDriverProperties->AutoObjectName, "Dalvern.RegFisc2160CashDriverAuto");
    EXPECT_EQ(stored.DriverSetup.CashDriverProperties->CashType, 3);

    TSpoolerProgram program;
    TfrmMain& main = program.Main();
    TSpoolerCore& core = main.Core();
    ASSERT_TRUE(RunUntil([&] { return Connected(main); }, 60000))
        << main.lInfo->text().toStdString();
    EXPECT_FALSE(core.Link().DriverError());
    EXPECT_EQ(core.Binding().Constraints().MaxArt, 8000);
    auto client = std::make_shared<TResultClient>();
    core.Relay().AddClient(client);

    std::vector<int> ids;
    ids.push_back(core.Cashier().RegisterCashier(2, "Анна", false, "1234"));
    core.Receipt().Opened();
    ids.push_back(core.Binding().Driver().Call(&ICashDriverAuto::AddPayArt, 1, Currency::Parse("10"), Currency::Parse("12"), 5));
    ids.push_back(core.Binding().Driver().Call(&ICashDriverAuto::DelPayArt, Currency::Parse("10"), Currency::Parse("12"), 5));
    ids.push_back(core.Binding().Driver().Call(&ICashDriverAuto::AddCash, Currency::Parse("100"), TPayType::Cash, ""));
    ids.push_back(core.Binding().Driver().Call(&ICashDriverAuto::ReturnCash, Currency::Parse("50"), TPayType::Cash, ""));
    EXPECT_EQ(core.Binding().Driver().Call(&ICashDriverAuto::AddInfo, "Спасибо за покупку"), 0);
    ids.push_back(core.Binding().Driver().Call(&ICashDriverAuto::CloseCheck, Currency::Parse("20"), TPayType::Cash));
    for (const int id : ids) ASSERT_GT(id, 0);
    ASSERT_TRUE(RunUntil([&] { return !client->sink->Results(ids.back()).empty(); }, 120000));
    for (const int id : ids) EXPECT_EQ(client->sink->Results(id), std::vector<int>{0}) << id;
    EXPECT_FALSE(core.Link().DriverError());
    const std::vector<std::string> booked = {
        "sign-on 2", "sale art 5 qty 1.000 price 12.00 sum 12.00", "void art 5 qty 1.000 sum -12.00",
        "cash-in cash 100.00", "drawer", "cash-out cash 50.00", "drawer", "text Спасибо за покупку",
        "close 1 total 0.00 cash tender 20.00 change 20.00", "drawer"};
    EXPECT_TRUE(RunUntil([&] { return Journal().size() >= booked.size(); }, 10000));
    EXPECT_EQ(Journal(), booked);
}

// The operator's Pause while the register prints a sale (its status not yet come):
// the close queued behind the sale ends at once, never sent, and the client hears -1
// for it; the spooler's wait for the sale runs out, and the client hears -1 for the
// sale too (the register booked it). After the reconnection the client closes the
// receipt again, and the register books that one sale and the close.
TEST_F(DalvernInTheSpooler, APauseWhileASaleIsAwaitedBooksItOnce) {
    TSpoolerCore& core = Connect({"--faults", "cmd 2 late-reply 600000"});  // cmd 1 is the mode switch
    core.Receipt().Opened();
    const int sale = core.Binding().Driver().Call(&ICashDriverAuto::AddPayArt, 1, Currency::Parse("12.34"), Currency::Parse("12.34"), 5);
    const int close = core.Binding().Driver().Call(&ICashDriverAuto::CloseCheck, Currency::Parse("20"), TPayType::Cash);
    ASSERT_GT(sale, 0);
    ASSERT_GT(close, 0);
    const std::string sold = "sale art 5 qty 1.000 price 12.34 sum 12.34";
    ASSERT_TRUE(RunUntil([&] { return Journal() == std::vector<std::string>{sold}; }, 60000));
    EXPECT_TRUE(client->sink->got.empty());
    Main().nPause->trigger();
    ASSERT_TRUE(RunUntil([&] { return !client->sink->Results(sale).empty(); }, 120000));
    EXPECT_EQ(client->sink->Results(close), std::vector<int>{-1});
    EXPECT_EQ(client->sink->Results(sale), std::vector<int>{-1});
    ASSERT_TRUE(RunUntil([&] { return Connected(Main()); }, 60000)) << Main().lInfo->text().toStdString();
    const int again = core.Binding().Driver().Call(&ICashDriverAuto::CloseCheck, Currency::Parse("20"), TPayType::Cash);
    ASSERT_TRUE(RunUntil([&] { return !client->sink->Results(again).empty(); }, 60000));
    EXPECT_EQ(client->sink->Results(again), std::vector<int>{0});
    const std::vector<std::string> booked = {sold, "close 1 total 12.34 cash tender 20.00 change 7.66", "drawer"};
    EXPECT_TRUE(RunUntil([&] { return Journal().size() >= booked.size(); }, 10000));
    EXPECT_EQ(Journal(), booked);
}

// A register that is only slow: it takes the cashier's sign-on and answers it just
// past its 3.5 s, reading nothing meanwhile. The sign-on ends with -1 (the register
// did it); the sale queued behind it must not be told 0 on the sign-on's late
// answer: it goes out once the line is quiet, and the register books it.
TEST_F(DalvernInTheSpooler, ALateAnswerDoesNotMakeTheNextResultLie) {
    TSpoolerCore& core = Connect({"--faults", "cmd 2 busy 4000"});  // cmd 1 is the mode switch
    const int signOn = core.Binding().Driver().Call(&ICashDriverAuto::RegOp, 2, "Анна", "1234");
    core.Receipt().Opened();
    const int sale = core.Binding().Driver().Call(&ICashDriverAuto::AddPayArt, 1, Currency::Parse("12.00"), Currency::Parse("12.00"), 5);
    ASSERT_GT(signOn, 0);
    ASSERT_GT(sale, 0);
    ASSERT_TRUE(RunUntil([&] { return !client->sink->Results(sale).empty(); }, 60000));
    EXPECT_EQ(client->sink->Results(signOn), std::vector<int>{-1});
    EXPECT_EQ(client->sink->Results(sale), std::vector<int>{0});
    const std::vector<std::string> booked = {"sign-on 2", "sale art 5 qty 1.000 price 12.00 sum 12.00"};
    EXPECT_TRUE(RunUntil([&] { return Journal().size() >= booked.size(); }, 10000));
    EXPECT_EQ(Journal(), booked);
}

// An X report queued behind a sale that the register is still working on, when the
// line goes (the simulator ends): the sale ends with -1, and the report, which has
// no result to tell the client, is told in the error box (standard error and the
// protocol log where nobody sees it). The register booked the sale, no report.
TEST_F(DalvernInTheSpooler, AReportDroppedWithTheLineIsTold) {
    TSpoolerCore& core = Connect({"--faults", "cmd 2 busy 600000"});  // cmd 1 is the mode switch
    core.Receipt().Opened();
    const int sale = core.Binding().Driver().Call(&ICashDriverAuto::AddPayArt, 1, Currency::Parse("12.00"), Currency::Parse("12.00"), 5);
    ASSERT_GT(sale, 0);
    const std::string sold = "sale art 5 qty 1.000 price 12.00 sum 12.00";
    ASSERT_TRUE(RunUntil([&] { return Journal() == std::vector<std::string>{sold}; }, 60000));
    EXPECT_EQ(core.Binding().Driver().Call(&ICashDriverAuto::GetXReport, "0"), 0);
    sim.kill();
    ASSERT_TRUE(RunUntil([&] { return !client->sink->Results(sale).empty(); }, 60000));
    EXPECT_EQ(client->sink->Results(sale), std::vector<int>{-1});
    bool told = false;
    for (const auto& box : boxes.Boxes)
        told |= box.Text == "Не выполнено (связь с кассовым аппаратом потеряна): IаX" && box.Title == kTitleError;
    EXPECT_TRUE(told);
    EXPECT_EQ(Journal(), std::vector<std::string>{sold});
}

}  // namespace

TOLVER_GUI_TEST_MAIN()
