// The payments statement on a small archive: flat and grouped, narrowed by the
// settings or by the chosen names, by period, shift and operator, and what missing
// tables, bad rows and a stopping sink leave of it.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

#include "platform/ini/inifile.h"
#include "reports/tests/report_fixture.h"
#include "reports/vora/vorareport.h"

namespace tolver {
namespace {

using namespace testutil;

// The rule line as the expectations compare it, once the column breaks are shown as "|"; a change
// to the rule's width must change this string too.
const std::string kRule = "<R>----------------------------------------------------------------------------";
// The column head of every group in the grouped modes: unlike the flat head it has no payment
// column, since the group's line above names the payment.
const std::string kGroupHead =
    "   №|   Дата| Время|  Информация|                              Кол-во|      Сумма";

// Each test starts from a two-day archive and a report whose Reports.ini sits in the fixture's
// registry directory, so a test can write settings before it builds a statement.
class Vora : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        // Day 0's amounts add to 246,50 and its counts to 8,5; with day 1's 200,00 and count 1
        // that gives 446,50 and 9,500, the totals the statements below expect. "Вода  " and "вода"
        // differ only in case and trailing blanks.
        WriteDay(0, {Pay("08:15", "Газ", "150.00", 1, 0, 3, "л/с 123"), Pay("09:00", "Вода  ", "40.50", 2, 0, 1),
                     Pay("10:30", "вода", "10.00", 1.5, 0, 1, "кв. 5"), Pay("11:00", "Марка", "45.00", 3, 2, 7),
                     Pay("21:00", "Газ", "1.00", 1, 0, 3)});
        WriteDay(1, {Pay("09:00", "Газ", "200.00", 1, 0, 3, "л/с 456")});
        // The archive must be written first, and IniFileName must point at the ini before any test
        // writes settings there.
        report = MakeComObject<TVoraReport>();
        ini = (registry.dir() / "Reports.ini").string();
        report->IniFileName = ini;
    }
    // The range runs from 08:00 on day 0 to 20:00 on day 1, so day 0's 21:00 payment is inside it.
    // The header prints this range as 01.03.2026 to 02.03.2026.
    std::string Period(int mode) {
        report->Mode = mode;
        return report->PeriodReport(At(0, 8, 0), At(1, 20, 0), "");
    }
    ComPtr<TVoraReport> report;
    std::string ini;
};

// Mode 0 gives one row per payment in time order across both days. A fractional count shows three
// decimals (1,500) and a whole one shows none.
TEST_F(Vora, FlatStatementOfAPeriod) {
    ExpectLines(Period(0),
                {"  ВЕДОМОСТЬ ПЛАТЕЖЕЙ ПО ВСЕМ ПЛАТЕЖАМ ЗА ПЕРИОД",
                 "  С 08:00 01.03.2026 ПО 20:00 02.03.2026",
                 "",
                 "",
                 "   №|   Дата| Время|  Платеж|            Информация|            Кол-во|      Сумма",
                 kRule,
                 "   1|  01.03 |08:15  |Газ              | л/с 123           |         1|     150,00",
                 "   2|  01.03 |09:00  |Вода  |                              |         2|      40,50",
                 "   3|  01.03 |10:30  |вода             | кв. 5             |     1,500|      10,00",
                 "   4|  01.03 |11:00  |Марка|                               |         3|      45,00",
                 "   5|  01.03 |21:00  |Газ|                                 |         1|       1,00",
                 "   6|  02.03 |09:00  |Газ              | л/с 456           |         1|     200,00",
                 kRule,
                 "ИТОГО:|||||                                                      9,500|     446,50"});
}

