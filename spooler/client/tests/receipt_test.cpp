// One customer's receipt never reaches the next, through the Spooler program on both
// simulated registers, as a point-of-sale client sees it and as the register booked it
// (the fiscal register's journal, the key-stroke register's tape): the spooler ended
// with a receipt open and started again, the whole shop restarted, a sale at the
// register's own price before a Z report, and a close whose answer is lost.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include "platform/registry/registry.h"
#include "spooler/client/spoolclient.h"
#include "spooler/client/tests/bus_helpers.h"
#include "spooler/spoolerstate.h"

namespace tolver::spooler {
namespace {

using testing::WaitFor;

Currency Cy(const char* text) { return Currency::Parse(text); }

// A point-of-sale client: its object, the results it was told, and what it waits for.
struct Client : testing::ResultsClient {
    // The register answers the spooler's polls.
    bool Connected() { return WaitFor([&] { return Answers(); }, 60000); }
};

class ReceiptThroughTheSpooler : public ::testing::Test {
protected:
    // The spooler on cashsim device, its journal or tape in a folder of the test's own.
    void Start(const char* device, const QString& module, QStringList more = {}) {
        ASSERT_TRUE(dir.isValid());
        f = std::make_unique<testing::SpoolerOnRegister>(QStringList{device, "--journal", journal} + more, module,
                                                         QProcess::SeparateChannels);
        ASSERT_TRUE(f->Ready());
    }
    // What the register booked so far, a line each.
    QStringList Booked() const {
        QFile file(journal);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
    // Waits until the register has booked a line containing text; the lines then.
    QStringList BookedWith(const QString& text) {
        QStringList lines;
        WaitFor(
            [&] {
                lines = Booked();
                return !lines.filter(text).isEmpty();
            },
            10000);
        return lines;
    }

    QTemporaryDir dir;
    const QString journal = dir.filePath("journal.txt");
    std::unique_ptr<testing::SpoolerOnRegister> f;
};

// The fiscal register: the spooler killed (a crash, a power cut of the PC) with a
// receipt open. The new spooler finds the receipt open and nobody's: no one may exit
// and the next customer's sale is refused until the receipt is closed; the close books
// only the first customer's goods, and the command ids go on past the old ones.
TEST_F(ReceiptThroughTheSpooler, FiscalSpoolerKilledWithAReceiptOpen) {
    Start("rf2160", QStringLiteral(DALVERN));
    std::int32_t sale = 0;
    {
        Client first;
        ASSERT_TRUE(first.Connected());
        sale = first.pos.Call<"AddPayArt">(1, Cy("12.34"), Cy("12.34"), 5);
        ASSERT_EQ(first.Result(sale), 0);
        ASSERT_TRUE(f->RestartSpooler(SIGKILL));
    }
    Client next;
    ASSERT_TRUE(next.Connected());
    EXPECT_FALSE(next.CanExit());
    try {
        next.pos.Call<"AddPayArt">(1, Cy("1"), Cy("1"), 6);
        ADD_FAILURE() << "a sale joined the receipt left open";
    } catch (const client::SpoolError& e) {
        EXPECT_TRUE(e.message().contains("Имеется незавершенный чек")) << e.message().toStdString();
    }
    const std::int32_t close = next.pos.Call<"CloseCheck">(Cy("0"), 0);
    EXPECT_GT(close, sale);  // never an id of the last run
    EXPECT_EQ(next.Result(close), 0);
    EXPECT_TRUE(next.CanExit());
    const std::int32_t bread = next.pos.Call<"AddPayArt">(1, Cy("1"), Cy("1"), 6);
    EXPECT_EQ(next.Result(bread), 0);
    EXPECT_EQ(next.Result(next.pos.Call<"CloseCheck">(Cy("1"), 0)), 0);

    const QStringList receipts = {"sale art 5 qty 1.000 price 12.34 sum 12.34", "close 1 total 12.34 cash",
                                  "sale art 6 qty 1.000 price 1.00 sum 1.00",
                                  "close 2 total 1.00 cash tender 1.00 change 0.00"};
    const QStringList booked = BookedWith("close 2");
    EXPECT_EQ(booked.filter(QRegularExpression("^(sale|close)")), receipts) << booked.join('\n').toStdString();
}

// The key-stroke register: the spooler ended (SIGTERM, as a shutdown does) with a
// receipt open says so, and the receipt is there at the next start.
TEST_F(ReceiptThroughTheSpooler, KeyStrokeSpoolerEndedWithAReceiptOpen) {
    Start("er350f", QStringLiteral(SORBEL));
    {
        Client first;
        ASSERT_TRUE(first.Connected());
        ASSERT_EQ(first.Result(first.pos.Call<"RegOp">(1, "Кассир 1", "5173")), 0);
        ASSERT_EQ(first.Result(first.pos.Call<"AddPayDep">("", 1.0, Cy("12.34"), Cy("12.34"), 1)), 0);
        ASSERT_TRUE(f->RestartSpooler(SIGTERM));
    }
    EXPECT_TRUE(f->errors.contains("Выход при незавершенном чеке")) << f->errors.toStdString();
    Client next;
    ASSERT_TRUE(next.Connected());
    EXPECT_FALSE(next.CanExit());
    EXPECT_EQ(next.Result(next.pos.Call<"CloseCheck">(Cy("0"), 0)), 0);
    EXPECT_TRUE(next.CanExit());
    EXPECT_EQ(next.Result(next.pos.Call<"AddPayDep">("", 1.0, Cy("1"), Cy("1"), 1)), 0);
    EXPECT_EQ(next.Result(next.pos.Call<"CloseCheck">(Cy("2"), 0)), 0);

    const QStringList tape = BookedWith("СДАЧА");
    const QStringList totals = tape.filter(QRegularExpression("^ИТОГ"));
    ASSERT_EQ(totals.size(), 2) << tape.join('\n').toStdString();
    EXPECT_TRUE(totals[0].endsWith("12.34")) << totals[0].toStdString();
    EXPECT_TRUE(totals[1].endsWith("1.00")) << totals[1].toStdString();
}

// The whole shop restarted: the spooler's store says a receipt is open, the register
// has none. The exact close that settles it is refused by the register (-1 to the
// client, nothing booked), and the spooler's receipt ends with it.
TEST_F(ReceiptThroughTheSpooler, AReceiptTheRegisterNoLongerHoldsIsSettledByAnExactClose) {
    Start("rf2160", QStringLiteral(DALVERN));
    ASSERT_TRUE(f->RestartSpooler(SIGKILL, [] {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kSpoolerStateKey, true));
        reg.WriteInteger("CheckOpen", 1);
    }));
    Client pos;
    ASSERT_TRUE(pos.Connected());
    EXPECT_FALSE(pos.CanExit());
    EXPECT_EQ(pos.Result(pos.pos.Call<"CloseCheck">(Cy("0"), 0)), -1);
    EXPECT_TRUE(pos.CanExit());
    EXPECT_EQ(pos.Result(pos.pos.Call<"AddPayArt">(1, Cy("1"), Cy("1"), 6)), 0);
    EXPECT_EQ(pos.Result(pos.pos.Call<"CloseCheck">(Cy("1"), 0)), 0);
    const QStringList booked = BookedWith("close");
    EXPECT_EQ(booked.filter("close"), QStringList{"close 1 total 1.00 cash tender 1.00 change 0.00"});
    EXPECT_FALSE(f->errors.contains("Неправильная команда")) << "an expected refusal raised a box";
}

// A sale at the register's own price (Sum 0) opens the receipt: a Z report closes it
// first, and the register books the report.
TEST_F(ReceiptThroughTheSpooler, ASaleAtTheRegistersPriceIsClosedBeforeAZReport) {
    Start("rf2160", QStringLiteral(DALVERN));
    Client pos;
    ASSERT_TRUE(pos.Connected());
    ASSERT_EQ(pos.Result(pos.pos.Call<"SetArt">(1, 1, 1, Cy("12.34"), "Хлеб", false)), 0);
    const std::int32_t sale = pos.pos.Call<"AddPayArt">(1, Cy("0"), Cy("0"), 1);
    EXPECT_FALSE(pos.CanExit());
    EXPECT_EQ(pos.Result(sale), 0);
    EXPECT_EQ(pos.pos.Call<"GetZReport">("0;"), 0);  // a report is queued without a result of its own
    const QStringList booked = BookedWith("report Z");
    EXPECT_TRUE(pos.CanExit());
    EXPECT_EQ(booked.filter(QRegularExpression("^(sale|close|report)")),
              (QStringList{"sale art 1 qty 1.000 price 12.34 sum 12.34", "close 1 total 12.34 cash", "report Z daily"}))
        << booked.join('\n').toStdString();
}

// The register books a close and its answer never comes: the client is told -1 after
// the close's time-out, and the receipt stays open (it may still be there). The next
// customer's sale and tender then go through as the register has them: the driver
// no longer counts the first customer's goods in the total.
TEST_F(ReceiptThroughTheSpooler, ACloseWhoseAnswerIsLost) {
    // The register starts in X: the mode switch, the sale, then the close (command 3).
    Start("rf2160", QStringLiteral(DALVERN), {"--mode", "2", "--faults", "cmd 3 ack-only"});
    Client pos;
    ASSERT_TRUE(pos.Connected());
    ASSERT_EQ(pos.Result(pos.pos.Call<"AddPayArt">(1, Cy("12.34"), Cy("12.34"), 5)), 0);
    const std::int32_t close = pos.pos.Call<"CloseCheck">(Cy("20"), 0);
    EXPECT_EQ(pos.Result(close, 120000), -1);
    EXPECT_FALSE(pos.CanExit());
    EXPECT_EQ(pos.Result(pos.pos.Call<"AddPayArt">(1, Cy("1"), Cy("1"), 6)), 0);
    EXPECT_EQ(pos.Result(pos.pos.Call<"CloseCheck">(Cy("1"), 0)), 0);
    EXPECT_TRUE(pos.CanExit());
    const QStringList booked = BookedWith("close 2");
    EXPECT_EQ(booked.filter("close"), (QStringList{"close 1 total 12.34 cash tender 20.00 change 7.66",
                                                   "close 2 total 1.00 cash tender 1.00 change 0.00"}));
}

}  // namespace
}  // namespace tolver::spooler
