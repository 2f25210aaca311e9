#pragma once
// A call refused at once (-1, nothing queued) is told in one line: the member, its
// arguments as the client gave them, and the rule it broke,
//   Отказ: AddPayArt(0, 10, 12, 5): нужно Count > 0
// A driver raises the line as a protocol log text ended by CR LF (its automation
// object does, with the rule the driver object named); the spooler tells the lines of
// this prefix on standard error as well, and writes its own refusals the same way.
// The rules that both drivers share are here.

#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/contract/cashdriver_tlb.h"
#include "platform/variant/variant.h"

namespace tolver {

inline constexpr std::string_view kRefusalPrefix = "Отказ: ";

// Arguments as they show in the line: amounts and counts exactly as given, texts in
// quotes (cut to a few words: the rule must fit), a pay type by its number.
std::string RefusalArgument(Currency value);
std::string RefusalArgument(double value);
std::string RefusalArgument(std::int32_t value);
std::string RefusalArgument(bool value);
std::string RefusalArgument(TPayType value);
std::string RefusalArgument(std::string_view value);
inline std::string RefusalArgument(const std::string& value) { return RefusalArgument(std::string_view(value)); }
inline std::string RefusalArgument(const char* value) { return RefusalArgument(std::string_view(value)); }

// "Отказ: member(args): rule", without a line end.
template <class... A>
std::string RefusalLine(std::string_view member, std::string_view rule, const A&... args) {
    std::string line(kRefusalPrefix);
    line += member;
    line += '(';
    [[maybe_unused]] const char* separator = "";
    ((line += separator, line += RefusalArgument(args), separator = ", "), ...);
    line += "): ";
    line += rule;
    return line;
}

// What a password shows as in the line.
inline constexpr const char* kHiddenPassword = "***";

// Rules of both drivers.
namespace refusal {
// "нужно low <= name <= high".
std::string InRange(std::string_view name, std::int64_t low, std::int64_t high);
inline constexpr const char* kCountInvalid = "Count не число или больше 2147483647";
inline constexpr const char* kCountPositive = "нужно Count > 0";
inline constexpr const char* kCountBelowThousandth = "Count меньше 0.001: кассовый аппарат считает до тысячных";
inline constexpr const char* kSumPositive = "нужно Sum > 0";
inline constexpr const char* kSumsOfSale = "нужно 0 < SumWithoutNDS <= Sum";
inline constexpr const char* kSumsOfArticle =
    "нужно 0 < SumWithoutNDS <= Sum (цена продажи) или SumWithoutNDS = Sum = 0 (цена кассового аппарата)";
// The tender does not cover the total that the driver has queued (register units as text).
std::string TenderBelowTotal(std::string_view total);
// Items chooses no position of the list that the member names ("XReportItems").
std::string NoItemChosen(std::string_view list);
// The driver object has no operation for the member.
inline constexpr const char* kNotSupported = "драйвер не поддерживает эту операцию";
}  // namespace refusal

}  // namespace tolver