// Mode 1 folds names that differ only in case or trailing blanks into one group. For ВОДА that
// gives 2 + 1,5 = 3,500 and 40,50 + 10,00 = 50,50. Each group numbers its rows from 1, and the
// grand total matches the flat one.
TEST_F(Vora, EachPaymentGroupedWhateverTheCaseAndTrailingBlanksOfItsName) {
    ExpectLines(Period(1),
                {"  ВЕДОМОСТЬ ПЛАТЕЖЕЙ ПО КАЖДОМУ ПЛАТЕЖУ ЗА ПЕРИОД",
                 "  С 08:00 01.03.2026 ПО 20:00 02.03.2026",
                 "",
                 "",
                 "ВОДА:",
                 "",
                 kGroupHead,
                 kRule,
                 "   1|  01.03 |09:00  |                                     |         2|      40,50",
                 "   2|  01.03 |10:30  |кв. 5                                |     1,500|      10,00",
                 kRule,
                 "ВСЕГО:||||                                                      3,500|      50,50",
                 "",
                 "",
                 "ГАЗ:",
                 "",
                 kGroupHead,
                 kRule,
                 "   1|  01.03 |08:15  |л/с 123                              |         1|     150,00",
                 "   2|  01.03 |21:00  |                                     |         1|       1,00",
                 "   3|  02.03 |09:00  |л/с 456                              |         1|     200,00",
                 kRule,
                 "ВСЕГО:||||                                                          3|     351,00",
                 "",
                 "",
                 "МАРКА:",
                 "",
                 kGroupHead,
                 kRule,
                 "   1|  01.03 |11:00  |                                     |         3|      45,00",
                 kRule,
                 "ВСЕГО:||||                                                          3|      45,00",
                 "",
                 "ИТОГО:||||                                                      9,500|     446,50"});
}

TEST_F(Vora, AGroupsRowsComeByArticleDepartmentNameAndTime) {
    // Read in time order, a day's rows of one payment still come as the query by
    // article would give them: a NULL article first, then by article, department, the
    // name's bytes and the time.
    WriteDay(10, {Pay("08:00", "Газ  ", "1.00", 1, 0, 3, "d"), Pay("09:00", "газ", "1.00", 1, 0, 3, "e"),
                  Pay("10:00", "Газ", "1.00", 1, 0, 3, "c"), Pay("11:00", "Газ", "1.00", 1, 0, 2, "b"),
                  Pay("12:00", "Газ", "1.00", 1, 0, 3, "a"), Pay("13:00", "Свет", "1.00", 1, 0, 1, "f")});
    // Day 11's row has the lowest time, yet it must still come last because its day is later.
    WriteDay(11, {Pay("07:00", "газ", "1.00", 1, 0, 3, "g")});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(archive.c_str(), &db), SQLITE_OK);
    // A NULL article on row "a" puts it before the rest of its payment's rows on that day.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE \"2026-03-11_Vora\" SET NArt=NULL WHERE Info='a'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    report->Mode = 1;
    const std::vector<std::string> lines = SplitLines(report->PeriodReport(Day(10), At(11, 20, 0), ""));
    std::string order;
    for (const std::string& line : lines)
        if (line.size() > 30 && line[4] == '\x06') order += line.substr(22, 1);
    // Traced: within ГАЗ, "a" comes first for its NULL article and "b" next for department 2. Then
    // c, d and e follow by the name's bytes: "Газ", then "Газ  " after its shorter prefix, then
    // "газ", whose lowercase first letter has higher UTF-8 bytes.
    EXPECT_EQ(order, "fabcdeg");  // СВЕТ (department 1) before ГАЗ (its first row: department 3)
    EXPECT_EQ(lines[4], "СВЕТ:");
    EXPECT_EQ(Visible(lines[22]), "   6|  12.03 |07:00  |g                                    |         1|       1,00");
}

