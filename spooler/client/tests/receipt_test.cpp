// One customer's receipt never reaches the next, through the Spooler program on both
// simulated registers, as a point-of-sale client sees it and as the register booked it
// (the fiscal register's journal, the key-stroke register's tape): the spooler ended
// with a receipt open and started again, the whole shop restarted, a sale at the
// register's own price before a Z report, a close whose answer is lost, and a registry
// store that will not take the spooler's state (a full disk, another program holding
// it busy).

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/registry/held_store.h"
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
    // The spooler on cashsim device, its journal or tape in a folder of the test's own;
    // prepare runs just before the spooler starts.
    void Start(const char* device, const QString& module, QStringList more = {},
               const std::function<void()>& prepare = {}) {
        ASSERT_TRUE(dir.isValid());
        f = std::make_unique<testing::SpoolerOnRegister>(QStringList{device, "--journal", journal} + more, module,
                                                         QProcess::SeparateChannels, QStringList{}, prepare);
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

// The registry store on a file system that is full: the sale that would open the next
// customer's receipt is refused at the call (-1, nothing queued, nobody's exit held
// up), so that after a crash and a new start the customer after that one gets a
// receipt of their own: the register books no sale that the spooler could not record.
TEST_F(ReceiptThroughTheSpooler, FiscalStoreOnAFullDisk) {
    const QString mount = dir.filePath("store");
    const QString filler = mount + "/filler";
    ASSERT_TRUE(QDir().mkpath(mount));
    if (::mount("tmpfs", qPrintable(mount), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here (" << std::strerror(errno)
                     << "): mounting needs root";
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(qPrintable(path), MNT_DETACH); }
    } unmount{mount};
    Start("rf2160", QStringLiteral(DALVERN), {}, [&] {
        // The store as spooler-setup left it, moved onto the small file system.
        const std::string from = RegistryPath();
        const std::string to = (mount + "/registry.db").toStdString();
        for (const char* suffix : {"", "-wal"})
            if (QFile::exists(QString::fromStdString(from + suffix)))
                ASSERT_TRUE(QFile::copy(QString::fromStdString(from + suffix), QString::fromStdString(to + suffix)));
        ::setenv("TOLVER_REGISTRY", to.c_str(), 1);
    });
    {
        Client first;
        ASSERT_TRUE(first.Connected());
        ASSERT_EQ(first.Result(first.pos.Call<"AddPayArt">(1, Cy("1"), Cy("1"), 6)), 0);
        ASSERT_EQ(first.Result(first.pos.Call<"CloseCheck">(Cy("1"), 0)), 0);
        {
            std::ofstream fill(filler.toStdString(), std::ios::binary);
            const std::vector<char> block(4096, 'x');
            while (fill.write(block.data(), block.size()) && fill.flush()) {
            }
        }
        Client second;
        const std::int32_t sale = second.pos.Call<"AddPayArt">(1, Cy("12.34"), Cy("12.34"), 5);
        EXPECT_EQ(sale, -1);
        EXPECT_EQ(second.Result(sale), -99) << "the sale was queued, and its result came";
        EXPECT_TRUE(second.CanExit());
        ASSERT_TRUE(f->RestartSpooler(SIGKILL, [&] { QFile::remove(filler); }));
    }
    EXPECT_TRUE(f->errors.contains("Отказ: AddPayArt(1, 12.34, 12.34, 5): состояние спулера не записано: "))
        << f->errors.toStdString();
    Client next;
    ASSERT_TRUE(next.Connected());
    EXPECT_TRUE(next.CanExit());
    EXPECT_EQ(next.Result(next.pos.Call<"AddPayArt">(1, Cy("8"), Cy("8"), 6)), 0);
    EXPECT_EQ(next.Result(next.pos.Call<"CloseCheck">(Cy("8"), 0)), 0);
    const QStringList booked = BookedWith("close 2");
    EXPECT_EQ(booked.filter(QRegularExpression("^(sale|close)")),
              (QStringList{"sale art 6 qty 1.000 price 1.00 sum 1.00", "close 1 total 1.00 cash tender 1.00 change 0.00",
                           "sale art 6 qty 1.000 price 8.00 sum 8.00", "close 2 total 8.00 cash tender 8.00 change 0.00"}))
        << booked.join('\n').toStdString();
}

// Another program holds the store busy from before the spooler starts: the spooler
// reads its setup and takes up its driver all the same, a sale is refused at the call
// while no block of ids can be stored, and no bus call waits long for the store (the
// longest is printed). Once the store is free the receipt goes through.
TEST_F(ReceiptThroughTheSpooler, FiscalStoreHeldBusy) {
    HeldStore held;
    Start("rf2160", QStringLiteral(DALVERN), {}, [&] { ASSERT_TRUE(held.Hold()); });
    Client pos;
    ASSERT_TRUE(pos.Connected());
    qint64 longest = 0;
    const auto timed = [&](const std::function<void()>& call) {
        QElapsedTimer clock;
        clock.start();
        call();
        longest = std::max(longest, clock.elapsed());
    };
    timed([&] { EXPECT_EQ(pos.pos.Call<"AddPayArt">(1, Cy("12.34"), Cy("12.34"), 5), -1); });
    timed([&] { EXPECT_TRUE(pos.CanExit()); });
    timed([&] { EXPECT_TRUE(pos.Answers()); });
    std::cout << "longest bus call with the store held busy: " << longest << " ms" << std::endl;
    RecordProperty("longest_bus_call_ms", static_cast<int>(longest));
    held.Release();
    const std::int32_t sale = pos.pos.Call<"AddPayArt">(1, Cy("8"), Cy("8"), 6);
    EXPECT_EQ(pos.Result(sale), 0);
    EXPECT_EQ(pos.Result(pos.pos.Call<"CloseCheck">(Cy("8"), 0)), 0);
    const QStringList booked = BookedWith("close 1");
    EXPECT_EQ(booked.filter(QRegularExpression("^(sale|close)")),
              (QStringList{"sale art 6 qty 1.000 price 8.00 sum 8.00", "close 1 total 8.00 cash tender 8.00 change 0.00"}))
        << booked.join('\n').toStdString();
    f->spooler.kill();
    f->spooler.waitForFinished();
    EXPECT_TRUE(QString::fromUtf8(f->spooler.readAllStandardError()).contains("номера команд не записаны: "));
}

}  // namespace
}  // namespace tolver::spooler
