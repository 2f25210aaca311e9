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

#include <signal.h>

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
#include "spooler/linkmachine.h"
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

    // What the register booked that matches pattern: its captured texts joined by a
    // blank, a line each.
    QStringList BookedAs(const char* pattern) const {
        const QRegularExpression re(QString::fromUtf8(pattern));
        QStringList out;
        for (const QString& line : Booked())
            if (const auto m = re.match(line); m.hasMatch()) out << m.capturedTexts().mid(1).join(' ');
        return out;
    }

    // Three sales of two (2 × 4.50, 2 × 1.25, 2 × 2.75) queued, and the spooler told to
    // end (stop) as soon as the first has printed, the second under way. It ends once
    // the sale under way has ended, saying so; it is started again, and the receipt
    // settled with an exact close. Booked then: the sales as "2.000 price" (the
    // register's sale lines read by sale) and the receipt's total (total).
    struct Shutdown {
        QStringList booked, totals;
    };
    Shutdown EndWithSalesQueued(const std::function<void(const std::vector<std::int32_t>& sales)>& stop,
                                const std::function<std::int32_t(const char* price)>& sell, const char* sale,
                                const char* total) {
        std::vector<std::int32_t> sales;
        for (const char* price : kPrices) sales.push_back(sell(price));
        for (const std::int32_t id : sales) EXPECT_GT(id, 0);
        stop(sales);
        EXPECT_TRUE(WaitFor([&] { return f->spooler.state() == QProcess::NotRunning; }, 300000));
        const QString errors = QString::fromUtf8(f->spooler.readAllStandardError());
        EXPECT_TRUE(errors.contains(kTextFinishing)) << errors.toStdString();
        EXPECT_TRUE(testing::StartSpooler(f->spooler, QStringLiteral(SPOOLER), QProcess::SeparateChannels));
        Client next;
        EXPECT_TRUE(next.Connected());
        EXPECT_FALSE(next.CanExit());
        EXPECT_EQ(next.Result(next.pos.Call<"CloseCheck">(Cy("0"), 0)), 0);
        BookedWith(kPrices[0]);  // the receipt's end follows its first sale's line
        WaitFor([&] { return !BookedAs(total).isEmpty(); }, 10000);
        return {BookedAs(sale), BookedAs(total)};
    }
    static constexpr const char* kPrices[] = {"4.50", "1.25", "2.75"};
    static constexpr const char* kTapeSale = R"(^\s*(\d+\.\d{3}) X (\d+\.\d\d)$)";
    static constexpr const char* kTapeTotal = R"(^ИТОГ\s+(\d+\.\d\d)$)";
    static constexpr const char* kJournalSale = R"(^sale art \d+ qty (\d+\.\d{3}) price (\d+\.\d\d) sum)";
    static constexpr const char* kJournalTotal = R"(^close \d+ total (\d+\.\d\d))";

    // The sales of kPrices that booked says were booked, as read by BookedAs, and the
    // receipt's total.
    static std::pair<QStringList, QString> Booking(const std::function<bool(std::size_t)>& booked) {
        QStringList lines;
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < std::size(kPrices); ++i) {
            if (!booked(i)) continue;
            lines << QStringLiteral("2.000 %1").arg(kPrices[i]);
            sum += 2 * Cy(kPrices[i]).raw();
        }
        return {lines, QString::fromStdString(Currency::FromRaw(sum).Format(2))};
    }

    QTemporaryDir dir;
    const QString journal = dir.filePath("journal.txt");
    std::unique_ptr<testing::SpoolerOnRegister> f;
};

