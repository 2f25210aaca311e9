// Reports and programming of the "РФ 2160" by position in the firmware row's lists:
// X reports (daily, cashiers, articles, the four periodic fiscal-memory reports,
// programming), Z reports (daily, cashiers, articles) and the programming items
// (date, time, header and footer, fiscal codes, articles, tax rates, cashiers, tax
// accumulation, cutter). The oldest firmware ("26.10.0", row 0) cannot run some of
// them over the line; an operator message says so instead.

#include <cstdio>

#include "drivers/contract/chosenitems.h"
#include "drivers/dalvern/driver/regfisc2160.h"
#include "platform/variant/utf.h"

namespace tolver {

using namespace fisc2160;

namespace {

// The items by position in the firmware row's lists.
enum XReportItem {
    kXDaily = 0,
    kXCashiers = 1,
    kXArticles = 2,
    kXPeriodicDates = 3,
    kXPeriodicDatesShort = 4,
    kXPeriodicNumbers = 5,
    kXPeriodicNumbersShort = 6,
    kXProgramming = 7,
    // Works as the bound for AnyBefore: a selection whose chosen positions are all at or beyond
    // this count chooses nothing, and the report is refused.
    kXReportItemCount
};
enum ZReportItem { kZDaily = 0, kZCashiers = 1, kZArticles = 2, kZReportItemCount };
enum ProgramItem {
    kProgramDate = 0,
    kProgramTime = 1,
    kProgramHeaderFooter = 2,  // "Информация на чеке"
    kProgramFiscalCodes = 3,   // "Параметры фискального режима"
    kProgramArticles = 4,
    kProgramTaxRates = 5,
    kProgramCashiers = 6,
    kProgramTaxAccumulation = 7,
    kProgramCutter = 8,
    kProgramItemCount
};

// The version name of the oldest firmware, which the operator messages name.
std::string OldestVersion() { return RegFisc2160Version(0)->VersionName; }

// Six digits, two each for day, month and year within the century; a range sends two of them back
// to back, twelve digits after the command code.
std::string DateDigits(const QDate& d) { return d.toString("ddMMyy").toStdString(); }

}  // namespace

// The operator text goes through the same AddMessage queue as the reports, with no command text
// and kModeNone, so it comes after whatever was queued before it.
void TRegFisc2160::Message(const std::string& text) { protocol_->AddMessage({}, kModeNone, OptShortTimeout, text); }

// ---- X and Z reports ------------------------------------------------------------------

std::int32_t TRegFisc2160::GetXReport(const std::string& Items) {
    const TChosenItems items(Items);
    // Items is read by 0-based position in the row's list.
    if (!items.AnyBefore(kXReportItemCount)) return Events.Refuse(refusal::NoItemChosen("XReportItems"));
    const bool oldest = protocol_->VersionIndex() == 0;
    const auto report = [this](const std::string& text, std::int32_t options = OptReportTimeout) {
        protocol_->AddMessage(text, kModeX, options, {});
    };
    // A cancelled dialog or an invalid date only skips this report; GetXReport still returns 0.
    const auto dates = [&](const char* prompt, const char* code) {
        const std::optional<DateRange> range = AskDates(prompt);
        if (range && range->from.isValid() && range->to.isValid())
            report(code + DateDigits(range->from) + DateDigits(range->to));
    };
    const auto numbers = [&](const char* prompt, const char* code) {
        // A range outside 0..kMaxFiscalNumber is dropped the same way, with no refusal.
        const std::optional<NumberRange> range = AskNumbers(prompt);
        // The register takes four digits for each number.
        if (range && range->from >= 0 && range->from <= kMaxFiscalNumber && range->to >= 0 &&
            range->to <= kMaxFiscalNumber) {
            char text[32];
            // Each number becomes "00" plus four zero-padded digits: the range 7 to 120 gives the
            // code followed by "000007000120".
            std::snprintf(text, sizeof text, "%s00%4.4d00%4.4d", code, range->from, range->to);
            report(text);
        }
    };
    if (items.Has(kXDaily)) report(kCmdDailyX);
    if (items.Has(kXCashiers)) report(kCmdCashiersX);
    if (items.Has(kXArticles)) {
        if (oldest)
            Message("Текущий отчет по артикулам на версии прошивки " + OldestVersion() + " работает некорректно");
        else
            report(kCmdArticlesX);
    }
    // The full and short periodic reports each use one command code for dates and for numbers;
    // only the digits after the code differ.
    if (items.Has(kXPeriodicDates)) dates("Введите период дат для периодического отчета по датам фискальной памяти.", kCmdPeriodic);
    if (items.Has(kXPeriodicDatesShort)) dates("Введите период дат для периодического отчета по датам фискальной памяти (сокращенного).", kCmdPeriodicShort);
    if (items.Has(kXPeriodicNumbers)) numbers("Введите интервал номеров для периодического отчета по номерам фискальной памяти.", kCmdPeriodic);
    if (items.Has(kXPeriodicNumbersShort)) numbers("Введите интервал номеров для периодического отчета по номерам фискальной памяти (сокращенного).", kCmdPeriodicShort);
    if (items.Has(kXProgramming)) {
        if (oldest)
            Message("Отчет программирования в режиме связи с компьютером на версии прошивки " + OldestVersion() + " не работает.\r\n" + "Этот отчет работает только в автономном режиме");
        else
            report(kCmdProgrammingReport, OptReportTimeout | OptDropOnFormatError);
    }
    // 0 also when every chosen item ended in a cancelled dialog or an operator message instead of
    // a report.
    return 0;
}

// The reports run in the order articles, cashiers, daily; after each one the cashier
// remembered from the last RegOp is signed on again.
std::int32_t TRegFisc2160::GetZReport(const std::string& Items) {
    const TChosenItems items(Items);
    if (!items.AnyBefore(kZReportItemCount)) return Events.Refuse(refusal::NoItemChosen("ZReportItems"));
    const bool oldest = protocol_->VersionIndex() == 0;
    const auto report = [this](const char* text) {
        protocol_->AddMessage(text, kModeZ, OptReportTimeout, {});
        // RegOp checks the remembered password again each time, so a password it cannot parse
        // raises a refusal after every report. CashierNumber is -1 after UnRegOp or before any
        // RegOp, and then nothing is signed on.
        if (CashierNumber != -1) RegOp(CashierNumber, CashierPassword);
    };
    if (items.Has(kZArticles)) {
        if (oldest)
            Message("Обнуляющий отчет по артикулам на версии прошивки " + OldestVersion() + " работает некорректно");
        else
            report(kCmdArticlesZ);
    }
    if (items.Has(kZCashiers)) report(kCmdCashiersZ);
    if (items.Has(kZDaily)) {
        report(kCmdDailyZ);
        // Both messages and the SetArt commands are queued in this order, so the operator sees the
        // end message only after the queue has passed the last article.
        if (oldest) {
            // The daily Z report clears the oldest firmware's articles: program them again.
            Message("Сейчас будет выполнено перепрограммирование артикулов, дождитесь его окончания...");
            ProgramArticles();
            Message("Программирование артикулов окончено");
        }
    }
    return 0;
}

// ---- programming -----------------------------------------------------------------------

std::int32_t TRegFisc2160::GetProgram(const std::string& Items) {
    const TChosenItems items(Items);
    if (!items.AnyBefore(kProgramItemCount)) return Events.Refuse(refusal::NoItemChosen("ProgramItems"));
    const TCashDriverConstraints& v = Version();
    const auto lineOf = [](const std::vector<std::string>& lines, int n) {
        return n <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(n - 1)] : std::string();
    };
    // Now is called once for the date and once more for the time.
    if (items.Has(kProgramDate)) ProgramDate(Now());
    if (items.Has(kProgramTime)) ProgramTime(Now());
    if (items.Has(kProgramHeaderFooter)) {
        for (int n = 1; n <= v.HeaderLines; ++n) ProgramHeaderLine(n, lineOf(Setup.BeginMsg, n));
        for (int n = 1; n <= v.FooterLines; ++n) ProgramTrailerLine(n, lineOf(Setup.FinalMsg, n));
    }
    if (items.Has(kProgramFiscalCodes)) {
        // An empty code in the advanced settings is not sent, leaving the register's value as it
        // was.
        if (!advSettings_.TaxCode.empty())
            protocol_->AddCommand(kCmdTaxCode + DeviceText(advSettings_.TaxCode, 14), kModeAdmin, OptShortTimeout, {});
        if (!advSettings_.RegistrationCode.empty())
            protocol_->AddCommand(kCmdRegistrationCode + DeviceText(advSettings_.RegistrationCode, 14), kModeAdmin, OptShortTimeout, {});
    }
    if (items.Has(kProgramArticles)) ProgramArticles();
    if (items.Has(kProgramTaxRates)) {
        // Row 0 takes the rates alone; every newer row takes the rates followed by their levies.
        if (protocol_->VersionIndex() == 0)
            ProgramTaxRates();
        else
            ProgramTaxRatesEx();
    }
    if (items.Has(kProgramCashiers)) {
        // A cashier whose number or password ProgramCashier rejects is skipped with no refusal
        // event.
        for (int i = 0; i < Setup.OpList.Count(); ++i) {
            const auto& op = *Setup.OpList.Item<TCashOpProperties>(i);
            ProgramCashier(op.N, op.Description, op.Password);
        }
    }
    if (items.Has(kProgramTaxAccumulation))
        protocol_->AddCommand(SetOptionText(kOptionTaxAccumulation, advSettings_.TaxAccumulation), kModeAdmin, OptShortTimeout, {});
    if (items.Has(kProgramCutter)) protocol_->AddCommand(SetOptionText(kOptionCutter, advSettings_.AutoCutOff), kModeAdmin, OptShortTimeout, {});
    // Queued last, after every command above, so it marks the end of the whole batch.
    Message("Программирование окончено");
    return 0;
}

