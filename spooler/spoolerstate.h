#pragma once
// What the spooler keeps across its restarts, in the registry store under
// "\Software\Norvale\Spooler\State": whether a receipt is open at the register
// ("CheckOpen") and how far the command ids have gone ("CommandID"). A receipt that
// a sale opened outlives a crash or a power cut of the PC, and a client holding an id
// never takes another command's result for its own.
//
// Ids are reserved in blocks: the store holds the highest id that may have been
// handed out, written before the first id of a block goes out, so that a restart
// goes on after it (skipping what the last run had not used). Main thread only.

#include <cstdint>
#include <string>

#include "common/commandids.h"

namespace tolver {

inline constexpr const char* kSpoolerStateKey = "\\Software\\Norvale\\Spooler\\State";

class TSpoolerState final : public ICommandIdSource {
public:
    static constexpr std::int32_t kIdBlock = 1000;

    // Reads the store; what cannot be read leaves no receipt and ids from 1, and
    // Error says why.
    void Load();
    bool ReceiptOpen() const { return receiptOpen_; }
    // Written at once; a store that refuses it is told in Error.
    void SetReceiptOpen(bool open);
    std::int32_t NextCommandId() override;
    // Why the store was last not read or written; empty when all went well.
    const std::string& Error() const { return error_; }

private:
    template <class F>
    bool Write(F&& write);

    bool receiptOpen_ = false;
    std::int32_t last_ = 0;      // the last id handed out
    std::int32_t reserved_ = 0;  // the highest id the store allows for
    std::string error_;
};

}  // namespace tolver