TEST_F(Vora, ALaterDayOfAPaymentComesInTheQuerysOrderToo) {
    // The payment's group is there from day 10. Day 11 brings first the part of it
    // that the query puts second (department 3), then one it puts first (department
    // 2), stored out of time order so that the day is read a second time.
    WriteDay(10, {Pay("08:00", "Газ", "1.00", 1, 0, 3, "a")});
    WriteDay(11, {Pay("07:00", "Газ", "2.00", 1, 0, 3, "d"), Pay("09:00", "Газ", "8.00", 1, 0, 2, "b"),
                  Pay("08:00", "газ ", "4.00", 1, 0, 3, "c")});
    report->Mode = 1;
    const std::vector<std::string> lines = SplitLines(report->PeriodReport(Day(10), At(11, 20, 0), ""));
    std::string order;
    for (const std::string& line : lines)
        if (line.size() > 30 && line[4] == '\x06') order += line.substr(22, 1);
    // "d" comes before "c" because "Газ" sorts below "газ " by bytes, even though "c" is earlier
    // in time.
    EXPECT_EQ(order, "abdc");
    // That is 4 header lines, 4 lines to open the group (name, blank, head, rule), 4 rows, 3
    // closing lines (rule, group total, blank) and the grand total.
    ASSERT_EQ(lines.size(), 4 + 4 + 4 + 3 + 1u);
    EXPECT_EQ(Visible(lines[9]), "   2|  12.03 |09:00  |b                                    |         1|       8,00");
    // The four sums are 1 + 2 + 8 + 4 = 15,00.
    EXPECT_EQ(Visible(lines[13]), "ВСЕГО:||||" + std::string(51, ' ') + "       4|      15,00");
}

TEST_F(Vora, ALongWalkNarrowedToOnePayment) {
    // Twenty days of ten payments: the group's rows are numbered through the walk.
    for (int d = 0; d < 20; ++d) {
        std::vector<ArchiveRow> rows = {Pay("08:00", "Свет", "7.00", 1, 0, 2)};
        // These are times 09:00 to 09:09, so each day's Газ rows are ten in time order after Свет.
        for (int i = 0; i < 10; ++i) rows.push_back(Pay(("09:0" + std::to_string(i)).c_str(), "Газ", "10.00", 1, 0, 3));
        WriteDay(10 + d, rows);
    }
    // The properties read "mode:option:names", with CR LF between names; the lowercase "газ" still
    // picks the "Газ" payments.
    report->SetProperties("3:0:газ\r\n");
    const std::vector<std::string> lines = SplitLines(report->PeriodReport(Day(10), At(29, 20, 0), ""));
    // Twenty days of ten rows give 200 rows. Around them are 4 header lines, 4 group-opening
    // lines, and the rule, group total, blank and grand total.
    ASSERT_EQ(lines.size(), 4 + 4 + 200 + 4u);
    EXPECT_EQ(lines[0], "  ВЕДОМОСТЬ ПЛАТЕЖЕЙ ПО ВЫБОРУ ЗА ПЕРИОД");
    EXPECT_EQ(lines[4], "ГАЗ:");
    EXPECT_EQ(Visible(lines[6]), kGroupHead);
    EXPECT_EQ(Visible(lines[8]), "   1|  11.03 |09:00  |                                     |         1|      10,00");
    // The numbering runs on through the walk: row 200 is day 29's tenth payment, and 200 × 10,00 =
    // 2000,00.
    EXPECT_EQ(Visible(lines[207]), " 200|  30.03 |09:09  |                                     |         1|      10,00");
    EXPECT_EQ(Visible(lines[208]), kRule);
    EXPECT_EQ(Visible(lines[209]), "ВСЕГО:||||" + std::string(51, ' ') + "     200|    2000,00");
    EXPECT_EQ(lines[210], "");
    EXPECT_EQ(Visible(lines[211]), "ИТОГО:||||" + std::string(51, ' ') + "     200|    2000,00");
}

