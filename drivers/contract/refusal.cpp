#include "drivers/contract/refusal.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/variant/utf.h"

namespace tolver {

namespace {

// The characters of a text argument that the line shows.
constexpr std::size_t kTextShown = 24;

}  // namespace

std::string RefusalArgument(Currency value) { return value.ToString(); }

// Plain decimals ("0.0001"), with an exponent only for the far ends.
std::string RefusalArgument(double value) {
    char buf[64];
    const double size = std::fabs(value);
    const bool plain = size == 0 || (size >= 1e-9 && size < 1e15);
    const auto r = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, value);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

std::string RefusalArgument(std::int32_t value) { return std::to_string(value); }

std::string RefusalArgument(bool value) { return value ? "true" : "false"; }

std::string RefusalArgument(TPayType value) { return std::to_string(static_cast<std::int32_t>(value)); }

// A text on one line: its control characters as "<0D>".
std::string RefusalArgument(std::string_view value) {
    const bool cut = Utf8Length(value) > kTextShown;
    std::string out = "\"";
    for (const char ch : cut ? Utf8Left(value, kTextShown) : std::string(value)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char code[5];
            std::snprintf(code, sizeof code, "<%02X>", c);
            out += code;
        } else {
            out += ch;
        }
    }
    return out + (cut ? "…\"" : "\"");
}

namespace refusal {

std::string InRange(std::string_view name, std::int64_t low, std::int64_t high) {
    return "нужно " + std::to_string(low) + " <= " + std::string(name) + " <= " + std::to_string(high);
}

std::string TenderBelowTotal(std::string_view total) {
    return "Sum меньше итога чека " + std::string(total);
}

std::string NoItemChosen(std::string_view list) {
    return "Items не выбирает ни одной строки " + std::string(list) + "(): нужны их номера с 0 через \";\" (\"0\" — первая)";
}

}  // namespace refusal

}  // namespace tolver
