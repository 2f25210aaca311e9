/*
 * Implements the report plug-in base: money and count arithmetic that raises ETotalOverflow
 * instead of wrapping, text reservation, and a row buffer that moves onto large-page mappings once
 * it is big. TReport opens the payment archive in Initialize. ScanDays walks days and calls a
 * per-day reader through a member pointer, and DoProgress asks the advised sinks, any of which can
 * stop the walk. ReportText runs a header and a body builder inside InOneView and turns any
 * exception into a not-built line plus error information. TNameList keeps folded keys and original
 * names in two parallel sorted vectors, and TPropertiesReport stores Mode, Option and the chosen
 * names as colon-separated text.
 */
#include "reports/report.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/utilgl.h"
#include "platform/base/textcase.h"
#include "reports/options.h"
#include "reports/reportformat.h"

namespace tolver {

using report::DateText;
using report::DayOf;
using report::NearestInt;
using report::ShortTimeText;
using report::TimeOf;
using report::Upper;

namespace {

// Both helpers are noreturn, so an overflow branch in a caller needs no value to return.
[[noreturn]] void SumTooLarge() { throw ETotalOverflow("A sum of the report is too large to hold"); }
[[noreturn]] void CountTooLarge() { throw ETotalOverflow("A count of the report is too large to hold"); }

}  // namespace

Currency AddMoney(Currency a, Currency b) {
    std::int64_t sum = 0;
    // The check is on the raw 64-bit values: __builtin_add_overflow returns true instead of
    // letting the sum wrap, so adding 1 to the largest raw value raises rather than giving a
    // negative total.
    if (__builtin_add_overflow(a.raw(), b.raw(), &sum)) SumTooLarge();
    return Currency::FromRaw(sum);
}

Currency SubMoney(Currency a, Currency b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a.raw(), b.raw(), &difference)) SumTooLarge();
    return Currency::FromRaw(difference);
}

// Negation goes through SubMoney, so a negation that cannot be held raises the same
// ETotalOverflow.
Currency NegateMoney(Currency v) { return SubMoney(Currency(), v); }

double AddCount(double a, double b) {
    const double sum = a + b;
    // A double does not wrap; it becomes infinite. A non-finite sum is the overflow sign, and a
    // NaN operand raises as well.
    if (!std::isfinite(sum)) CountTooLarge();
    return sum;
}

namespace {

// 2u << 20 is 2 MB. The masks with ~(kLarge - 1) below round addresses to multiples of it, which
// needs a power of two.
constexpr std::uintptr_t kLarge = 2u << 20;
// A room of 8 MB and more is made larger than the most that the C library ever
// serves from its heap (32 MB), so that it is mapped on its own and goes back to the
// system as soon as it is freed. What is never written is never taken.
constexpr std::size_t kOwnMapping = (32u << 20) + kLarge;

}  // namespace

