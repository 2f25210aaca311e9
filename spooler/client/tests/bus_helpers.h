#pragma once
// What the client tests share: waiting while this process's event loop runs (the
// server under test may live in it), spoolctl runs, and the real spooler set up for
// a driver module on a simulated register.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <functional>
#include <map>

#include "platform/registry/temp_registry.h"
#include "spooler/automation/automationbus.h"
#include "spooler/client/spoolclient.h"
#include "spooler/setupstore.h"
#include "platform/testing/run_until.h"

namespace tolver::spooler::testing {

inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) { return testutil::RunUntil(done, ms); }

// The lines of a text file (a register's journal), none when it cannot be read.
inline QStringList FileLines(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                          : QStringList();
}

// The spooler's protocol logs in its state folder, the days in name order.
inline QString ProtocolLogs(const QString& stateDir) {
    QString text;
    const QDir dir(stateDir);
    for (const QString& name : dir.entryList({"*_Spooler.log.txt"}, QDir::Files, QDir::Name))
        text += FileLines(dir.filePath(name)).join(QLatin1Char(10)) + QLatin1Char(10);
    return text;
}

struct CtlRun {
    int code;
    QString out, err;
};

inline CtlRun Spoolctl(const QStringList& args, int ms = 30000) {
    QProcess p;
    p.start(QStringLiteral(SPOOLCTL), args);
    // A run still going after ms is stopped and reported with code -1.
    const bool ended = WaitFor([&] { return p.state() == QProcess::NotRunning; }, ms);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    return {ended ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A tool of the build run to its end; true for exit code 0.
inline bool RunTool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The build's tools that set a spooler up.
struct SetupTools {
    QString regsvr, regtool, spoolerSetup;
};

// cashsim started with args; the path of its pseudo-terminal, empty when it did not start.
inline QString StartRegister(QProcess& sim, const QString& cashsim, const QStringList& args) {
    sim.start(cashsim, args);
    if (!sim.waitForReadyRead(10000)) return {};
    const QString pty = QString::fromUtf8(sim.readLine()).trimmed();
    return pty.startsWith("/dev/") ? pty : QString();
}

// COMn naming the register's pseudo-terminal, entered with tolver-reg as a user would.
inline bool MapPort(const QString& regtool, const QString& pty, int com) {
    const QByteArray port = "COM" + QByteArray::number(com);
    return RunTool(regtool, {"import", "-"},
                   "Windows Registry Editor Version 5.00\n\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\Norvale\\Spooler\\Ports]\n\"" + port + "\"=\"" + pty.toUtf8() +
                       "\"\n");
}

// The driver module installed, COMn naming the register's pseudo-terminal, and the
// spooler's setup choosing the module with its own default settings (and setupArgs
// of spooler-setup).
inline bool ChooseDriver(const SetupTools& tools, const QString& module, const QString& pty, int com,
                         const QStringList& setupArgs = {}) {
    return RunTool(tools.regsvr, {module}) && MapPort(tools.regtool, pty, com) &&
           RunTool(tools.spoolerSetup, QStringList{"--driver", QFileInfo(module).fileName(), "--com",
                                                   QString::number(com), "--notify", "off"} +
                                           setupArgs);
}

// The Spooler program started for automation, offscreen; true once its bus name is
// there. Its standard error goes to the test's own unless the test reads it (channels).
inline bool StartSpooler(QProcess& spooler, const QString& program,
                         QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    spooler.setProcessEnvironment(env);
    spooler.setProcessChannelMode(channels);
    spooler.start(program, {"/automation"});
    QDBusConnection bus = QDBusConnection::sessionBus();
    return WaitFor([&] { return bus.interface()->isServiceRegistered(QLatin1String(bus::kServiceName)).value(); },
                   20000);
}

// A point-of-sale client on the session bus that records every result it hears.
struct ResultsClient {
    ResultsClient() {
        pos.Advise([this](std::int32_t id, std::int32_t result) {
            results[id] = result;
            ++told[id];
        });
    }
    bool Answers() { return pos.call("InInteraction").value(0).toBool(); }
    // Whether id's result came within ms.
    bool Heard(std::int32_t id, int ms) {
        return WaitFor([&] { return results.count(id) != 0; }, ms);
    }
    // id is a command id, and its result comes (within a minute) and is 0.
    void Done(std::int32_t id) {
        ASSERT_GT(id, 0);
        ASSERT_TRUE(Heard(id, 60000)) << id;
        EXPECT_EQ(results[id], 0) << id;
    }
    // id's result once it comes; -99 when id is no command id or none came within ms.
    std::int32_t Result(std::int32_t id, int ms = 60000) {
        return id > 0 && Heard(id, ms) ? results[id] : -99;
    }
    bool CanExit() {
        std::string info;
        return pos.Call<"CanExit">(info);
    }

    client::SpoolAuto1 pos;
    std::map<std::int32_t, std::int32_t> results;  // the last result of each id
    std::map<std::int32_t, int> told;              // how many results came for each id
};

// The stored setup with cashier n in its list (so that the spooler can sign the cashier
// on again by the stored password).
inline void StoreCashier(std::int32_t n, const std::string& name, const std::string& password) {
    TSetupStore store;
    store.LoadSetup();
    auto* op = static_cast<TCashOpProperties*>(store.Setup().OpList.CreateItem(n));
    op->Description = name;
    op->Password = password;
    store.SaveSetup();
}

// A spooler of the test's own on a simulated register: a registry store, state and
// runtime folders of its own, cashsim started with simArgs and entered as COM7 by a
// stable name of the test's own (a link to its pseudo-terminal), the
// driver module chosen with its default settings (and setupArgs of spooler-setup),
// then prepare (which may change the stored setup), and Spooler started for
// automation (its standard error as channels say). Ready() is false when any of it
// did not come up; the destructor stops both programs.
class SpoolerOnRegister {
public:
    SpoolerOnRegister(const QStringList& simArgs, const QString& module,
                      QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
                      const QStringList& setupArgs = {}, const std::function<void()>& prepare = {}) {
        if (!dir_.isValid()) return;
        ::setenv("TOLVER_STATE_DIR", qPrintable(StateDir()), 1);
        ::setenv("XDG_RUNTIME_DIR", qPrintable(dir_.path()), 1);
        pty = StartRegister(sim, QStringLiteral(CASHSIM), simArgs);
        device = dir_.filePath("usb-register-if00-port0");
        ready_ = !pty.isEmpty() && QFile::link(pty, device) &&
                 ChooseDriver({QStringLiteral(REGSVR), QStringLiteral(REGTOOL), QStringLiteral(SPOOLER_SETUP)}, module,
                              device, 7, setupArgs);
        if (ready_ && prepare) prepare();
        ready_ = ready_ && StartSpooler(spooler, QStringLiteral(SPOOLER), channels);
    }
    ~SpoolerOnRegister() {
        if (spooler.state() != QProcess::NotRunning) spooler.kill();
        spooler.waitForFinished();
        sim.terminate();
        sim.waitForFinished();
    }
    bool Ready() const { return ready_; }
    // The spooler's state folder (its protocol log).
    QString StateDir() const { return dir_.path() + "/state"; }

    // The register ends: its pseudo-terminal goes, and with it the stable name (as an
    // adapter pulled out takes its name under /dev/serial/by-id with it).
    void EndRegister() {
        sim.terminate();
        sim.waitForFinished();
        QFile::remove(device);
    }
    // The register started again with simArgs, on a new pseudo-terminal behind the same
    // stable name (as an adapter plugged in again), or with renamed behind a name of its
    // own that COM7 names from now on (as another adapter, the port mapping updated
    // with tolver-reg); false when it did not come up. The old pseudo-terminal's number
    // may go to another test's register meanwhile: the spooler, which looks for its own
    // by a name of this test's, never opens that one.
    bool StartRegisterAgain(const QStringList& simArgs, bool renamed = false) {
        pty = StartRegister(sim, QStringLiteral(CASHSIM), simArgs);
        if (pty.isEmpty()) return false;
        if (renamed) device = dir_.filePath("usb-other-register-if00-port0");
        return QFile::link(pty, device) && (!renamed || MapPort(QStringLiteral(REGTOOL), device, 7));
    }

    // Ends the spooler with signal (SIGKILL: a crash or a power cut of the PC; SIGTERM:
    // a shutdown), runs between, and starts it again on the same store and register;
    // true once it is back on the bus. What it wrote on standard error since the last
    // start is in errors.
    bool RestartSpooler(int signal, const std::function<void()>& between = {}) {
        ::kill(static_cast<pid_t>(spooler.processId()), signal);
        if (!WaitFor([&] { return spooler.state() == QProcess::NotRunning; }, 30000)) return false;
        errors += QString::fromUtf8(spooler.readAllStandardError());
        if (between) between();
        return StartSpooler(spooler, QStringLiteral(SPOOLER), spooler.processChannelMode());
    }
    QString errors;

private:
    TempRegistry registry_;
    QTemporaryDir dir_;
    bool ready_ = false;

public:
    QProcess sim, spooler;
    QString pty;     // the register's pseudo-terminal
    QString device;  // the stable name that COM7 names, a link to it
};

}  // namespace tolver::spooler::testing
