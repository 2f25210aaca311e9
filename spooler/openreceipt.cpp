/*
 * Keeps the receipts still pending at the register as a list, oldest first. Opened starts a
 * receipt or adds a sale to the newest one, and Close records the close id that the driver
 * returns. CommandCompleted settles each id as its outcome arrives, dropping, merging or keeping
 * receipts. Each of these ends in Stored, which writes the open state only when it differs from
 * what the store last took.
 */
#include "spooler/openreceipt.h"

#include <algorithm>

#include "common/commandids.h"

namespace tolver {

void TOpenReceipt::Stored() {
    if (Open() == stored_) return;
    // stored_ changes only after a write that succeeded, so a failed write is tried again on the
    // next change; with no store set, stored_ simply follows Open().
    if (!store_ || store_(Open()).empty()) stored_ = Open();
}

std::string TOpenReceipt::StoreOpenFirst() {
    if (stored_ || !store_) return {};
    std::string why = store_(true);
    if (why.empty()) stored_ = true;
    return why;
}

void TOpenReceipt::Restore() {
    // The restored receipt is standing, so a refused sale cannot erase it, and it has no owner.
    receipts_.assign(1, Receipt{{}, true, {}, {}, true});
    stored_ = true;
}

void TOpenReceipt::OwnerLeft(const std::string& client) {
    if (Unclosed() && receipts_.back().owner == client) receipts_.back().abandoned = true;
}

void TOpenReceipt::Opened(std::int32_t id) {
    // A sale joins the newest receipt unless a close was already sent for it; then the sale opens
    // a new one.
    if (!Unclosed()) receipts_.push_back({{}, false, {}, caller_, false});
    if (id > 0)
        receipts_.back().sales.push_back(id);
    else
        receipts_.back().standing = true;
    Stored();
}

std::int32_t TOpenReceipt::Close(Currency Sum, TPayType PayType) {
    const std::int32_t id = driver_.Call(&ICashDriverAuto::CloseCheck, Sum, PayType);
    if (id == 0) {
        receipts_.clear();  // done at once: nothing left to wait for
        Stored();
    } else if (id > 0 && Open()) {
        receipts_.back().closes.push_back(id);
    }
    return id;
}

void TOpenReceipt::CloseFirst() {
    if (Unclosed()) Close(Currency(), TPayType::Cash);
}

void TOpenReceipt::CommandCompleted(std::int32_t CommandID, std::int32_t CommandResult) {
    const auto has = [&](const std::vector<std::int32_t>& ids) {
        return std::find(ids.begin(), ids.end(), CommandID) != ids.end();
    };
    for (auto r = receipts_.begin(); r != receipts_.end(); ++r) {
        if (has(r->closes)) {
            if (CommandResult == kCommandDone || CommandResult == kCommandNoReceipt) {
                // The register closed it, and whatever came before it too.
                receipts_.erase(receipts_.begin(), r + 1);
            } else {
                std::erase(r->closes, CommandID);
                const auto next = r + 1;
                // The merge happens only after this receipt's last pending close is refused.
                if (r->closes.empty() && next != receipts_.end()) {
                    // What was sold behind the close joins the receipt still open.
                    r->sales.insert(r->sales.end(), next->sales.begin(), next->sales.end());
                    r->standing = r->standing || next->standing;
                    r->closes = next->closes;
                    r->owner = next->owner;
                    r->abandoned = next->abandoned;
                    receipts_.erase(next);
                }
            }
            break;
        }
        if (has(r->sales)) {
            std::erase(r->sales, CommandID);
            if (MayBeBooked(CommandResult))
                r->standing = true;
            else if (!r->standing && r->sales.empty())
                receipts_.erase(r);  // the register never opened it
            break;
        }
    }
    Stored();
}

}  // namespace tolver
