#include "spooler/spoolercore.h"

#include <exception>

#include "drivers/contract/refusal.h"
#include "platform/registry/registry.h"
#include "spooler/spoolernotice.h"

namespace tolver {

namespace {
constexpr const char* kRestoredReceipt =
    "Имеется незавершенный чек с прошлого запуска: продажи не принимаются, пока он не закрыт";
constexpr const char* kUnreadReceipt =
    "Чек считается незавершенным, пока его не закроют (CloseCheck(0)): продажи не принимаются до того";
constexpr const char* kSharedReceipt =
    "Хранилище настроек занято другим работающим спулером, и в нем записан незавершенный чек: это чек того "
    "спулера, не прошлого запуска; продажи не принимаются, пока он не закрыт";
constexpr const char* kReceiptAtExit =
    "Выход при незавершенном чеке: чек остается открытым и после следующего запуска, пока его не закроют";
constexpr const char* kReceiptLostAtExit =
    "Выход при незавершенном чеке, который не записан в хранилище: следующий запуск о нем не узнает, "
    "закройте его на кассовом аппарате";
constexpr const char* kEmptyStore =
    "Хранилище настроек было пустым (0 байт): настройки, незавершенный чек и номера команд прошлых запусков "
    "потеряны";
constexpr const char* kRetrySoon = ": новая попытка через 4 с";
// The first new attempt to read the setup, then the pace of the next ones (those of
// a link restore).
constexpr int kFirstRetryMs = 1000;
constexpr int kRetryMs = 4000;
}  // namespace

TSpoolerCore::TSpoolerCore(TObjectFactory createObject)
    : binding_(store_.Setup(), std::move(createObject)),
      receipt_(binding_.Driver()),
      cashier_(binding_.Driver(), receipt_, store_.Setup(), [this] { link_.CashierSignedOn(); }),
      log_(store_.Setup(), view_),
      relay_(view_),
      link_(binding_, store_.Setup(), view_, [this] { return cashier_.SignOnAgain(); },
            [this] { relay_.TimerCommandResultTick(); }) {
    BindDriverEvents();
    retry_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, &retry_, [this] { RetryLoad(); });
}

// No event may reach a half-destroyed core, and no engine draws ids from it.
TSpoolerCore::~TSpoolerCore() {
    DetachDriver();
    if (CommandIdSource() == &state_) SetCommandIdSource(nullptr);
}

void TSpoolerCore::DetachDriver() {
    binding_.Driver().Events() = {};
    binding_.DisconnectWrapper();
}

void TSpoolerCore::Start() {
    state_.SetNotice([](const std::string& line) { SpoolerNotice(line); });
    state_.Load();
    if (state_.ReceiptOpen()) {
        receipt_.Restore();
        SpoolerNotice(state_.SharedWithRunningSpooler() ? kSharedReceipt
                      : state_.ReceiptUnread()          ? kUnreadReceipt
                                                        : kRestoredReceipt);
    }
    receipt_.SetStore([this](bool open) { return state_.SetReceiptOpen(open) ? std::string() : state_.Error(); });
    SetCommandIdSource(&state_);
    binding_.CreateDriverObject();
    link_.ConnectDriver();
    // A store that cannot be read leaves no driver: the view says why as well, and the
    // setup is read again until it can be.
    if (!store_.LoadError().empty()) {
        SpoolerNotice(store_.LoadError());
        retry_.start(kFirstRetryMs);
    }
    if (RegistryFoundEmpty()) SpoolerNotice(kEmptyStore);
    Started();
}

void TSpoolerCore::Started() {
    std::string notes;
    for (const std::string& line : {store_.LoadError(), std::string(RegistryFoundEmpty() ? kEmptyStore : ""),
                                    state_.ReadError()})
        if (!line.empty()) notes += (notes.empty() ? "" : "\n") + line;
    view_->Started(notes);
}

void TSpoolerCore::RetryLoad() {
    store_.LoadSetup();
    if (!store_.LoadError().empty()) {
        SpoolerNotice(store_.LoadError() + kRetrySoon);
        retry_.start(kRetryMs);
    } else {
        binding_.CreateDriverObject();
        link_.ConnectDriver();
    }
    Started();
}

void TSpoolerCore::Stop() {
    retry_.stop();
    DetachDriver();
    binding_.ReleaseDriverObject();
    // Written again at the end, so that what the message says is so: a store deleted
    // meanwhile is made anew, one that refuses it is told.
    if (receipt_.Open()) SpoolerNotice(state_.SetReceiptOpen(true) ? kReceiptAtExit : kReceiptLostAtExit);
    state_.Release();
}

void TSpoolerCore::BindDriverEvents() {
    TDriverEvents& e = binding_.Driver().Events();
    e.OnModelChange = [this] { binding_.ReadConstraints(); };
    e.OnProtocolLog = [this](const std::string& t) {
        // A call the driver refused: on standard error as well (SpoolerNotice writes the
        // log), never in a box.
        if (t.starts_with(kRefusalPrefix)) return SpoolerNotice(t.substr(0, t.find_last_not_of("\r\n") + 1));
        log_.Write(t);
    };
    e.OnProtocolInfo = [this](const std::string& t) { log_.Write(t); };
    e.OnProtocolError = [this](const std::string& t) { view_->ShowMessage(t, kTitleError, false); };
    e.OnProtocolQuery = [this](const std::string& t) { view_->ShowMessage(t, kTitleQuery, false); };
    e.OnPrint = [this](std::int32_t c) { view_->PrintChar(c); };
    e.OnLineLost = [this](const std::string& t) { link_.LineLost(t); };
    e.OnCommandResult = [this](std::int32_t id, std::int32_t result) {
        link_.CommandCompleted(id);
        receipt_.CommandCompleted(id, result);
        relay_.Queue(id, result);
    };
}

void TSpoolerCore::ApplySettings() {
    store_.SortLists();
    binding_.HandOverSetup();
    store_.SaveSetup();
}

std::string TSpoolerCore::GetBeginMsg() {
    try {
        std::string text = binding_.Driver().Call(&ICashDriverAuto::get_BeginMsg);
        if (!text.empty()) return text;
    } catch (const std::exception&) {
    }
    return LinesToText(store_.Setup().BeginMsg);
}

}  // namespace tolver
