// What the spooler keeps across its restarts, when the registry store will not have it:
// a store held busy by another program, a value of another type, a store that cannot
// be read, deleted, found empty or shared with a running spooler. A sale whose open
// receipt is not on the disk is not sold, an id goes out only from a stored block, and
// what cannot be read is taken as an open receipt.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/held_store.h"
#include "platform/registry/registry.h"
#include "platform/testing/gui_test_main.h"
#include "platform/testing/run_until.h"
#include "spooler/automation/corehost.h"
#include "spooler/automation/spoolauto.h"
#include "spooler/spoolernotice.h"
#include "spooler/tests/core_rig.h"

using namespace tolver;
using namespace tolver::testing;
using ::testing::HasSubstr;

namespace {

Currency Cy(const char* text) { return Currency::Parse(text); }

// A value of the spooler's state as a program of its own would read it: its DWORD, -1
// when absent, -2 when of another type.
std::int32_t Stored(const char* name) {
    std::int32_t out = -1;
    std::thread([&] {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(kSpoolerStateKey, false)) return;
        const RegValue v = reg.ReadValue(name);
        out = v.type == RegDataType::DWord ? v.number : v.type == RegDataType::None ? -1 : -2;
    }).join();
    return out;
}

void StoreText(const char* name, const std::string& text) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kSpoolerStateKey, true));
    reg.WriteString(name, text);
}

