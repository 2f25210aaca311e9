/*
 * Simulates the key-stroke register's side of the line. OnReceive treats 0x02 as a query, 0x08 as
 * identify and 0x07 as the acknowledgement of a pending error; every other byte is a key. Key
 * counts the key, applies faults tied to that count, and schedules the echo (code + 0x80). Process
 * then runs at the echo time plus the print delay and turns keys into sales, payments and reports.
 * Sale, Pay and SellArticle call Register to keep the receipt total and Print to append lines to
 * the tape and, optionally, send them back encoded. A pending error byte, raised by a fault,
 * answers every key and query until it is acknowledged. OnTime fires the time-triggered faults.
 */
#include "sim/er350f/samser350fsim.h"

#include <cstdio>
#include <limits>

#include "common/utilgl.h"
#include "platform/base/exception.h"
#include "platform/variant/utf.h"
#include "sim/er350f/samser350fpanel.h"

namespace tolver {
namespace {

using namespace er350f;

// Followed by the receipt number in four digits, for example receipt 7 prints as "ЧЕК ***0007".
constexpr const char* kReceiptMark = "ЧЕК ***";
// Further digits are ignored, not refused.
constexpr std::size_t kEntryLimit = 20;  // the register's display holds no more digits
// Used by Columns and by the rule printed under each receipt.
constexpr int kLineWidth = 26;
constexpr int kReportLines = 40;
// 100 hundredths is 1.00, the price of an article sold with no price keyed.
constexpr std::int64_t kProgrammedPrice = 100;  // hundredths

// Formats the absolute value so the sign appears once: -1234 gives "-12.34", and 5 gives "0.05".
std::string Money(std::int64_t hundredths) {
    char buf[32];
    const std::int64_t a = hundredths < 0 ? -hundredths : hundredths;
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", hundredths < 0 ? "-" : "", static_cast<long long>(a / 100),
                  static_cast<long long>(a % 100));
    return buf;
}

// left, then right aligned to the line width.
std::string Columns(const std::string& left, const std::string& right) {
    // Widths count UTF-8 characters, so Cyrillic letters count once each. "ИТОГ" (4) and "12.34"
    // (5) get 17 spaces, making 26 in all; text that is too long still gets one space.
    const int pad = kLineWidth - static_cast<int>(Utf8Length(left) + Utf8Length(right));
    return left + std::string(pad > 1 ? static_cast<std::size_t>(pad) : 1, ' ') + right;
}

// The largest sum the simulated register keeps; beyond it sums saturate.
constexpr std::int64_t kMaxAmount = std::numeric_limits<std::int64_t>::max() / 2;

// Skips every non-digit, including the point, so "12.5" gives 125. Digits stop counting once v
// reaches 10^11, which keeps v below 10^12.
std::int64_t ParseDigits(const std::string& s) {
    std::int64_t v = 0;
    for (const char c : s)
        if (c >= '0' && c <= '9' && v < 100000000000LL) v = v * 10 + (c - '0');
    return v;
}

// A count as keyed ("2", "1.500") in thousandths.
std::int64_t ParseCount(const std::string& s) {
    if (s.empty()) return 1000;
    const std::size_t point = s.find('.');
    std::string frac = point == std::string::npos ? "" : s.substr(point + 1);
    frac = (frac + "000").substr(0, 3);
    return ParseDigits(s.substr(0, point)) * 1000 + ParseDigits(frac);
}

// The whole word must be a decimal from 0 to 100000000; anything else throws and quotes the item.
int ParseInt(const std::string& word, const std::string& item) {
    try {
        std::size_t used = 0;
        const long v = std::stol(word, &used, 10);
        if (used == word.size() && v >= 0 && v <= 100000000) return static_cast<int>(v);
    } catch (const std::exception&) {
    }
    throw Exception("fault script: bad number \"" + word + "\" in \"" + item + "\"");
}

// One digit after E or e: "E1" gives 0xE1. A code IsRegisterError does not list, such as "E2", is
// refused.
std::uint8_t ParseError(const std::string& word, const std::string& item) {
    if (word.size() == 2 && (word[0] == 'E' || word[0] == 'e') && word[1] >= '0' && word[1] <= '9' &&
        IsRegisterError(0xE0 + (word[1] - '0')))
        return static_cast<std::uint8_t>(0xE0 + (word[1] - '0'));
    throw Exception("fault script: bad error byte \"" + word + "\" in \"" + item + "\"");
}

// One or two hex digits: "ff" gives 255, and "100" is refused by the size check.
std::uint8_t ParseHexByte(const std::string& word, const std::string& item) {
    try {
        std::size_t used = 0;
        const long v = std::stol(word, &used, 16);
        if (used == word.size() && word.size() <= 2 && v >= 0 && v <= 255) return static_cast<std::uint8_t>(v);
    } catch (const std::exception&) {
    }
    throw Exception("fault script: bad byte \"" + word + "\" in \"" + item + "\"");
}

}  // namespace

