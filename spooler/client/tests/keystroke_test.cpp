// The key-stroke register's keys cut part-way, through the Spooler program with
// Sorbel.csh on cashsim er350f, as the clients were told and as the register's tape
// booked it: the adapter pulled in the middle of a sale's keys and plugged back, then
// the settling close; and a key that the register refuses while two clients sell.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/registry/registry.h"
#include "spooler/client/spoolclient.h"
#include "spooler/client/tests/bus_helpers.h"

namespace tolver::spooler {
namespace {

using testing::WaitFor;

Currency Cy(const char* text) { return Currency::Parse(text); }

// A USB-serial adapter between the spooler and the simulated register: a
// pseudo-terminal of its own, behind the stable name that COM7 names, relaying bytes
// both ways to the register's. Pulled, its side goes with its name (the spooler sees
// the hang-up) and what the register sends meanwhile is lost; plugged, a new one comes
// behind the same name. It can pull itself right after it relayed a chosen key, or
// just say that it did.
class TAdapter {
public:
    TAdapter(const std::string& registerPty, QString name) : name_(std::move(name)) {
        register_ = ::open(registerPty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ready_ = register_ >= 0 && Plug();
        thread_ = std::thread([this] { Run(); });
    }
    ~TAdapter() {
        stop_ = true;
        thread_.join();
        Unplug();
        if (register_ >= 0) ::close(register_);
    }
    bool Ready() const { return ready_; }

    // Watches for the PC sending `key` as the next key after `after` (the key-position
    // queries between keys left out); once relayed, Seen() and, with pull, pulled.
    void WatchFor(std::uint8_t after, std::uint8_t key, bool pull) {
        std::lock_guard<std::mutex> lock(mutex_);
        trigger_ = {after, key};
        armed_ = true;
        pull_ = pull;
    }
    bool Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    bool Pulled() {
        std::lock_guard<std::mutex> lock(mutex_);
        return master_ < 0;
    }
    // A new pseudo-terminal behind the name.
    bool Plug() {
        std::lock_guard<std::mutex> lock(mutex_);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char path[128];
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, path, sizeof path) != 0) {
            if (master >= 0) ::close(master);
            return false;
        }
        // Its own slave kept open and raw: the spooler's closing and opening it again
        // is no hang-up, and no byte is taken by the line discipline.
        slave_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) return false;
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        master_ = master;
        return QFile::link(QString::fromLocal8Bit(path), name_);
    }

private:
    void Unplug() {
        QFile::remove(name_);
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        master_ = slave_ = -1;
    }
    void Run() {
        constexpr std::uint8_t kQuery = 0x02;
        std::uint8_t last = 0;  // the last key the PC sent
        while (!stop_) {
            int master;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                master = master_;
            }
            pollfd fds[2] = {{register_, POLLIN, 0}, {master, POLLIN, 0}};
            if (::poll(fds, master >= 0 ? 2 : 1, 20) <= 0) continue;
            unsigned char buf[256];
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(register_, buf, sizeof buf);
                if (n > 0 && master >= 0) (void)!::write(master, buf, static_cast<std::size_t>(n));
            }
            if (master < 0 || !(fds[1].revents & POLLIN)) continue;
            const ssize_t n = ::read(master, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                (void)!::write(register_, &buf[i], 1);
                if (buf[i] == kQuery) continue;
                std::lock_guard<std::mutex> lock(mutex_);
                if (armed_ && last == trigger_.first && buf[i] == trigger_.second) {
                    armed_ = false;
                    seen_ = true;
                    if (pull_) {
                        Unplug();  // the rest of what the PC wrote never reaches the register
                        break;
                    }
                }
                last = buf[i];
            }
        }
    }

    const QString name_;
    int register_ = -1;
    int master_ = -1, slave_ = -1;
    bool ready_ = false;
    std::mutex mutex_;
    std::pair<std::uint8_t, std::uint8_t> trigger_{};
    bool armed_ = false, pull_ = false, seen_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class KeyStrokeRegister : public ::testing::Test {
protected:
    // The spooler on cashsim er350f with simArgs, the protocol log on; with an adapter
    // in the line when asked.
    void Start(QStringList simArgs, bool adapter = false) {
        ASSERT_TRUE(dir.isValid());
        f = std::make_unique<testing::SpoolerOnRegister>(
            simArgs + QStringList{"--journal", tape}, QStringLiteral(SORBEL), QProcess::ForwardedErrorChannel,
            QStringList{"--protocol", "on"}, [&] {
                if (!adapter) return;
                // Between the stable name and the register's pseudo-terminal.
                TRegistry reg(HKEY_LOCAL_MACHINE);
                ASSERT_TRUE(reg.OpenKey("\\Software\\Norvale\\Spooler\\Ports", false));
                const QString name = QString::fromStdString(reg.ReadString("COM7"));
                const QString pty = QFile::symLinkTarget(name);
                ASSERT_TRUE(QFile::remove(name));
                line = std::make_unique<TAdapter>(pty.toStdString(), name);
                ASSERT_TRUE(line->Ready());
            });
        ASSERT_TRUE(f->Ready());
    }
    // The tape once it holds a line matching pattern (within 20 s).
    QStringList TapeWith(const QString& pattern) {
        QStringList lines;
        WaitFor(
            [&] {
                lines = testing::FileLines(tape);
                return !lines.filter(QRegularExpression(pattern)).isEmpty();
            },
            20000);
        return lines;
    }
    QString Log() const { return testing::ProtocolLogs(f->StateDir()); }
    // The lines matching pattern, one text.
    static std::string Lines(const QStringList& lines, const QString& pattern) {
        return lines.filter(QRegularExpression(pattern)).join('\n').toStdString();
    }

    QTemporaryDir dir;
    const QString tape = dir.filePath("tape.txt");
    std::unique_ptr<TAdapter> line;
    std::unique_ptr<testing::SpoolerOnRegister> f;
};

