/*
 * Tells status and message-box lines on standard error and to a replaceable log sink, folding a
 * run of equal lines into repeat counts. The sink and the repeat record are function-local statics
 * guarded by one mutex. SpoolerNotice escapes control characters, decides under the lock what to
 * tell, then tells it once the lock is released.
 */
#include "spooler/spoolernotice.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace tolver {

namespace {

TSpoolerMessageLog& Log() {
    static TSpoolerMessageLog log;
    return log;
}

// The line told last and how often it came again since.
struct TRepeats {
    std::string last;
    int more = 0;  // repeats not told again
    int told = 0;  // the count told last
};

TRepeats& Repeats() {
    static TRepeats repeats;
    return repeats;
}

std::mutex& NoticeLock() {
    static std::mutex m;
    return m;
}

bool PowerOfTen(int n) {
    while (n >= 10 && n % 10 == 0) n /= 10;
    return n == 1;
}

void Tell(const std::string& line) {
    std::fprintf(stderr, "Spooler: %s\n", line.c_str());
    std::fflush(stderr);
    // The sink is copied out, so a sink swapped in meanwhile does not affect this call.
    if (const TSpoolerMessageLog log = Log()) log(line);
}

}  // namespace

TSpoolerMessageLog SetSpoolerMessageLog(TSpoolerMessageLog log) {
    std::lock_guard l(NoticeLock());
    Repeats() = {};
    return std::exchange(Log(), std::move(log));
}

std::string SpoolerRepeatNotice(int repeats) {
    // "раза" follows counts ending in 2 to 4 except 12 to 14: 22 gives "раза", while 12 and 10
    // give "раз".
    const int tens = repeats % 100, ones = repeats % 10;
    const bool few = ones >= 2 && ones <= 4 && (tens < 12 || tens > 14);
    return "Сообщение выше повторилось еще " + std::to_string(repeats) + (few ? " раза" : " раз");
}

std::string SpoolerMessageNotice(const std::string& Text, const std::string& Title, bool YesNo) {
    std::string text;
    text.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        // A CR LF pair becomes one blank: the CR is skipped and the LF turned into a blank.
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') continue;
        text += Text[i] == '\r' || Text[i] == '\n' ? ' ' : Text[i];
    }
    return "Окно \"" + Title + "\" ждет ответа " + (YesNo ? "\"Да\" или \"Нет\"" : "\"OK\"") + ": " + text;
}

std::string VisibleControls(const std::string& Text) {
    std::string out;
    out.reserve(Text.size());
    for (const char ch : Text) {
        const auto c = static_cast<unsigned char>(ch);
        // ESC (0x1B) becomes "<1B>"; the 5-byte buffer holds four characters and the terminator.
        if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c == 0x7F) {
            char code[5];
            std::snprintf(code, sizeof code, "<%02X>", c);
            out += code;
        } else {
            out += ch;
        }
    }
    return out;
}

void SpoolerNotice(const std::string& Line) {
    const std::string line = VisibleControls(Line);
    std::vector<std::string> tell;  // told outside the lock: a sink may tell again
    {
        std::lock_guard l(NoticeLock());
        TRepeats& r = Repeats();
        // An empty line never counts as a repeat: each one is told and resets the record.
        if (!r.last.empty() && line == r.last) {
            if (++r.more >= 10 && PowerOfTen(r.more)) {
                tell.push_back(SpoolerRepeatNotice(r.more));
                r.told = r.more;
            }
        } else {
            // A count not yet told goes out before the new line: 15 repeats after 10 were told
            // tells 15.
            if (r.more > r.told) tell.push_back(SpoolerRepeatNotice(r.more));
            r = {line, 0, 0};
            tell.push_back(line);
        }
    }
    for (const std::string& t : tell) Tell(t);
}

}  // namespace tolver
