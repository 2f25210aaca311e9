#include "spooler/spoolerstate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/registry/registry.h"

namespace tolver {

namespace {
constexpr const char* kCheckOpen = "CheckOpen";
constexpr const char* kCommandId = "CommandID";
constexpr std::int32_t kMaxId = std::numeric_limits<std::int32_t>::max();

std::string OtherType(const char* name) { return std::string("значение \"") + name + "\" не REG_DWORD"; }
}  // namespace

TSpoolerState::TSpoolerState() = default;

TSpoolerState::~TSpoolerState() { Release(); }

void TSpoolerState::Complain(std::string error) {
    if (error == error_) return;
    error_ = std::move(error);
    if (!error_.empty() && notice_) notice_(error_);
}

void TSpoolerState::Release() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

void TSpoolerState::Load() {
    readError_.clear();
    receiptOpen_ = receiptUnread_ = false;
    last_ = reserved_ = 0;
    // A lock beside the store, held while this spooler runs: a second spooler on the
    // same store (from another session) finds it taken.
    Release();
    shared_ = false;
    lock_ = ::open((RegistryPath() + "-spooler.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        shared_ = true;
        Release();
    }
    // What cannot be read is taken on the safe side: a receipt that may be open is
    // open until an exact close settles it.
    try {
        RegistrySnapshot view;
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(kSpoolerStateKey, false)) return;
        const RegValue open = reg.ReadValue(kCheckOpen);
        receiptUnread_ = open.type != RegDataType::DWord && open.type != RegDataType::None;
        receiptOpen_ = receiptUnread_ || (open.type == RegDataType::DWord && open.number != 0);
        if (receiptUnread_) readError_ = OtherType(kCheckOpen);
        // The mark itself is read again as each block is reserved.
        const RegDataType id = reg.GetDataType(kCommandId);
        if (id != RegDataType::None && id != RegDataType::DWord)
            readError_ += (readError_.empty() ? "" : "; ") + OtherType(kCommandId);
    } catch (const std::exception& e) {
        receiptOpen_ = receiptUnread_ = true;
        readError_ = e.what();
    }
    if (readError_.empty()) return;
    readError_ = "состояние спулера не прочитано: " + readError_ + " (" + RegistryPath() + ")";
    Complain(readError_);
}

// On the disk before the call returns: a power cut of the PC must not lose it. What
// is read and written in one call is one transaction.
template <class F>
bool TSpoolerState::Write(const char* what, F&& write) {
    try {
        RegistryDurable durable;
        RegistryWaitLimit wait(kWriteWaitMs);
        RegistryTransaction tx;
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(kSpoolerStateKey, true))
            throw ERegistryException(std::string("ключ ") + kSpoolerStateKey + " не создан");
        write(reg);
        tx.Commit();
        Complain({});
        return true;
    } catch (const std::exception& e) {
        Complain(std::string(what) + ": " + e.what() + " (" + RegistryPath() + ")");
        return false;
    }
}

bool TSpoolerState::SetReceiptOpen(bool open) {
    if (!Write("состояние спулера не записано",
               [&](TRegistry& reg) { reg.WriteInteger(kCheckOpen, open ? 1 : 0); }))
        return false;
    receiptOpen_ = open;
    return true;
}

bool TSpoolerState::Reserve() {
    std::int32_t base = 0;
    const bool stored = Write("номера команд не записаны", [&](TRegistry& reg) {
        const RegValue mark = reg.ReadValue(kCommandId);
        if (mark.type != RegDataType::None && mark.type != RegDataType::DWord)
            throw ERegistryException(OtherType(kCommandId) + ": номера команд не выдаются, пока его не исправят");
        base = std::max(mark.type == RegDataType::DWord ? mark.number : 0, last_);
        // Ids wrap to 1 near the top of their range.
        if (base > kMaxId - kIdBlock) base = 0;
        reg.WriteInteger(kCommandId, base + kIdBlock);
    });
    if (!stored) return false;
    last_ = base;
    reserved_ = base + kIdBlock;
    return true;
}

bool TSpoolerState::IdsReady() { return reserved_ - last_ >= kIdMargin || Reserve(); }

std::int32_t TSpoolerState::NextCommandId() {
    if (last_ >= reserved_ && !Reserve()) {
        // A command the spooler queued of its own after the margin ran out while the
        // store refused every block: the id goes out all the same, and is told.
        if (last_ >= kMaxId) last_ = 0;
        const std::int32_t id = last_ + 1;
        if (notice_) notice_("номер команды " + std::to_string(id) + " выдан сверх записанных: " + error_);
    }
    return ++last_;
}

}  // namespace tolver
