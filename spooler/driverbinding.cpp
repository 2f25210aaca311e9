/*
 * Binds the spooler to its cash driver's automation object, which is kept as a Variant in the
 * setup's DriverSetup. CreateDriverObject makes the object through a factory and reads its events
 * interface id. AttachDriver then queries the object for ICashDriverAuto and connects the wrapper,
 * through which init, done, constraints and the setup hand-over go. Failures arrive as
 * std::exception: AttachDriver and InitDriver turn them into -1, and the other steps ignore them.
 */
#include "spooler/driverbinding.h"

#include <exception>

#include "platform/com/cocreate.h"
#include "platform/com/hresult.h"

namespace tolver {

// An empty factory falls back to CreateOleObject.
TDriverBinding::TDriverBinding(TSpoolerSetup& setup, TObjectFactory createObject)
    : setup_(setup), createObject_(createObject ? std::move(createObject) : TObjectFactory(&CreateOleObject)) {}

ComPtr<IDispatch> TDriverBinding::DriverObject() const {
    const Variant& v = setup_.DriverSetup.DriverObject;
    // A Variant holding anything but an interface yields an empty pointer.
    if (v.type() != VT_DISPATCH && v.type() != VT_UNKNOWN) return {};
    return ComPtr<IDispatch>::Query(v.rawInterface());
}

void TDriverBinding::CreateDriverObject() {
    ComPtr<IDispatch> object;
    try {
        // If creation throws or yields nothing, the setup's DriverObject is left as it was.
        object = createObject_(setup_.DriverSetup.CashDriverProperties->AutoObjectName);
    } catch (const std::exception&) {
        return;
    }
    if (!object) return;
    setup_.DriverSetup.DriverObject = Variant::Dispatch(object.get());
    try {
        // If EventIID cannot be read, the new object stays stored, but EventIID keeps its earlier
        // value.
        setup_.DriverSetup.EventIID = DispatchGet(object.get(), "EventIID").toString();
    } catch (const std::exception&) {
    }
}

void TDriverBinding::ReleaseDriverObject() {
    if (DriverObject()) setup_.DriverSetup.DriverObject.clear();
}

std::int32_t TDriverBinding::AttachDriver() {
    try {
        // A driver object whose events interface was not read when it was made is not
        // attached (the wrapper connects on the one the driver names now).
        StringToGUID(setup_.DriverSetup.EventIID);
        const ComPtr<IDispatch> object = DriverObject();
        auto driver = ComPtr<ICashDriverAuto>::Query(object.get());
        if (!driver) throw Exception("the driver object does not answer ICashDriverAuto");
        driver_.ConnectTo(driver.get());
        // Failing to read the constraints does not fail the attach; constraints_ keeps its earlier
        // contents.
        ReadConstraints();
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

void TDriverBinding::ReadConstraints() {
    try {
        VariantToCashDriverConstraints(constraints_, driver_.Call(&ICashDriverAuto::get_Constraints));
    } catch (const std::exception&) {
    }
}

std::int32_t TDriverBinding::InitDriver(std::string& Cause) {
    try {
        driver_.Call(&ICashDriverAuto::set_ComNumber, setup_.DriverSetup.ComNumber);
        driver_.Call(&ICashDriverAuto::set_Baud, setup_.DriverSetup.Baud);
        // Cleared first so that Init alone fills it; if any call throws, Cause becomes
        // kTextDriverUnavailable instead.
        Cause.clear();
        return driver_.Call(&ICashDriverAuto::Init, setup_.DriverSetup.PropertiesData, &Cause);
    } catch (const std::exception&) {
        Cause = kTextDriverUnavailable;
        return -1;
    }
}

void TDriverBinding::DoneDriver() {
    try {
        driver_.Call(&ICashDriverAuto::Done);
    } catch (const std::exception&) {
    }
}

void TDriverBinding::DisconnectWrapper() {
    try {
        driver_.Disconnect();
    } catch (const std::exception&) {
    }
}

void TDriverBinding::HandOverSetup() {
    try {
        driver_.Call(&ICashDriverAuto::set_SpoolerSetup, setup_.GetAsVariant());
    } catch (const std::exception&) {
    }
    try {
        // AdvProperties is read back only after the setup has been handed over, and a failure
        // there leaves the earlier data.
        if (ComPtr<IDispatch> object = DriverObject())
            setup_.DriverSetup.AdvPropertiesData = DispatchGet(object.get(), "AdvProperties");
    } catch (const std::exception&) {
    }
}

}  // namespace tolver
