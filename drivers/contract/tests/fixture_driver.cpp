// A small driver module for the tests: it registers itself, answers the contract (by
// the contract's fake) and an interface of its own, and raises the contract's events
// under its own events identifier. Operations queue nothing: each one completes at
// once and reports its outcome through OnCommandResult.

#include "drivers/contract/tests/fixture_driver.h"

#include "common/cashgl.h"
#include "drivers/contract/libinfo.h"
#include "drivers/contract/testing/fake_cash_driver.h"

namespace tolver::fixture {

// Built once as a function-local static: the contract's members are copied, then two own members
// appended with DISPIDs 101 and 102 at the slots after the contract's last, 48, so 49 and 50.
// Being dual, the interface is reachable through both vtable and Invoke.
const InterfaceInfo& ITestDriverAuto::TypeInfo() {
    static const InterfaceInfo info = [] {
        using I = ITestDriverAuto;
        std::vector<MemberInfo> members = ICashDriverAuto::TypeInfo().Members();
        // The own members' slots follow the contract's.
        const int next = members.back().slot + 1;
        members.push_back(Method<&I::RaiseCommandResult>("RaiseCommandResult", 101, next, "CommandID", "CommandResult"));
        members.push_back(Method<&I::RaiseLog>("RaiseLog", 102, next + 1, "Text"));
        return InterfaceInfo("ITestDriverAuto", I::IID, InterfaceKind::Dual, "Test driver", std::move(members));
    }();
    return info;
}

const TypeLibInfo& TestDriverTypeLibrary() {
    // Lists the own interface and the contract's events; the class names them as its interface and
    // its event source.
    static const TypeLibInfo lib{
        .name = "TestDriver",
        .help = "Test Driver Library",
        .libid = LIBID_TestDriver,
        .major = 1,
        .minor = 0,
        .lcid = 1033,
        .interfaces = {&ITestDriverAuto::TypeInfo(), &ICashDriverAutoEvents::TypeInfo()},
        .coclasses = {{"TestDriver", CLSID_TestDriver, "TestDriver Object", &ITestDriverAuto::TypeInfo(),
                       &ICashDriverAutoEvents::TypeInfo()}},
        .enums = {&TPayTypeInfo()},
    };
    return lib;
}

namespace {

// The contract's fake with a register that takes every sale at once.
class TTestDriverAuto final : public testutil::TFakeCashDriverOf<ITestDriverAuto> {
public:
    // The events IID passed here is where every event is raised, which is why the contract's own
    // events IID gets no connection.
    TTestDriverAuto() : TFakeCashDriverOf(IID_ITestDriverEvents) {
        using testutil::TDriverCall;
        // Keeps stores a value its put changes and its get returns; Returns answers a fixed value.
        Keeps("Properties", Variant());
        Keeps("AdvProperties", Variant());
        Keeps("SpoolerSetup", Variant());
        Keeps("ComNumber", std::uint8_t{1});
        Keeps("Baud", 9600);
        Returns("ProgramItems", "Articles;");
        Returns("XReportItems", "X1;X2;");
        Returns("ZReportItems", "Z1;");
        Returns("InInteraction", true);
        Returns("ID", "TEST-1");
        Returns("TrashID", "TEST-1");
        Returns("Constraints", VarArray({"Test", 16, 100, 4, 8}));
        // The name and version are joined by a \x01 byte.
        Returns("CashModelDescription", std::string(kName) + '\x01' + "1.0");
        // Nothing to run: the reports are done, programming and a few operations refused.
        for (const char* done : {"GetXReport", "GetZReport", "ProgramAfterReg"}) Returns(done, 0);
        for (const char* refused : {"GetProgram", "Restore", "Terminate", "DelPayDep", "SetArt"}) Returns(refused, -1);
        // Accepts only an array of properties; Cause, the in/out argument, is written back either
        // way.
        On("Init", [](TDriverCall& call) {
            const bool ok = call.args[0].isArray();
            call.args[1] = Variant(ok ? "" : "Ошибка инициализации");
            return Variant(ok ? 0 : -1);
        });
        // Argument 4 is NDep; a number outside 1 to 16 throws, and the test shows the text
        // reaching the caller with a failing HRESULT.
        On("AddPayDep", [this](TDriverCall& call) {
            const std::int32_t nDep = call.args[4].toInt32();
            if (nDep < 1 || nDep > 16) throw Exception("Department " + std::to_string(nDep) + " is out of range");
            return Variant(Complete());
        });
        // Only a cash payment closes the check; any other type is refused with -1.
        On("CloseCheck", [this](TDriverCall& call) {
            return Variant(static_cast<TPayType>(call.args[1].toInt32()) == TPayType::Cash ? Complete() : -1);
        });
        // The log event is raised before Complete raises the result, the order the event tests
        // expect.
        On("AddInfo", [this](TDriverCall& call) {
            RaiseText(ICashDriverAutoEvents::OnProtocolLog, "AddInfo: " + call.args[0].toString());
            return Variant(Complete());
        });
        // Any operation handled here completes at once with a new id.
        OnOperation = [this](const TDriverCall&) { return Complete(); };
    }

    HRESULT RaiseCommandResult(std::int32_t CommandID, std::int32_t CommandResult) override {
        return TFakeCashDriverOf::RaiseCommandResult(CommandID, CommandResult);
    }
    HRESULT RaiseLog(const std::string& Text) override {
        return RaiseText(ICashDriverAutoEvents::OnProtocolLog, Text);
    }

private:
    // A command id whose success is reported at once.
    std::int32_t Complete() {
        // The first call on a fresh object yields 1, as the tests see.
        const std::int32_t id = NextId++;
        // The result event is raised before the caller receives the id.
        RaiseCommandResult(id, 0);
        return id;
    }
};

ComModule& Module() {
    // One class served: its ProgID, its factory function and the type library registration writes.
    static ComModule module({{.clsid = CLSID_TestDriver,
                              .progId = kProgId,
                              .description = "TestDriver Object",
                              .create = &CreateObjectOf<TTestDriverAuto>,
                              .typeLib = &TestDriverTypeLibrary()}});
    return module;
}

}  // namespace
}  // namespace tolver::fixture

// Expands to the module's exported server entry points, all served by this one module.
TOLVER_COM_SERVER_EXPORTS(tolver::fixture::Module())

TOLVER_EXPORT void GetLibInfo(tolver::TLibInfo* Info) {
    // Exceptions are caught here so none leaves through the exported entry.
    try {
        Info->Kind = tolver::kLibKindCashDriver;
        Info->Name = tolver::fixture::kName;
        Info->Flag = 1;
    } catch (...) {
    }
}

// Always -1, which the discovery test expects.
TOLVER_EXPORT std::int32_t PropertiesDialog() { return -1; }

TOLVER_EXPORT void GetDefaultProperties(tolver::TCashDriverProperties* Properties) {
    try {
        // Only the type and ProgID are set; FilePath and other fields keep the host's values.
        Properties->CashType = tolver::cashtype::kTestDriver;
        Properties->AutoObjectName = tolver::fixture::kProgId;
    } catch (...) {
    }
}
