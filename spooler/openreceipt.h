#pragma once
// The open receipt at the register, shared by every client of the spooler: whether
// it is open, which client opened it, and whether that client left the bus with it
// open. A receipt opens with any sale that the driver queued, whatever its sign or
// sum, and stays open while one of its sales may have been booked; a sale that the
// register refused takes back the receipt it alone opened. It closes when the
// register accepts its close (result 0), or refuses it because no receipt was open;
// a close refused otherwise, or whose outcome is unknown, leaves it open for everyone.
// A sale queued behind a close that is still on its way opens the next receipt,
// which stays open when that close is accepted and joins the old one when it is not.
// A receipt whose owner left it open is abandoned: nobody else's sale may join it
// until it is closed. A receipt left open by the last run comes back abandoned, with
// no owner. Whether a receipt is open is written to the store (SetStore) as it
// changes, before the call that changed it returns: a sale that may open the receipt
// has it written open before the sale goes to the driver (StoreOpenFirst), and is not
// sold when that fails. A write that fails is tried again at the next change; a
// receipt whose "closed" was not written stays open on the disk, the safe side.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/cashgl.h"
#include "spooler/cashdriverauto.h"

namespace tolver {

class TOpenReceipt {
public:
    explicit TOpenReceipt(TCashDriverAutoClient& driver) : driver_(driver) {}

    // Where the open state goes whenever it changes; store returns why it was not
    // written (empty when it was).
    void SetStore(std::function<std::string(bool open)> store) { store_ = std::move(store); }
    // A receipt that the last run left open: open, abandoned, nobody's.
    void Restore();

    // A receipt is open at the register (also while its close is on its way).
    bool Open() const { return !receipts_.empty(); }
    // A receipt is open and no close has been sent for it.
    bool Unclosed() const { return Open() && receipts_.back().closes.empty(); }
    // The client whose call runs now (empty for the spooler's own work): a receipt that
    // a sale opens is that client's.
    void SetCaller(std::string caller) { caller_ = std::move(caller); }
    // The owner of the newest receipt.
    std::string Owner() const { return Open() ? receipts_.back().owner : std::string(); }
    // The unclosed receipt's owner left the bus with it open, or the last run did.
    bool Abandoned() const { return Unclosed() && receipts_.back().abandoned; }
    // A client left the bus: its unclosed receipt is abandoned.
    void OwnerLeft(const std::string& client);

    // Before a sale: the receipt it may open is on the disk as open. Why not when it
    // cannot be written (then the sale must not go to the driver); empty when it is.
    std::string StoreOpenFirst();
    // A sale was queued with command id (0: one without a result of its own).
    void Opened(std::int32_t id = 0);
    // A sale that the driver did not queue: a receipt written open for it alone is
    // written closed again.
    void NotSold() { Stored(); }
    // The driver's CloseCheck, whose result 0 will close the receipt; a driver failure
    // arrives as an exception and changes nothing.
    std::int32_t Close(Currency Sum, TPayType PayType);
    // Closes an unclosed receipt in cash, as the members that do their own work first.
    void CloseFirst();
    // A command's outcome as the driver reported it.
    void CommandCompleted(std::int32_t CommandID, std::int32_t CommandResult);

private:
    struct Receipt {
        std::vector<std::int32_t> sales;   // queued for it, outcome not yet known
        bool standing = false;             // a sale of it was booked or may have been
        std::vector<std::int32_t> closes;  // sent for it, outcome not yet known
        std::string owner;
        bool abandoned = false;
    };
    void Stored();

    TCashDriverAutoClient& driver_;
    std::vector<Receipt> receipts_;  // the oldest first; all but the newest are closing
    std::string caller_;
    std::function<std::string(bool)> store_;
    bool stored_ = false;  // what the store holds, as last written
};

}  // namespace tolver