void ReserveText(std::string& text, std::size_t size) {
    // The room never shrinks, and a request that already fits costs nothing.
    if (size <= text.capacity()) return;
    // Example: a request of 10 MB (at least 8 MB, below 34 MB) is raised to 34 MB, while a request
    // of 40 MB stays as asked.
    if (size >= 4 * kLarge && size < kOwnMapping) size = kOwnMapping;
    try {
        text.reserve(size);
    } catch (const std::bad_alloc&) {
        // The room is only a hint, so a failed reservation is dropped and the text grows on demand
        // later.
        return;
    }
    if (text.capacity() < 4 * kLarge) return;
    // Only the large pages that lie wholly inside the room, and only as advice.
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    // Example: data at 1 MB with a capacity of 9 MB gives begin 2 MB and end 10 MB, so 8 MB is
    // advised and the partial pages at either edge are not.
    const std::uintptr_t begin = (at + kLarge - 1) & ~(kLarge - 1), end = (at + text.capacity()) & ~(kLarge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The target's own storage is freed first, so the swaps leave other empty (null, zero, not mapped)
// and ready to be destroyed. A self-move changes nothing.
TRowBuffer& TRowBuffer::operator=(TRowBuffer&& other) noexcept {
    if (this != &other) {
        Clear();
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(released_, other.released_);
        std::swap(mapped_, other.mapped_);
    }
    return *this;
}

namespace {

// A mapping of size bytes (a multiple of kLarge) that starts on a large page and is
// served by large pages; null when there is no room.
char* MapLarge(std::size_t size) {
    // The mapping is made kLarge larger than asked, so that an aligned start followed by size
    // bytes always fits inside it.
    void* at = ::mmap(nullptr, size + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    const auto from = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t start = (from + kLarge - 1) & ~(kLarge - 1), end = start + size;
    if (start > from) ::munmap(at, start - from);
    // Example: from 1 MB and size 4 MB maps 1–7 MB; start is 2 MB and end is 6 MB, so 1–2 MB and
    // 6–7 MB are unmapped. An already aligned from keeps no head and loses a whole kLarge tail.
    if (from + size + kLarge > end) ::munmap(reinterpret_cast<void*>(end), from + size + kLarge - end);
    ::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(start);
}

}  // namespace

void TRowBuffer::Append(const void* bytes, std::size_t n) {
    // size_ never exceeds capacity_ (Truncate only lowers it), so the subtraction cannot wrap.
    if (n > capacity_ - size_) {
        // A few rows stay on the heap; many get a mapping of their own, written once
        // from end to end and so best served by large pages. A mapping grows by moving
        // its pages into a larger one, never by copying them.
        constexpr std::size_t kMapped = 256u << 10;
        // Capacity doubles, and is at least what this append needs and at least 4096 bytes.
        std::size_t capacity = std::max<std::size_t>({capacity_ * 2, size_ + n, 4096});
        if (capacity < kMapped) {
            // When realloc fails it leaves the old block in place, so the throw leaves the buffer
            // as it was.
            void* at = std::realloc(data_, capacity);
            if (!at) throw std::bad_alloc();
            data_ = static_cast<char*>(at);
        } else {
            // Example: a need of 300 KB rounds up to 2 MB and is then raised to the 4 MB minimum.
            capacity = std::max<std::size_t>((capacity + kLarge - 1) & ~(kLarge - 1), 2 * kLarge);
            char* at = MapLarge(capacity);
            if (!at) throw std::bad_alloc();
            // The first move from the heap copies the bytes once. Later moves use mremap with
            // MREMAP_FIXED, which puts the old pages over the start of the new mapping and drops
            // the old range. If that fails, the new mapping is discarded and the buffer keeps its
            // old one.
            if (!mapped_) {
                if (size_ > 0) std::memcpy(at, data_, size_);
                std::free(data_);
                mapped_ = true;
            } else if (::mremap(data_, capacity_, capacity_, MREMAP_MAYMOVE | MREMAP_FIXED, at) == MAP_FAILED) {
                ::munmap(at, capacity);
                throw std::bad_alloc();
            }
            data_ = at;
        }
        capacity_ = capacity;
    }
    // With n zero the copy is skipped, so bytes may then be null.
    if (n > 0) std::memcpy(data_ + size_, bytes, n);
    size_ += n;
}

void TRowBuffer::ReadUpTo(std::size_t done) {
    // A mapping starts on a large page; whole large pages from there.
    const std::size_t end = std::min(done, size_) & ~(kLarge - 1);
    // Heap storage is never given back, and bytes up to released_ are already gone.
    if (!mapped_ || end <= released_) return;
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

void TRowBuffer::Clear() noexcept {
    // mapped_ chooses how the storage is released; munmap takes capacity_, which is the mapping's
    // full size.
    if (mapped_)
        ::munmap(data_, capacity_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = released_ = 0;
    mapped_ = false;
}

std::string TextOfLines(const std::vector<std::string>& lines) {
    std::string text;
    // An empty vector gives an empty string.
    for (const auto& l : lines) text += l + kCRLF;
    return text;
}

// ---- TReport ---------------------------------------------------------------------

TReport::TReport(const ComClass& cls) : class_(cls) {}

TReport::~TReport() {
    try {
        // A destructor must not throw, so a failing close is dropped. The sinks are released after
        // it.
        CloseData();
    } catch (...) {
    }
    sinks_.clear();
}

void TReport::Initialize() {
    // The base is initialized first. Any failure, or a nonzero answer from GetSectionAlias, leaves
    // no database name and no archive.
    TComObjectBase::Initialize();
    try {
        TOptionsAuto options;
        options.Connect();
        std::string alias1, alias2, alias3;
        if (options.GetSectionAlias(GetOptionsSection(), alias1, alias2, alias3) == 0) {
            databaseName_ = alias1;
            OpenData();
        }
        options.Disconnect();
    } catch (...) {
    }
}

HRESULT TReport::Advise(IUnknown* Sink) {
    if (!Sink) return E_POINTER;
    // A sink advised twice is asked twice and stays until it is unadvised twice.
    return Guard([&] { sinks_.emplace_back(Sink); });
}

HRESULT TReport::Unadvise(IUnknown* Sink) {
    const auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const auto& s) { return s.get() == Sink; });
    // Only the first matching entry is removed. A null or never-advised sink gives E_FAIL.
    if (!Sink || it == sinks_.end()) return E_FAIL;
    ComPtr<IUnknown> gone = std::move(*it);  // released after the list is consistent again
    sinks_.erase(it);
    return S_OK;
}

std::string TReport::GetName() {
    // The cut works on a copy, so class_.description is never changed.
    std::string s = class_.description, token;
    CutLastToken(s, "|", token);
    return token;
}

std::string TReport::GetGroup() {
    std::string s = class_.description, token;
    CutFirstToken(s, "|", token);
    return token;
}

std::string TReport::GetOptionsSection() { return kArchiveSection; }

void TReport::OpenData() {
    // The old archive is dropped before opening, so a failed open leaves none instead of the
    // previous one. Open writes its reason to openWhy_.
    query_.reset();
    auto archive = std::make_unique<TPaymentArchive>();
    if (archive->Open(databaseName_, &openWhy_)) query_ = std::move(archive);
}

void TReport::CloseData() { query_.reset(); }

HRESULT TReport::CheckArchive(std::string* File, std::string* Why) {
    return Guard([&]() -> HRESULT {
        if (File) *File = databaseName_;
        // why starts as the open failure's reason, so with no archive the host learns why. Success
        // gives S_OK and an empty Why; anything else gives S_FALSE.
        std::string why = openWhy_;
        bool ok = false;
        if (query_) {
            // The progress that CheckTables sends through the watch is counted as one day from
            // zero.
            scanRead_ = 0;
            scanDays_ = 1;
            InOneView([&] { ok = query_->CheckTables(why); });
        } else if (databaseName_.empty()) {
            why = "the options server names no payment archive";
        }
        if (Why) *Why = ok ? std::string() : why;
        return ok ? S_OK : S_FALSE;
    });
}

std::string TReport::DaysLeftOut() {
    // InOneView clears leftOut_, so this lists only the days that the last call left out.
    return SafeText([&](std::string& text) { text = TextOfLines(leftOut_); });
}

void TReport::ScanDaysFlat(double DateFrom, double DateTo) { ScanDays(DateFrom, DateTo, &TReport::ReadDayFlat); }

void TReport::ScanDaysGrouped(double DateFrom, double DateTo) {
    ScanDays(DateFrom, DateTo, &TReport::ReadDayGrouped);
}

void TReport::ScanDays(double DateFrom, double DateTo, DayReader reader) {
    // Non-finite dates make the scan do nothing.
    if (!std::isfinite(DateFrom) || !std::isfinite(DateTo)) return;
    const double lastDay = DayOf(DateTo);
    double day = DayOf(DateFrom);
    double timeFrom = TimeOf(DateFrom);
    // Example: DateFrom on day 100 at 0.75 and DateTo on day 102 at 0.25 give three readers: (100,
    // 0.75, kEndOfDay), (101, 0, kEndOfDay) and (102, 0, 0.25).
    auto timeTo = [&](double d) { return d == lastDay ? TimeOf(DateTo) : kEndOfDay; };
    const double days = report::Nearest(lastDay - day) + 1;
    scanDays_ = days;
    scanRead_ = 0;
    while (lastDay >= day) {
        (this->*reader)(day, timeFrom, timeTo(day));
        // A stop inside a day ends the walk without counting that day or asking the sinks again.
        if (stoppedInDay_) break;
        day += 1;
        timeFrom = 0;
        ++scanRead_;
        if (!DoProgress(WalkPercent(0))) break;
    }
}

int TReport::WalkPercent(double partRead) const {
    // Example: scanDays_ 4, scanRead_ 1 and partRead 0.6 give 40. With ShiftCount 2 and ShiftIndex
    // 1 this becomes (40 + 100) / 2 = 70, the second shift's half of the bar.
    const int percent = NearestInt((scanRead_ + partRead) * 100.0 / scanDays_);
    return ShiftCount > 0 ? NearestInt((percent + 100.0 * ShiftIndex) / ShiftCount) : percent;
}

bool TReport::ScanShifts(const THostOperator& Operator, void (TReport::*scan)(double, double)) {
    // Whatever ends the walk, a later report counts its progress from scratch.
    struct Reset {
        TReport& r;
        ~Reset() { r.ShiftCount = r.ShiftIndex = 0; }
    } reset{*this};
    ShiftCount = static_cast<int>(Operator.Shifts.size());
    bool goOn = true;
    // The shift being read sets the base of the progress, so that it only grows.
    for (int i = 0; i < ShiftCount && goOn; ++i) {
        ShiftIndex = i;
        (this->*scan)(Operator.Shifts[i].Start, Operator.Shifts[i].End);
        // After each shift, progress is the share of shifts done; a stop inside a day or from a
        // sink ends the loop.
        goOn = !stoppedInDay_ && DoProgress(NearestInt((i + 1) * 100.0 / ShiftCount));
    }
    return goOn;
}

void TReport::ReadRows(double Day, double TimeFrom, double TimeTo, unsigned columns,
                       const std::function<void(const PaymentRow&)>& each,
                       const std::vector<std::string>* names, const std::function<void()>& restart) {
    if (!query_) return;
    const TPaymentArchive::DayRead read = query_->ReadDay(
        Day, TimeFrom, TimeTo, columns,
        [&](const PaymentRow& row) {
            // The callback always answers true, so the rows themselves never end the day.
            each(row);
            return true;
        },
        names, restart);
    // A missing column is noted as date, table name and column, so DaysLeftOut can list it.
    if (read.kind == TPaymentArchive::DayRead::MissingColumn)
        leftOut_.push_back(DateText(Day) + " " + TPaymentArchive::TableName(Day) + " " + read.column);
    else if (read.kind == TPaymentArchive::DayRead::Stopped)
        stoppedInDay_ = true;
}

bool TReport::DoProgress(int Percent) {
    bool answer = true;
    // A copy: a sink may unadvise itself (or another) while it is asked.
    const std::vector<ComPtr<IUnknown>> sinks = sinks_;
    for (const auto& sink : sinks) {
        try {
            const auto progress = ComPtr<IReportProgress>::Query(sink.get());
            if (!progress) continue;
            // goOn starts at -1, so a sink that leaves it untouched counts as go on. A sink
            // without IReportProgress, or one that throws, is skipped, and every sink is asked
            // even after one says stop.
            std::int16_t goOn = -1;
            progress->Progress(static_cast<IReport*>(this), Percent, &goOn);
            answer = answer && goOn != 0;
        } catch (...) {
        }
    }
    return answer;
}

std::string TReport::DatesLine(double DateFrom, double DateTo) {
    // A period within one day shows its date once; otherwise each time carries its own date.
    if (DayOf(DateFrom) == DayOf(DateTo))
        return "  С " + ShortTimeText(DateFrom) + " ПО " + ShortTimeText(DateTo) + " " + DateText(DateFrom);
    return "  С " + ShortTimeText(DateFrom) + " " + DateText(DateFrom) + " ПО " + ShortTimeText(DateTo) + " " +
           DateText(DateTo);
}

std::string TReport::TitleLine(const std::string& Title) { return Title.empty() ? "" : "  " + Title + kCRLF; }

// It is virtual so a report can word its own line. Failed, and any other value, gets the plain
// line.
std::string TReport::NotBuiltLine(NotBuilt why, double day) {
    switch (why) {
    case NotBuilt::TooLarge: return "  ОТЧЕТ НЕ ПОСТРОЕН: ИТОГ СЛИШКОМ ВЕЛИК";
    case NotBuilt::DayUnread: return "  ОТЧЕТ НЕ ПОСТРОЕН: АРХИВ ЗА " + DateText(day) + " НЕ ПРОЧИТАН";
    default: return "  ОТЧЕТ НЕ ПОСТРОЕН";
    }
}

std::string TReport::ReportText(const std::function<std::string()>& header,
                                const std::function<void(std::string&)>& body) noexcept {
    ClearErrorInfo();
    std::string text, why;
    NotBuilt kind = NotBuilt::Failed;
    double day = 0;
    // On every exit, the header state is cleared so that no later call finds a stale pending
    // header.
    struct Pending {
        TReport& r;
        ~Pending() {
            r.pendingHeader_.clear();
            r.headerInBody_ = false;
        }
    } pending{*this};
    try {
        // If header() itself throws, text stays empty and only the not-built line goes back.
        text = header();
        pendingHeader_ = text;
        headerInBody_ = false;
        std::string built;
        InOneView([&] { body(built); });
        // In the room in front that a large body leaves for it: no second copy.
        if (!headerInBody_) built.insert(0, text);
        return built;
    } catch (const ETotalOverflow& e) {
        kind = NotBuilt::TooLarge;
        why = e.what();
    } catch (const EArchiveRead& e) {
        kind = NotBuilt::DayUnread;
        day = e.Day();
        why = e.what();
    } catch (const std::bad_alloc&) {
        why = "Out of memory";
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "Unspecified error";
    }
    // No part of the body: a report is whole or says that it is not.
    try {
        // Only the header text is kept and the partial body is dropped. A failure while appending
        // is swallowed because the function is noexcept.
        text += NotBuiltLine(kind, day) + kCRLF;
    } catch (...) {
    }
    // The error information is set even when the line could not be appended.
    SetErrorInfo(kReportFailed, why);
    return text;
}

std::string TReport::PeriodReport(double DateFrom, double DateTo, const std::string& Title) {
    return ReportText(
        [&] {
            // HeaderText keeps the header without the final blank line, while the returned header
            // has it.
            HeaderText = "  " + Upper(GetName()) + " ЗА ПЕРИОД" + kCRLF + DatesLine(DateFrom, DateTo) + kCRLF +
                         kCRLF + TitleLine(Title);
            return HeaderText + kCRLF;
        },
        [&](std::string& text) { BuildPeriodBody(DateFrom, DateTo, text); });
}

std::string TReport::ShiftReport(const THostShift* Shift, const std::string& Title) {
    // A null shift gives empty text and leaves the error information as it was.
    if (!Shift) return std::string();
    return ReportText(
        [&] {
            HeaderText = "  " + Upper(GetName()) + " ЗА СМЕНУ" + kCRLF + "  Начало смены: " + DateText(Shift->Start) +
                         " в " + ShortTimeText(Shift->Start) + kCRLF + "  Оператор: " + Shift->OperatorName +
                         kCRLF + kCRLF + TitleLine(Title);
            return HeaderText + kCRLF;
        },
        [&](std::string& text) { BuildPeriodBody(Shift->Start, Shift->End, text); });
}

std::string TReport::OperatorReport(double DateFrom, double DateTo, const THostOperator* Operator,
                                    const std::string& Title) {
    if (!Operator) return std::string();
    return ReportText(
        [&] {
            HeaderText = "  " + Upper(GetName()) + " ПО ОПЕРАТОРУ" + kCRLF + DatesLine(DateFrom, DateTo) + kCRLF +
                         "  Оператор: " + Operator->Name + kCRLF + kCRLF + TitleLine(Title);
            return HeaderText + kCRLF;
        },
        [&](std::string& text) { BuildOperatorBody(*Operator, text); });
}

HRESULT TReport::GetClassID(GUID* ClassID) {
    if (!ClassID) return E_POINTER;
    *ClassID = class_.clsid;
    return S_OK;
}

// ---- TNameList -------------------------------------------------------------------

namespace {

// The position of key among keys, and whether it is there.
std::pair<std::size_t, bool> Locate(const std::vector<std::string>& keys, const std::string& key) {
    // lower_bound needs keys sorted, which Add keeps by inserting at the position this returns.
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    return {static_cast<std::size_t>(it - keys.begin()), it != keys.end() && *it == key};
}

}  // namespace

bool TNameList::Add(const std::string& name) {
    // Folding makes names that differ only in case collide; the spelling added first is kept.
    const std::string key = CaseFold(name);
    const auto [at, found] = Locate(keys_, key);
    if (found) return false;
    // Both vectors are inserted at the same index, so items_ stays parallel to keys_.
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at), key);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), name);
    return true;
}

