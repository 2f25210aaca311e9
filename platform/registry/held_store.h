#pragma once
// Test support: another program holding the registry store busy, a write transaction
// left open in a child process, until Release (which lets it commit). Hold is false
// when the child did not start or did not get the lock.

#include "platform/registry/registry.h"
#include "platform/testing/paused_child.h"

namespace tolver {

class HeldStore {
public:
    HeldStore() = default;
    ~HeldStore() { Release(); }
    HeldStore(const HeldStore&) = delete;
    HeldStore& operator=(const HeldStore&) = delete;

    bool Hold() {
        held_ = child_.Start([this] {
            RegistryTransaction tx;
            TRegistry reg(HKEY_LOCAL_MACHINE);
            reg.OpenKey("\\Software\\Holder", true);
            reg.WriteInteger("Busy", 1);
            child_.Pause();
            tx.Commit();
        }) && child_.WaitPaused();
        return held_;
    }
    void Release() {
        if (held_) child_.Finish(false);
        held_ = false;
    }

private:
    testutil::PausedChild child_;
    bool held_ = false;
};

}  // namespace tolver
