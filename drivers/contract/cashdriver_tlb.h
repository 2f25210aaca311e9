#pragma once
// The driver contract: the dual interface ICashDriverAuto that every cash-register
// driver answers, the events that a driver raises (by the DISPIDs of
// ICashDriverAutoEvents) and the payment types. A driver's own identity (class,
// library, ProgID) is its own: drivers/sorbel/driver/sorbel_typelib.h for Sorbel.
//
// Conventions of the operations: a queued operation returns at once with a command
// id (from the host's id source, else counting up from 1 in each driver object), 0
// when nothing will be reported, or -1 when refused; its outcome arrives later as
// OnCommandResult(CommandID, CommandResult): 0 for success, a failure as
// common/commandids.h has them (-1 outcome unknown, -2 refused or never sent, -3 a
// close with no receipt open), which the spooler tells its clients as -1. Item lists
// are entries each followed by ";". A failure inside a member reaches the caller as a
// failing HRESULT with its text (Guard).
//
// The EventIID rule: a driver names in EventIID (registry form of a GUID) the
// dispatch interface on which it raises its events; its object has a connection
// point for exactly that identifier; the host dispatches every event by DISPID
// alone, so a driver may declare the events under an identifier of its own as long
// as the DISPIDs and arguments are those of ICashDriverAutoEvents. Every driver
// answers ICashDriverAuto with the slot layout below, besides any interface of its
// own (which derives from ICashDriverAuto to share its method table).
//
// Frames cross as integers: PropertiesForm, AdvPropertiesForm and InfoForm return a
// FrameHandle (platform/com/framehandle.h) of a frame that the driver owns.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/typeinfo.h"
#include "platform/variant/variant.h"