// A shutdown (SIGTERM) with three sales queued, on both registers: the spooler ends
// after the sale under way, never in the middle of its keys or frames; the connected
// client is told exactly one result for each of its ids before the spooler leaves the
// bus (the sales not begun are refused, -1); and the register booked whole sales only,
// exactly those told 0.
TEST_F(ReceiptThroughTheSpooler, AShutdownWithSalesQueuedFinishesTheSaleUnderWayAndAnswersEveryId) {
    struct Case {
        const char* device;
        QString module;
        QStringList slow;  // a register slow enough that the second sale is under way
        const char *sale, *total;
    };
    const Case cases[] = {
        {"er350f", QStringLiteral(SORBEL), {"--echo-delay", "400", "--print-delay", "100"}, kTapeSale, kTapeTotal},
        {"rf2160", QStringLiteral(DALVERN), {"--reply-delay", "1500"}, kJournalSale, kJournalTotal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        QFile::remove(journal);
        Start(c.device, c.module, c.slow);
        auto pos = std::make_unique<Client>();
        ASSERT_TRUE(pos->Connected());
        ASSERT_EQ(pos->Result(pos->pos.Call<"RegOp">(1, "Кассир 1", "5173")), 0);
        std::vector<std::int32_t> ids;
        const Shutdown end = EndWithSalesQueued(
            [&](const std::vector<std::int32_t>& sales) {
                ids = sales;
                ASSERT_EQ(pos->Result(sales[0]), 0);
                ASSERT_GT(f->spooler.processId(), 0);  // kill(0) would stop the test's own group
                ::kill(static_cast<pid_t>(f->spooler.processId()), SIGTERM);
            },
            [&](const char* price) { return pos->pos.Call<"AddPayArt">(2, Cy(price), Cy(price), 5); }, c.sale,
            c.total);
        // Every id was told once, before the spooler left the bus (the results wait in
        // this process's connection).
        const auto told = [&](std::int32_t id) { return pos->told.count(id) ? pos->told[id] : 0; };
        EXPECT_TRUE(WaitFor([&] { return std::all_of(ids.begin(), ids.end(), told); }, 5000));
        for (const std::int32_t id : ids) {
            EXPECT_EQ(told(id), 1) << id;
            EXPECT_TRUE(pos->results[id] == 0 || pos->results[id] == -1) << pos->results[id];
        }
        const auto [whole, sum] = Booking([&](std::size_t i) { return told(ids[i]) && pos->results[ids[i]] == 0; });
        EXPECT_EQ(end.booked, whole) << Booked().join('\n').toStdString();
        EXPECT_EQ(end.totals, QStringList{sum}) << Booked().join('\n').toStdString();
        pos.reset();
        f.reset();
    }
}

// The only point-of-sale program dies (SIGKILL) with sales queued: the spooler closes
// with its last client, after the sale under way, and the register booked whole sales
// only, in order from the first.
TEST_F(ReceiptThroughTheSpooler, TheOnlyClientKilledWithSalesQueued) {
    Start("er350f", QStringLiteral(SORBEL), {"--echo-delay", "400", "--print-delay", "100"});
    QProcess monitor;  // the only client
    monitor.start(QStringLiteral(SPOOLCTL), {"monitor"});
    ASSERT_TRUE(WaitFor([&] { return monitor.canReadLine(); }, 20000));
    ASSERT_TRUE(WaitFor([] { return testing::Spoolctl({"in-interaction"}).out.trimmed() == "true"; }, 60000));
    ASSERT_EQ(testing::Spoolctl({"sign-on", "--op", "1", "--name-op", "Кассир 1", "--password", "5173", "--wait"}).code, 0);
    QString heard;
    const Shutdown end = EndWithSalesQueued(
        [&](const std::vector<std::int32_t>& sales) {
            ASSERT_TRUE(WaitFor(
                [&] {
                    heard += QString::fromUtf8(monitor.readAll());
                    return heard.contains(QStringLiteral("OnCommandResult %1 0").arg(sales[0]));
                },
                60000));
            ASSERT_GT(monitor.processId(), 0);
            ::kill(static_cast<pid_t>(monitor.processId()), SIGKILL);
        },
        [](const char* price) {
            return testing::Spoolctl({"sale-art", "--count", "2", "--sum", price, "--art", "5"}).out.split('\n')[0].toInt();
        },
        kTapeSale, kTapeTotal);
    monitor.waitForFinished();
    ASSERT_FALSE(end.booked.isEmpty()) << Booked().join('\n').toStdString();
    const auto [whole, sum] = Booking([&](std::size_t i) { return i < static_cast<std::size_t>(end.booked.size()); });
    EXPECT_EQ(end.booked, whole) << Booked().join('\n').toStdString();
    EXPECT_EQ(end.totals, QStringList{sum}) << Booked().join('\n').toStdString();
}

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
        for (const char* suffix : {"", "-wal"}) {
            if (QFile::exists(QString::fromStdString(from + suffix))) {
                ASSERT_TRUE(QFile::copy(QString::fromStdString(from + suffix), QString::fromStdString(to + suffix)));
            }
        }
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