bool TNameList::Remove(const std::string& name) {
    const auto [at, found] = Locate(keys_, CaseFold(name));
    if (!found) return false;
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool TNameList::Contains(const std::string& name) const { return Locate(keys_, CaseFold(name)).second; }

std::string TNameList::Text() const { return TextOfLines(items_); }

void TNameList::SetText(const std::string& text) {
    // The lists are cleared first. Duplicate lines are dropped by Add, and the result is sorted,
    // not in text order.
    items_.clear();
    keys_.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!line.empty()) Add(line);
        if (end == std::string::npos) break;
        // CR LF counts as one ending; a lone CR or LF ends a line on its own. Example:
        // "a\r\n\r\nb" gives a, an empty line that is skipped, then b.
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// ---- TPropertiesReport -----------------------------------------------------------

HRESULT TPropertiesReport::QueryOtherInterface(const GUID& iid, void** object) {
    if (iid != IReportProperties::IID) return E_NOINTERFACE;
    // A reference is added before the pointer is handed out, as COM requires of QueryInterface.
    ObjAddRef();
    *object = static_cast<IReportProperties*>(this);
    return S_OK;
}

void TPropertiesReport::ScanDaysForNames(double DateFrom, double DateTo) {
    // The derived reader is cast to a base member pointer; ScanDays calls it on this object, which
    // is a TPropertiesReport.
    ScanDays(DateFrom, DateTo, static_cast<DayReader>(&TPropertiesReport::ReadDayNames));
}

QWidget* TPropertiesReport::CreatePropertiesControl() {
    try {
        const TReportPropertiesFormClass formClass = GetPropertiesFormClass();
        if (!formClass) return nullptr;
        // The form keeps a reference to the report through hold_. With no form class, or on any
        // exception, the result is null.
        QWidget* form = formClass(*this);
        form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return form;
    } catch (...) {
        return nullptr;
    }
}

std::string TPropertiesReport::ListNames(double DateFrom, double DateTo) {
    return NamesText([&] {
        ScanDaysForNames(DateFrom, DateTo);
        // 100 is reported once the walk ends, whether it ran through or was stopped.
        DoProgress(100);
    });
}

std::string TPropertiesReport::NamesText(const std::function<void()>& scan) {
    ClearErrorInfo();
    try {
        // KnownNames is not cleared here, so the text holds whatever the list held before the scan
        // plus the names the scan added.
        InOneView(scan);
    } catch (const std::exception& e) {
        // The names read so far, and the host is told that the list is not whole.
        SetErrorInfo(kReportFailed, e.what());
    } catch (...) {
        SetErrorInfo(kReportFailed, "Unspecified error");
    }
    return SafeText([&](std::string& text) { text = KnownNames.Text(); });
}

std::string TPropertiesReport::ListNamesForShift(const THostShift* Shift) {
    return Shift ? ListNames(Shift->Start, Shift->End) : std::string();
}

// The dates are ignored; the operator's shifts set the periods walked.
std::string TPropertiesReport::ListNamesForPeriods(double, double, const THostOperator* Operator) {
    if (!Operator) return std::string();
    return NamesText([&] {
        ScanShifts(*Operator, static_cast<void (TReport::*)(double, double)>(&TPropertiesReport::ScanDaysForNames));
    });
}

void TPropertiesReport::SetNames(const std::string& Names) {
    try {
        // SetText clears first, so a failure can leave the list partly filled.
        KnownNames.SetText(Names);
    } catch (...) {
    }
}

std::string TPropertiesReport::GetProperties() {
    return SafeText([&](std::string& text) {
        // Example: Mode 2, Option 1 and names A and B give "2:1:A\r\nB\r\n".
        text = std::to_string(Mode) + ":" + std::to_string(Option) + ":" + ChosenNames.Text();
    });
}

namespace {

// A decimal integer (optional sign), else 0.
std::int32_t ToIntDef0(std::string_view s) {
    std::int32_t v = 0;
    // from_chars does not take a leading '+', so it is dropped here. The whole text must be
    // digits, and an out-of-range value gives 0. Example: "+7" gives 7, while "7x", "" and "+"
    // give 0.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty() ? v : 0;
}

}  // namespace

void TPropertiesReport::SetProperties(const std::string& Text) {
    try {
        // "<mode>:<option>:<names>", split at the first two colons and nowhere else.
        const std::size_t first = Text.find(':');
        // Example: "2:1:A\r\nB" sets Mode 2, Option 1 and names A and B. "5" sets Mode 5, Option 0
        // and no names. Colons after the second stay inside the names.
        const std::size_t second = first == std::string::npos ? std::string::npos : Text.find(':', first + 1);
        Mode = ToIntDef0(std::string_view(Text).substr(0, first));
        Option = first == std::string::npos
                     ? 0
                     : ToIntDef0(std::string_view(Text).substr(first + 1, second == std::string::npos
                                                                               ? std::string::npos
                                                                               : second - first - 1));
        ChosenNames.SetText(second == std::string::npos ? std::string() : Text.substr(second + 1));
    } catch (...) {
    }
}

// ---- TReportPropertiesForm -------------------------------------------------------

TReportPropertiesForm::TReportPropertiesForm(TPropertiesReport& report)
    : QWidget(nullptr), report_(&report), hold_(static_cast<IReportProperties*>(&report)) {}

}  // namespace tolver