namespace tolver {

inline constexpr GUID GUID_TPayType = MakeGUID("{FDD1F781-67E7-11D5-8410-00104B205A89}");

enum class TPayType : std::int32_t { Cash = 0, Check = 1, Credit = 2 };
inline const char* AutomationTypeName(TPayType) { return "TPayType"; }

// Every member of ICashDriverAuto, written once, in slot order (slots from 7: 0 to 6
// are IUnknown's and IDispatch's):
//   X(kind, name, DISPID, slot, (parameters), (their names))
// Kinds:
//   Get        a property get, get_<name>(T* Value)
//   Put        a property put, set_<name>(T Value)
//   Method     a method; a last pointer parameter is its result, other pointers are in/out
//   Operation  a method whose Integer result the type library declares as VT_HRESULT
//   Command    an Operation that queues work for the register: a command id, 0, or -1
//              when refused (nothing queued)
// The declarations and the table TypeInfo() below, the contract's fake
// (testing/fake_cash_driver.h) and the automation object's forwarders
// (cashdriverobject.h) are made from it. The contract's test checks each row's slot
// against the one the compiler gave its declaration, and pins the whole list.
#define TOLVER_CASH_DRIVER_AUTO_MEMBERS(X)                                                                          \
    X(Get, PropertiesForm, 1, 7, (std::int32_t* Value), (Value))                                                 \
    X(Get, InfoForm, 2, 8, (std::int32_t* Value), (Value))                                                       \
    X(Get, Properties, 3, 9, (Variant* Value), (Value))                                                          \
    X(Put, Properties, 3, 10, (const Variant& Value), (Value))                                                   \
    X(Operation, Init, 4, 11, (const Variant& CashDriverProperties, std::string* Cause, std::int32_t* Value),     \
      (CashDriverProperties, Cause, Value))                                                                      \
    X(Method, Done, 5, 12, (), ())                                                                               \
    X(Get, ComNumber, 6, 13, (std::uint8_t* Value), (Value))                                                     \
    X(Put, ComNumber, 6, 14, (std::uint8_t Value), (Value))                                                      \
    X(Get, Baud, 7, 15, (std::int32_t* Value), (Value))                                                          \
    X(Put, Baud, 7, 16, (std::int32_t Value), (Value))                                                           \
    X(Get, AdvProperties, 8, 17, (Variant* Value), (Value))                                                      \
    X(Put, AdvProperties, 8, 18, (const Variant& Value), (Value))                                                \
    X(Get, AdvPropertiesForm, 9, 19, (std::int32_t* Value), (Value))                                             \
    X(Get, ProgramItems, 10, 20, (std::string* Value), (Value))                                                  \
    X(Get, XReportItems, 11, 21, (std::string* Value), (Value))                                                  \
    X(Get, ZReportItems, 12, 22, (std::string* Value), (Value))                                                  \
    X(Command, GetXReport, 13, 23, (const std::string& Items, std::int32_t* Value), (Items, Value))              \
    X(Command, GetZReport, 14, 24, (const std::string& Items, std::int32_t* Value), (Items, Value))              \
    X(Command, GetProgram, 15, 25, (const std::string& Items, std::int32_t* Value), (Items, Value))              \
    X(Put, SpoolerSetup, 16, 26, (const Variant& Value), (Value))                                                \
    X(Command, AddPayDep, 17, 27,                                                                                \
      (const std::string& Name, double Count, Currency SumWithoutNDS, Currency Sum, std::int32_t NDep,           \
       std::int32_t* Value),                                                                                     \
      (Name, Count, SumWithoutNDS, Sum, NDep, Value))                                                            \
    X(Command, AddPayArt, 21, 28,                                                                                \
      (double Count, Currency SumWithoutNDS, Currency Sum, std::int32_t NArt, std::int32_t* Value),              \
      (Count, SumWithoutNDS, Sum, NArt, Value))                                                                  \
    X(Command, AddCash, 24, 29, (Currency Sum, TPayType PayType, const std::string& Info, std::int32_t* Value),  \
      (Sum, PayType, Info, Value))                                                                               \
    X(Command, CloseCheck, 25, 30, (Currency Sum, TPayType PayType, std::int32_t* Value), (Sum, PayType, Value)) \
    X(Command, RegOp, 26, 31,                                                                                    \
      (std::int32_t NOp, const std::string& NameOp, const std::string& Password, std::int32_t* Value),           \
      (NOp, NameOp, Password, Value))                                                                            \
    X(Command, UnRegOp, 27, 32, (std::int32_t* Value), (Value))                                                  \
    X(Get, InInteraction, 28, 33, (bool* Value), (Value))                                                        \
    X(Get, ID, 29, 34, (std::string* Value), (Value))                                                            \
    X(Command, AddInfo, 33, 35, (const std::string& Value, std::int32_t* Value1), (Value, Value1))               \
    X(Operation, Restore, 30, 36, (std::int32_t* Value), (Value))                                                \
    X(Operation, Terminate, 31, 37, (std::int32_t* Value), (Value))                                              \
    X(Get, EventIID, 32, 38, (std::string* Value), (Value))                                                      \
    X(Get, Constraints, 34, 39, (Variant* Value), (Value))                                                       \
    X(Command, ReturnCash, 18, 40, (Currency Sum, TPayType PayType, const std::string& Info, std::int32_t* Value), \
      (Sum, PayType, Info, Value))                                                                               \
    X(Command, DelPayDep, 19, 41, (Currency SumWithoutNDS, Currency Sum, std::int32_t NDep, std::int32_t* Value), \
      (SumWithoutNDS, Sum, NDep, Value))                                                                         \
    X(Command, DelPayArt, 22, 42, (Currency SumWithoutNDS, Currency Sum, std::int32_t NArt, std::int32_t* Value), \
      (SumWithoutNDS, Sum, NArt, Value))                                                                         \
    X(Get, TrashID, 23, 43, (std::string* Value), (Value))                                                       \
    X(Command, OpenCheck, 20, 44, (const std::string& Info, std::int32_t* Value), (Info, Value))                 \
    X(Operation, ProgramAfterReg, 35, 45, (const std::string& Param, std::int32_t* Value), (Param, Value))       \
    X(Command, SetArt, 36, 46,                                                                                   \
      (std::int32_t NArt, std::int32_t NDep, std::int32_t NTax, Currency Price, const std::string& Description,  \
       bool Return, std::int32_t* Value),                                                                        \
      (NArt, NDep, NTax, Price, Description, Return, Value))                                                     \
    X(Get, BeginMsg, 37, 47, (std::string* Value), (Value))                                                      \
    X(Get, CashModelDescription, 38, 48, (std::string* Value), (Value))

// The C++ name of a member of the list: get_<name>, set_<name>, or the name.
#define TOLVER_CASH_DRIVER_FN(kind, name) TOLVER_CASH_DRIVER_FN_##kind(name)
#define TOLVER_CASH_DRIVER_FN_Get(name) get_##name
#define TOLVER_CASH_DRIVER_FN_Put(name) set_##name
#define TOLVER_CASH_DRIVER_FN_Method(name) name
#define TOLVER_CASH_DRIVER_FN_Operation(name) name
#define TOLVER_CASH_DRIVER_FN_Command(name) name
// The names of a member's parameters as arguments: TOLVER_CASH_DRIVER_ARGS (Items, Value).
#define TOLVER_CASH_DRIVER_ARGS(...) __VA_ARGS__

enum class ContractKind { Get, Put, Method, Operation, Command };

class ICashDriverAuto : public IDispatch {
public:
    static constexpr GUID IID = MakeGUID("{849C7021-B964-11D4-8407-00104B205A89}");
    using Base = IDispatch;
    static const InterfaceInfo& TypeInfo();

#define TOLVER_DECLARE(kind, name, dispid, slot, params, names) \
    virtual HRESULT TOLVER_CASH_DRIVER_FN(kind, name) params = 0;
    TOLVER_CASH_DRIVER_AUTO_MEMBERS(TOLVER_DECLARE)
#undef TOLVER_DECLARE

protected:
    ~ICashDriverAuto() = default;
};

namespace detail {

// The names of a list entry's parameters, "(A, B, C)".
std::vector<std::string> ContractParamNames(std::string_view list);

// The row of a list entry (its name, DISPID, slot and parameter names).
template <auto Fn, ContractKind Kind>
MemberInfo ContractRow(const char* name, DISPID dispid, int slot, std::string_view names) {
    const std::vector<std::string> params = ContractParamNames(names);
    if constexpr (Kind == ContractKind::Get)
        return Get<Fn>(name, dispid, slot, params.at(0).c_str());
    else if constexpr (Kind == ContractKind::Put)
        return Put<Fn>(name, dispid, slot, params.at(0).c_str());
    else {
        if (params.size() != Thunk<Fn>::N) throw std::logic_error(std::string(name) + ": one name for each parameter");
        MemberInfo m = Member<Fn>(name, dispid, slot, MemberKind::Method, params);
        return Kind == ContractKind::Method ? m : std::move(m).ResultAs(VT_HRESULT);
    }
}

}  // namespace detail

inline const InterfaceInfo& ICashDriverAuto::TypeInfo() {
    using I = ICashDriverAuto;
#define TOLVER_ROW(kind, name, dispid, slot, params, names) \
    detail::ContractRow<&I::TOLVER_CASH_DRIVER_FN(kind, name), ContractKind::kind>(#name, dispid, slot, #names),
    static const InterfaceInfo info("ICashDriverAuto", IID, InterfaceKind::Dual,
                                    "Dispatch interface for CashDriverAuto Object",
                                    {TOLVER_CASH_DRIVER_AUTO_MEMBERS(TOLVER_ROW)});
#undef TOLVER_ROW
    return info;
}

// The events (a dispatch-only interface: a sink answers this identifier, or the one
// a driver names in EventIID, with its IDispatch). Every event returns nothing.
class ICashDriverAutoEvents : public IDispatch {
public:
    static constexpr GUID IID = MakeGUID("{849C7023-B964-11D4-8407-00104B205A89}");
    using Base = IDispatch;
    static const InterfaceInfo& TypeInfo();

    // DISPIDs, in declaration order, with their arguments.
    static constexpr DISPID OnProtocolLog = 1;    // Text: text
    static constexpr DISPID OnProtocolInfo = 3;   // Text: text
    static constexpr DISPID OnProtocolError = 2;  // Text: text
    static constexpr DISPID OnProtocolQuery = 5;  // Text: text; the driver waits until it returns
    static constexpr DISPID OnPrint = 4;          // Char: Integer
    static constexpr DISPID OnCommandResult = 6;  // CommandID, CommandResult: Integer
    static constexpr DISPID OnModelChange = 7;    // none
    // Text: why (the port, the device and what happened to it). The register's line
    // was lost and the driver has closed it: Init opens it again. A host that does
    // not know the event passes over it.
    static constexpr DISPID OnLineLost = 8;

protected:
    ~ICashDriverAutoEvents() = default;
};

const EnumInfo& TPayTypeInfo();

}  // namespace tolver