TEST_F(Vora, ChosenNamesNarrowTheGroupsAndTheHeaderSeparatesThem) {
    // EmptyLines 0 makes each group after the first begin with the whole header. The ";" in
    // FinalText splits it into separate closing lines.
    TIniFile(ini).WriteInteger("Vora", "EmptyLines", 0);
    TIniFile(ini).WriteString("Vora", "FinalText", "Кассир;Бухгалтер");
    report->SetProperties("3:0:ГАЗ\r\nмарка\r\n");
    const std::string text = Period(3);
    const std::string header = report->HeaderText;
    EXPECT_EQ(header, "  ВЕДОМОСТЬ ПЛАТЕЖЕЙ ПО ВЫБОРУ ЗА ПЕРИОД\r\n  С 08:00 01.03.2026 ПО 20:00 02.03.2026\r\n\r\n");
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[4], "ГАЗ:");
    // This is the raw line: the column breaks are the control byte that Visible shows as "|".
    EXPECT_EQ(lines[12], "ВСЕГО:\x06\x06\x06\x06" + std::string(51, ' ') + "       3\x06" "     351,00");
    // The next group follows the whole header (and the CR LF of its one line).
    EXPECT_EQ(lines[13], "  ВЕДОМОСТЬ ПЛАТЕЖЕЙ ПО ВЫБОРУ ЗА ПЕРИОД");
    EXPECT_EQ(lines[16], "");
    EXPECT_EQ(lines[17], "МАРКА:");
    // The total covers only the chosen groups: counts 3 + 3 = 6 and sums 351,00 + 45,00 = 396,00.
    EXPECT_EQ(lines[24], "ИТОГО:\x06\x06\x06\x06" + std::string(51, ' ') + "       6\x06" "     396,00");
    EXPECT_EQ(lines[25], "");
    EXPECT_EQ(lines[26], "Кассир");
    EXPECT_EQ(lines[27], "Бухгалтер");
}

TEST_F(Vora, NamesFromTheSettingsOrNothingChosen) {
    // The names are trimmed, so " Марка " still finds МАРКА. "Свет" has no payments in the period
    // and gives no group.
    TIniFile(ini).WriteString("Vora", "SomeVora", "вода; Марка ;Свет");
    std::vector<std::string> lines = SplitLines(Period(2));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "  ВЕДОМОСТЬ ПЛАТЕЖЕЙ ПО НЕКОТОРЫМ ПЛАТЕЖАМ ЗА ПЕРИОД");
    EXPECT_EQ(lines[4], "ВОДА:");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "МАРКА:"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "ГАЗ:"), lines.end());

    // Nothing chosen (or a name that only looks like a condition): no groups, no
    // total, the final text still follows.
    TIniFile(ini).WriteString("Vora", "FinalText", "Конец");
    // A name that looks like a query condition is matched only as a name and chooses nothing.
    for (const char* props : {"3:0:", "3:0:Газ\" OR \"1\"=\"1", "3:0:') OR 1=1 --"}) {
        report->SetProperties(props);
        ExpectLines(Period(3), {"  ВЕДОМОСТЬ ПЛАТЕЖЕЙ ПО ВЫБОРУ ЗА ПЕРИОД", "  С 08:00 01.03.2026 ПО 20:00 02.03.2026",
                                "", "", "", "Конец"});
    }
    TIniFile(ini).WriteString("Vora", "SomeVora", "");
    // An empty SomeVora chooses nothing too: the same six lines, ending with the final text.
    EXPECT_EQ(SplitLines(Period(2)).size(), 6u);
}

TEST_F(Vora, ShiftAndOperatorStatements) {
    report->Mode = 0;
    // The shift takes in both of its ends: the 10:30 payment is its second row.
    THostShift shift{At(0, 9, 0), At(0, 10, 30), "Петрова"};
    std::vector<std::string> lines = SplitLines(report->ShiftReport(&shift, "Касса 1"));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "  ВЕДОМОСТЬ ПЛАТЕЖЕЙ ПО ВСЕМ ПЛАТЕЖАМ ЗА СМЕНУ");
    EXPECT_EQ(lines[4], "  Касса 1");
    EXPECT_EQ(Visible(lines[9]), "   2|  01.03 |10:30  |вода             | кв. 5             |     1,500|      10,00");

    ComPtr<TRecordingSink> sink(new TRecordingSink());
    report->Advise(static_cast<IReportProgress*>(sink.get()));
    report->Mode = 1;
    // Only the 08:00–09:00 shifts count: 150,00 + 40,50 + 200,00 = 390,50 for a count of 1 + 2 + 1
    // = 4.
    THostOperator op{"Петрова", {{At(0, 8, 0), At(0, 9, 0), "Петрова"}, {At(1, 8, 0), At(1, 9, 0), "Петрова"}}};
    lines = SplitLines(report->OperatorReport(Day(0), Day(1), &op, ""));
    EXPECT_EQ(sink->percents, (std::vector<int>{50, 50, 100, 100}));  // no final question
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[2], "  Оператор: Петрова");
    EXPECT_EQ(lines[5], "ВОДА:");
    EXPECT_EQ(lines[14], "ГАЗ:");
    EXPECT_EQ(Visible(lines[23]), "ИТОГО:||||" + std::string(51, ' ') + "       4|     390,50");
}

