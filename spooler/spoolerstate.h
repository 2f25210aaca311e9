#pragma once
// What the spooler keeps across its restarts, in the registry store under
// "\Software\Norvale\Spooler\State": whether a receipt is open at the register
// ("CheckOpen") and how far the command ids have gone ("CommandID"). A receipt that
// a sale opened outlives a crash or a power cut of the PC, and a client holding an id
// never takes another command's result for its own.
//
// Ids are reserved in blocks: the store holds the highest id that may have been
// handed out. A block is reserved by reading that mark and writing max(mark, last id)
// + the block in one transaction, before the first id of the block goes out, so that
// a restart, or another spooler on the same store, goes on after it. A call that needs
// ids asks IdsReady first, which reserves the next block while there is still a
// margin left; when none can be stored the call is refused.
//
// A write waits at most kWriteWaitMs for another process's lock on the store, so
// that the window and the bus never stall on it; then it fails, and Error says why.
// What cannot be read is taken on the safe side: the receipt as open. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "common/commandids.h"

namespace tolver {

inline constexpr const char* kSpoolerStateKey = "\\Software\\Norvale\\Spooler\\State";

class TSpoolerState final : public ICommandIdSource {
public:
    static constexpr std::int32_t kIdBlock = 1000;
    // Fewer ids than this left in the stored block: IdsReady reserves the next block
    // (a call draws a few ids: a close first, its own, the spooler's own commands).
    static constexpr std::int32_t kIdMargin = 100;
    // How long a write waits for the store's lock.
    static constexpr int kWriteWaitMs = 800;

    TSpoolerState();
    ~TSpoolerState() override;
    TSpoolerState(const TSpoolerState&) = delete;
    TSpoolerState& operator=(const TSpoolerState&) = delete;

    // Where each new complaint (Error) goes; none: nowhere.
    void SetNotice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }

    // Reads the store. A receipt that cannot be read is taken as open; ids start
    // past the stored mark at the first reservation, which reads it anew.
    void Load();
    bool ReceiptOpen() const { return receiptOpen_; }
    // Whether a receipt is open could not be read (and it is taken as open).
    bool ReceiptUnread() const { return receiptUnread_; }
    // Another spooler that runs now uses the same store (found by Load): what the
    // store says is open is that spooler's, not one of the last run.
    bool SharedWithRunningSpooler() const { return shared_; }
    // Why Load could not read the state (empty when it could).
    const std::string& ReadError() const { return readError_; }
    // Written to the disk at once; false when the store refused it (Error says why).
    bool SetReceiptOpen(bool open);
    // Ids for the next call are in a stored block; false when none could be stored
    // (Error says why).
    bool IdsReady();
    std::int32_t NextCommandId() override;
    // Why the store was last not read or written, as one line; empty when all went
    // well since.
    const std::string& Error() const { return error_; }
    // Gives up the store to the next spooler (at the end of the program).
    void Release();

private:
    template <class F>
    bool Write(const char* what, F&& write);
    bool Reserve();
    void Complain(std::string error);

    bool receiptOpen_ = false;
    bool receiptUnread_ = false;
    std::int32_t last_ = 0;      // the last id handed out
    std::int32_t reserved_ = 0;  // the highest id the store allows for
    std::string error_;
    std::string readError_;
    std::function<void(const std::string&)> notice_;
    int lock_ = -1;        // the lock file beside the store, held while the spooler runs
    bool shared_ = false;  // another spooler holds it
};

}  // namespace tolver
