/*
 * Supplies the driver's default identity, two settings classes and the firmware-version table.
 * Each settings class copies, clones and converts to and from a Variant through its static
 * Fields() table, so all three stay in step with that one field list. The version table is built
 * once and looked up by row index.
 */
#include "drivers/dalvern/settings/regfisc2160gl.h"

namespace tolver {

void GetRegFisc2160DefaultProperties(TCashDriverProperties& properties) {
    properties.CashType = cashtype::kDalvern;
    properties.AutoObjectName = kDalvernProgId;
}

// ---- TCashRegFisc2160DriverProperties ---------------------------------------------

void TCashRegFisc2160DriverProperties::Assign(const TPersistent& source) {
    TCashDriverProperties::Assign(source);
    // The base part is always copied; the own fields are copied only when the source is this same
    // class, otherwise they keep their values.
    if (const auto* s = dynamic_cast<const TCashRegFisc2160DriverProperties*>(&source)) Fields().Copy(*this, *s);
}

std::unique_ptr<TProperties> TCashRegFisc2160DriverProperties::Create() const {
    return std::make_unique<TCashRegFisc2160DriverProperties>();
}

Variant TCashRegFisc2160DriverProperties::GetAsVariant() const { return Fields().Write(*this); }

void TCashRegFisc2160DriverProperties::SetFromVariant(const Variant& value) { Fields().Read(*this, value); }

// ---- TCashRegFisc2160DriverAdvProperties ------------------------------------------

void TCashRegFisc2160DriverAdvProperties::Assign(const TPersistent& source) {
    const auto* s = dynamic_cast<const TCashRegFisc2160DriverAdvProperties*>(&source);
    // For a source of another type only the TProperties part is assigned, and the own fields are
    // left untouched.
    if (!s) return TProperties::Assign(source);
    Fields().Copy(*this, *s);
}

std::unique_ptr<TProperties> TCashRegFisc2160DriverAdvProperties::Create() const {
    return std::make_unique<TCashRegFisc2160DriverAdvProperties>();
}

Variant TCashRegFisc2160DriverAdvProperties::GetAsVariant() const { return Fields().Write(*this); }

void TCashRegFisc2160DriverAdvProperties::SetFromVariant(const Variant& value) { Fields().Read(*this, value); }

// ---- firmware versions ------------------------------------------------------------

namespace {

constexpr const char* kProgramItems = "Дата;Время;Информация на чеке;Параметры фискального режима;Артикулы;Ставки НДС;Имена и пароли кассиров;Накопление налогов;Автоотрезчик;";
constexpr const char* kXReportItems = "Дневной по продажам;Кассиров;По артикулам;Периодический по датам фискальной памяти;Периодический по датам фискальной памяти (сокращенный);Периодический по номерам фискальной памяти;Периодический по номерам фискальной памяти (сокращенный);Программирования;";
constexpr const char* kZReportItems = "Дневной по продажам;Кассиров;По артикулам;";

// Every row gets the same limits and menu lists; only VersionName differs between firmware
// versions.
TCashDriverConstraints Row(const char* name) {
    TCashDriverConstraints c;
    c.VersionName = name;
    c.MaxDep = 16;
    c.MaxArt = 8000;
    c.MaxTax = 8;
    c.MaxOp = 15;
    c.Reserved1 = 0;
    c.NameLength = 24;
    c.Reserved2 = 3;
    c.HeaderLines = 5;
    c.FooterLines = 5;
    c.MsgLineWidth = 35;
    c.ProgramItems = kProgramItems;
    c.XReportItems = kXReportItems;
    c.ZReportItems = kZReportItems;
    return c;
}

}  // namespace

// The function-local static array is built on the first call, so the returned pointers stay valid
// until the program ends.
const TCashDriverConstraints* RegFisc2160Version(int row) {
    // The last name ends in the Latin letter O, as the register reports it.
    static const std::array<TCashDriverConstraints, kRegFisc2160VersionCount> kVersions = {
        Row("26.10.0"), Row("2160.01.02"), Row("2160.01.03"), Row("2160.01.O")};
    // Out-of-range rows such as -1 or 4 give nullptr; row 3 gives the "2160.01.O" row.
    return row >= 0 && row < kRegFisc2160VersionCount ? &kVersions[static_cast<std::size_t>(row)] : nullptr;
}

}  // namespace tolver