// Items are split on ';' or line ends, and words on spaces or tabs. Each item is TRIGGER NUMBER
// ACTION [ARGUMENTS], for example "key 3 drop-echo" or "at 5000 silent 6000". An item of only
// blanks is skipped.
std::vector<TSamsER350FFault> ParseSamsER350FFaults(std::string_view script) {
    std::vector<TSamsER350FFault> faults;
    std::string rest(script), item;
    for (;;) {
        CutFirstToken(rest, ";\n\r", item);
        if (item.empty()) break;
        std::vector<std::string> words;
        std::string line = item, word;
        for (;;) {
            CutFirstToken(line, " \t", word);
            if (word.empty()) break;
            words.push_back(word);
        }
        if (words.empty()) continue;
        if (words.size() < 3) throw Exception("fault script: incomplete \"" + item + "\"");
        TSamsER350FFault f;
        using T = TSamsER350FFault::Trigger;
        using A = TSamsER350FFault::Action;
        if (words[0] == "key")
            f.trigger = T::Key;
        else if (words[0] == "query")
            f.trigger = T::Query;
        else if (words[0] == "at")
            f.trigger = T::Time;
        else
            throw Exception("fault script: unknown trigger \"" + words[0] + "\" in \"" + item + "\"");
        f.at = ParseInt(words[1], item);
        const std::string& action = words[2];
        const auto need = [&](std::size_t n) {
            if (words.size() != n) throw Exception("fault script: wrong number of arguments in \"" + item + "\"");
        };
        // drop-echo and delay-echo exist only for key triggers. "query 2 drop-echo" falls through
        // to the unknown-action error.
        if (action == "drop-echo" && f.trigger == T::Key) {
            need(3);
            f.action = A::DropEcho;
        } else if (action == "delay-echo" && f.trigger == T::Key) {
            need(4);
            f.action = A::DelayEcho;
            f.ms = ParseInt(words[3], item);
        } else if (action == "error") {
            need(4);
            f.action = A::Error;
            f.error = ParseError(words[3], item);
        } else if (action == "garbage") {
            // garbage takes any number of bytes, at least one: "key 4 garbage 1b ff" sends 0x1B
            // 0xFF.
            if (words.size() < 4) throw Exception("fault script: no bytes in \"" + item + "\"");
            f.action = A::Garbage;
            for (std::size_t i = 3; i < words.size(); ++i) f.bytes += static_cast<char>(ParseHexByte(words[i], item));
        } else if (action == "silent") {
            need(4);
            f.action = A::Silent;
            f.ms = ParseInt(words[3], item);
        } else {
            throw Exception("fault script: unknown action \"" + action + "\" in \"" + item + "\"");
        }
        faults.push_back(f);
    }
    return faults;
}

// These lines are printed at the end of each closed receipt when receiptHeader_ is set.
TSamsER350FSim::TSamsER350FSim() {
    header_ = {"МАГАЗИН \"ТЕСТ\"", "УЛ. САДОВАЯ, 1", "ТЕЛ. 123-45-67", "КАССА N1", "ДОБРО ПОЖАЛОВАТЬ"};
}

// The tape keeps every line as UTF-8 whether or not a copy is sent. The copy converts each
// character with ByteOf (a space for characters the register lacks), ends each line with '\n', and
// is scheduled as one chunk.
void TSamsER350FSim::Print(const std::vector<std::string>& lines, std::int64_t at) {
    std::string bytes;
    for (const std::string& line : lines) {
        tape_.push_back(line);
        for (std::size_t pos = 0; pos < line.size();) bytes += static_cast<char>(er350f::ByteOf(Utf8Next(line, pos)));
        bytes += '\n';
    }
    if (printCopy_) Schedule(bytes, at);
}

// DropEcho and DelayEcho only arm state that the next echoing key uses. Error sets the waiting
// error and sends its byte at once.
void TSamsER350FSim::Fire(const TSamsER350FFault& f, std::int64_t now) {
    using A = TSamsER350FFault::Action;
    switch (f.action) {
        case A::DropEcho: dropNextEcho_ = true; break;
        case A::DelayEcho: nextEchoDelay_ = f.ms; break;
        case A::Error:
            pendingError_ = f.error;
            Schedule(std::string(1, static_cast<char>(f.error)), now);
            break;
        case A::Garbage: Schedule(f.bytes, now); break;
        case A::Silent: SetSilentUntil(now + f.ms); break;
    }
}

