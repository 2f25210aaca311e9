// cashsim: plays a cash register on a pseudo-terminal until stopped (SIGINT,
// SIGTERM). It prints the pseudo-terminal's path on the first line of its output;
// put that path into the registry value "COMn" under "\Software\Norvale\Spooler\Ports"
// (HKEY_LOCAL_MACHINE) and open COMn.
//
//   cashsim er350f [--key P|X|Z|П|МС] [--id TEXT] [--echo-delay MS] [--print-delay MS]
//                  [--no-print-copy] [--faults SCRIPT] [--control SOCKET] [--journal FILE]
//                  [--verbose]
//   cashsim rf2160 [--version TEXT] [--id TEXT] [--mode 0..5] [--ack-delay MS]
//                  [--reply-delay MS] [--print-delay MS] [--lock EE DD] [--faults SCRIPT]
//                  [--journal FILE] [--verbose]
//
// --control SOCKET opens a Unix socket on which the line "key P|X|Z|П|МС" turns the
// register's mode key, as its operator would; cashsim answers "ok" once it has.
// --journal FILE writes what the register books, a line each, as it books it: the
// fiscal register's journal, the key-stroke register's printed tape.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/exception.h"
#include "sim/er350f/samser350fsim.h"
#include "sim/rf2160/rf2160sim.h"
#include "sim/simpty.h"
#include "sim/simrun.h"

using namespace tolver;

namespace {

// Set only by OnSignal and handed to RunSimulator as its stop flag, so SIGINT or SIGTERM ends the
// run loop and lets main return 0.
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

// Reads a whole, non-negative decimal number or throws with the option's name: "250" gives 250,
// "25x" fails because stoi used 2 of 3 characters, and "" fails because stoi throws, so v keeps
// its -1.
int ToInt(const std::string& option, const std::string& value) {
    std::size_t used = 0;
    int v = -1;
    try {
        v = std::stoi(value, &used);
    } catch (const std::exception&) {
    }
    if (used != value.size() || v < 0) throw Exception(option + ": not a number: " + value);
    return v;
}

// Shows the traffic on standard error as it goes.
class TVerbose {
public:
    // rx_ and tx_ count the entries already printed, so each Report prints only the bytes added to
    // Received() and Sent() since the previous call.
    explicit TVerbose(const TSimDevice& d) : d_(d) {}
    void Report() {
        for (; rx_ < d_.Received().size(); ++rx_)
            std::fprintf(stderr, "%lld <- %02X\n", static_cast<long long>(d_.Received()[rx_].time), d_.Received()[rx_].byte);
        for (; tx_ < d_.Sent().size(); ++tx_)
            std::fprintf(stderr, "%lld -> %02X\n", static_cast<long long>(d_.Sent()[tx_].time), d_.Sent()[tx_].byte);
    }

private:
    const TSimDevice& d_;
    std::size_t rx_ = 0, tx_ = 0;
};

// The mode key position of a name, 0 for none.
std::uint8_t KeyPosOfName(const std::string& name) {
    for (const er350f::TModeRow& m : er350f::kModes)
        if (name == m.name) return static_cast<std::uint8_t>(m.mode);
    return 0;
}

// The control socket: commands of one line each, served between two pumps of the
// line, so that a key turned here holds for every byte the register answers next.
class TControl {
public:
    // The path must leave room for the terminating NUL: addr is zero-filled and copy() writes no
    // NUL of its own.
    explicit TControl(std::string path) : path_(std::move(path)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path_.size() >= sizeof addr.sun_path) throw Exception("--control: path too long");
        path_.copy(addr.sun_path, path_.size());
        ::unlink(path_.c_str());
        // Non-blocking, so the accept4 loop in Serve returns at once when nobody is connecting and
        // never stalls the pump.
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0)
            throw Exception("--control: cannot listen on " + path_);
    }
    // Closes every client, then the listener, and removes the socket path so the next run can bind
    // it again.
    ~TControl() {
        for (const Client& c : clients_) ::close(c.fd);
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }

    // Takes new connections and answers every complete line with handle's reply.
    void Serve(const std::function<std::string(const std::string&)>& handle) {
        // Drains every pending connection; accept4 returns -1 once none waits. Accepted sockets
        // are non-blocking, so a read with no data gives -1 and that client is neither fed nor
        // closed.
        for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
            clients_.push_back({c, {}});
        for (auto it = clients_.begin(); it != clients_.end();) {
            char buf[256];
            const ssize_t n = ::read(it->fd, buf, sizeof buf);
            if (n > 0) it->in.append(buf, static_cast<std::size_t>(n));
            // Answers each complete line in arrival order; an unterminated tail stays in `in` for
            // the next call. A failed write stops answering, and the remaining lines wait for the
            // next call.
            for (std::size_t eol; (eol = it->in.find('\n')) != std::string::npos;) {
                const std::string reply = handle(it->in.substr(0, eol)) + "\n";
                it->in.erase(0, eol + 1);
                if (::write(it->fd, reply.data(), reply.size()) < 0) break;
            }
            // n == 0 means the peer closed, but lines already read before that are still answered.
            // More than 4096 bytes with no newline also drops the client, which bounds the buffer.
            if (n == 0 || it->in.size() > 4096) {
                ::close(it->fd);
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // One connection: `in` holds the bytes received that do not yet end in a newline.
    struct Client {
        int fd;
        std::string in;
    };
    std::string path_;
    int fd_ = -1;
    std::vector<Client> clients_;
};

// Applies the options in order, so a repeated option takes its last value. value() advances i past
// the value it returns, so the loop skips it, and it throws when the option is the last word.
std::unique_ptr<TSimDevice> MakeSamsER350F(const std::vector<std::string>& args) {
    auto sim = std::make_unique<TSamsER350FSim>();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw Exception(a + ": value missing");
            return args[++i];
        };
        if (a == "--key") {
            // An unknown name gives 0 and is refused here rather than passed on as a key position.
            const std::uint8_t pos = KeyPosOfName(value());
            if (!pos) throw Exception("--key: one of P, X, Z, П, МС");
            sim->SetKeyPos(pos);
        } else if (a == "--id") {
            sim->SetId(value());
        } else if (a == "--echo-delay") {
            sim->SetEchoDelay(ToInt(a, value()));
        } else if (a == "--print-delay") {
            sim->SetPrintDelay(ToInt(a, value()));
        } else if (a == "--no-print-copy") {
            sim->SetPrintCopy(false);
        } else if (a == "--faults") {
            sim->AddFaults(ParseSamsER350FFaults(value()));
        } else {
            throw Exception("unknown option " + a);
        }
    }
    return sim;
}