void TRegFisc2160::ProgramArticles() {
    for (int i = 0; i < Setup.ArtList.Count(); ++i) {
        const auto& a = *Setup.ArtList.Item<TCashArtProperties>(i);
        // Results are not collected; each SetArt checks its own article and raises its own
        // refusal.
        SetArt(a.N, a.NDep, a.NTax, a.Price, a.Description, a.Return);
    }
}

std::int32_t TRegFisc2160::ProgramDate(const QDateTime& When) {
    return protocol_->AddCommand(kCmdDate + DateDigits(When.date()), kModeProgram, OptShortTimeout, {});
}

std::int32_t TRegFisc2160::ProgramTime(const QDateTime& When) {
    return protocol_->AddCommand(kCmdTime + When.time().toString("HHmmss").toStdString(), kModeProgram, OptShortTimeout, {});
}

std::int32_t TRegFisc2160::ProgramLine(const char* code, int N, int lines, const std::string& Text) {
    // N goes out as a single digit from std::to_string, so at most 9 lines can be addressed
    // whatever the row says. A number out of range returns -1 without a refusal event.
    if (N < 1 || N > lines || N > 9) return -1;
    const std::size_t width = static_cast<std::size_t>(Version().MsgLineWidth);
    // The text is first cut to the row's MsgLineWidth and then made a 35-character device field,
    // so the command is the code, one digit and 35 characters.
    std::string text = DeviceText(Utf8Left(Text, width), 35);
    return protocol_->AddCommand(code + std::to_string(N) + text, kModeProgram, OptLongTimeout, {});
}