TEST_F(Vora, MissingTablesBadRowsAndAStoppingSink) {
    // Day 1 has no table, day 2 a row whose amount is not fixed point: the day that
    // cannot be read whole makes the statement not built.
    TArchiveWriter(archive).WriteDay(Day(1) + 1, {Pay("08:00", "Газ", "5.00"), Pay("09:00", "Газ", "6.00")});
    {
        TArchiveWriter w(archive);
        // Day 1's table is created empty here, then dropped below.
        w.WriteDay(Day(1), {});
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(archive.c_str(), &db), SQLITE_OK);
    // 32400000 is 09:00 in milliseconds (9 × 3600 × 1000). The comma makes that row's amount not
    // fixed point.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE \"2026-03-02_Vora\"; UPDATE \"2026-03-03_Vora\" SET Summa='6,00' "
                               "WHERE Tim=32400000",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    report->Mode = 0;
    std::vector<std::string> lines = SplitLines(report->PeriodReport(At(0, 0, 0), At(2, 23, 0), ""));
    // The failure replaces every row: only the 4 header lines and the line naming the unread day
    // remain.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "  ОТЧЕТ НЕ ПОСТРОЕН: АРХИВ ЗА 03.03.2026 НЕ ПРОЧИТАН");
    // Without that day: the rows of day 0, the missing table a day without payments.
    lines = SplitLines(report->PeriodReport(At(0, 0, 0), At(1, 23, 0), ""));
    ASSERT_EQ(lines.size(), 13u);
    // Day 0 alone gives count 8,500 and sum 246,50; the dropped day 1 adds nothing.
    EXPECT_EQ(Visible(lines[12]), "ИТОГО:|||||" + std::string(51, ' ') + "   8,500|     246,50");

    ComPtr<TRecordingSink> sink(new TRecordingSink());
    // A sink that stops at its first question leaves the statement as just the header and one CR
    // LF.
    sink->stopAt = 0;
    report->Advise(static_cast<IReportProgress*>(sink.get()));
    const std::string text = report->PeriodReport(At(0, 8, 0), At(1, 20, 0), "");
    EXPECT_EQ(text, report->HeaderText + "\r\n");
    EXPECT_EQ(sink->percents, (std::vector<int>{50, 100}));
}

TEST_F(Vora, LongNamesKeepTheirColumnBreakAndWideCountsShowDots) {
    WriteDay(5, {Pay("10:00", "Оплата услуг кабельного телевидения и связи", "1.00", 123456789.0)});
    report->Mode = 0;
    // Day(5) + 0.9 ends at 21:36, after the 10:00 payment.
    const std::vector<std::string> lines = SplitLines(report->PeriodReport(Day(5), Day(5) + 0.9, ""));
    ASSERT_EQ(lines.size(), 9u);
    // The long name is cut to its column and keeps its column break. A count too wide for its
    // column shows "...".
    EXPECT_EQ(Visible(lines[6]),
              "   1|  06.03 |10:00  |Оплата услуг кабельного телевидения ||       ...|       1,00");
}

TEST(VoraOrder, GroupsWithoutArticleComeFirstByDepartmentThenByArticle) {
    std::vector<TVoraList> groups = {{"a", {}, 0, {}, 5, 0}, {"b", {}, 0, {}, 0, 3}, {"c", {}, 0, {}, 2, 9},
                                     {"d", {}, 0, {}, -1, 1}, {"e", {}, 0, {}, 1, 0}};
    std::stable_sort(groups.begin(), groups.end(), VoraListLess);
    std::string order;
    for (const auto& g : groups) order += g.Name;
    // Traced: d (-1, 1) and b (0, 3) lead, then e, c and a follow in the rising order of their
    // fifth field (1, 2, 5).
    EXPECT_EQ(order, "dbeca");
}

}  // namespace
}  // namespace tolver
