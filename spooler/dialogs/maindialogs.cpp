// The dialogs over the main window: its menu items, its reconnect step and the
// automation members reach them through ISpoolerDialogs.

#include "spooler/dialogs/maindialogs.h"

#include "spooler/dialogs/dialoghost.h"
#include "spooler/dialogs/model.h"
#include "spooler/dialogs/properties.h"
#include "spooler/dialogs/reports.h"
#include "spooler/mainform.h"

namespace tolver {

namespace {

// Forwards each host call to the main window's core: its setup and store, the driver binding and
// its wrapper, the link and the receipt. It keeps only a reference to the main window, so it must
// not outlive it.
class TMainDialogHost final : public TDialogHost {
public:
    explicit TMainDialogHost(TfrmMain& main) : main_(main) {}

    TSpoolerSetup& Setup() override { return core().Setup(); }
    // Taken from the store, not from the core's setup that Setup returns, so dialogs edit a
    // different object from the one they read.
    TSpoolerSetup& EditSetup() override { return core().Store().EditSetup(); }
    const TCashDriverConstraints& Constraints() const override { return main_.Core().Binding().Constraints(); }
    // The wrapper lives as long as the main window; its calls fail while no driver
    // is attached.
    bool DriverExists() const override { return true; }
    // The report item lists, and the runs of those reports, all go through the driver wrapper's
    // Call.
    std::string XReportItems() override { return driver().Call(&ICashDriverAuto::get_XReportItems); }
    std::string ZReportItems() override { return driver().Call(&ICashDriverAuto::get_ZReportItems); }
    std::string ProgramItems() override { return driver().Call(&ICashDriverAuto::get_ProgramItems); }
    void GetXReport(const std::string& items) override { driver().Call(&ICashDriverAuto::GetXReport, items); }
    void GetZReport(const std::string& items) override { driver().Call(&ICashDriverAuto::GetZReport, items); }
    void GetProgram(const std::string& items) override { driver().Call(&ICashDriverAuto::GetProgram, items); }
    void CloseReceiptFirst() override { core().Receipt().CloseFirst(); }
    ComPtr<IDispatch> DriverObject() const override { return main_.Core().Binding().DriverObject(); }
    void SaveSetup() override { core().Store().SaveSetup(); }
    void ApplySettings() override { core().ApplySettings(); }
    void ReleaseDriverObject() override { core().Binding().ReleaseDriverObject(); }
    void CreateDriverObject() override { core().Binding().CreateDriverObject(); }
    // The pending action is recorded before the disconnect is requested, so it is already in place
    // whenever the link acts on the request.
    void RequestReconnect() override {
        core().Link().SetPendingAction(paReconnect);
        core().Link().RequestDisconnect();
    }

private:
    TSpoolerCore& core() { return main_.Core(); }
    // Reaches the wrapper through the binding each time rather than keeping it, so it follows
    // whatever the binding holds.
    TCashDriverAutoClient& driver() { return main_.Core().Binding().Driver(); }

    TfrmMain& main_;
};

// Owns the host and the four forms, and hands each form a reference to that one host.
class TSpoolerDialogs final : public ISpoolerDialogs {
public:
    // Created in this order: connection, settings, reports, programming.
    explicit TSpoolerDialogs(TfrmMain& main)
        : host_(main),
          model_(std::make_unique<TfrmModel>(host_)),
          properties_(std::make_unique<TfrmProperties>(host_)),
          reports_(std::make_unique<TfrmReports>(host_)),
          program_(std::make_unique<TfrmProgram>(host_)) {}

    // Each Show member only forwards to its own form; the forms stay alive between showings.
    void ShowConnection() override { model_->Execute(); }
    void ShowSettings() override { properties_->Execute(); }
    void ShowReports() override { reports_->ShowReports(); }
    void ShowProgram() override { program_->ShowWindow(); }
    // Driver properties and driver info both come from the connection form.
    void PushDriverProperties() override { model_->PushDriverProperties(); }
    std::string DriverInfo() override { return model_->DriverInfo(); }

private:
    // Declared before the forms, so it is built before them and destroyed after them, and the
    // reference each form holds stays valid for the form's whole life.
    TMainDialogHost host_;
    std::unique_ptr<TfrmModel> model_;
    std::unique_ptr<TfrmProperties> properties_;
    std::unique_ptr<TfrmReports> reports_;
    std::unique_ptr<TfrmProgram> program_;
};

}  // namespace

// The result keeps a reference to main, so main must outlive it.
std::unique_ptr<ISpoolerDialogs> CreateSpoolerDialogs(TfrmMain& main) { return std::make_unique<TSpoolerDialogs>(main); }

}  // namespace tolver