// The adapter pulled after the first digit of a price went out (3 x 12.34 of article 5:
// 7, 3, 86, 5, 115, then 1 and no more) and plugged back. The client of that sale is
// told -1; after the reopen the sale's own remaining keys go first, so the register
// books it as asked, and the settling close of the README closes exactly what the
// client can explain: 6.00 + 37.02. No line at a price that nobody sent.
TEST_F(KeyStrokeRegister, TheAdapterPulledInTheMiddleOfASalesKeys) {
    ASSERT_NO_FATAL_FAILURE(Start({"er350f", "--echo-delay", "120"}, true));
    testing::ResultsClient c;
    ASSERT_TRUE(WaitFor([&] { return c.Answers(); }, 30000));
    c.Done(c.pos.Call<"AddPayArt">(1, Cy("6.00"), Cy("6.00"), 5));

    line->WatchFor(115, 18, true);  // the article key, then the digit 1
    const std::int32_t cut = c.pos.Call<"AddPayArt">(3, Cy("12.34"), Cy("12.34"), 5);
    ASSERT_GT(cut, 0);
    ASSERT_TRUE(WaitFor([&] { return line->Pulled(); }, 20000));
    EXPECT_EQ(c.Result(cut), -1);  // the outcome is not known
    ASSERT_TRUE(WaitFor([&] { return Log().contains("Связь с COM7 потеряна"); }, 10000));

    ASSERT_TRUE(line->Plug());
    ASSERT_TRUE(WaitFor([&] { return c.Answers(); }, 30000));
    const std::int32_t settle = c.pos.Call<"CloseCheck">(Cy("0"), 0);
    EXPECT_EQ(c.Result(settle), 0);
    EXPECT_TRUE(c.CanExit());

    EXPECT_EQ(Lines(TapeWith("^ИТОГ"), "^АРТИКУЛ|X|^ИТОГ|^НАЛИЧНЫМИ"),
              "АРТИКУЛ 5             6.00\n  3.000 X 12.34\nАРТИКУЛ 5            37.02\n"
              "ИТОГ                 43.02\nНАЛИЧНЫМИ            43.02");
}

// The spooler ends (SIGTERM) in the middle of a sale's keys (2 x 2.75 of article 5, cut
// after the first digit of its price): it keys the sale to its end before it closes the
// line, so the settling close at the next start books 6.00 + 5.50 as they were sent.
TEST_F(KeyStrokeRegister, TheSpoolerEndedInTheMiddleOfASalesKeys) {
    ASSERT_NO_FATAL_FAILURE(Start({"er350f", "--echo-delay", "1000"}, true));
    {
        testing::ResultsClient c;
        ASSERT_TRUE(WaitFor([&] { return c.Answers(); }, 30000));
        c.Done(c.pos.Call<"AddPayArt">(1, Cy("6.00"), Cy("6.00"), 5));
        line->WatchFor(115, 19, false);  // the article key, then the digit 2
        ASSERT_GT(c.pos.Call<"AddPayArt">(2, Cy("2.75"), Cy("2.75"), 5), 0);
        ASSERT_TRUE(WaitFor([&] { return line->Seen(); }, 20000));
        ASSERT_TRUE(f->RestartSpooler(SIGTERM));
    }
    testing::ResultsClient d;
    ASSERT_TRUE(WaitFor([&] { return d.Answers(); }, 30000));
    EXPECT_EQ(d.Result(d.pos.Call<"CloseCheck">(Cy("0"), 0)), 0);
    EXPECT_EQ(Lines(TapeWith("^ИТОГ"), "^АРТИКУЛ|X|^ИТОГ"),
              "АРТИКУЛ 5             6.00\n  2.000 X 2.75\nАРТИКУЛ 5             5.50\nИТОГ                 11.50");
}

// The register answers the last key of client A's sale with E3 in place of its echo:
// the error is told with its own text and acknowledged, A is told -1 and nothing of its
// sale is booked; client B, selling once A had its result, sells and closes as asked.
TEST_F(KeyStrokeRegister, AKeyRefusedWhileTwoClientsSell) {
    // Key 1 the spooler's keyboard unlock, 2..11 the sign-on, 12..18 A's sale.
    ASSERT_NO_FATAL_FAILURE(Start({"er350f", "--faults", "key 18 error E3"}));
    testing::ResultsClient a, b;
    ASSERT_TRUE(WaitFor([&] { return a.Answers(); }, 30000));
    a.Done(a.pos.Call<"RegOp">(1, "Кассир 1", "5173"));
    EXPECT_EQ(a.Result(a.pos.Call<"AddPayArt">(1, Cy("6.00"), Cy("6.00"), 5)), -1);

    b.Done(b.pos.Call<"AddPayArt">(1, Cy("7.00"), Cy("7.00"), 5));
    b.Done(b.pos.Call<"CloseCheck">(Cy("0"), 0));
    EXPECT_EQ(Lines(TapeWith("^ИТОГ"), "^АРТИКУЛ|^ИТОГ"), "АРТИКУЛ 5             7.00\nИТОГ                  7.00");
    EXPECT_TRUE(Log().contains("Переполнение фискальной памяти"));
    EXPECT_FALSE(Log().contains("не получено"));
}

}  // namespace
}  // namespace tolver::spooler
