/*
 * Checks the cash-driver contract two ways: the ICashDriverAuto type information against a fixed
 * table of slots, DISPIDs and parameters, and a test driver module that is loaded with dlopen,
 * registered into the test registry and called both early and late bound. Events are checked
 * through a recording sink and through TDriverEventReceiver. Registration, unregistration and
 * unloading are checked through the module's exported entry points. Discovery tests copy modules
 * into a folder and check what FindLibraries, QueryLibInfo and QueryDefaultProperties report. A
 * last test checks that creation failures come back as HRESULTs with the output pointer cleared.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "common/cashgl.h"
#include "drivers/contract/driverlibrary.h"
#include "drivers/contract/eventreceiver.h"
#include "drivers/contract/tests/fixture_driver.h"
#include "platform/com/cocreate.h"
#include "platform/com/connpoint.h"
#include "platform/registry/registry_fixture.h"
#include "platform/registry/regtext.h"
#include "platform/testing/module_symbols.h"

using namespace tolver;
namespace fs = std::filesystem;

namespace {

// --- The contract's tables -------------------------------------------------------

// Every member of ICashDriverAuto: kind, name, slot, DISPID and parameters, each
// "Name:Type" (a trailing "&" for in/out), the result after "->" (named Value unless
// it says otherwise). Types: I4, UI1, R8, CY, BOOL, BSTR, VARIANT, HRESULT (the
// operations' integer results, as the type library declares them), TPayType.
struct ContractRow {
    // Which accessor the row describes: a property's get and put are separate rows with the same
    // name.
    MemberKind kind;
    const char* name;
    // The vtable index, counting IUnknown's 3 and IDispatch's 4 entries first.
    int slot;
    // A property's get and put rows carry the same DISPID, so DISPIDs repeat while slots never do.
    DISPID dispid;
    // Compared as text against ParamText's output, so the spacing and "->" must match exactly.
    const char* params;
};
// One-letter aliases keep each row on one line.
constexpr MemberKind G = MemberKind::PropertyGet, P = MemberKind::PropertyPut, M = MemberKind::Method;
// Row order matters: EveryMemberAsTheTableHasIt compares row i with member i, so a moved row fails
// even when its own values are right. DISPIDs do not follow slot order, e.g. ReturnCash sits at
// slot 40 with DISPID 18.
const ContractRow kContract[] = {
    {G, "PropertiesForm", 7, 1, "-> I4"},
    {G, "InfoForm", 8, 2, "-> I4"},
    {G, "Properties", 9, 3, "-> VARIANT"},
    {P, "Properties", 10, 3, "Value:VARIANT"},
    {M, "Init", 11, 4, "CashDriverProperties:VARIANT Cause:BSTR& -> HRESULT"},
    {M, "Done", 12, 5, ""},
    {G, "ComNumber", 13, 6, "-> UI1"},
    {P, "ComNumber", 14, 6, "Value:UI1"},
    {G, "Baud", 15, 7, "-> I4"},
    {P, "Baud", 16, 7, "Value:I4"},
    {G, "AdvProperties", 17, 8, "-> VARIANT"},
    {P, "AdvProperties", 18, 8, "Value:VARIANT"},
    {G, "AdvPropertiesForm", 19, 9, "-> I4"},
    {G, "ProgramItems", 20, 10, "-> BSTR"},
    {G, "XReportItems", 21, 11, "-> BSTR"},
    {G, "ZReportItems", 22, 12, "-> BSTR"},
    {M, "GetXReport", 23, 13, "Items:BSTR -> HRESULT"},
    {M, "GetZReport", 24, 14, "Items:BSTR -> HRESULT"},
    {M, "GetProgram", 25, 15, "Items:BSTR -> HRESULT"},
    {P, "SpoolerSetup", 26, 16, "Value:VARIANT"},
    {M, "AddPayDep", 27, 17, "Name:BSTR Count:R8 SumWithoutNDS:CY Sum:CY NDep:I4 -> HRESULT"},
    {M, "AddPayArt", 28, 21, "Count:R8 SumWithoutNDS:CY Sum:CY NArt:I4 -> HRESULT"},
    {M, "AddCash", 29, 24, "Sum:CY PayType:TPayType Info:BSTR -> HRESULT"},
    {M, "CloseCheck", 30, 25, "Sum:CY PayType:TPayType -> HRESULT"},
    {M, "RegOp", 31, 26, "NOp:I4 NameOp:BSTR Password:BSTR -> HRESULT"},
    {M, "UnRegOp", 32, 27, "-> HRESULT"},
    {G, "InInteraction", 33, 28, "-> BOOL"},
    {G, "ID", 34, 29, "-> BSTR"},
    {M, "AddInfo", 35, 33, "Value:BSTR -> Value1:HRESULT"},
    {M, "Restore", 36, 30, "-> HRESULT"},
    {M, "Terminate", 37, 31, "-> HRESULT"},
    {G, "EventIID", 38, 32, "-> BSTR"},
    {G, "Constraints", 39, 34, "-> VARIANT"},
    {M, "ReturnCash", 40, 18, "Sum:CY PayType:TPayType Info:BSTR -> HRESULT"},
    {M, "DelPayDep", 41, 19, "SumWithoutNDS:CY Sum:CY NDep:I4 -> HRESULT"},
    {M, "DelPayArt", 42, 22, "SumWithoutNDS:CY Sum:CY NArt:I4 -> HRESULT"},
    {G, "TrashID", 43, 23, "-> BSTR"},
    {M, "OpenCheck", 44, 20, "Info:BSTR -> HRESULT"},
    {M, "ProgramAfterReg", 45, 35, "Param:BSTR -> HRESULT"},
    {M, "SetArt", 46, 36, "NArt:I4 NDep:I4 NTax:I4 Price:CY Description:BSTR Return:BOOL -> HRESULT"},
    {G, "BeginMsg", 47, 37, "-> BSTR"},
    {G, "CashModelDescription", 48, 38, "-> BSTR"},
};

TEST(Contract, SlotsFollowTheDeclarationsAndDispidsAreFixed) {
    const InterfaceInfo& info = ICashDriverAuto::TypeInfo();
    // A size mismatch stops the test before the loop indexes members.
    ASSERT_EQ(info.Members().size(), std::size(kContract));
    std::set<DISPID> dispids;
    for (std::size_t i = 0; i < info.Members().size(); ++i) {
        const MemberInfo& m = info.Members()[i];
        SCOPED_TRACE(m.name);
        // Slots are dense: the first member gets 7 + 0 = 7 and the 42nd gets 7 + 41 = 48.
        EXPECT_EQ(m.slot, static_cast<int>(7 + i));  // after IUnknown's 3 and IDispatch's 4
        EXPECT_EQ(m.compiledSlot, m.slot);           // the C++ declaration has the same slot
        dispids.insert(m.dispid);
    }
    // Numbered from 1 without a gap: a property's get and put share theirs.
    EXPECT_EQ(*dispids.begin(), 1);
    // A set holds each value once, so minimum 1 and maximum equal to the count proves 1..N with no
    // gap: 42 members minus 4 get/put pairs leaves 38 distinct DISPIDs, and the largest is 38.
    EXPECT_EQ(*dispids.rbegin(), static_cast<DISPID>(dispids.size()));
    // Each member's own slot and DISPID are pinned row by row in EveryMemberAsTheTableHasIt.
}

// The parameters of a member in the table's notation.
std::string ParamText(const MemberInfo& m) {
    // Maps the plain variant types to the table's names; enum parameters carry their own typeName
    // instead.
    static const std::map<VarType, const char*> kNames = {
        {VT_I4, "I4"},   {VT_UI1, "UI1"},   {VT_R8, "R8"},           {VT_CY, "CY"},
        {VT_BOOL, "BOOL"}, {VT_BSTR, "BSTR"}, {VT_VARIANT, "VARIANT"}, {VT_HRESULT, "HRESULT"},
    };
    // A member without parameters yields the empty string, as Done's row expects.
    std::string text;
    for (const ParamInfo& p : m.params) {
        if (!text.empty()) text += ' ';
        const auto type = kNames.find(p.type);
        // A declared type name wins over the VarType; a type neither named nor mapped prints "?"
        // so the comparison fails visibly.
        const std::string typeText = !p.typeName.empty() ? p.typeName : type != kNames.end() ? type->second : "?";
        // The result keeps its name only when it is not Value: AddInfo's Value1 prints "->
        // Value1:HRESULT", so its whole text is "Value:BSTR -> Value1:HRESULT".
        if (p.dir == ParamDir::RetVal)
            text += "-> " + (p.name == "Value" ? "" : p.name + ":") + typeText;
        else
            text += p.name + ":" + typeText + (p.dir == ParamDir::InOut ? "&" : "");
    }
    return text;
}

TEST(Contract, EveryMemberAsTheTableHasIt) {
    const InterfaceInfo& info = ICashDriverAuto::TypeInfo();
    // The table against the type information...
    for (const ContractRow& row : kContract) {
        SCOPED_TRACE(row.name);
        // The kind is needed because a property's get and put share one name.
        const MemberInfo* m = info.FindByName(row.name, row.kind);
        ASSERT_NE(m, nullptr);
        // slot pins the type information, compiledSlot the C++ declaration; both must equal the
        // row.
        EXPECT_EQ(m->slot, row.slot);
        EXPECT_EQ(m->compiledSlot, row.slot);
        EXPECT_EQ(m->dispid, row.dispid);
        EXPECT_EQ(ParamText(*m), row.params);
    }
    // ...and the type information against the table: nothing more, nothing twice.
    ASSERT_EQ(info.Members().size(), std::size(kContract));
    for (std::size_t i = 0; i < info.Members().size(); ++i) {
        const MemberInfo& m = info.Members()[i];
        EXPECT_EQ(m.name, kContract[i].name);
        EXPECT_EQ(m.kind, kContract[i].kind) << m.name;
    }
}

TEST(Contract, ParameterNamesAndTypes) {
    const InterfaceInfo& info = ICashDriverAuto::TypeInfo();
    const MemberInfo* addInfo = info.FindByName("AddInfo", MemberKind::Method);
    ASSERT_NE(addInfo, nullptr);
    // AddInfo's result is named Value1 because its input already uses the name Value.
    ASSERT_EQ(addInfo->params.size(), 2u);
    EXPECT_EQ(addInfo->params[0].name, "Value");
    EXPECT_EQ(addInfo->params[0].dir, ParamDir::In);
    EXPECT_EQ(addInfo->params[1].name, "Value1");
    EXPECT_EQ(addInfo->params[1].dir, ParamDir::RetVal);
    EXPECT_EQ(addInfo->ResultType(), VT_HRESULT);

    const MemberInfo* init = info.FindByName("Init", MemberKind::Method);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->params[1].name, "Cause");
    // Init's Cause is in/out, which the table writes as "Cause:BSTR&".
    EXPECT_EQ(init->params[1].dir, ParamDir::InOut);

    const MemberInfo* cash = info.FindByName("AddCash", MemberKind::Method);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->params[0].type, VT_CY);
    // The payment type is an enum, so it is recognised by typeName rather than by a VarType.
    EXPECT_EQ(cash->params[1].typeName, "TPayType");
    EXPECT_EQ(info.FindByName("InInteraction", MemberKind::PropertyGet)->ResultType(), VT_BOOL);
    EXPECT_EQ(info.FindByName("ComNumber", MemberKind::PropertyPut)->params[0].type, VT_UI1);
    EXPECT_EQ(info.FindByName("Baud", MemberKind::PropertyGet)->ResultType(), VT_I4);  // a property, not an operation

    // A driver's own interface repeats the members under its own identity.
    const InterfaceInfo own("IOwnCashDriverAuto", MakeGUID("{00000000-0000-0000-0000-0000000000AA}"), "own", info);
    EXPECT_EQ(own.Members().size(), info.Members().size());
    // The lower-case name still finds EventIID's DISPID 32, so lookup by name ignores case.
    EXPECT_EQ(own.IdOfName("eventiid"), 32);
    // DISPID 3 is shared by Properties' get (slot 9) and put (slot 10); the invoke flag selects
    // the put.
    EXPECT_EQ(own.Find(3, DISPATCH_PROPERTYPUT)->slot, 10);
}

TEST(Contract, EventsInDeclarationOrder) {
    const InterfaceInfo& info = ICashDriverAutoEvents::TypeInfo();
    // The events interface is dispatch only, so sinks receive events through Invoke by DISPID, not
    // through a vtable.
    EXPECT_EQ(info.Kind(), InterfaceKind::DispatchOnly);
    // Declaration order differs from DISPID order, e.g. OnProtocolError is third but has DISPID 2.
    const std::vector<std::pair<std::string, DISPID>> expected = {
        {"OnProtocolLog", 1}, {"OnProtocolInfo", 3}, {"OnProtocolError", 2}, {"OnProtocolQuery", 5},
        {"OnPrint", 4},       {"OnCommandResult", 6}, {"OnModelChange", 7}, {"OnLineLost", 8}};
    ASSERT_EQ(info.Members().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(info.Members()[i].name, expected[i].first);
        EXPECT_EQ(info.Members()[i].dispid, expected[i].second);
    }
    // Index 5 is OnCommandResult; CommandID comes before CommandResult, which the sink tests rely
    // on.
    const MemberInfo& result = info.Members()[5];
    ASSERT_EQ(result.params.size(), 2u);
    EXPECT_EQ(result.params[0].name, "CommandID");
    EXPECT_EQ(result.params[1].name, "CommandResult");
}

// --- The test driver module --------------------------------------------------------

// Records every event as its DISPID and arguments.
class RecordingSink final : public TEventSink {
public:
    using TEventSink::TEventSink;
    // One raised event: its DISPID and its arguments in the order received.
    struct Event {
        DISPID id;
        std::vector<Variant> args;
    };
    std::vector<Event> events;

protected:
    // The span only lives for the call, so the arguments are copied into the record.
    void InvokeEvent(DISPID id, std::span<Variant> params) override {
        events.push_back({id, std::vector<Variant>(params.begin(), params.end())});
    }
};

template <class T>
ComPtr<T> Query(IUnknown* object) {
    return ComPtr<T>::Query(object);
}

// Loads the test driver module for each test; the RegistryTest base supplies the registry that
// registration writes into.
class DriverModule : public RegistryTest {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails SetUp rather than a
        // later call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
        module_ = dlopen(TEST_DRIVER_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    void TearDown() override {
        // Guarded because SetUp may have failed before the module loaded.
        if (module_) dlclose(module_);
    }
    template <class F>
    F Entry(const char* name) {
        // Looks up an export by name and casts it to the entry's signature; the callers invoke the
        // result directly.
        return reinterpret_cast<F>(dlsym(module_, name));
    }
    // Each test that creates objects calls this first, because CreateOleObject finds the class
    // through the registry.
    void Register() { ASSERT_EQ(Entry<DllRegisterServerProc>("DllRegisterServer")(), S_OK); }

    void* module_ = nullptr;
};

TEST_F(DriverModule, RegistersItselfAndIsCreatedByProgId) {
    Register();
    TRegistry reg(HKEY_CLASSES_ROOT);
    const std::string clsid = GUIDToString(fixture::CLSID_TestDriver);
    ASSERT_TRUE(reg.OpenKey("\\CLSID\\" + clsid + "\\InprocServer32", false));
    // The registered server path is the module's canonical path, not the relative path it was
    // loaded by.
    EXPECT_EQ(reg.ReadString(""), fs::canonical(TEST_DRIVER_MODULE).string());
    EXPECT_EQ(reg.ReadString("ThreadingModel"), "Apartment");
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + fixture::kProgId + "\\CLSID", false));
    EXPECT_EQ(reg.ReadString(""), clsid);
    ASSERT_TRUE(reg.OpenKey("\\TypeLib\\" + GUIDToString(fixture::LIBID_TestDriver) + "\\1.0", false));
    EXPECT_EQ(reg.ReadString(""), "Test Driver Library");

    // The ProgID resolves to the CLSID, then to InprocServer32's module, from which the object is
    // created.
    ComPtr<IDispatch> object = CreateOleObject(fixture::kProgId);
    ASSERT_TRUE(object);
    // EventIID names the driver's own events interface, not the contract's.
    EXPECT_EQ(DispatchGet(object.get(), "EventIID").toString(), GUIDToString(fixture::IID_ITestDriverEvents));

    // The contract and the driver's own interface share one method table.
    ComPtr<ICashDriverAuto> driver = Query<ICashDriverAuto>(object.get());
    ComPtr<fixture::ITestDriverAuto> own = Query<fixture::ITestDriverAuto>(object.get());
    ASSERT_TRUE(driver);
    ASSERT_TRUE(own);
    // Cast to its base, the own interface pointer equals the contract pointer: one object, one
    // method table.
    EXPECT_EQ(static_cast<ICashDriverAuto*>(own.get()), driver.get());
    // Both paths give the same IUnknown, so the object's identity holds across its interfaces.
    EXPECT_EQ(Query<IUnknown>(driver.get()), Query<IUnknown>(object.get()));

    // Early bound through slot 38 as a client compiled elsewhere calls it.
    using GetText = HRESULT (*)(ICashDriverAuto*, std::string*);
    // Slot 38 is EventIID's getter in the table; the first argument stands for the object and the
    // second receives the text.
    const auto slot38 = reinterpret_cast<GetText>((*reinterpret_cast<void***>(driver.get()))[38]);
    std::string iid;
    ASSERT_EQ(slot38(driver.get(), &iid), S_OK);
    EXPECT_EQ(iid, GUIDToString(fixture::IID_ITestDriverEvents));

    std::int32_t id = 0;
    // The first command on a fresh object gets id 1, handed out by the fixture's counter.
    EXPECT_EQ(driver->AddPayArt(2.0, Currency::FromUnits(10), Currency::FromUnits(12), 5, &id), S_OK);
    EXPECT_EQ(id, 1);
    // Baud is stored by the driver, so a late-bound put is visible to the early-bound get on the
    // same object.
    DispatchPut(object.get(), "Baud", 19200);
    std::int32_t baud = 0;
    EXPECT_EQ(driver->get_Baud(&baud), S_OK);
    EXPECT_EQ(baud, 19200);
}

TEST_F(DriverModule, EventsReachTheSinkOfTheNamedInterfaceByDispid) {
    Register();
    ComPtr<IDispatch> object = CreateOleObject(fixture::kProgId);
    // The sink must be created for whatever IID the driver reports, not for a fixed one.
    const GUID events = StringToGUID(DispatchGet(object.get(), "EventIID").toString());
    // Constructed with that IID, so the sink answers for the interface the driver raises on.
    auto sink = MakeComObject<RecordingSink>(events);
    std::uint32_t cookie = 0;
    ASSERT_EQ(InterfaceConnect(object.get(), events, sink->Identity(), &cookie), S_OK);
    // The contract's own events identifier is not where this driver raises them.
    std::uint32_t other = 0;
    // The driver raises its events only under its own IID, so the contract's IID has no connection
    // point.
    EXPECT_EQ(InterfaceConnect(object.get(), ICashDriverAutoEvents::IID, sink->Identity(), &other),
              CONNECT_E_NOCONNECTION);

    ComPtr<fixture::ITestDriverAuto> driver = Query<fixture::ITestDriverAuto>(object.get());
    ASSERT_EQ(driver->RaiseCommandResult(7, -1), S_OK);
    std::int32_t id = 0;
    // AddInfo raises a log line and then its command result, so with the earlier event the sink
    // holds 3.
    ASSERT_EQ(driver->AddInfo("Спасибо", &id), S_OK);
    ASSERT_EQ(sink->events.size(), 3u);
    EXPECT_EQ(sink->events[0].id, ICashDriverAutoEvents::OnCommandResult);
    EXPECT_EQ(sink->events[0].args, (std::vector<Variant>{7, -1}));  // CommandID first
    EXPECT_EQ(sink->events[1].id, ICashDriverAutoEvents::OnProtocolLog);
    EXPECT_EQ(sink->events[1].args, (std::vector<Variant>{"AddInfo: Спасибо"}));
    EXPECT_EQ(sink->events[2].id, ICashDriverAutoEvents::OnCommandResult);
    // The last result carries AddInfo's returned id with outcome 0.
    EXPECT_EQ(sink->events[2].args, (std::vector<Variant>{id, 0}));

    // After disconnecting, RaiseLog reaches no one, so the count stays 3.
    ASSERT_EQ(InterfaceDisconnect(object.get(), events, cookie), S_OK);
    driver->RaiseLog("lost");
    EXPECT_EQ(sink->events.size(), 3u);
}

TEST_F(DriverModule, TheEventReceiverConnectsThroughEventIIDAndCallsBack) {
    Register();
    ComPtr<IDispatch> object = CreateOleObject(fixture::kProgId);
    std::vector<std::pair<int, int>> results;
    std::vector<std::string> log;
    TDriverEventReceiver receiver;
    receiver.Events().OnCommandResult = [&](std::int32_t id, std::int32_t result) { results.emplace_back(id, result); };
    receiver.Events().OnProtocolLog = [&](const std::string& text) { log.push_back(text); };
    // Connect asks the object for EventIID and connects there, as EventIID() below confirms.
    receiver.Connect(object.get());
    EXPECT_TRUE(receiver.Connected());
    EXPECT_EQ(receiver.EventIID(), fixture::IID_ITestDriverEvents);

    ComPtr<fixture::ITestDriverAuto> driver = Query<fixture::ITestDriverAuto>(object.get());
    ASSERT_EQ(driver->RaiseCommandResult(7, -1), S_OK);
    std::int32_t id = 0;
    ASSERT_EQ(driver->AddInfo("Спасибо", &id), S_OK);  // a log line, then its result
    // Results arrive in raising order: the explicit one first, then AddInfo's.
    EXPECT_EQ(results, (std::vector<std::pair<int, int>>{{7, -1}, {id, 0}}));
    EXPECT_EQ(log, std::vector<std::string>{"AddInfo: Спасибо"});

    receiver.Disconnect();
    // The disconnected receiver no longer calls back, so the log keeps its single line.
    driver->RaiseLog("lost");
    EXPECT_EQ(log.size(), 1u);
    receiver.Disconnect();  // twice is harmless
}

TEST_F(DriverModule, LateBoundAddInfoNamesValueAndValue1) {
    Register();
    ComPtr<IDispatch> object = CreateOleObject(fixture::kProgId);
    const std::string names[] = {"addinfo", "Value", "Value1"};
    DISPID ids[3] = {};
    // After the member name, the remaining names are looked up as that member's parameter names
    // and get their positions.
    ASSERT_EQ(object->GetIDsOfNames(GUID_NULL, names, 3, 0, ids), S_OK);
    // "addinfo" in lower case still resolves to 33.
    EXPECT_EQ(ids[0], 33);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[2], 1);

    // By name of the parameter.
    Variant arg("text");
    const DISPID named[] = {ids[1]};
    // One argument, named by DISPID 0, so it binds to Value whatever its position.
    DispParams params{&arg, 1, named, 1};
    Variant result;
    ASSERT_EQ(object->Invoke(33, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    // The result is the command id: 1 as the first command on this object.
    EXPECT_EQ(result, Variant(1));
    // The retval is no argument.
    const DISPID retval[] = {ids[2]};
    // Naming the retval's DISPID as an argument is refused: the retval is no argument slot.
    params.named = retval;
    EXPECT_EQ(object->Invoke(33, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              DISP_E_PARAMNOTFOUND);
    // By position, through the client helper.
    EXPECT_EQ(DispatchCall(object.get(), "AddInfo", {"more"}), Variant(2));

    // An in/out argument comes back changed.
    Variant init[] = {VarArray({1}), Variant("before")};
    EXPECT_EQ(DispatchCall(object.get(), "Init", init), Variant(0));
    // The in/out argument is written back into the caller's array.
    EXPECT_EQ(init[1], Variant(""));
}

TEST_F(DriverModule, AFailingMemberReachesTheCallerWithItsText) {
    Register();
    ComPtr<IDispatch> object = CreateOleObject(fixture::kProgId);
    ComPtr<ICashDriverAuto> driver = Query<ICashDriverAuto>(object.get());
    const std::string text = "Department 0 is out of range";

    std::int32_t id = 123;
    // NDep 0 is outside the fixture's 1 to 16 range, so the member throws and the call returns a
    // failing HRESULT.
    const HRESULT hr = driver->AddPayDep("Bread", 1, Currency(), Currency::FromUnits(5), 0, &id);
    EXPECT_TRUE(FAILED(hr));
    try {
        // OleCheck turns the failing HRESULT into EOleError carrying both the member's text and
        // the code.
        OleCheck(hr);
        ADD_FAILURE() << "no error";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.what(), text);
        EXPECT_EQ(e.ErrorCode(), hr);
    }

    try {
        // The late-bound helper raises the same text through EOleError.
        DispatchCall(object.get(), "AddPayDep", {"Bread", 1, Currency(), Currency::FromUnits(5), 0});
        ADD_FAILURE() << "no error";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.what(), text);
    }
    // A late-bound argument that does not convert is named by its index.
    Variant args[] = {"Bread", "many", Currency(), Currency(), 1};
    DispParams params{args, 5, nullptr, 0};
    std::uint32_t argErr = 99;
    // DISPID 17 is AddPayDep.
    EXPECT_EQ(object->Invoke(17, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
}

TEST_F(DriverModule, UnregistrationRemovesEveryKeyItWrote) {
    // Keys of another server that must survive.
    ImportRegistryText(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32]\n"
        "@=\"/opt/other.csh\"\n\n"
        "[HKEY_CLASSES_ROOT\\TypeLib\\{5D0B7A30-2C4E-4F1A-9B67-3E8D2A1C0F11}\\2.0]\n"
        "@=\"A later version\"\n\n"
        "[HKEY_CLASSES_ROOT\\Other.Class\\CLSID]\n"
        "@=\"{11111111-2222-3333-4444-555555555555}\"\n");
    // A snapshot to compare with after unregistering.
    const std::string before = ExportRegistryText("HKEY_CLASSES_ROOT");

    Register();
    EXPECT_NE(ExportRegistryText("HKEY_CLASSES_ROOT"), before);
    ComPtr<IDispatch> object = CreateOleObject(fixture::kProgId);
    // The object is released before unregistering.
    object.reset();
    ASSERT_EQ(Entry<DllUnregisterServerProc>("DllUnregisterServer")(), S_OK);
    // An identical export proves every written key was removed and the other server's keys were
    // left.
    EXPECT_EQ(ExportRegistryText("HKEY_CLASSES_ROOT"), before);

    try {
        CreateOleObject(fixture::kProgId);
        ADD_FAILURE() << "created after unregistration";
    } catch (const EOleError& e) {
        // The ProgID key is gone, so lookup fails with CO_E_CLASSSTRING.
        EXPECT_EQ(e.ErrorCode(), CO_E_CLASSSTRING);
    }
    GUID clsid;
    EXPECT_EQ(CLSIDFromProgID("Other.Class", &clsid), S_OK);
}

TEST_F(DriverModule, CanUnloadOnlyWithoutLiveObjectsOrLocks) {
    Register();
    const auto canUnload = Entry<DllCanUnloadNowProc>("DllCanUnloadNow");
    // No object or lock yet, so the module may be unloaded.
    EXPECT_EQ(canUnload(), S_OK);
    ComPtr<IDispatch> object = CreateOleObject(fixture::kProgId);
    ComPtr<ICashDriverAuto> driver = Query<ICashDriverAuto>(object.get());
    EXPECT_EQ(canUnload(), S_FALSE);
    object.reset();
    // The object is still alive through driver's reference, so unloading stays refused.
    EXPECT_EQ(canUnload(), S_FALSE);
    driver.reset();
    EXPECT_EQ(canUnload(), S_OK);

    void* p = nullptr;
    ASSERT_EQ(Entry<DllGetClassObjectProc>("DllGetClassObject")(fixture::CLSID_TestDriver, IClassFactory::IID, &p),
              S_OK);
    auto factory = ComPtr<IClassFactory>::Adopt(static_cast<IClassFactory*>(p));
    // A server lock alone keeps the module loaded.
    factory->LockServer(true);
    EXPECT_EQ(canUnload(), S_FALSE);
    factory->LockServer(false);
    // The factory is still held here, yet unloading is allowed: holding a class factory does not
    // count, only objects and locks do.
    EXPECT_EQ(canUnload(), S_OK);
    // Another driver's class (Sorbel's CashDriverAuto) is not served here.
    constexpr GUID kOtherClass = MakeGUID("{849C7025-B964-11D4-8407-00104B205A89}");
    // A CLSID the module does not register is refused by DllGetClassObject.
    EXPECT_EQ(Entry<DllGetClassObjectProc>("DllGetClassObject")(kOtherClass, IClassFactory::IID, &p),
              CLASS_E_CLASSNOTAVAILABLE);
}

// The module's dynamic symbol table holds its entry points and nothing else.
TEST(DriverModuleSymbols, OnlyTheEntryPointsAreExported) {
    // Exact set equality: any additional export fails the test.
    EXPECT_EQ(testutil::ExportedSymbols(TEST_DRIVER_MODULE),
              (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer",
                                     "GetDefaultProperties", "GetLibInfo", "PropertiesDialog"}));
}

// --- Discovery ----------------------------------------------------------------------

TEST_F(RegistryTest, OnlyLibrariesOfTheDriverKindAreListed) {
    // Five files: the driver, a module of another kind, one without GetLibInfo, a file that is no
    // library, and the driver under an extension the pattern excludes.
    const fs::path dir = registry_.dir() / "folder";
    fs::create_directories(dir);
    fs::copy_file(TEST_DRIVER_MODULE, dir / "Test.csh");
    fs::copy_file(OTHER_KIND_MODULE, dir / "Other.csh");
    fs::copy_file(NO_LIB_INFO_MODULE, dir / "Plain.csh");
    std::ofstream(dir / "Broken.csh") << "not a library";
    fs::copy_file(TEST_DRIVER_MODULE, dir / "Test.so");  // another extension

    std::vector<std::unique_ptr<TLibInfo>> list;
    // FindLibraries returns 0 when the pattern matches files and fills only entries of the
    // requested kind, so only Test.csh is listed.
    EXPECT_EQ(FindLibraries(dir.string() + "/*.csh", kLibKindCashDriver, list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Kind, kLibKindCashDriver);
    EXPECT_EQ(list[0]->Name, fixture::kName);
    EXPECT_EQ(list[0]->Flag, 1);
    // FilePath is the matched file's path, set by the search.
    EXPECT_EQ(list[0]->FilePath, (dir / "Test.csh").string());

    std::vector<std::unique_ptr<TLibInfo>> others;
    // Kind 3 selects the other module instead.
    EXPECT_EQ(FindLibraries(dir.string() + "/*.csh", 3, others), 0);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0]->Name, "Not a driver");
    std::vector<std::unique_ptr<TLibInfo>> none;
    // A pattern matching nothing returns -1 and leaves the list empty.
    EXPECT_EQ(FindLibraries(dir.string() + "/*.rpt", kLibKindCashDriver, none), -1);
    EXPECT_TRUE(none.empty());

    // A library without GetLibInfo keeps the cleared record; asking twice gives the
    // same values and leaves FilePath to the host.
    void* handle = nullptr;
    ASSERT_TRUE(OpenLibrary((dir / "Plain.csh").string(), handle));
    // Stale values in every field, to see which ones QueryLibInfo clears.
    TLibInfo info{9, "stale", 9, "kept"};
    QueryLibInfo(handle, &info);
    // Without GetLibInfo, kind, name and flag are cleared to 0, "" and 0.
    EXPECT_EQ(info.Kind, 0);
    EXPECT_EQ(info.Name, "");
    EXPECT_EQ(info.Flag, 0);
    CloseLibrary(handle);
    ASSERT_TRUE(OpenLibrary((dir / "Test.csh").string(), handle));
    for (int i = 0; i < 2; ++i) {
        QueryLibInfo(handle, &info);
        EXPECT_EQ(info.Kind, kLibKindCashDriver);
        EXPECT_EQ(info.Name, fixture::kName);
        // Repeated queries give the same values and never touch FilePath.
        EXPECT_EQ(info.FilePath, "kept");
    }
    const auto dialog = reinterpret_cast<PropertiesDialogProc>(dlsym(handle, "PropertiesDialog"));
    ASSERT_NE(dialog, nullptr);
    // The fixture's dialog always returns -1.
    EXPECT_EQ(dialog(), -1);
    CloseLibrary(handle);
    // A file that is no library fails to open.
    EXPECT_FALSE(OpenLibrary((dir / "Broken.csh").string(), handle));
}

// The driver names its kind and ProgID; nothing is cleared first and FilePath stays
// the host's. A library without the export, or no library, leaves the record alone.
TEST(Discovery, DefaultPropertiesComeFromTheLibrary) {
    void* handle = nullptr;
    ASSERT_TRUE(OpenLibrary(TEST_DRIVER_MODULE, handle));
    TCashDriverProperties props;
    props.FilePath = "/opt/tolver/Test.csh";
    // FilePath is set beforehand to show QueryDefaultProperties leaves it alone.
    QueryDefaultProperties(handle, &props);
    EXPECT_EQ(props.CashType, cashtype::kTestDriver);
    EXPECT_EQ(props.AutoObjectName, fixture::kProgId);
    EXPECT_EQ(props.FilePath, "/opt/tolver/Test.csh");
    CloseLibrary(handle);

    ASSERT_TRUE(OpenLibrary(NO_LIB_INFO_MODULE, handle));
    TCashDriverProperties untouched;
    untouched.CashType = 9;
    untouched.AutoObjectName = "kept";
    QueryDefaultProperties(handle, &untouched);
    // Neither a library without the export nor a null handle touches the record.
    QueryDefaultProperties(nullptr, &untouched);
    EXPECT_EQ(untouched.CashType, 9);
    EXPECT_EQ(untouched.AutoObjectName, "kept");
    CloseLibrary(handle);
}

// --- Creation failures ----------------------------------------------------------------

TEST_F(RegistryTest, CreationFailuresAreResults) {
    const std::string missing = (registry_.dir() / "gone.csh").string();
    // Three CLSIDs: one not registered, one pointing at a missing file, one pointing at a module
    // that does load; plus a ProgID whose CLSID is no GUID.
    ImportRegistryText(std::string("Windows Registry Editor Version 5.00\n\n") +
                       "[HKEY_CLASSES_ROOT\\CLSID\\{22222222-0000-0000-0000-000000000001}\\InprocServer32]\n"
                       "@=\"" + missing + "\"\n\n" +
                       "[HKEY_CLASSES_ROOT\\CLSID\\{22222222-0000-0000-0000-000000000002}\\InprocServer32]\n"
                       "@=\"" + NO_LIB_INFO_MODULE + "\"\n\n" +
                       "[HKEY_CLASSES_ROOT\\Bad.Class\\CLSID]\n"
                       "@=\"not a guid\"\n");
    const struct {
        const char* clsid;
        HRESULT expected;
    } cases[] = {
        {"{22222222-0000-0000-0000-000000000000}", REGDB_E_CLASSNOTREG},
        {"{22222222-0000-0000-0000-000000000001}", CO_E_DLLNOTFOUND},
        {"{22222222-0000-0000-0000-000000000002}", CO_E_ERRORINDLL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clsid);
        // A non-null pointer beforehand proves the failing call clears it.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(StringToGUID(c.clsid), nullptr, IUnknown::IID, &p), c.expected);
        EXPECT_EQ(p, nullptr);
    }
    GUID clsid;
    // An unreadable CLSID, an unregistered ProgID, the empty string and a registry path all fail
    // alike with CO_E_CLASSSTRING.
    for (const char* progId : {"Bad.Class", "No.Such.Class", "", "CLSID\\{22222222-0000-0000-0000-000000000001}"})
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), CO_E_CLASSSTRING) << progId;
}

}  // namespace
