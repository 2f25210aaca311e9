/*
 * Sets the defaults that name the Sorbel cash type and ProgID, and implements the two property
 * classes for this register. Each class copies, clones and converts to and from a Variant through
 * its Fields() table. System conditions are numbered from 1 to kSysCondCount and stored in
 * SysConds.
 */
#include "drivers/sorbel/settings/samser350fsettings.h"

namespace tolver {

void GetSorbelDefaultProperties(TCashDriverProperties& properties) {
    properties.CashType = cashtype::kSorbel;
    properties.AutoObjectName = kSorbelProgId;
}

// ---- TCashSamsER350FDriverProperties --------------------------------------------------

void TCashSamsER350FDriverProperties::Assign(const TPersistent& source) {
    TCashDriverProperties::Assign(source);
    // The base fields are always copied. This class's own fields are copied only when the source
    // has the same type, so assigning a plain property set leaves them unchanged.
    if (const auto* s = dynamic_cast<const TCashSamsER350FDriverProperties*>(&source)) Fields().Copy(*this, *s);
}

std::unique_ptr<TProperties> TCashSamsER350FDriverProperties::Create() const {
    return std::make_unique<TCashSamsER350FDriverProperties>();
}

Variant TCashSamsER350FDriverProperties::GetAsVariant() const { return Fields().Write(*this); }

void TCashSamsER350FDriverProperties::SetFromVariant(const Variant& value) { Fields().Read(*this, value); }

// ---- TCashSamsER350FDriverAdvProperties ----------------------------------------------

void TCashSamsER350FDriverAdvProperties::Assign(const TPersistent& source) {
    const auto* s = dynamic_cast<const TCashSamsER350FDriverAdvProperties*>(&source);
    // A source of any other type goes to TProperties::Assign, and none of this class's fields are
    // touched.
    if (!s) return TProperties::Assign(source);
    Fields().Copy(*this, *s);
}

std::unique_ptr<TProperties> TCashSamsER350FDriverAdvProperties::Create() const {
    return std::make_unique<TCashSamsER350FDriverAdvProperties>();
}

Variant TCashSamsER350FDriverAdvProperties::GetAsVariant() const { return Fields().Write(*this); }

void TCashSamsER350FDriverAdvProperties::SetFromVariant(const Variant& value) { Fields().Read(*this, value); }

std::uint8_t TCashSamsER350FDriverAdvProperties::SysCond(int n) const {
    // n is 1-based, so n=1 reads SysConds[0]. An n of 0 or past kSysCondCount returns 0 instead of
    // indexing.
    return n >= 1 && n <= kSysCondCount ? SysConds[static_cast<std::size_t>(n - 1)] : 0;
}

void TCashSamsER350FDriverAdvProperties::SetSysCond(int n, std::uint8_t value) {
    // An out-of-range n is ignored silently.
    if (n >= 1 && n <= kSysCondCount) SysConds[static_cast<std::size_t>(n - 1)] = value;
}

}  // namespace tolver