// Same option loop as the ER-350F, with this register's options.
std::unique_ptr<TSimDevice> MakeRf2160(const std::vector<std::string>& args) {
    auto sim = std::make_unique<TRf2160Sim>();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw Exception(a + ": value missing");
            return args[++i];
        };
        if (a == "--version") {
            sim->SetVersion(value());
        } else if (a == "--id") {
            sim->SetDeviceId(value());
        } else if (a == "--mode") {
            // ToInt has already rejected negatives, so only the upper bound of 0..5 is checked
            // here.
            const int mode = ToInt(a, value());
            if (mode > 5) throw Exception("--mode: 0 to 5");
            sim->SetMode(static_cast<std::uint8_t>(mode));
        } else if (a == "--ack-delay") {
            sim->SetAckDelay(ToInt(a, value()));
        } else if (a == "--reply-delay") {
            sim->SetReplyDelay(ToInt(a, value()));
        } else if (a == "--print-delay") {
            sim->SetPrintDelay(ToInt(a, value()));
        } else if (a == "--lock") {
            // Two words, error then detail. They are wrapped in a one-item fault script ("at 0
            // status 80 02") so the pair is parsed and checked exactly as in a script. Then the
            // first item's error and detail are set directly as the register's state.
            const std::string error = value();
            const std::string detail = value();
            const auto flags = ParseRf2160Faults("at 0 status " + error + " " + detail);
            sim->SetError(flags[0].error, flags[0].detail);
        } else if (a == "--faults") {
            sim->AddFaults(ParseRf2160Faults(value()));
        } else {
            throw Exception("unknown option " + a);
        }
    }
    return sim;
}

// Milliseconds since cashsim started: the times of a fault script ("at 5000 ...")
// count from the start.
class TSinceStartClock : public TClock {
public:
    // If the clock was made at system time 1,000,000, then at 1,005,000 NowMs gives 5000 and a
    // fault "at 5000" is due.
    std::int64_t NowMs() override { return SystemClock().NowMs() - start_; }
    void SleepMs(int ms) override { SystemClock().SleepMs(ms); }
    bool RealTime() const override { return true; }

private:
    std::int64_t start_ = SystemClock().NowMs();
};

// name is matched against argv[1], title is shown by Usage, and make parses the remaining device
// options.
struct TDeviceKind {
    const char* name;
    const char* title;
    std::function<std::unique_ptr<TSimDevice>(const std::vector<std::string>&)> make;
};

const TDeviceKind kDevices[] = {
    {"er350f", "Samsung ER-350F STU (key strokes)", MakeSamsER350F},
    {"rf2160", "fiscal register \"РФ 2160\" (checksummed frames)", MakeRf2160},
};

