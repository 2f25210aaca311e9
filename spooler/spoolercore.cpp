#include "spooler/spoolercore.h"

#include <exception>

#include "drivers/contract/refusal.h"
#include "spooler/spoolernotice.h"

namespace tolver {

namespace {
constexpr const char* kRestoredReceipt =
    "Имеется незавершенный чек с прошлого запуска: продажи не принимаются, пока он не закрыт";
constexpr const char* kReceiptAtExit =
    "Выход при незавершенном чеке: чек остается открытым и после следующего запуска, пока его не закроют";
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
}

// No event may reach a half-destroyed core, and no engine draws ids from it.
TSpoolerCore::~TSpoolerCore() {
    DetachDriver();
    if (CommandIdSource() == &state_) SetCommandIdSource(nullptr);
}

void TSpoolerCore::StateNotice() {
    if (state_.Error() == stateError_) return;
    stateError_ = state_.Error();
    if (!stateError_.empty()) SpoolerNotice(stateError_);
}

void TSpoolerCore::DetachDriver() {
    binding_.Driver().Events() = {};
    binding_.DisconnectWrapper();
}

void TSpoolerCore::Start() {
    state_.Load();
    StateNotice();
    if (state_.ReceiptOpen()) {
        receipt_.Restore();
        SpoolerNotice(kRestoredReceipt);
    }
    receipt_.SetStore([this](bool open) {
        state_.SetReceiptOpen(open);
        StateNotice();
    });
    SetCommandIdSource(&state_);
    binding_.CreateDriverObject();
    link_.ConnectDriver();
    // A store that cannot be read leaves no driver: the view says why as well.
    const std::string& error = store_.LoadError();
    if (!error.empty()) SpoolerNotice(error);
    view_->Started(error);
}

void TSpoolerCore::Stop() {
    DetachDriver();
    binding_.ReleaseDriverObject();
    if (receipt_.Open()) SpoolerNotice(kReceiptAtExit);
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
