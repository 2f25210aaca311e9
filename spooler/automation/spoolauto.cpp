#include "spooler/automation/spoolauto.h"

#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/utilgl.h"
#include "common/xtcollection.h"
#include "drivers/contract/refusal.h"
#include "platform/com/hresult.h"
#include "spooler/automation/memberbinding.h"
#include "spooler/spoolernotice.h"

namespace tolver::spooler {

namespace {

// A driver call whose failure the member swallows.
template <class F>
void Swallow(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

// The number of every item, each followed by ";"; what was built so far on an error.
std::string ItemNumbers(const TXtCollection& list) {
    std::string out;
    Swallow([&] {
        for (int i = 0; i < list.Count(); ++i) {
            out += std::to_string(list.GetItem(i)->N);
            out += ';';
        }
    });
    return out;
}

// A member whose errors go back to the caller: the text of any error with E_FAIL.
template <class F>
auto Reported(F&& f) {
    try {
        return f();
    } catch (const EOleError&) {
        throw;
    } catch (const std::exception& e) {
        throw EOleError(e.what(), E_FAIL);
    }
}

// What SpoolAuto and SpoolAuto1 answer alike.

// The spooler may close unless a receipt is open; then Info says why not.
bool CanExitNow(AutomationHost* mainForm, std::string& Info) {
    if (!mainForm || !mainForm->Receipt().Open()) return true;
    Info = kUnfinishedCheckText;
    return false;
}

constexpr const auto& kTable = bus::kSpoolAutoMembers;
constexpr const auto& kTable1 = bus::kSpoolAuto1Members;

// The flags of a member's row, by its name, at compile time.
template <const auto& Table, bus::MemberName Name>
constexpr unsigned FlagsOf() {
    constexpr int index = bus::MemberIndex(Table, Name.view());
    static_assert(index >= 0, "the member table has no row of this name");
    return Table[index].flags;
}

// What a member's row asks of the receipt before the member runs: an unclosed
// receipt closed in cash first (kClosesReceipt; a failure is swallowed), and false
// where the member needs an unclosed receipt and there is none (kNeedsReceipt).
bool ReceiptReady(AutomationHost& host, unsigned flags) {
    if (flags & bus::kClosesReceipt) Swallow([&] { host.Receipt().CloseFirst(); });
    return !(flags & bus::kNeedsReceipt) || host.Receipt().Unclosed();
}

// A call that the spooler refuses itself, before the driver: its refusal line
// (member, arguments, rule) on standard error and in the protocol log; -1.
template <class... A>
std::int32_t Refused(std::string_view member, std::string_view rule, const A&... args) {
    SpoolerNotice(RefusalLine(member, rule, args...));
    return -1;
}

constexpr const char* kNoMainWindow = "у спулера нет главного окна";
constexpr const char* kDriverNotReady =
    "драйвер не готов: не выбран или не открыл порт кассового аппарата (причина — в окне состояния)";
constexpr const char* kNoOpenReceipt = "нет открытого чека (или его закрытие уже отправлено)";
constexpr const char* kClosing = "спулер завершает работу: новые команды не принимаются";

// While the spooler closes, a command would go after the driver's last one and never
// get a result: it is refused at the call and told (member, its arguments).
template <class... A>
bool RefusedWhileClosing(AutomationHost* host, std::string_view member, const A&... args) {
    if (!host || !host->Closing()) return false;
    Refused(member, kClosing, args...);
    return true;
}

// Whether commands may go to the driver: a main window, a driver whose line is open,
// and a spooler that is not closing. A driver that could not open the register's line
// would queue them for ever. A call refused here is told (member, its arguments).
template <class... A>
bool TakesCommands(AutomationHost* host, std::string_view member, const A&... args) {
    if (RefusedWhileClosing(host, member, args...)) return false;
    if (host && host->DriverReady()) {
        // Ids go out only from a block that the store holds.
        const std::string noIds = host->NoCommandIds();
        if (noIds.empty()) return true;
        Refused(member, noIds, args...);
        return false;
    }
    Refused(member, host ? kDriverNotReady : kNoMainWindow, args...);
    return false;
}

// What a member answers when it cannot ask the driver: -1 for a command, else empty.
template <class R>
R Initial() {
    if constexpr (std::is_same_v<R, std::int32_t>)
        return -1;
    else
        return R{};
}

// A member that only forwards to the driver member of the same arguments, after its
// row's receipt rules. Without a main window, without the receipt it needs, when the
// driver fails, or for a command (an Integer answer) while the driver takes none, it
// answers Initial.
template <const auto& Table, bus::MemberName Name, class... P, class... A>
auto Forward(AutomationHost* host, HRESULT (ICashDriverAuto::*member)(P...), const A&... args) {
    using R = decltype(host->Driver().Call(member, args...));
    if constexpr (std::is_void_v<R>) {
        if (host && ReceiptReady(*host, FlagsOf<Table, Name>())) Swallow([&] { host->Driver().Call(member, args...); });
    } else {
        constexpr bool command = std::is_same_v<R, std::int32_t>;
        R value = Initial<R>();
        if (command ? !TakesCommands(host, Name.view(), args...) : !host) return value;
        if (ReceiptReady(*host, FlagsOf<Table, Name>()))
            Swallow([&] { value = host->Driver().Call(member, args...); });
        else if constexpr (command)
            Refused(Name.view(), kNoOpenReceipt, args...);
        return value;
    }
}

// The in-parameters of a driver member (all but its result) as a tuple.
template <class M>
struct DriverParams;
template <class... P>
struct DriverParams<HRESULT (ICashDriverAuto::*)(P...)> {
    using All = std::tuple<std::remove_cvref_t<P>...>;
    static constexpr std::size_t kIn = sizeof...(P) - (detail::LastIsPointer<P...>() ? 1 : 0);
};

// What a forwarding row is bound to: a function of the driver member's in-parameters
// that forwards them from the object's main window.
template <const auto& Table, bus::MemberName Name, auto Member, class Object,
          class = std::make_index_sequence<DriverParams<decltype(Member)>::kIn>>
struct Forwarding;
template <const auto& Table, bus::MemberName Name, auto Member, class Object, std::size_t... K>
struct Forwarding<Table, Name, Member, Object, std::index_sequence<K...>> {
    using All = typename DriverParams<decltype(Member)>::All;
    static auto Run(Object& object, const std::tuple_element_t<K, All>&... args) {
        return Forward<Table, Name>(object.MainForm(), Member, args...);
    }
};

// The binding of a row that only forwards to the driver member of the same arguments
// (Forward): its arguments are read by that member's types, and no function of the
// object's stands between.
template <const auto& Table, bus::MemberName Name, auto Member, class Object>
consteval auto Forwards() {
    return Bind<Table, Name, &Forwarding<Table, Name, Member, Object>::Run>();
}

// Whether a sale may go to the driver: it takes commands, and the receipt it may open
// is on the disk as open first; a sale whose receipt cannot be written is refused.
template <class... A>
bool TakesSale(AutomationHost* host, std::string_view member, const A&... args) {
    if (!TakesCommands(host, member, args...)) return false;
    const std::string why = host->Receipt().StoreOpenFirst();
    if (why.empty()) return true;
    Refused(member, why, args...);
    return false;
}

// A sale through the driver member, its failure swallowed (-1), once TakesSale let it
// go. Any sale the driver queued opens the receipt, whatever its sign or sum: a sale at
// the register's own price or a payout opens one at the register as well. Returns the
// driver's answer.
template <class... P, class... A>
std::int32_t Sell(AutomationHost& host, HRESULT (ICashDriverAuto::*member)(P...), const A&... args) {
    std::int32_t value = -1;
    Swallow([&] { value = host.Driver().Call(member, args...); });
    if (value >= 0)
        host.Receipt().Opened(value);
    else
        host.Receipt().NotSold();
    return value;
}

void ShowReports(AutomationHost* mainForm) {
    if (mainForm) Swallow([&] { mainForm->ShowReports(); });
}

}  // namespace

RegOpPassword SplitRegOpPassword(const std::string& password) {
    RegOpPassword out;
    out.password = password;
    if (password.find('\x01') == std::string::npos) return out;
    std::string tail;
    CutLastToken(out.password, "\x01", tail);
    out.doReports = tail == "DoReports";
    return out;
}


// ---- SpoolAuto -----------------------------------------------------------------------

void TSpoolAuto::CloseCheck(Currency Avans) {
    if (!TakesCommands(mainForm_, "CloseCheck", Avans)) return;
    Swallow([&] { mainForm_->Receipt().Close(Avans, TPayType::Cash); });
}

void TSpoolAuto::AddPayDep(Currency SumWithoutNDS, Currency NDS, Currency Sum, std::int32_t NDep) {
    if (TakesSale(mainForm_, "AddPayDep", SumWithoutNDS, NDS, Sum, NDep))
        Sell(*mainForm_, &ICashDriverAuto::AddPayDep, std::string(), 1, SumWithoutNDS, Sum, NDep);
}

void TSpoolAuto::AddPayDepName(const std::string& Name, Currency SumWithoutNDS, Currency Sum, std::int32_t NDep) {
    if (TakesSale(mainForm_, "AddPayDepName", Name, SumWithoutNDS, Sum, NDep))
        Sell(*mainForm_, &ICashDriverAuto::AddPayDep, Name, 1, SumWithoutNDS, Sum, NDep);
}

void TSpoolAuto::AddPayArt(Currency SumWithoutNDS, Currency NDS, Currency Sum, std::int32_t NArt) {
    if (TakesSale(mainForm_, "AddPayArt", SumWithoutNDS, NDS, Sum, NArt))
        Sell(*mainForm_, &ICashDriverAuto::AddPayArt, 1, SumWithoutNDS, Sum, NArt);
}

void TSpoolAuto::SetIdent(const std::string& text) {
    Forward<kTable, "Ident">(mainForm_, &ICashDriverAuto::AddInfo, text);
}

std::string TSpoolAuto::DriverInfo() {
    std::string out;
    if (mainForm_) Swallow([&] { out = mainForm_->DriverInfo(); });
    return out;
}

// Only a printed cash move closes the receipt first: it is not a row rule.
void TSpoolAuto::AddCash(Currency Sum, bool Print) {
    if (!Print || !TakesCommands(mainForm_, "AddCash", Sum, Print)) return;
    ReceiptReady(*mainForm_, bus::kClosesReceipt);
    Swallow([&] { mainForm_->Driver().Call(&ICashDriverAuto::AddCash, Sum, TPayType::Cash, std::string()); });
}

void TSpoolAuto::ReturnCash(Currency Sum, bool Print) {
    if (!Print || !TakesCommands(mainForm_, "ReturnCash", Sum, Print)) return;
    ReceiptReady(*mainForm_, bus::kClosesReceipt);
    Swallow([&] { mainForm_->Driver().Call(&ICashDriverAuto::ReturnCash, Sum, TPayType::Cash, std::string()); });
}

void TSpoolAuto::GetReports() { ShowReports(mainForm_); }

void TSpoolAuto::Reg(std::function<void()> done) {
    if (!mainForm_ || RefusedWhileClosing(mainForm_, "Reg")) return done();
    mainForm_->ShowRegDialog([done = std::move(done)](std::int32_t) { done(); });
}

void TSpoolAuto::Prepare(std::int32_t pHandle, std::int32_t aID) {
    if (prepared_) *prepared_ = {owner_, pHandle, aID};
}

bool TSpoolAuto::CanExit(std::string& Info) { return CanExitNow(mainForm_, Info); }

// ---- SpoolAuto1 ----------------------------------------------------------------------

TSpoolAuto1::TSpoolAuto1(AutomationHost* mainForm) : mainForm_(mainForm) {
    if (mainForm_) mainForm_->AddClient(this);
}

TSpoolAuto1::~TSpoolAuto1() {
    if (mainForm_) mainForm_->RemoveClient(this);
}

namespace {

class TSinkCall final : public ISpoolerSink {
public:
    explicit TSinkCall(TSpoolAuto1::Sink sink) : sink_(std::move(sink)) {}
    void OnCommandResult(std::int32_t CommandID, std::int32_t CommandResult) override { sink_(CommandID, CommandResult); }

private:
    TSpoolAuto1::Sink sink_;
};

}  // namespace

std::uint32_t TSpoolAuto1::Advise(Sink sink) {
    const std::uint32_t cookie = nextCookie_++;
    sinks_.push_back({cookie, std::make_shared<TSinkCall>(std::move(sink))});
    return cookie;
}

bool TSpoolAuto1::Unadvise(std::uint32_t cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
        if (it->cookie == cookie) {
            sinks_.erase(it);
            return true;
        }
    return false;
}

std::vector<std::shared_ptr<ISpoolerSink>> TSpoolAuto1::Sinks() const {
    std::vector<std::shared_ptr<ISpoolerSink>> out;
    for (const auto& entry : sinks_) out.push_back(entry.sink);
    return out;
}

std::int32_t TSpoolAuto1::AddPayDep(const std::string& Name, double Count, Currency SumWithoutNDS, Currency Sum,
                                    std::int32_t NDep) {
    if (!TakesSale(mainForm_, "AddPayDep", Name, Count, SumWithoutNDS, Sum, NDep)) return -1;
    return Sell(*mainForm_, &ICashDriverAuto::AddPayDep, Name, Count, SumWithoutNDS, Sum, NDep);
}

std::int32_t TSpoolAuto1::AddPayArt(double Count, Currency SumWithoutNDS, Currency Sum, std::int32_t NArt) {
    if (!TakesSale(mainForm_, "AddPayArt", Count, SumWithoutNDS, Sum, NArt)) return -1;
    return Sell(*mainForm_, &ICashDriverAuto::AddPayArt, Count, SumWithoutNDS, Sum, NArt);
}

std::int32_t TSpoolAuto1::CloseCheck(Currency Sum, TPayType PayType) {
    std::int32_t value = -1;
    if (!TakesCommands(mainForm_, "CloseCheck", Sum, PayType)) return value;
    Swallow([&] { value = mainForm_->Receipt().Close(Sum, PayType); });
    return value;
}

std::int32_t TSpoolAuto1::RegOp(std::int32_t NOp, const std::string& NameOp, const std::string& Password) {
    std::int32_t value = -1;
    if (!TakesCommands(mainForm_, "RegOp", NOp, NameOp, kHiddenPassword)) return value;
    ReceiptReady(*mainForm_, FlagsOf<kTable1, "RegOp">());
    const RegOpPassword split = SplitRegOpPassword(Password);
    Swallow([&] { value = mainForm_->RegisterCashier(NOp, NameOp, split.doReports, split.password); });
    return value;
}

std::int32_t TSpoolAuto1::UnRegOp() {
    std::int32_t value = -1;
    if (!TakesCommands(mainForm_, "UnRegOp")) return value;
    ReceiptReady(*mainForm_, FlagsOf<kTable1, "UnRegOp">());
    Swallow([&] { value = mainForm_->UnregisterCashier(); });
    return value;
}

bool TSpoolAuto1::CanExit(std::string& Info) { return CanExitNow(mainForm_, Info); }

void TSpoolAuto1::GetReportsDialog() { ShowReports(mainForm_); }

void TSpoolAuto1::GetRegDialog(std::function<void(std::int32_t)> done) {
    if (!mainForm_ || RefusedWhileClosing(mainForm_, "GetRegDialog")) return done(-1);
    mainForm_->ShowRegDialog(std::move(done));
}

void TSpoolAuto1::SetControlEnabled(bool value) {
    if (!mainForm_) throw EOleError("Нет главного окна", E_UNEXPECTED);
    Reported([&] { mainForm_->SetControlEnabled(value); });
}

std::string TSpoolAuto1::ArtItems() { return mainForm_ ? ItemNumbers(mainForm_->Setup().ArtList) : std::string(); }
std::string TSpoolAuto1::TaxItems() { return mainForm_ ? ItemNumbers(mainForm_->Setup().TaxList) : std::string(); }
std::string TSpoolAuto1::DepItems() { return mainForm_ ? ItemNumbers(mainForm_->Setup().DepList) : std::string(); }

std::int32_t TSpoolAuto1::GetArtParams(std::int32_t N, std::string& Description, std::int32_t& NDep,
                                       std::int32_t& NTax, Currency& Price) {
    if (!mainForm_) return -1;
    return Reported([&] {
        const auto* art = mainForm_->Setup().ArtList.FindByN<TCashArtProperties>(N);
        if (!art) return -1;
        Description = art->Description;
        NDep = art->NDep;
        NTax = art->NTax;
        Price = art->Price;
        return 0;
    });
}

std::int32_t TSpoolAuto1::GetTaxParams(std::int32_t N, std::string& Description, Currency& TaxValue,
                                       Currency& TaxValueAdv) {
    if (!mainForm_) return -1;
    return Reported([&] {
        const auto* tax = mainForm_->Setup().TaxList.FindByN<TCashTaxProperties>(N);
        if (!tax) return -1;
        Description = tax->Description;
        TaxValue = tax->Value;
        TaxValueAdv = tax->ValueAdv;
        return 0;
    });
}

std::int32_t TSpoolAuto1::GetDepParams(std::int32_t N, std::string& Description, std::int32_t& NTax) {
    if (!mainForm_) return -1;
    return Reported([&] {
        const auto* dep = mainForm_->Setup().DepList.FindByN<TCashDepProperties>(N);
        if (!dep) return -1;
        Description = dep->Description;
        NTax = dep->NTax;
        return 0;
    });
}

std::string TSpoolAuto1::BeginMsg() {
    std::string value;
    if (mainForm_) Swallow([&] { value = mainForm_->GetBeginMsg(); });
    return value;
}

// ---- the members on the bus ---------------------------------------------------------

std::span<const MemberBinding<TSpoolAuto>> TSpoolAuto::Bindings() {
    using T = TSpoolAuto;
    static constexpr const auto& table = bus::kSpoolAutoMembers;
    static constexpr MemberBinding<T> bindings[] = {
        Bind<table, "CloseCheck", &T::CloseCheck>(),
        Bind<table, "AddPayDep", &T::AddPayDep>(),
        Bind<table, "AddPayArt", &T::AddPayArt>(),
        Bind<table, "Ident", &T::SetIdent>(),
        Bind<table, "DriverInfo", &T::DriverInfo>(),
        Bind<table, "IdentOnce", &T::SetIdentOnce>(),
        Bind<table, "AddCash", &T::AddCash>(),
        Bind<table, "ReturnCash", &T::ReturnCash>(),
        Bind<table, "GetReports", &T::GetReports>(),
        Bind<table, "Reg", &T::Reg>(),
        Bind<table, "ViewPayArch", &T::ViewPayArch>(),
        Bind<table, "BlockKeyb", &T::BlockKeyb>(),
        Bind<table, "UnBlockKeyb", &T::UnBlockKeyb>(),
        Bind<table, "Prepare", &T::Prepare>(),
        Forwards<table, "ID", &ICashDriverAuto::get_ID, T>(),
        Bind<table, "AddPayDepName", &T::AddPayDepName>(),
        Bind<table, "CanExit", &T::CanExit>(),
    };
    static_assert(BindsEveryRow(bindings, table));
    return bindings;
}

std::span<const MemberBinding<TSpoolAuto1>> TSpoolAuto1::Bindings() {
    using T = TSpoolAuto1;
    static constexpr const auto& table = bus::kSpoolAuto1Members;
    static constexpr MemberBinding<T> bindings[] = {
        Bind<table, "AddPayDep", &T::AddPayDep>(),
        Bind<table, "AddPayArt", &T::AddPayArt>(),
        Forwards<table, "AddCash", &ICashDriverAuto::AddCash, T>(),
        Bind<table, "CloseCheck", &T::CloseCheck>(),
        Bind<table, "RegOp", &T::RegOp>(),
        Bind<table, "UnRegOp", &T::UnRegOp>(),
        Forwards<table, "InInteraction", &ICashDriverAuto::get_InInteraction, T>(),
        Forwards<table, "ID", &ICashDriverAuto::get_ID, T>(),
        Forwards<table, "AddInfo", &ICashDriverAuto::AddInfo, T>(),
        Bind<table, "CanExit", &T::CanExit>(),
        Bind<table, "GetReportsDialog", &T::GetReportsDialog>(),
        Bind<table, "GetRegDialog", &T::GetRegDialog>(),
        Forwards<table, "ReturnCash", &ICashDriverAuto::ReturnCash, T>(),
        Bind<table, "ControlEnabled", &T::SetControlEnabled>(),
        Forwards<table, "DelPayDep", &ICashDriverAuto::DelPayDep, T>(),
        Forwards<table, "DelPayArt", &ICashDriverAuto::DelPayArt, T>(),
        Forwards<table, "XReportItems", &ICashDriverAuto::get_XReportItems, T>(),
        Forwards<table, "ZReportItems", &ICashDriverAuto::get_ZReportItems, T>(),
        Forwards<table, "GetXReport", &ICashDriverAuto::GetXReport, T>(),
        Forwards<table, "GetZReport", &ICashDriverAuto::GetZReport, T>(),
        Forwards<table, "TrashID", &ICashDriverAuto::get_TrashID, T>(),
        Bind<table, "ArtItems", &T::ArtItems>(),
        Bind<table, "GetArtParams", &T::GetArtParams>(),
        Bind<table, "TaxItems", &T::TaxItems>(),
        Bind<table, "GetTaxParams", &T::GetTaxParams>(),
        Forwards<table, "OpenCheck", &ICashDriverAuto::OpenCheck, T>(),
        Bind<table, "DepItems", &T::DepItems>(),
        Bind<table, "GetDepParams", &T::GetDepParams>(),
        Forwards<table, "SetArt", &ICashDriverAuto::SetArt, T>(),
        Bind<table, "BeginMsg", &T::BeginMsg>(),
    };
    static_assert(BindsEveryRow(bindings, table));
    return bindings;
}

}  // namespace tolver::spooler
