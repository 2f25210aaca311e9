// tolver-report as a new user meets it, run as a program in a registry store of the
// test's own: what it says and how it exits when the reports would find no archive,
// when a date is mistyped, when a report cannot be built and when Ctrl-C stops the
// writing of one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/registry/temp_registry.h"
#include "platform/testing/shell_tool.h"
#include "reports/options.h"
#include "reports/samplearchive.h"

namespace tolver {
namespace {

using testutil::Quoted;

// Folder that holds the built tools and modules; every path to tolver-report, tolver-regsvr and
// the .rpt and .srv files is made from it.
const std::string kBin = TOLVER_BIN_DIR;

// Outcome of one run of the tool. The status stays -1 when the process did not exit on its own, so
// it never equals an expected code of 0, 1 or 2.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Whole contents of the file as one string. A file that cannot be opened gives an empty string,
// because inserting an unopened buffer writes nothing.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a store of its own. SetUp registers only the two report modules and not the
// options server, and the first test's "no options server" case depends on that; RegisterOptions
// adds the server when a test needs it.
class ReportTool : public ::testing::Test {
protected:
    // Points the tool's state folder into the test's own directory, replacing any value already
    // set. The tool and tolver-regsvr are started from this process, so they inherit it.
    void SetUp() override {
        ::setenv("TOLVER_STATE_DIR", (registry.dir() / "state").c_str(), 1);
        for (const char* module : {"Vora.rpt", "Merrow.rpt"})
            ASSERT_EQ(testutil::RunTool(kBin + "/tolver-regsvr", Quoted(kBin + "/" + module)), 0) << module;
    }
    // Runs tolver-report through the shell. env is written before the command as variable
    // assignments that hold for this one command, for example "TOLVER_REGISTRY='…' ". stdout and
    // stderr go to files that each run overwrites, and stdin is /dev/null, so the tool can never
    // wait for typed input.
    ToolRun Report(const std::string& args, const std::string& env = {}) {
        const auto out = registry.dir() / "out.txt", err = registry.dir() / "err.txt";
        const int raw = std::system((env + Quoted(kBin + "/tolver-report") + " " + args + " >" + Quoted(out.string()) +
                                     " 2>" + Quoted(err.string()) + " </dev/null")
                                        .c_str());
        // std::system returns a wait status. Only a normal exit yields its code; a death by signal
        // gives -1.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(out), ReadAll(err)};
    }
    // Removed so that later tests in the same process do not see this test's state folder.
    void TearDown() override { ::unsetenv("TOLVER_STATE_DIR"); }
    void RegisterOptions() {
        ASSERT_EQ(testutil::RunTool(kBin + "/tolver-regsvr", Quoted(kBin + "/Options.srv")), 0);
    }
    TempRegistry registry;
};

// The cases run in order and their setups pile up. From the second case on, the options server
// stays registered, and each later case overwrites the archive section. Moving a case therefore
// changes the state it meets.
TEST_F(ReportTool, SaysWhichArchiveItLookedForAndExitsNonZero) {
    const std::string period = "period Merrow.MerrowReport 2026-12-04 2026-12-05";
    const std::string missing = (registry.dir() / "none.db").string();
    const std::string notes = (registry.dir() / "notes.txt").string();
    // A readable text file that is not a SQLite database.
    std::ofstream(notes) << "Касса 1: смена закрыта.\n";
    const std::string empty = (registry.dir() / "empty.db").string();
    // The braces make a temporary that creates a zero-byte file. With parentheses the line would
    // declare a stream variable named empty instead.
    std::ofstream{empty};
    const std::string other = (registry.dir() / "other.db").string();
    {
        // A valid SQLite database whose only table, Kassa, does not match the per-day table names.
        // It is closed inside this block, before the tool opens it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Kassa (N INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string said;
    } cases[] = {
        {"no options server", [] {}, "the options server (Options.OptionsAuto), which names the payment archive, "
                                     "is not registered; tolver-regsvr Options.srv registers it"},
        {"no section", [&] { RegisterOptions(); },
         "the options server names no payment archive (section \"Архивы\")"},
        {"no file named", [] { TOptionsStandIn::WriteSection(kArchiveSection, ""); },
         "the options server's section \"Архивы\" names no file for the payment archive"},
        {"a missing file", [&] { TOptionsStandIn::WriteSection(kArchiveSection, missing); },
         "the payment archive " + missing + " (named by the options server's \"Архивы\") does not exist"},
        {"not a database", [&] { TOptionsStandIn::WriteSection(kArchiveSection, notes); },
         "cannot read the payment archive " + notes + ": file is not a database"},
        {"a folder", [&] { TOptionsStandIn::WriteSection(kArchiveSection, registry.dir().string()); },
         "cannot read the payment archive " + registry.dir().string() + ": it is a folder, not a SQLite database"},
        {"an empty file", [&] { TOptionsStandIn::WriteSection(kArchiveSection, empty); },
         "cannot read the payment archive " + empty + ": the file is empty, not a SQLite database"},
        {"no payment table", [&] { TOptionsStandIn::WriteSection(kArchiveSection, other); },
         "cannot read the payment archive " + other + ": it holds no payment table (no table named yyyy-mm-dd_Vora)"},
    };
    for (const Case& c : cases) {
        c.setup();
        const ToolRun run = Report(period);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
        // On an archive error the tool must print no statement at all, not even one that shows
        // nothing.
        EXPECT_EQ(run.out, "") << c.name;  // no all-zero statement
    }
}

TEST_F(ReportTool, AMistypedDateIsNamedAndAReportThatCannotTotalFails) {
    RegisterOptions();
    const std::string archive = (registry.dir() / "archive.db").string();
    const double day = EncodeDate(2026, 12, 4);
    {
        TArchiveWriter writer(archive);
        writer.WriteDay(day, SampleDay(20, 1));
        ArchiveRow big;
        big.Description = "Газ";
        // Two rows of this sum on one day make a total that the report cannot hold; the "too large
        // to hold" case reads that day.
        big.Sum = Currency::Parse("500000000000000.00");
        // 9 × 3600000 = 32400000 ms after midnight, which is 09:00:00, the time the Summa message
        // names.
        big.TimeMs = 9 * 3600000;
        writer.WriteDay(day + 1, {big, big});
        ArchiveRow row = big;
        row.Sum = Currency::Parse("10.00");
        writer.WriteDay(day + 2, {row, row});
        writer.WriteDay(day + 3, {row});
        writer.WriteDay(day + 4, {row, row});
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(archive.c_str(), &db), SQLITE_OK);
        // On the third day the second row gets a text amount. On the fourth day the Info column is
        // dropped. On the fifth day the second row loses its time.
        ASSERT_EQ(sqlite3_exec(db,
                               "UPDATE \"2026-12-06_Vora\" SET Summa='abc' WHERE rowid=2; "
                               "ALTER TABLE \"2026-12-07_Vora\" DROP COLUMN Info; "
                               "UPDATE \"2026-12-08_Vora\" SET Tim=NULL WHERE rowid=2",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    TOptionsStandIn::WriteSection(kArchiveSection, archive);

    // status is the exit code: 0 when the statement is built, 1 when the report or archive fails,
    // and 2 when the arguments are mistyped.
    struct Case {
        std::string args;
        int status;
        std::string said;  // in what it writes to stderr; empty: nothing
    } cases[] = {
        {"period Merrow.MerrowReport 2026-12-04 2026-12-04", 0, ""},
        {"period Merrow.MerrowReport 2026-13-01 2026-12-04", 2,
         "FROM \"2026-13-01\" is not a date: yyyy-mm-dd or yyyy-mm-ddThh:mm[:ss]"},
        {"shift Merrow.MerrowReport 2026-12-04T08:00 2026-12-04T25:00 Петренко", 2,
         "END \"2026-12-04T25:00\" is not a date"},
        {"operator Merrow.MerrowReport 2026-12-04 2026-12-04 Петренко 2026-12-04T08:00 12/04", 2,
         "END \"12/04\" is not a date"},
        {"period Vora.VoraReport 2026-12-04 2026-12-04 --verbose", 2, "unknown option --verbose"},
        {"period Vora.VoraReport 2026-12-05 2026-12-05 --properties 1:0:", 1,
         "the report could not be built: A sum of the report is too large to hold"},
        {"period Vora.VoraReport 2026-12-04 2026-12-04 --title", 2, "--title needs a value"},
        {"period Merrow.MerrowReport 2026-12-06 2026-12-07", 1,
         "the report could not be built: the day 06.12.2026 (table 2026-12-06_Vora) could not be read whole: "
         "Summa holds the text 'abc' where an amount in ten-thousandths belongs (the row of 09:00:00)"},
        {"period Vora.VoraReport 2026-12-07 2026-12-07", 0,
         "the day 07.12.2026 is left out: its table 2026-12-07_Vora has no column Info, which this report reads"},
        // A row without a time belongs to no range: no statement without it.
        {"period Vora.VoraReport 2026-12-08 2026-12-08", 1,
         "the report could not be built: the day 08.12.2026 (table 2026-12-08_Vora) could not be read whole: "
         "Tim holds no value (NULL) where a time of the day belongs (row 1 of the day)"},
        {"shift Merrow.MerrowReport 2026-12-08T08:00 2026-12-08T12:00 Петренко", 1,
         "the day 08.12.2026 (table 2026-12-08_Vora) could not be read whole: Tim holds no value (NULL)"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Report(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        if (c.said.empty())
            EXPECT_EQ(run.err, "") << c.args;
        else
            EXPECT_NE(run.err.find(c.said), std::string::npos) << c.args << ": " << run.err;
        // Even a mistyped argument must be named on its own, without the usage text being printed.
        EXPECT_EQ(run.err.find("usage:"), std::string::npos) << c.args;
        // Argument errors are caught before any report runs, so nothing is written to stdout.
        if (c.status == 2) {
            EXPECT_EQ(run.out, "") << c.args;
        }
    }
    // The statement that cannot total says so in its text too, and shows no total.
    const ToolRun run = Report("period Vora.VoraReport 2026-12-05 2026-12-05 --properties 1:0:");
    // A report that fails to total still writes its text, but it ends in the failure line and not
    // in a grand total.
    EXPECT_NE(run.out.find("ОТЧЕТ НЕ ПОСТРОЕН: ИТОГ СЛИШКОМ ВЕЛИК"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("ИТОГО"), std::string::npos) << run.out;
    // So does the one with a day it could not read, and it names the day.
    const ToolRun unread = Report("period Merrow.MerrowReport 2026-12-06 2026-12-07");
    EXPECT_NE(unread.out.find("ДОВІДКУ НЕ СКЛАДЕНО: АРХІВ ЗА 06.12.2026 НЕ ПРОЧИТАНО"), std::string::npos) << unread.out;
    EXPECT_EQ(unread.out.find("Разом"), std::string::npos) << unread.out;
}

TEST_F(ReportTool, CtrlCWhileTheStatementIsWrittenStopsAfterAWholeLineAndSaysSo) {
    RegisterOptions();
    const std::string archive = (registry.dir() / "archive.db").string();
    TArchiveWriter(archive).WriteDay(EncodeDate(2026, 12, 4), SampleDay(3000, 7));
    TOptionsStandIn::WriteSection(kArchiveSection, archive);
    const std::string args = "period Vora.VoraReport 2026-12-04 2026-12-04";
    const ToolRun whole = Report(args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_GT(whole.out.size(), 4u * 65536);

    // Its output into a pipe that nobody reads: the tool waits in the middle of
    // writing, and is stopped there.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const std::string err = (registry.dir() / "err.txt").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    // The child keeps only the write end of the pipe. stderr goes to a file that the test reads
    // afterwards.
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> words = {kBin + "/tolver-report", "period", "Vora.VoraReport", "2026-12-04",
                                      "2026-12-04"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // environ is passed so the child sees the TOLVER_STATE_DIR set in SetUp.
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // F_GETPIPE_SZ gives the pipe's capacity and FIONREAD gives the bytes waiting in it. The loop
    // ends when the pipe is full, which means the tool is blocked in a write, when five minutes
    // pass, or when the child has already exited.
    const int capacity = ::fcntl(out[0], F_GETPIPE_SZ);
    int held = 0;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while ((::ioctl(out[0], FIONREAD, &held) != 0 || held < capacity) && std::chrono::steady_clock::now() < guard &&
           ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // If the loop ended because of the time limit or because the child exited, held is below
    // capacity and the test stops here.
    ASSERT_EQ(held, capacity) << "the tool never waited for its output";
    ::kill(pid, SIGINT);
    std::string got;
    char buf[65536];
    // read returns 0 only after the child has exited, because the parent closed its own write end.
    // A negative return, such as an interrupted call, is skipped and the read is tried again.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;)
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus SIGINT's number 2. The tool must exit with that code itself and not be
    // killed by the signal, which the WIFEXITED check confirms.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // The first lines of the statement, whole, and the tool says how many of how many.
    ASSERT_FALSE(got.empty());
    // A final newline shows that the tool stopped after a whole line. The prefix check shows that
    // what arrived is the start of the uninterrupted statement.
    EXPECT_EQ(got.back(), '\n');
    EXPECT_LT(got.size(), whole.out.size());
    EXPECT_EQ(whole.out.substr(0, got.size()), got);
    // Lines are counted as newlines, and the tool's message must give both counts exactly.
    const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    const std::string said = ReadAll(err);
    EXPECT_NE(said.find("tolver-report: stopped by Ctrl-C while the report was written; the output holds its first " +
                        std::to_string(lines(got)) + " of " + std::to_string(lines(whole.out)) + " lines"),
              std::string::npos)
        << said;
}

// Help goes to stdout with exit code 0 and nothing on stderr. The second half checks that a store
// named in TOLVER_REGISTRY that does not exist is reported and is not created as a side effect.
TEST_F(ReportTool, HelpGoesToStandardOutputAndAMistypedStoreIsNotMade) {
    ToolRun run = Report("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: tolver-report list", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");

    const std::string store = (registry.dir() / "registy.db").string();
    // The variable is set for this one run only, through the env prefix of Report.
    run = Report("list", "TOLVER_REGISTRY=" + Quoted(store) + " ");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the registry store " + store + " (TOLVER_REGISTRY) does not exist"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(store));
}

}  // namespace
}  // namespace tolver