// The 2 becomes the exit status for a missing or unknown device name.
int Usage() {
    std::fprintf(stderr, "usage: cashsim DEVICE [options] [--verbose]\n");
    for (const TDeviceKind& d : kDevices) std::fprintf(stderr, "  %-8s %s\n", d.name, d.title);
    std::fprintf(stderr,
                 "er350f options: --key P|X|Z|П|МС  --id TEXT  --echo-delay MS  --print-delay MS\n"
                 "                --no-print-copy  --faults \"key 3 drop-echo; query 2 error E1; at 5000 silent 6000\"\n"
                 "                --control SOCKET (the line \"key X\" turns the mode key)\n"
                 "                --journal FILE (the printed tape, a line each)\n"
                 "rf2160 options: --version 26.10.0|2160.01.02|2160.01.03|2160.01.O|TEXT  --id TEXT  --mode 0..5\n"
                 "                --ack-delay MS  --reply-delay MS  --print-delay MS  --lock 80 02\n"
                 "                --faults \"cmd 2 nak 3; frame 4 no-ack; cmd 5 error 20 01; at 9000 status 80 02\"\n"
                 "                --journal FILE (what the register books, a line each)\n");
    return 2;
}

}  // namespace

// argv[1] picks the device. --verbose, --control and --journal are taken out here; every other
// word goes to the device's parser, which rejects what it does not know. A --control or --journal
// with no value after it also lands there and is rejected as an unknown option.
int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const TDeviceKind* kind = nullptr;
    for (const TDeviceKind& d : kDevices)
        if (std::strcmp(argv[1], d.name) == 0) kind = &d;
    if (!kind) return Usage();
    std::vector<std::string> args;
    bool verbose = false;
    std::string control, journal;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else if (std::strcmp(argv[i], "--control") == 0 && i + 1 < argc)
            control = argv[++i];
        else if (std::strcmp(argv[i], "--journal") == 0 && i + 1 < argc)
            journal = argv[++i];
        else
            args.emplace_back(argv[i]);
    }
    try {
        // Options are parsed before the pseudo-terminal is opened, so a bad option fails before
        // any path is printed.
        std::unique_ptr<TSimDevice> device = kind->make(args);
        TSimPty pty;
        // Zero-initialized, so no flags and an empty mask; the handler only sets g_stop.
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
        // The control socket is ready once the path is printed.
        std::unique_ptr<TControl> controlSocket;
        // The dynamic_casts decide which extras this device supports: only the ER-350F has a mode
        // key, and each register exposes its own booked lines.
        auto* er350f = dynamic_cast<TSamsER350FSim*>(device.get());
        if (!control.empty()) {
            if (!er350f) throw Exception("--control: this register has no mode key");
            controlSocket = std::make_unique<TControl>(control);
        }
        auto* rf2160 = dynamic_cast<TRf2160Sim*>(device.get());
        // Stays null without --journal; fclose runs when it goes out of scope.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> journalFile(nullptr, &std::fclose);
        // Points at the device's journal or tape, which the device appends to as it books.
        // journalled counts the lines already written to the file.
        const std::vector<std::string>* booked = rf2160 ? &rf2160->Journal() : er350f ? &er350f->Tape() : nullptr;
        if (!journal.empty()) {
            if (!booked) throw Exception("--journal: this register keeps no journal");
            journalFile.reset(std::fopen(journal.c_str(), "w"));
            if (!journalFile) throw Exception("--journal: cannot write " + journal);
        }
        std::size_t journalled = 0;
        // Flushed at once because stdout is fully buffered when it is a pipe, and whoever reads
        // the path must see it before opening the line.
        std::printf("%s\n", pty.SlavePath().c_str());
        std::fflush(stdout);
        TVerbose log(*device);
        // Only "key NAME" is understood. er350f is non-null whenever this runs, because a control
        // socket exists only for that device.
        const auto command = [&](const std::string& line) -> std::string {
            if (line.rfind("key ", 0) == 0) {
                const std::uint8_t pos = KeyPosOfName(line.substr(4));
                if (!pos) return "error: key P|X|Z|П|МС";
                er350f->SetKeyPos(pos);
                if (verbose) std::fprintf(stderr, "key %s\n", line.substr(4).c_str());
                return "ok";
            }
            return "error: unknown command";
        };
        TSinceStartClock clock;
        // Runs between pumps: traffic first, then control commands, then new journal lines. The
        // file is flushed after each batch, so a reader follows it line by line.
        RunSimulator(pty, *device, clock, g_stop, [&] {
            if (verbose) log.Report();
            if (controlSocket) controlSocket->Serve(command);
            if (journalFile && journalled < booked->size()) {
                for (; journalled < booked->size(); ++journalled)
                    std::fprintf(journalFile.get(), "%s\n", (*booked)[journalled].c_str());
                std::fflush(journalFile.get());
            }
        });
    } catch (const std::exception& e) {
        // Any option, socket, journal or run failure ends up here, is reported on standard error,
        // and exits with status 1.
        std::fprintf(stderr, "cashsim: %s\n", e.what());
        return 1;
    }
    return 0;
}