// Fault numbers count from 1: "key 3 error E1" matches the third key byte. Each armed fault fires
// once, and several may match the same byte. The result is false when any of them was an Error or
// Silent.
bool TSamsER350FSim::ApplyFaults(TSamsER350FFault::Trigger trigger, std::int64_t number, std::int64_t now) {
    using A = TSamsER350FFault::Action;
    bool answer = true;
    for (Armed& a : faults_) {
        if (a.fired || a.fault.trigger != trigger || a.fault.at != number) continue;
        a.fired = true;
        Fire(a.fault, now);
        // An error takes the place of the answer; silence starts with this byte.
        if (a.fault.action == A::Error || a.fault.action == A::Silent) answer = false;
    }
    return answer;
}

// Fires every time fault whose time has passed. It passes the scripted time rather than now, so
// what it sends is timed as scripted even when this check comes late.
void TSamsER350FSim::OnTime(std::int64_t now) {
    for (Armed& a : faults_) {
        if (a.fired || a.fault.trigger != TSamsER350FFault::Trigger::Time || a.fault.at > now) continue;
        a.fired = true;
        Fire(a.fault, a.fault.at);
    }
}

// 0x02 and 0x08 never reach Key, so they are not counted as keys and cannot trigger key faults.
void TSamsER350FSim::OnReceive(std::uint8_t byte, std::int64_t now) {
    switch (byte) {
        case er350f::kQuery: Query(now); return;
        case er350f::kAcknowledge:
            // The same byte is key 7 unless an error waits for its acknowledgement.
            if (!pendingError_) break;
            ++acks_;
            pendingError_ = 0;
            return;
        case er350f::kIdentify: {
            // id_ is sent reversed: id "AB12" goes out as "21BA".
            std::string answer(id_.rbegin(), id_.rend());
            Schedule(answer, now);
            return;
        }
        default: break;
    }
    Key(byte, now);
}

// The count rises before faults apply, so "query 2" matches the second query. The answer is the
// waiting error if any, else the row of the key position, else 0 for a position outside 1..5.
void TSamsER350FSim::Query(std::int64_t now) {
    ++queries_;
    if (!ApplyFaults(TSamsER350FFault::Trigger::Query, queries_, now)) return;
    const std::uint8_t answer = pendingError_ ? pendingError_ : keyPos_ >= 1 && keyPos_ <= 5 ? er350f::kModes[keyPos_ - 1].answer : 0;
    Schedule(std::string(1, static_cast<char>(answer)), now);
}

// keysLog_ and keys_ include refused keys. waiting records whether an error was already pending,
// so that only the key whose own fault raised the error drops its entry.
void TSamsER350FSim::Key(std::uint8_t key, std::int64_t now) {
    ++keys_;
    keysLog_ += static_cast<char>(key);
    const bool waiting = pendingError_ != 0;
    if (!ApplyFaults(TSamsER350FFault::Trigger::Key, keys_, now)) {
        // A key answered with an error is refused, and with it the entry it belonged
        // to: nothing of it is booked, and the keys after the acknowledgement begin a
        // fresh one. A text line being keyed goes on without the refused character.
        if (pendingError_ && !waiting) DropEntry();
        return;
    }
    // Keys sent while the error waits are still counted but neither echoed nor processed.
    if (pendingError_) {
        // Until it is acknowledged the register answers everything with its error.
        Schedule(std::string(1, static_cast<char>(pendingError_)), now);
        return;
    }
    const er350f::Key role = er350f::KeyOf(key).key;
    // Inside a text line, keys are characters and get no echo; code 19 ends the line and is
    // echoed. The text-line, lock and unlock keys are never echoed.
    const bool inText = textMode_ && key != er350f::kTextEndCode;
    const bool echo = !inText && role != er350f::Key::TextLine && role != er350f::Key::Lock && role != er350f::Key::Unlock;
    // The delay-echo amount applies to this one key only, and is cleared next. With echoDelay_ 20
    // and "delay-echo 300", the echo goes out at now+320 and processing follows printDelay_ later.
    const std::int64_t echoAt = now + echoDelay_ + nextEchoDelay_;
    nextEchoDelay_ = 0;
    // Key 17 is echoed as 0x91; the mask keeps codes at 0x80 and above within one byte.
    if (echo && !dropNextEcho_) Schedule(std::string(1, static_cast<char>((key + er350f::kEchoBit) & 0xFF)), echoAt);
    // Cleared only by a key that would echo, so a drop-echo hitting a text character drops the
    // next echo instead. The key is processed either way.
    if (echo) dropNextEcho_ = false;
    Process(key, echoAt + printDelay_);
}

