// The skeleton's engine on a fake line, stepped by the test: it opens the line the
// driver names and closes it, says why a line does not open, and closes and tells a
// line that is lost. A driver's engine adds its wire format here, tested step by step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/skeleton/engine/skeletonprotocol.h"
#include "platform/serial/fakeport.h"
#include "platform/timing/clock.h"

using namespace tolver;

namespace {

TEST(SkeletonProtocol, OpensClosesAndLetsALostLineGo) {
    TFakeClock clock;
    auto owned = std::make_unique<TFakePort>();
    TFakePort& port = *owned;
    TSkeletonProtocol engine(std::move(owned), clock, false);
    std::vector<std::string> lost;
    engine.OnLineLost = [&](const std::string& why) { lost.push_back(why); };
    engine.SetComNumber(3);

    std::string cause = "stale";
    ASSERT_EQ(engine.Open(cause), 0);
    EXPECT_EQ(cause, "");
    EXPECT_TRUE(engine.PortOpen());
    engine.Close();
    EXPECT_FALSE(engine.PortOpen());

    ASSERT_EQ(engine.Open(cause), 0);
    port.Lose();
    engine.Step();
    EXPECT_FALSE(engine.PortOpen());
    EXPECT_EQ(lost, std::vector<std::string>{"Связь с COM3 потеряна: устройство /dev/fake отключено (адаптер вынут?)"});

    port.failOpen = true;
    port.failReason = "устройства /dev/ttyS2 нет";
    EXPECT_EQ(engine.Open(cause), -1);
    EXPECT_EQ(cause, "Ошибка при открытии COM3: устройства /dev/ttyS2 нет");
    EXPECT_FALSE(engine.PortOpen());
}

}  // namespace
