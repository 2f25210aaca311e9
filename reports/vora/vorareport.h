#pragma once
// The payments statement: the payments of a period, a shift or an operator's shifts
// read from the daily payment tables, as one flat list or grouped per payment,
// optionally narrowed to some payments. Settings come from "Reports.ini", section
// "Vora" (FinalText, EmptyLines, SomeVora).

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "reports/report.h"

namespace tolver {

inline constexpr GUID CLSID_VoraReport = MakeGUID("{68225109-33B3-42F8-BC4A-40FD4114E570}");
const ComClass& VoraReportClass();

// One group (or the whole flat list). The flat list holds its rows as the statement
// prints them, numbered as they come; a group holds them as records, its place in the
// statement known only once the walk is done, and they are written as lines once,
// into the statement. So a statement holds little more than its text.
struct TVoraList {
    std::string Name;
    std::string Lines;  // flat: the row lines after the column heads, each followed by CR LF
    double CountTotal = 0;
    Currency SumTotal;
    std::int32_t NArt = 0;
    std::int32_t NDep = 0;
    int RowCount = 0;           // flat: the rows numbered so far
    TRowBuffer Rows{};          // a group: its rows' records, in the statement's order
    std::size_t LineBytes = 0;  // a group: at most the bytes of its row lines
};

// Groups order: no article (NArt below 1) first, by department; then by article.
bool VoraListLess(const TVoraList& a, const TVoraList& b);

class TVoraReport final : public TPropertiesReport {
public:
    TVoraReport();

    // Where the settings are read from: "Reports.ini" in the program's folder.
    std::string IniFileName;

    std::string GetName() override;
    void ScanDaysGrouped(double DateFrom, double DateTo) override;
    void ReadDayFlat(double Day, double TimeFrom, double TimeTo) override;
    void ReadDayGrouped(double Day, double TimeFrom, double TimeTo) override;
    void BuildPeriodBody(double DateFrom, double DateTo, std::string& Body) override;
    void BuildOperatorBody(const THostOperator& Operator, std::string& Body) override;
    TReportPropertiesFormClass GetPropertiesFormClass() override;
    void ReadDayNames(double Day, double TimeFrom, double TimeTo) override;

    void FormatFlat(std::string& Body);
    void FormatGrouped(const std::string& Separator, std::string& Body);

    // The names the grouped scan keeps (folded), when it is narrowed; an empty set
    // reads nothing.
    bool Filtered() const { return filtered_; }

private:
    void ResetRows();
    // Puts the column heads of the flat statement before its first row.
    void StartFlat();
    // After a day of the flat statement: room for the rest of the walk.
    void ReserveAhead();
    std::string FinalText() const;
    // The parts of a row line: its number, right-aligned in four places; the columns
    // before the payment column (dayText "dd.mm ", the time); those after it (the
    // count and the sum, and the line's end). Each writes at p and returns the end.
    static char* PutNumber(char* p, int number);
    static char* PutRowHead(char* p, const std::string& dayText, std::int32_t timeMs);
    static char* PutRowFigures(char* p, double count, Currency sum);
    // A group's row as it is kept until the statement is written: what its line
    // shows, followed by infoBytes bytes of its information (its first 37
    // characters, infoChars of them).
    struct RowRecord {
        double count;
        std::int64_t sum;      // fixed point, as Currency holds it
        std::uint32_t day;     // in dayTexts_
        std::uint16_t minute;  // of the day
        std::uint8_t infoBytes, infoChars;
    };
    // Writes the record of row, read on the day dayTexts_[day], at out (room for
    // kRecordRoom bytes); its size.
    static constexpr std::size_t kRecordRoom = sizeof(RowRecord) + 37 * 4;
    static std::size_t PutRecord(char* out, std::uint32_t day, const PaymentRow& row);
    // Writes the group's row lines, numbered from 1, to out, letting its records go as
    // they are written.
    void WriteRows(std::string& out, TVoraList& group) const;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The rows of one day that share article, department and payment name as read,
    // in time order. The first part of the day of a group that earlier days made
    // writes its records straight into the group; any other keeps them until the day
    // is read.
    struct DayPart {
        bool nArtNull = false, nDepNull = false, nameNull = false;
        std::int32_t NArt = 0, NDep = 0;
        std::string Name;  // as read
        std::size_t group = kNone;  // the group it writes into, or kNone: it keeps its rows
        std::size_t begin = 0;      // where its records begin in that group's
        std::string Rows;           // its records, when it keeps them
    };
    // Whether row belongs to part; the part of the day being read that row belongs to,
    // made when there is none, or null for a payment that is not chosen.
    static bool InPart(const DayPart& part, const PaymentRow& row);
    DayPart* PartOf(const PaymentRow& row);
    // Appends a day's parts to their groups in the order of article, department, name
    // and time, and adds them to the groups' figures: the groups read as if the day
    // had come in that order.
    void FlushDay();
    // Ends the day being read; ForgetDay takes its rows out of the groups first (it is
    // read again, or not to be shown).
    void EndDay();
    void ForgetDay();

    bool filtered_ = false;
    std::unordered_set<std::string> filter_;
    std::vector<std::string> filterList_;  // the same names, bound into the query
    TVoraList flatRows_;
    std::vector<TVoraList> groups_;
    std::unordered_map<std::string, std::size_t> groupIndex_;  // folded name -> groups_
    std::vector<DayPart> dayParts_;
    std::size_t partsUsed_ = 0;  // the parts of the day being read: the first ones
    // name as read -> the parts of the day with that name (indices into dayParts_)
    std::unordered_map<std::string, std::vector<std::size_t>> dayIndex_;
    // For each group, the part of the day being read that writes into it, or kNone;
    // and the groups that have one.
    std::vector<std::size_t> writer_;
    std::vector<std::size_t> written_;
    std::vector<std::string> dayTexts_;  // "dd.mm " of each day read
    int walkDays_ = 0;  // the days that the body's walk reads
    int daysRead_ = 0;  // and those it has read
    TFoldCache fold_;
};

}  // namespace tolver
