#include "drivers/contract/receipttally.h"

#include <algorithm>

#include "common/commandids.h"

namespace tolver {

void TReceiptTally::Add(const Line& line) {
    if (line.id > 0) open_.lines.push_back({line, 0});
}

const TReceiptTally::Line* TReceiptTally::Last() const {
    if (open_.unknown) return nullptr;
    for (auto it = open_.lines.rbegin(); it != open_.lines.rend(); ++it)
        if (it->voidId == 0) return &it->line;
    return nullptr;
}

void TReceiptTally::VoidLast(std::int32_t id) {
    if (id <= 0) return;
    for (auto it = open_.lines.rbegin(); it != open_.lines.rend(); ++it)
        if (it->voidId == 0) {
            it->voidId = id;
            return;
        }
}

std::optional<std::int64_t> TReceiptTally::Total() const {
    if (open_.unknown) return std::nullopt;
    std::int64_t total = 0;
    for (const Entry& e : open_.lines) {
        if (e.voidId != 0) continue;
        if (!e.line.amount) return std::nullopt;
        total += *e.line.amount;
    }
    return total;
}

void TReceiptTally::Close(std::int32_t id) {
    if (id <= 0) return;
    closing_.push_back({id, std::move(open_)});
    open_ = {};
}

// A receipt without a line keeps its known total: whatever the register holds besides
// cannot make a tender short of it, and no line of it can be voided.
void TReceiptTally::Unsettle() {
    if (!open_.lines.empty()) open_.unknown = true;
    for (Closing& c : closing_) c.receipt.unknown = true;
}

void TReceiptTally::Result(std::int32_t id, std::int32_t result) {
    if (id <= 0) return;
    const bool done = result == kCommandDone;
    const bool known = done || !MayBeBooked(result);
    for (auto it = closing_.begin(); it != closing_.end(); ++it) {
        if (it->id != id) continue;
        if (!done && result != kCommandNoReceipt) {
            // Not closed, or not known to be: its lines stay on the receipt, before
            // those sold since.
            Receipt& back = it->receipt;
            open_.lines.insert(open_.lines.begin(), back.lines.begin(), back.lines.end());
            open_.unknown = open_.unknown || back.unknown || !known;
        }
        closing_.erase(it);
        return;
    }
    const auto settle = [&](Receipt& receipt) {
        std::vector<Entry>& lines = receipt.lines;
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (it->line.id == id) {
                if (!done) lines.erase(it);  // never booked, or the receipt is not known
            } else if (it->voidId == id) {
                if (done)
                    lines.erase(it);
                else
                    it->voidId = 0;  // the line stands again, or the receipt is not known
            } else {
                continue;
            }
            if (!known) receipt.unknown = true;
            return true;
        }
        return false;
    };
    if (settle(open_)) return;
    for (Closing& c : closing_)
        if (settle(c.receipt)) return;
}

}  // namespace tolver
