// The link's state machine against a scriptable driver and a recording view: the
// connect sequence and its failures, the restore and terminate waits, the polls and
// the failure box, the pause and the closing sequence.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/testing/gui_test_main.h"
#include "spooler/spoolernotice.h"
#include "spooler/tests/core_rig.h"
#include "spooler/tests/result_client.h"

using namespace tolver;
using namespace tolver::testing;

namespace {

class LinkTest : public ::testing::Test, public TCoreRig {};

// ---- connect sequence and link timing ---------------------------------------------------

TEST_F(LinkTest, RestoreDoneAtOnceConnectsWithoutTheRestoringText) {
    driver->RestoreResult = -1;
    Start();
    EXPECT_EQ(link.State(), lsConnected);
    EXPECT_EQ(view.Info, "");
    EXPECT_FALSE(link.DriverError());
    // The connect sequence, in order, with the port settings before Init.
    setup.DriverSetup.ComNumber = 0;
    const std::vector<std::string> expected = {"ProgramAfterReg()", "SpoolerSetup=[...]", "ComNumber=0", "Baud=0",
                                               "Init()", "Restore()"};
    std::vector<std::string> calls;
    for (const auto& c : driver->Calls)
        if (c != "EventIID" && c != "Constraints") calls.push_back(c);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(core.Binding().Constraints().MaxOp, 9);
}

TEST_F(LinkTest, RestoreThatNeverCompletesGivesUpOnTheFourthTick) {
    driver->RestoreResult = 5;
    Start();
    EXPECT_EQ(link.State(), lsRestoring);
    EXPECT_EQ(view.Info, kTextRestoring);
    EXPECT_TRUE(view.Shown);
    EXPECT_FALSE(view.MenuFull);
    Ticks(3);
    EXPECT_EQ(link.State(), lsRestoring);
    Ticks(1);
    EXPECT_EQ(link.State(), lsConnected);
    EXPECT_EQ(link.RestoreID(), -1);
    EXPECT_EQ(link.RestoreTicks(), 0);
}


// A Terminate with an id waits for the command under way: until its completion, or
// the cap of that wait.
TEST_F(LinkTest, TerminateUnderWayStopsOnCompletionOrAtItsCap) {
    Start();
    driver->TerminateResult = 7;
    link.RequestDisconnect();
    EXPECT_EQ(link.State(), lsTerminating);
    EXPECT_EQ(view.Info, kTextTerminating);
    Ticks1(TLinkMachine::kExitWaitTicks - 1);
    EXPECT_EQ(link.State(), lsTerminating);
    Ticks1(1);
    EXPECT_EQ(link.State(), lsStopped);
    EXPECT_EQ(link.TerminateID(), -1);

    Start();
    link.RequestDisconnect();
    driver->RaiseCommandResult(7, 0);
    EXPECT_EQ(link.State(), lsStopped);
}

TEST_F(LinkTest, ConnectFailuresLeaveTheLinkAndShowTheirText) {
    struct Case {
        const char* what;
        std::function<void(TCoreRig&)> arrange;
        std::string text;
    };
    const Case cases[] = {
        {"no driver chosen", [](TCoreRig& t) { t.setup.DriverSetup.CashDriverProperties->AutoObjectName = ""; },
         kTextNoDriver},
        {"no usable EventIID", [](TCoreRig& t) { t.driver->Failing.insert("EventIID"); }, kTextNoDriver},
        {"Init refuses", [](TCoreRig& t) {
             t.driver->InitResult = -1;
             t.driver->InitCause = "Порт COM7 занят";
         }, "Порт COM7 занят"},
        {"Init raises", [](TCoreRig& t) { t.driver->Failing.insert("Init"); }, kTextDriverUnavailable},
        {"an older driver", [](TCoreRig& t) { t.driver->Failing.insert("ProgramAfterReg"); }, kTextDriverOutdated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCoreRig t;
        c.arrange(t);
        t.Start();
        EXPECT_TRUE(t.link.DriverError());
        EXPECT_EQ(t.view.Info, c.text);
        EXPECT_TRUE(t.view.Shown);
        EXPECT_TRUE(t.view.MenuFull);
        EXPECT_EQ(t.link.State(), lsStopped);
        // The status window stays while the error lasts.
        t.Ticks1(2);
        EXPECT_TRUE(t.view.Shown);
    }
}

TEST_F(LinkTest, AnOldTerminateIdDoesNotEndANewRestoreWait) {
    // Terminate 3 is given up; the new connection's Restore happens to get id 3 too.
    Start();
    driver->TerminateResult = 3;
    link.RequestDisconnect();
    Ticks1(TLinkMachine::kExitWaitTicks);
    ASSERT_EQ(link.State(), lsStopped);
    driver->RestoreResult = 3;
    link.SetPendingAction(paReconnect);
    Ticks1(1);
    ASSERT_EQ(link.State(), lsRestoring);
    EXPECT_EQ(view.Pushes, 1);
    driver->RaiseCommandResult(3, 0);
    EXPECT_EQ(link.State(), lsConnected);
}

// ---- polls and the failure box ---------------------------------------------------------

TEST_F(LinkTest, FailureBoxComesAtEveryFifthFailedPoll) {
    Start();
    // Four failures, one success, one failure: the fifth failure asks.
    driver->Polls = {false, false, false, false, true, false};
    Ticks(5);
    EXPECT_TRUE(boxes.Boxes.empty());
    Ticks(1);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, kTextLinkFailure);
    EXPECT_EQ(boxes.Boxes[0].Title, "Тольвер. Ошибка");
    EXPECT_TRUE(boxes.Boxes[0].YesNo);
    EXPECT_EQ(link.FailCount(), 0);
    EXPECT_FALSE(link.CashierRestored());
}

TEST_F(LinkTest, NoSilencesTheBoxUntilAGoodPoll) {
    Start();
    boxes.Answers = {-1};
    driver->Polls = std::deque<bool>(10, false);
    Ticks(10);
    EXPECT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_TRUE(link.NotifyDeclined());
    driver->Polls = {true, false, false, false, false, false};
    Ticks(6);
    EXPECT_EQ(boxes.Boxes.size(), 2u);
}

TEST_F(LinkTest, WithNotificationOffTheBoxNeverComes) {
    setup.DriverSetup.NotificationOn = false;
    Start();
    driver->Polls = std::deque<bool>(10, false);
    Ticks(10);
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_FALSE(link.CashierRestored());
    EXPECT_TRUE(view.MenuFull);
}

TEST_F(LinkTest, PauseHoldsTheLinkDownWhileItsBoxIsOpen) {
    Start();
    boxes.WhileOpen = [&](const TSpoolerMessageScript::Box&) {
        EXPECT_EQ(link.State(), lsStopped);
        Ticks1(2);  // the timers go on inside the box: no reconnect yet
        EXPECT_EQ(driver->CallsOf("Restore").size(), 1u);
    };
    link.Pause();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Связь с кассовым аппратом временно прервана.");
    EXPECT_EQ(boxes.Boxes[0].Title, "Тольвер. Сообщение");
    EXPECT_FALSE(boxes.Boxes[0].YesNo);
    EXPECT_EQ(link.PendingAction(), paReconnect);
    Ticks1(1);
    EXPECT_EQ(driver->CallsOf("Restore").size(), 2u);
    EXPECT_EQ(driver->CallsOf("Done").size(), 1u);
    EXPECT_EQ(link.State(), lsConnected);
}

// A pause takes the link down only once the command under way has ended, however many
// ticks that takes: Done before it would cut the command (-1, outcome unknown) while
// the register may still book it.
TEST(LinkPause, WaitsForTheCommandUnderWayBeforeDone) {
    TCoreRig t;
    t.Start();
    auto client = std::make_shared<testutil::TResultClient>();
    t.core.Relay().AddClient(client);
    t.driver->HoldsCommands = true;
    for (const char* sum : {"4.50", "1.25"})
        t.core.Binding().Driver().Call(&ICashDriverAuto::AddPayArt, 2, Currency::Parse(sum), Currency::Parse(sum), 5);
    bool sawDone = false;
    t.boxes.WhileOpen = [&](const TSpoolerMessageScript::Box&) {
        t.Ticks1(TLinkMachine::kTerminateTicks + 5);
        EXPECT_EQ(t.link.State(), lsTerminating);
        sawDone = !t.driver->CallsOf("Done").empty();
    };
    t.link.Pause();
    EXPECT_FALSE(sawDone);
    EXPECT_EQ(t.view.Info, kTextTerminating);
    t.driver->Finish();
    EXPECT_EQ(t.link.State(), lsStopped);
    t.Ticks1(1);
    EXPECT_EQ(t.driver->CallsOf("Done").size(), 1u);
    EXPECT_EQ(t.link.State(), lsConnected);
    t.core.Relay().TimerCommandResultTick();
    EXPECT_EQ(client->sink->got, (std::vector<std::pair<int, int>>{{101, -1}, {100, 0}, {102, 0}}));
}

// ---- a lost line ---------------------------------------------------------------------------

// The driver lost the register's line and closed it: the link is down at once, the
// status says why and commands are refused as after a failed connect. The line is
// opened again at the next tick and, while it does not open, at every fourth, each
// failure shown; once it opens, the connect sequence runs as at the start and signs
// the cashier on again, ahead of any client's command.
TEST_F(LinkTest, ALostLineIsOpenedAgainAtTheRestorePaceUntilItOpens) {
    std::vector<std::string> told;
    const TSpoolerMessageLog previous = SetSpoolerMessageLog([&](const std::string& l) { told.push_back(l); });
    Start();
    auto* op = static_cast<TCashOpProperties*>(setup.OpList.CreateItem(2));
    op->Password = "77";
    ASSERT_GT(core.Cashier().RegisterCashier(2, "Петров", false, ""), 0);
    Ticks(1);
    ASSERT_TRUE(link.LastPollOk());
    told.clear();
    const std::string why = "Связь с COM1 потеряна: устройство /dev/pts/9 отключено (адаптер вынут?)";
    driver->RaiseText(ICashDriverAutoEvents::OnLineLost, why);
    EXPECT_EQ(link.State(), lsStopped);
    EXPECT_TRUE(link.LineLost());
    EXPECT_TRUE(link.DriverError());  // the automation server refuses commands
    EXPECT_FALSE(link.LastPollOk());
    EXPECT_EQ(view.Info, why);
    EXPECT_TRUE(view.Shown);
    EXPECT_EQ(told, (std::vector<std::string>{kTextLinkDown, why}));

    driver->InitResult = -1;
    driver->InitCause = "Ошибка при открытии COM1: устройства /dev/pts/9 нет (кабель или адаптер не подключен?)";
    const auto inits = [&] { return driver->CallsOf("Init").size(); };
    Ticks1(1);
    EXPECT_EQ(inits(), 2u);
    EXPECT_EQ(view.Info, driver->InitCause);
    EXPECT_TRUE(link.DriverError());
    for (int attempt = 3; attempt <= 5; ++attempt) {
        Ticks1(3);
        EXPECT_EQ(inits(), static_cast<std::size_t>(attempt - 1));
        Ticks1(1);
        EXPECT_EQ(inits(), static_cast<std::size_t>(attempt));
        EXPECT_TRUE(view.Shown);
    }
    // Told once, however often it failed.
    EXPECT_EQ(std::count(told.begin(), told.end(), driver->InitCause), 1);

    driver->InitResult = 0;
    driver->Calls.clear();
    Ticks1(4);
    EXPECT_EQ(inits(), 1u);
    EXPECT_EQ(driver->CallsOf("Done").size(), 1u);
    EXPECT_EQ(link.State(), lsConnected);
    EXPECT_FALSE(link.DriverError());
    EXPECT_FALSE(link.LineLost());
    EXPECT_EQ(driver->CallsOf("RegOp"), (std::vector<std::string>{"RegOp(2,,77)"}));
    Ticks1(8);
    EXPECT_EQ(inits(), 1u);  // no more attempts
    Ticks(1);
    EXPECT_TRUE(link.LastPollOk());
    EXPECT_EQ(driver->CallsOf("RegOp").size(), 1u);  // not again at the poll
    EXPECT_EQ(told.back(), kTextLinkUp);
    SetSpoolerMessageLog(previous);
}

// A line lost on the close road does not hold the close up.
TEST_F(LinkTest, ALostLineLetsTheCloseRoadEnd) {
    Start();
    driver->TerminateResult = 9;
    EXPECT_FALSE(link.CloseQuery());
    driver->RaiseText(ICashDriverAutoEvents::OnLineLost, "Связь с COM1 потеряна");
    EXPECT_EQ(link.PendingAction(), paQuit);
    Ticks1(1);
    EXPECT_TRUE(link.CanQuit());
    EXPECT_EQ(driver->CallsOf("Init").size(), 1u);
}

// ---- the closing sequence ------------------------------------------------------------------

// The close road never cuts a command short: what the driver has not begun ends
// refused at once, the command under way runs to its end (however many ticks it
// takes, and a second close does not hurry it), then Done, and every result has
// reached the client before the window is asked to close. Only a command that the
// driver never ends is cut, at the exit's cap.
TEST_F(LinkTest, CloseRoadFinishesTheCommandUnderWayAndRelaysEveryResult) {
    struct Case {
        const char* what;
        bool ends;  // the command under way ends before the cap
        std::vector<std::pair<int, int>> told;
    };
    const Case cases[] = {
        {"the command under way ends", true, {{101, -1}, {102, -1}, {100, 0}, {103, 0}}},
        {"it never ends", false, {{101, -1}, {102, -1}, {100, -1}, {103, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCoreRig t;
        std::vector<std::string> told;
        const TSpoolerMessageLog previous = SetSpoolerMessageLog([&](const std::string& l) { told.push_back(l); });
        t.Start();
        auto client = std::make_shared<testutil::TResultClient>();
        t.core.Relay().AddClient(client);
        t.driver->HoldsCommands = true;
        for (const char* sum : {"4.50", "1.25", "2.75"})
            t.core.Binding().Driver().Call(&ICashDriverAuto::AddPayArt, 2, Currency::Parse(sum), Currency::Parse(sum), 5);
        ASSERT_EQ(t.driver->Held, (std::deque<std::int32_t>{100, 101, 102}));

        EXPECT_FALSE(t.link.CloseQuery());
        EXPECT_EQ(t.link.State(), lsTerminating);
        EXPECT_EQ(t.view.Info, kTextFinishing);
        EXPECT_TRUE(t.view.Shown);
        EXPECT_NE(std::find(told.begin(), told.end(), kTextFinishing), told.end());
        t.Ticks1(TLinkMachine::kExitWaitTicks - 1);
        EXPECT_FALSE(t.link.CloseQuery());  // a second signal
        EXPECT_EQ(t.link.State(), lsTerminating);
        EXPECT_TRUE(t.driver->CallsOf("Done").empty());
        EXPECT_EQ(t.driver->CallsOf("Terminate").size(), 1u);
        if (c.ends) t.driver->Finish();
        else t.Ticks1(1);
        EXPECT_EQ(t.link.State(), lsStopped);
        EXPECT_EQ(std::find(told.begin(), told.end(), kTextExitWaitOver) != told.end(), !c.ends);
        EXPECT_EQ(t.view.Closes, 0);
        t.Ticks1(1);
        EXPECT_EQ(t.driver->CallsOf("Done").size(), 1u);
        EXPECT_TRUE(t.link.CanQuit());
        EXPECT_EQ(t.view.Closes, 1);
        // Told before the window closes, without waiting for the relay's timer.
        EXPECT_EQ(client->sink->got, c.told);
        EXPECT_TRUE(t.link.CloseQuery());
        EXPECT_FALSE(t.driver->HasSink());
        SetSpoolerMessageLog(previous);
    }
}

// A driver that reports Terminate done before its call has returned the id: nothing
// is left to wait for.
TEST_F(LinkTest, ATerminateReportedDoneWithinItsCallEndsTheWaitAtOnce) {
    Start();
    driver->On("Terminate", [this](testutil::TDriverCall&) {
        driver->RaiseCommandResult(7, 0);
        return Variant(7);
    });
    EXPECT_FALSE(link.CloseQuery());
    EXPECT_EQ(link.State(), lsStopped);
    EXPECT_EQ(link.TerminateID(), -1);
    Ticks1(1);
    EXPECT_TRUE(link.CanQuit());
}

// A Terminate that gives no id to wait for is waited for as at a pause.
TEST_F(LinkTest, CloseRoadWithoutATerminateIdEndsAtTheThirdTick) {
    Start();
    driver->TerminateResult = 0;
    EXPECT_FALSE(link.CloseQuery());
    EXPECT_EQ(view.Info, kTextTerminating);
    Ticks1(2);
    EXPECT_EQ(view.Closes, 0);
    Ticks1(1);
    EXPECT_TRUE(link.CanQuit());
}

TEST_F(LinkTest, CloseWithoutDriverEndsAtTheNextTick) {
    setup.DriverSetup.CashDriverProperties->AutoObjectName = "";
    Start();
    EXPECT_FALSE(link.CloseQuery());
    EXPECT_EQ(link.State(), lsStopped);
    Ticks1(1);
    EXPECT_TRUE(link.CanQuit());
}

}  // namespace

TOLVER_GUI_TEST_MAIN()
