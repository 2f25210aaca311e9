#include "spooler/spoolerstate.h"

#include <exception>
#include <limits>

#include "platform/registry/registry.h"

namespace tolver {

namespace {
constexpr const char* kCheckOpen = "CheckOpen";
constexpr const char* kCommandId = "CommandID";
constexpr std::int32_t kMaxId = std::numeric_limits<std::int32_t>::max();
}  // namespace

void TSpoolerState::Load() {
    error_.clear();
    receiptOpen_ = false;
    last_ = reserved_ = 0;
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(kSpoolerStateKey, false)) return;
        if (reg.ValueExists(kCheckOpen)) receiptOpen_ = reg.ReadInteger(kCheckOpen) != 0;
        if (reg.ValueExists(kCommandId)) {
            const std::int32_t stored = reg.ReadInteger(kCommandId);
            // Ids wrap to 1 once they reach the top of their range.
            last_ = reserved_ = stored > 0 && stored < kMaxId ? stored : 0;
        }
    } catch (const std::exception& e) {
        error_ = std::string("Состояние спулера не прочитано: ") + e.what();
    }
}

// On the disk before the call returns: a power cut of the PC must not lose it.
template <class F>
bool TSpoolerState::Write(F&& write) {
    try {
        RegistryDurable durable;
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(kSpoolerStateKey, true)) throw std::runtime_error(std::string("нет ключа ") + kSpoolerStateKey);
        write(reg);
        error_.clear();
        return true;
    } catch (const std::exception& e) {
        error_ = std::string("Состояние спулера не записано: ") + e.what();
        return false;
    }
}

void TSpoolerState::SetReceiptOpen(bool open) {
    receiptOpen_ = open;
    Write([&](TRegistry& reg) { reg.WriteInteger(kCheckOpen, open ? 1 : 0); });
}

std::int32_t TSpoolerState::NextCommandId() {
    if (last_ >= kMaxId) last_ = reserved_ = 0;
    if (last_ >= reserved_) {
        const std::int32_t block = last_ > kMaxId - kIdBlock ? kMaxId : last_ + kIdBlock;
        // A store that refuses the block still gets ids out: only a restart could
        // repeat them then, and Error says so.
        Write([&](TRegistry& reg) { reg.WriteInteger(kCommandId, block); });
        reserved_ = block;
    }
    return ++last_;
}

}  // namespace tolver
