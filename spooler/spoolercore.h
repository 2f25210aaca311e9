#pragma once
// The spooler's logic apart from its widgets, one class a job, joined here over the
// window around them (ISpoolerView) so that tests drive it with a fake view and by
// calling the tick handlers:
//   - TSetupStore: the live setup and its edit copy in the registry store;
//   - TDriverBinding: the driver object, the client wrapper attached to it, its limits;
//   - TLinkMachine: the link's state machine over the two 1 s timers;
//   - TResultRelay: command results to every sink of every client;
//   - TProtocolLog: the daily protocol log;
//   - TOpenReceipt: the one open receipt, its owner and whether it was abandoned;
//   - TSpoolerState: what outlives the program: the open receipt and the command ids;
//   - TCashierSignOn: the cashier's sign-on.
// The driver's events go to them: the log and info texts to the log (a refusal line
// to standard error too, refusal.h), errors and
// questions to the spooler's message box, printed characters to the cash tape, a
// model change to the limits, a completion to the link, the receipt and the relay.
// The program makes the core first (TSpoolerProgram), then the main window over it,
// which attaches itself as the view, and the automation server over it. Everything
// runs on the main thread.

#include <QTimer>

#include <string>

#include "spooler/cashiersignon.h"
#include "spooler/driverbinding.h"
#include "spooler/linkmachine.h"
#include "spooler/openreceipt.h"
#include "spooler/protocollog.h"
#include "spooler/resultrelay.h"
#include "spooler/setupstore.h"
#include "spooler/spoolerstate.h"
#include "spooler/spoolerview.h"

namespace tolver {

class TSpoolerCore {
public:
    using TObjectFactory = TDriverBinding::TObjectFactory;

    // createObject: how driver objects are made (tests put a fake in).
    explicit TSpoolerCore(TObjectFactory createObject = {});
    ~TSpoolerCore();
    TSpoolerCore(const TSpoolerCore&) = delete;
    TSpoolerCore& operator=(const TSpoolerCore&) = delete;

    // The window over the core; until one is set, and once it is cleared, the core's
    // parts get the answers of no window (ISpoolerView's own). The core delivers
    // command results either way.
    void SetView(ISpoolerView* view) { view_.Set(view); }
    ISpoolerView& View() { return *view_; }

    // After the setup is loaded: takes up what the last run left (a receipt still
    // open, the command ids), creates the driver object and connects it; the view
    // learns of it (Started), with the reason the setup or the state could not be
    // read, if so. A setup that could not be read is read again after 1 s, then every
    // 4 s, each failure told, and the driver is attached once it is.
    void Start();
    // Releases the driver object, with no event of it after this point; a receipt
    // still open is written again and told, whether it will be there at the next start.
    void Stop();

    TSetupStore& Store() { return store_; }
    TSpoolerSetup& Setup() { return store_.Setup(); }
    const TSpoolerSetup& Setup() const { return store_.Setup(); }
    TDriverBinding& Binding() { return binding_; }
    const TDriverBinding& Binding() const { return binding_; }
    TOpenReceipt& Receipt() { return receipt_; }
    const TOpenReceipt& Receipt() const { return receipt_; }
    TCashierSignOn& Cashier() { return cashier_; }
    const TCashierSignOn& Cashier() const { return cashier_; }
    TProtocolLog& Log() { return log_; }
    TResultRelay& Relay() { return relay_; }
    const TResultRelay& Relay() const { return relay_; }
    TLinkMachine& Link() { return link_; }
    const TLinkMachine& Link() const { return link_; }
    TSpoolerState& State() { return state_; }

    // The apply step after the settings dialog has filled the setup: sort the lists,
    // hand the setup to the driver, take the driver's advanced settings back, save.
    void ApplySettings();
    // The receipt header: the driver's, else the setup's header lines, each ended by CR LF.
    std::string GetBeginMsg();

private:
    void BindDriverEvents();
    void DetachDriver();
    // The setup read again after a store that could not be read at the start; the
    // driver attached once it is.
    void RetryLoad();
    // The view learns what the start could not read: the setup, a store found empty,
    // the spooler's state; a line each.
    void Started();

    TViewRef view_;
    TSetupStore store_;
    TSpoolerState state_;
    QTimer retry_;  // the next attempt to read the setup
    TDriverBinding binding_;
    TOpenReceipt receipt_;
    TCashierSignOn cashier_;
    TProtocolLog log_;
    TResultRelay relay_;
    TLinkMachine link_;
};

}  // namespace tolver