// Leaves the text line alone, so a text line being keyed continues after the refusal.
void TSamsER350FSim::DropEntry() {
    entry_.clear();
    count_.clear();
    voidNext_ = payoutNext_ = false;
    article_ = -1;
}

std::int64_t TSamsER350FSim::TakeEntry() {
    const std::int64_t v = ParseDigits(entry_);
    entry_.clear();
    return v;
}

// The amount of count_ (taken) times price, and the count's own line when it is not 1.
std::int64_t TSamsER350FSim::TakeCount(std::int64_t price, std::vector<std::string>& lines) {
    const std::int64_t count = ParseCount(count_);
    count_.clear();
    if (count != 1000)
        lines.push_back("  " + std::to_string(count / 1000) + "." + std::to_string(count % 1000 + 1000).substr(1) + " X " +
                        Money(price));
    // Absurd entries saturate instead of overflowing.
    const __int128 product = static_cast<__int128>(price) * count / 1000;
    return product > kMaxAmount ? kMaxAmount : static_cast<std::int64_t>(product);
}

// Does nothing unless an article was chosen. The count keyed before the article key applies to it.
void TSamsER350FSim::SellArticle(std::int64_t price, std::int64_t at) {
    if (article_ < 0) return;
    std::vector<std::string> lines;
    const std::int64_t amount = TakeCount(price, lines);
    Register(amount);
    lines.push_back(Columns("АРТИКУЛ " + std::to_string(article_), Money(amount)));
    Print(lines, at);
    article_ = -1;
}

// The first amount of a receipt opens it and takes the next number. An overflowing total clamps to
// ±kMaxAmount following the sign of the amount.
void TSamsER350FSim::Register(std::int64_t amount) {
    if (!receiptOpen_) {
        receiptOpen_ = true;
        ++receiptNo_;
    }
    if (__builtin_add_overflow(total_, amount, &total_)) total_ = amount < 0 ? -kMaxAmount : kMaxAmount;
}

// The text line is handled before the key position is checked, so it is keyed the same way in
// every mode; characters beyond 64 are ignored.
void TSamsER350FSim::Process(std::uint8_t code, std::int64_t printAt) {
    if (textMode_) {
        if (code == er350f::kTextEndCode) {
            textMode_ = false;
            textReady_ = true;
        } else if (Utf8Length(textLine_) < 64) {
            Utf8Append(textLine_, er350f::CharOf(code));
        }
        return;
    }
    const er350f::TKeyRow key = er350f::KeyOf(code);
    const bool numberKey = key.key == er350f::Key::Digit || key.key == er350f::Key::Point;
    // A chosen article takes the number keyed after it as its price when the article
    // key follows. With nothing keyed after it, any other key sells it at its
    // programmed price first; with a price begun, nothing but the article key ends it:
    // every other key is taken and changes nothing.
    if (article_ >= 0 && !numberKey && key.key != er350f::Key::Article) {
        // A price is being keyed: the key is swallowed here, before any mode or payment handling.
        if (!entry_.empty()) return;
        SellArticle(kProgrammedPrice, printAt);
    }

    // In X or Z only cash, article, cashier and the separator print a report; digits are not
    // collected at all.
    if (keyPos_ == static_cast<std::uint8_t>(er350f::Mode::X) || keyPos_ == static_cast<std::uint8_t>(er350f::Mode::Z)) {
        if (key.key == er350f::Key::Cash || key.key == er350f::Key::Article || key.key == er350f::Key::Cashier || key.key == er350f::Key::Separator)
            Report(key.key, printAt);
        return;  // programming of texts and other keys print nothing
    }
    if (keyPos_ != static_cast<std::uint8_t>(er350f::Mode::P)) return;  // programming prints nothing

    switch (key.key) {
        case er350f::Key::Digit:
        case er350f::Key::Point:
            if (entry_.size() < kEntryLimit) entry_ += key.key == er350f::Key::Point ? '.' : static_cast<char>('0' + key.value);
            break;
        case er350f::Key::Department: Sale(key.value, printAt); break;
        case er350f::Key::Start:
            // An entry begun is kept until its own keys complete it: the start key
            // drops nothing of it.
            break;
        case er350f::Key::TextLine:
            textMode_ = true;
            textReady_ = false;
            textLine_.clear();
            break;
        case er350f::Key::TextPrint:
            if (textReady_) Print({textLine_}, printAt);
            textReady_ = false;
            break;
        // Turns the number keyed so far into the count: "2", separator, "150", department 1 sells
        // two at 1.50.
        case er350f::Key::Separator:
            count_ = entry_;
            entry_.clear();
            break;
        case er350f::Key::Void: voidNext_ = true; break;
        // With nothing keyed, the next department sale becomes a payout. Otherwise the keyed
        // amount prints at once and is not added to the receipt total.
        case er350f::Key::CashOut:
            if (entry_.empty()) {
                payoutNext_ = true;
            } else {
                Print({Columns("ВЫДАЧА", Money(TakeEntry()))}, printAt);
            }
            break;
        case er350f::Key::CashIn:
            // Nothing keyed prints nothing.
            if (!entry_.empty()) Print({Columns("ВНЕСЕНИЕ", Money(TakeEntry()))}, printAt);
            break;
        // First press: the keyed number chooses the article. Second press: the keyed number is its
        // price, so "5", article, "250", article sells article 5 at 2.50.
        case er350f::Key::Article:
            if (article_ < 0) {
                article_ = TakeEntry();
            } else {
                SellArticle(TakeEntry(), printAt);
            }
            break;
        case er350f::Key::Cash:
        case er350f::Key::Check:
        case er350f::Key::Credit: Pay(key.key, printAt); break;
        case er350f::Key::Cashier:
            entry_.clear();  // the password and the cashier's number keyed before it
            break;
        default: break;  // lock and unlock print nothing
    }
}

