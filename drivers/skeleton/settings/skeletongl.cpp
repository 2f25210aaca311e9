/*
 * Implements the skeleton driver's settings: the default properties, and copying, cloning and
 * Variant conversion of the basic and advanced blobs through each class's field table, plus its
 * one constraints row.
 */
#include "drivers/skeleton/settings/skeletongl.h"

namespace tolver {

void GetSkeletonDefaultProperties(TCashDriverProperties& properties) {
    properties.CashType = cashtype::kSkeleton;
    properties.AutoObjectName = kSkeletonProgId;
}

void TCashSkeletonDriverProperties::Assign(const TPersistent& source) {
    TCashDriverProperties::Assign(source);
    // Base fields are always copied, and the skeleton fields only when the source is a skeleton
    // properties object too, so a plain TCashDriverProperties source leaves Priority unchanged.
    if (const auto* s = dynamic_cast<const TCashSkeletonDriverProperties*>(&source)) Fields().Copy(*this, *s);
}

std::unique_ptr<TProperties> TCashSkeletonDriverProperties::Create() const {
    return std::make_unique<TCashSkeletonDriverProperties>();
}

Variant TCashSkeletonDriverProperties::GetAsVariant() const { return Fields().Write(*this); }

void TCashSkeletonDriverProperties::SetFromVariant(const Variant& value) { Fields().Read(*this, value); }

void TCashSkeletonDriverAdvProperties::Assign(const TPersistent& source) {
    const auto* s = dynamic_cast<const TCashSkeletonDriverAdvProperties*>(&source);
    // A source of another type goes to TProperties::Assign instead of the field copy.
    if (!s) return TProperties::Assign(source);
    Fields().Copy(*this, *s);
}

std::unique_ptr<TProperties> TCashSkeletonDriverAdvProperties::Create() const {
    return std::make_unique<TCashSkeletonDriverAdvProperties>();
}

Variant TCashSkeletonDriverAdvProperties::GetAsVariant() const { return Fields().Write(*this); }

void TCashSkeletonDriverAdvProperties::SetFromVariant(const Variant& value) { Fields().Read(*this, value); }

const TCashDriverConstraints& SkeletonVersion() {
    // The lambda builds the row on the first call, and later calls return the same object; the
    // language guarantees one initialization even when first calls run concurrently.
    static const TCashDriverConstraints row = [] {
        TCashDriverConstraints c;
        c.VersionName = "1.0";
        c.MaxDep = 1;
        c.MaxArt = 1;
        c.MaxTax = 1;
        c.MaxOp = 1;
        c.NameLength = 24;
        c.XReportItems = "Дневной;";
        c.ZReportItems = "Дневной;";
        return c;
    }();
    return row;
}

}  // namespace tolver
