// The real spooler with the Sorbel driver on a simulated ER-350F (cashsim on a
// pseudo-terminal), driven through the bus by spoolctl and the client library: a
// signed-on sale waited for with --wait, the receipt closed, and the spooler closing
// when its last SpoolAuto1 goes, telling the window that Prepare named.

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

#include "spooler/automation/automationbus.h"
#include "spooler/client/spoolclient.h"
#include "sim/simcontrol.h"
#include "spooler/client/tests/bus_helpers.h"

namespace tolver::spooler {
namespace {

using testing::CtlRun;
using testing::Spoolctl;
using testing::WaitFor;

class PreparedWindow : public QObject {
    Q_OBJECT
public:
    std::vector<int> message;
public Q_SLOTS:
    void onMessage(int handle, uint msg, int wParam, int lParam) {
        message = {handle, static_cast<int>(msg), wParam, lParam};
    }
};

TEST(AutomationEndToEnd, SaleThroughSpoolctlOnTheSimulatedRegister) {
    // The Sorbel driver on COM7, the simulator printing a moment after each key.
    testing::SpoolerOnRegister f({"er350f", "--print-delay", "100"}, QStringLiteral(SORBEL));
    ASSERT_TRUE(f.Ready());
    QProcess& spooler = f.spooler;
    QDBusConnection bus = QDBusConnection::sessionBus();

    PreparedWindow window;
    ASSERT_TRUE(bus.connect(QLatin1String(bus::kServiceName), QLatin1String(bus::kFactoryPath),
                            QLatin1String(bus::kFactoryInterface), "WindowMessage", &window,
                            SLOT(onMessage(int, uint, int, int))));
    client::SpoolAuto legacy(bus);
    legacy.Call<"Prepare">(11, 77);
    auto holder = std::make_unique<client::SpoolAuto1>(bus);  // keeps the spooler running between spoolctl calls

    // The link is up once the register answers.
    ASSERT_TRUE(WaitFor([&] { return holder->call("InInteraction").value(0).toBool(); }, 20000));

    CtlRun r = Spoolctl({"sign-on", "--op", "1", "--name-op", "Кассир 1", "--password", "5173", "--wait"}, 60000);
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    r = Spoolctl({"sale-art", "--count", "1", "--sum", "6.00", "--art", "5", "--wait"}, 60000);
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("result %1 0").arg(lines[0]));
    std::string info;
    EXPECT_FALSE(holder->Call<"CanExit">(info));  // the receipt is open
    r = Spoolctl({"close", "--sum", "10", "--wait"}, 60000);
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(holder->Call<"CanExit">(info));

