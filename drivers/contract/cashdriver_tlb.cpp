/*
 * Splits a contract list entry's parameter-name text into names, and builds the static type
 * descriptions of the events interface and the payment-type enumeration. ContractParamNames serves
 * the ICashDriverAuto row builder, which checks the name count against the member's parameters.
 * Each description is built once, on first call, and then shared.
 */
#include "drivers/contract/cashdriver_tlb.h"

namespace tolver {

std::vector<std::string> detail::ContractParamNames(std::string_view list) {
    // Strips one pair of outer parentheses, so "(Items, Value)" becomes "Items, Value"; "()"
    // leaves an empty list and yields no names.
    if (list.size() >= 2 && list.front() == '(' && list.back() == ')') list = list.substr(1, list.size() - 2);
    std::vector<std::string> names;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        names.emplace_back(name);
        // Without a comma, the last name ends the loop; a trailing comma also ends it without
        // adding an empty name.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return names;
}

const InterfaceInfo& ICashDriverAutoEvents::TypeInfo() {
    // The single Text string parameter used by the four protocol events and OnLineLost.
    const auto text = [] { return std::vector<ParamInfo>{{"Text", VT_BSTR}}; };
    static const InterfaceInfo info("ICashDriverAutoEvents", IID, InterfaceKind::DispatchOnly,
                                    "Events interface for CashDriverAuto Object",
                                    {
                                        Event("OnProtocolLog", OnProtocolLog, text()),
                                        Event("OnProtocolInfo", OnProtocolInfo, text()),
                                        Event("OnProtocolError", OnProtocolError, text()),
                                        Event("OnProtocolQuery", OnProtocolQuery, text()),
                                        Event("OnPrint", OnPrint, {{"Char", VT_I4}}),
                                        Event("OnCommandResult", OnCommandResult,
                                              {{"CommandID", VT_I4}, {"CommandResult", VT_I4}}),
                                        Event("OnModelChange", OnModelChange),
                                        Event("OnLineLost", OnLineLost, text()),
                                    });
    return info;
}

const EnumInfo& TPayTypeInfo() {
    // The ordinals match TPayType's enumerator values.
    static const EnumInfo info{"TPayType", GUID_TPayType, {{"Cash", 0}, {"Check", 1}, {"Credit", 2}}};
    return info;
}

}  // namespace tolver