// The core with a point-of-sale client over it, and the notices told meanwhile.
class StateTest : public ::testing::Test, public TCoreRig {
protected:
    StateTest() { before_ = Listen(); }
    ~StateTest() override { SetSpoolerMessageLog(before_); }
    // The notices from now on into told (a core made since has its own log there).
    TSpoolerMessageLog Listen() {
        return SetSpoolerMessageLog([this](const std::string& line) { told.push_back(line); });
    }
    bool ToldWith(const std::string& text) const {
        for (const std::string& line : told)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::int32_t Sale() { return client.AddPayArt(1, Cy("12.34"), Cy("12.34"), 5); }

    std::vector<std::string> told;
    spooler::CoreHost host{core};
    spooler::TSpoolAuto1 client{&host};

private:
    TSpoolerMessageLog before_;
};

// Another program holds the store busy: a sale whose receipt would open is refused at
// the call, nothing goes to the driver, nobody's exit is held up; once the store is
// free the sale is written open before it is queued.
TEST_F(StateTest, ASaleWhoseOpenReceiptCannotBeWrittenIsRefused) {
    Start();
    ASSERT_TRUE(core.State().IdsReady());  // a block of ids is stored already
    HeldStore held;
    ASSERT_TRUE(held.Hold());
    driver->Calls.clear();
    EXPECT_EQ(Sale(), -1);
    EXPECT_TRUE(driver->CallsOf("AddPayArt").empty());
    EXPECT_TRUE(ToldWith("Отказ: AddPayArt(1, 12.34, 12.34, 5): состояние спулера не записано: ")) << told.back();
    EXPECT_FALSE(core.Receipt().Open());
    held.Release();
    driver->NextId = 7;
    EXPECT_EQ(Sale(), 7);
    EXPECT_EQ(Stored("CheckOpen"), 1);
}

// The store holds whether a receipt is open as it last could be written: a write that
// failed is tried again at the next change, and a close whose "closed" was not written
// leaves the receipt open on the disk (the safe side).
TEST_F(StateTest, AFailedWriteIsTriedAgainAndLeavesTheSafeSide) {
    std::vector<int> writes;  // what the store was asked to write, in order
    bool refuse = true;
    TOpenReceipt receipt(core.Binding().Driver());
    receipt.SetStore([&](bool open) {
        writes.push_back(open);
        return refuse ? std::string("disk full") : std::string();
    });
    EXPECT_EQ(receipt.StoreOpenFirst(), "disk full");
    refuse = false;
    EXPECT_EQ(receipt.StoreOpenFirst(), "");  // tried again
    receipt.Opened(5);
    receipt.CommandCompleted(5, kCommandDone);
    Start();
    driver->NextId = 9;
    refuse = true;
    receipt.Close(Currency(), TPayType::Cash);
    receipt.CommandCompleted(9, kCommandDone);
    EXPECT_FALSE(receipt.Open());
    refuse = false;
    EXPECT_EQ(receipt.StoreOpenFirst(), "");  // the disk says open already: nothing to write
    receipt.Opened(10);
    receipt.CommandCompleted(10, kCommandRefused);  // the register took back the sale
    EXPECT_EQ(writes, (std::vector<int>{1, 1, 0, 0}));
}

// Another program holds the store busy as the next block of ids is due: no id goes
// out, the call is refused with the reason, and the stored mark is never lowered.
// A block goes above whatever mark another spooler on the store has stored since.
TEST_F(StateTest, IdsGoOutOnlyFromAStoredBlock) {
    Start();
    {
        HeldStore held;
        ASSERT_TRUE(held.Hold());
        EXPECT_EQ(Sale(), -1);
        EXPECT_TRUE(ToldWith("Отказ: AddPayArt(1, 12.34, 12.34, 5): номера команд не записаны: ")) << told.back();
        EXPECT_TRUE(driver->CallsOf("AddPayArt").empty());
        EXPECT_EQ(Stored("CommandID"), -1);
    }
    TSpoolerState& state = core.State();
    EXPECT_EQ(state.NextCommandId(), 1);
    EXPECT_EQ(Stored("CommandID"), TSpoolerState::kIdBlock);
    // Another spooler on the same store reserves its block meanwhile.
    TSpoolerState other;
    other.Load();
    EXPECT_EQ(other.NextCommandId(), TSpoolerState::kIdBlock + 1);
    for (std::int32_t id = 2; id <= TSpoolerState::kIdBlock; ++id) state.NextCommandId();
    EXPECT_EQ(state.NextCommandId(), 2 * TSpoolerState::kIdBlock + 1);
    EXPECT_EQ(Stored("CommandID"), 3 * TSpoolerState::kIdBlock);
}

// What cannot be read is taken on the safe side, and said in the status window and on
// standard error: a receipt that may be open is open and nobody's; no id goes out
// while the mark cannot be read, and the mark is not written over.
TEST_F(StateTest, WhatCannotBeReadIsTakenOnTheSafeSide) {
    const struct {
        const char* name;
        bool receiptOpen;
        bool ids;
    } cases[] = {{"CheckOpen", true, true}, {"CommandID", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCoreRig rig;
        Listen();
        StoreText(c.name, "1");
        told.clear();
        rig.Start();
        EXPECT_TRUE(ToldWith(std::string("состояние спулера не прочитано: значение \"") + c.name + "\" не REG_DWORD"));
        EXPECT_THAT(rig.view.LoadError, HasSubstr("не прочитано"));
        EXPECT_EQ(rig.core.Receipt().Open(), c.receiptOpen);
        EXPECT_EQ(rig.core.Receipt().Abandoned(), c.receiptOpen);
        EXPECT_EQ(rig.core.State().IdsReady(), c.ids);
        EXPECT_EQ(Stored(c.name), -2);
    }
}

// A store that cannot be read as the spooler starts: the receipt is taken as open, no
// driver is there, and the setup is read again until it can be; then the driver is
// attached without a restart by hand.
TEST_F(StateTest, AStoreThatCannotBeReadAtTheStartIsReadAgain) {
    core.Store().SaveSetup();
    const std::string good = registry.path();
    const std::string bad = (registry.dir() / "bad.db").string();
    std::ofstream(bad) << std::string(8192, 'x');
    ::setenv("TOLVER_REGISTRY", bad.c_str(), 1);
    core.Setup().DriverSetup.CashDriverProperties->AutoObjectName = "";
    core.Store().LoadSetup();
    ASSERT_FALSE(core.Store().LoadError().empty());
    Start();
    EXPECT_TRUE(link.DriverError());
    EXPECT_TRUE(core.Receipt().Open());
    EXPECT_FALSE(core.State().IdsReady());
    EXPECT_TRUE(ToldWith("Настройки не прочитаны из " + bad));
    ::setenv("TOLVER_REGISTRY", good.c_str(), 1);
    EXPECT_TRUE(testutil::RunUntil([&] { return !link.DriverError(); }, 15000));
    EXPECT_EQ(core.Setup().DriverSetup.CashDriverProperties->AutoObjectName, "Fake.Driver");
}

// The words at the start and at the end say what is so: a store found empty is a
// store lost; a receipt open in a store that another running spooler holds is that
// spooler's; a store deleted under the spooler is written anew at the end, so that the
// receipt said to be open at the next start is.
TEST_F(StateTest, TheWordsSayWhatIsSo) {
    std::ofstream(registry.path()).flush();
    Start();
    EXPECT_TRUE(ToldWith("Хранилище настроек было пустым (0 байт)"));
    EXPECT_THAT(view.LoadError, HasSubstr("было пустым"));

    core.Receipt().Opened();
    EXPECT_EQ(Stored("CheckOpen"), 1);
    TCoreRig second;
    ::setenv("TOLVER_REGISTRY", registry.path().c_str(), 1);  // the first one's store
    Listen();
    told.clear();
    second.Start();
    EXPECT_TRUE(ToldWith("занято другим работающим спулером"));
    EXPECT_FALSE(ToldWith("с прошлого запуска"));
    second.core.Stop();

    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(registry.path() + suffix);
    Listen();
    told.clear();
    core.Stop();
    EXPECT_TRUE(ToldWith("Выход при незавершенном чеке: чек остается открытым"));
    EXPECT_EQ(Stored("CheckOpen"), 1);
}

}  // namespace

TOLVER_GUI_TEST_MAIN()