// If both are set, void wins over payout; both flags are cleared by every sale.
void TSamsER350FSim::Sale(int dep, std::int64_t printAt) {
    std::vector<std::string> lines;
    std::int64_t amount = TakeCount(TakeEntry(), lines);
    std::string name = "ОТДЕЛ " + std::to_string(dep);
    if (voidNext_) {
        amount = -amount;
        name = "ВОЗВРАТ " + name;
    } else if (payoutNext_) {
        amount = -amount;
        name = "ВЫПЛАТА " + name;
    }
    voidNext_ = payoutNext_ = false;
    Register(amount);
    lines.push_back(Columns(name, Money(amount)));
    Print(lines, printAt);
}

// The entry is taken even with no receipt open, so stray digits are dropped. Tendered 0 means the
// exact total. With a total of 10.00, cash 5.00 prints a balance of 5.00 and keeps the receipt
// open, while cash 20.00 prints change of 10.00 and closes it. Credit always closes.
void TSamsER350FSim::Pay(er350f::Key key, std::int64_t printAt) {
    const std::int64_t tendered = TakeEntry();
    if (!receiptOpen_) return;
    const char* kind = key == er350f::Key::Check ? "ЧЕКОМ" : key == er350f::Key::Credit ? "КРЕДИТ" : "НАЛИЧНЫМИ";
    std::vector<std::string> lines = {Columns("ИТОГ", Money(total_)), Columns(kind, Money(tendered ? tendered : total_))};
    if (tendered > 0 && tendered < total_ && key != er350f::Key::Credit) {
        // A split payment: the balance stays due and the receipt open.
        total_ -= tendered;
        lines.push_back(Columns("ОСТАТОК", Money(total_)));
        Print(lines, printAt);
        return;
    }
    if (tendered > total_) lines.push_back(Columns("СДАЧА", Money(tendered - total_)));
    if (receiptHeader_) {
        char number[32];
        std::snprintf(number, sizeof number, "%04d", receiptNo_);
        lines.push_back(std::string(kReceiptMark) + number);
        lines.push_back(std::string(kLineWidth, '_'));
        lines.push_back("");
        for (const std::string& h : header_) lines.push_back(h);
    }
    receiptOpen_ = false;
    total_ = 0;
    Print(lines, printAt);
}

// The separator key gives the hourly report, and the key position chooses the X or Z title. Every
// line shows 0.00, and no total or counter is reset.
void TSamsER350FSim::Report(er350f::Key key, std::int64_t printAt) {
    const char* name = key == er350f::Key::Cash      ? "ФИНАНСОВЫЙ"
                       : key == er350f::Key::Article ? "ПО АРТИКУЛАМ"
                       : key == er350f::Key::Cashier ? "КАССИРОВ"
                                             : "ПОЧАСОВОЙ";
    std::vector<std::string> lines = {std::string(keyPos_ == static_cast<std::uint8_t>(er350f::Mode::Z) ? "Z" : "X") + "-ОТЧЕТ " + name};
    for (int i = 1; i < kReportLines; ++i) lines.push_back(Columns("СТРОКА " + std::to_string(i), Money(0)));
    Print(lines, printAt);
}

}  // namespace tolver