std::int32_t TRegFisc2160::ProgramHeaderLine(int N, const std::string& Text) {
    return ProgramLine(kCmdHeaderLine, N, Version().HeaderLines, Text);
}

std::int32_t TRegFisc2160::ProgramTrailerLine(int N, const std::string& Text) {
    return ProgramLine(kCmdFooterLine, N, Version().FooterLines, Text);
}

// MaxTax fields of five characters, the rate times 1000 right-aligned ("20000",
// " 5500"); a rate outside 0..99.999 or a missing one is sent as zero. withAdv adds the
// levies of the same rates after them.
std::string TRegFisc2160::TaxFields(bool withAdv) const {
    // The field count follows the firmware row, not the setup's tax list.
    const int count = Version().MaxTax;
    const auto field = [](Currency value) {
        double v = value.ToDouble();
        // The upper bound keeps the field at five characters: 99.999 prints as "99.999" and
        // becomes "99999", while 100 would print "100.000" and give six.
        if (v < 0 || v > 99.999) v = 0;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%6.3f", v);
        std::string s;
        // Dropping a comma as well as a dot covers a locale that prints a decimal comma.
        for (const char* c = buf; *c; ++c)
            if (*c != '.' && *c != ',') s += *c;
        return s;
    };
    const auto fields = [&](bool adv) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            Currency value;
            // A position the setup's tax list does not hold keeps the zero Currency and is sent as
            // "0000" with a leading space.
            if (const auto* t = Setup.TaxList.Item<TCashTaxProperties>(i)) value = adv ? t->ValueAdv : t->Value;
            out += field(value);
        }
        return out;
    };
    // All rates come first, then all levies: with MaxTax 4 that is 20 characters of rates and then
    // 20 of levies.
    return withAdv ? fields(false) + fields(true) : fields(false);
}

std::int32_t TRegFisc2160::ProgramTaxRates() {
    return protocol_->AddCommand(kCmdTaxRates + TaxFields(false), kModeProgram, OptLongTimeout, {});
}

std::int32_t TRegFisc2160::ProgramTaxRatesEx() {
    return protocol_->AddCommand(kCmdTaxRatesWithLevies + TaxFields(true), kModeProgram, OptLongTimeout, {});
}

std::int32_t TRegFisc2160::ProgramCashier(std::int32_t N, const std::string& Name, const std::string& Password) {
    if (N < 1 || N > Version().MaxOp) return -1;
    const auto password = ParsePassword(Password);
    // Unlike RegOp, a bad number or password here returns -1 without a refusal event.
    if (!password) return -1;
    return protocol_->AddCommand(kCmdCashier + Digits(N, 2) + Digits(*password, 8) + DeviceText(Name, 24), kModeProgram,
                             OptShortTimeout, {});
}

}  // namespace tolver