    // The last SpoolAuto1 goes: the spooler takes the link down and ends.
    holder.reset();
    EXPECT_TRUE(WaitFor([&] { return spooler.state() == QProcess::NotRunning; }, 20000));
    EXPECT_TRUE(WaitFor([&] { return !window.message.empty(); }, 2000));
    EXPECT_EQ(window.message, (std::vector<int>{11, 1029, 77, 0}));
}

// The register's line goes and comes back on another device (another adapter: here
// the simulator ended and started again on a new pseudo-terminal, which the port
// mapping names for COM7 from then on): the spooler says why and refuses
// sales while the line is closed, opens it again once it is there, signs the cashier
// on again, and the next receipt is sold and printed once.
TEST(AutomationEndToEnd, ARegisterThatComesBackOnANewDeviceIsConnectedAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = dir.filePath("before.txt"), after = dir.filePath("after.txt");
    testing::SpoolerOnRegister f({"er350f", "--print-delay", "100", "--journal", before}, QStringLiteral(SORBEL),
                                 QProcess::ForwardedErrorChannel, {"--protocol", "on"}, [] { testing::StoreCashier(1, "Кассир 1", "5173"); });
    ASSERT_TRUE(f.Ready());
    testing::ResultsClient c;
    client::SpoolAuto1& pos = c.pos;
    const auto cy = [](const char* text) { return Currency::Parse(text); };
    ASSERT_TRUE(WaitFor([&] { return c.Answers(); }, 20000));
    c.Done(pos.Call<"RegOp">(1, "Кассир 1", "5173"));
    c.Done(pos.Call<"AddPayArt">(1, cy("6.00"), cy("6.00"), 5));
    c.Done(pos.Call<"CloseCheck">(cy("10.00"), 0));

    const QString gone = f.device;
    f.EndRegister();
    ASSERT_TRUE(WaitFor([&] { return !c.Answers(); }, 20000));
    EXPECT_EQ(pos.Call<"AddPayArt">(1, cy("6.00"), cy("6.00"), 5), -1);  // refused while the line is closed
    const QString lost = "Связь с COM7 потеряна: устройство " + gone + " отключено (адаптер вынут?)";
    EXPECT_TRUE(WaitFor([&] { return testing::ProtocolLogs(f.StateDir()).contains(lost); }, 10000));
    const QString absent = "Ошибка при открытии COM7: устройства " + gone + " нет";
    EXPECT_TRUE(WaitFor([&] { return testing::ProtocolLogs(f.StateDir()).contains(absent); }, 10000));

    ASSERT_TRUE(f.StartRegisterAgain({"er350f", "--print-delay", "100", "--journal", after}, true));
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(WaitFor([&] { return c.Answers(); }, 30000));
    std::printf("connected again %.1f s after the register came back\n", back.elapsed() / 1000.0);
    c.Done(pos.Call<"AddPayArt">(1, cy("7.00"), cy("7.00"), 5));
    c.Done(pos.Call<"CloseCheck">(cy("20.00"), 0));
    // The register that came back printed the receipt once: the sale, its total and
    // the receipt's end (what it prints waits for nothing: asked again until there).
    const QStringList receipt = {"АРТИКУЛ 5             7.00", "ИТОГ                  7.00", "НАЛИЧНЫМИ            20.00",
                                 "ЧЕК ***0001"};
    EXPECT_TRUE(WaitFor([&] { return testing::FileLines(after).contains(receipt.back()); }, 10000));
    const QStringList tape = testing::FileLines(after);
    for (const QString& line : receipt) EXPECT_EQ(tape.count(line), 1) << line.toStdString();
    const QString log = testing::ProtocolLogs(f.StateDir());
    const qsizetype down = log.indexOf("Связь с кассовым аппаратом прервана");
    EXPECT_GE(down, 0);
    EXPECT_GT(log.indexOf("Связь с кассовым аппаратом установлена", down), down);
    EXPECT_EQ(log.count(absent), 1);  // told once, however often it was tried
}

// The register's mode key is not at P: a sale waits at the register, its id answered
// at once and its result not, while the link stays up; the driver's error for the
// wrong key, repeated every 1.8 s, is told once and then how often it came again. Only
// a person turning the key at the register lets the sale go on.
TEST(AutomationEndToEnd, ASaleWaitsForTheKeyAndItsRepeatedErrorIsToldOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString control = dir.filePath("control");
    testing::SpoolerOnRegister f({"er350f", "--key", "X", "--control", control}, QStringLiteral(SORBEL),
                                 QProcess::ForwardedErrorChannel, {"--protocol", "on"});
    ASSERT_TRUE(f.Ready());
    testing::ResultsClient c;
    ASSERT_TRUE(WaitFor([&] { return c.Answers(); }, 20000));
    const std::int32_t sale = c.pos.Call<"AddPayArt">(1, Currency::Parse("6.00"), Currency::Parse("6.00"), 5);
    ASSERT_GT(sale, 0);
    const QString wrongKey = "Сбой коммуникации 252: (Ключ = X) Возможные причины:  -неверное положение ключа "
                             "/должно быть P/;";
    const auto log = [&] { return testing::ProtocolLogs(f.StateDir()); };
    ASSERT_TRUE(WaitFor([&] { return log().contains("Сообщение выше повторилось еще 10 раз"); }, 60000));
    EXPECT_EQ(log().count(wrongKey), 1);
    EXPECT_EQ(c.results.count(sale), 0u);
    EXPECT_TRUE(c.Answers());
    ASSERT_TRUE(TurnSimulatorKey(control.toStdString(), "P"));
    ASSERT_TRUE(c.Heard(sale, 20000));
    EXPECT_EQ(c.results[sale], 0);
    EXPECT_EQ(log().count(wrongKey), 1);
}

TEST(AutomationEndToEnd, MonitorEndsWithTheSpoolerAndSaysSo) {
    testing::SpoolerOnRegister f({"er350f"}, QStringLiteral(SORBEL));
    ASSERT_TRUE(f.Ready());
    QProcess monitor;
    monitor.start(QStringLiteral(SPOOLCTL), {"monitor"});
    ASSERT_TRUE(WaitFor([&] { return monitor.canReadLine(); }, 20000));
    EXPECT_TRUE(monitor.readLine().startsWith("monitoring "));
    f.spooler.terminate();
    ASSERT_TRUE(WaitFor([&] { return monitor.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(monitor.exitCode(), 3);
    EXPECT_TRUE(monitor.readAllStandardError().contains("the spooler ended"));
}

}  // namespace
}  // namespace tolver::spooler

#include "e2e_test.moc"
