#pragma once
// What the spooler's logic and the automation server ask of the window over the
// logic (TfrmMain; a recording fake in the tests). Each member's body here is what it
// does where there is no window: nothing, a box answers -1, a sign-on is cancelled.
// Everything runs on the main thread.

#include <cstdint>
#include <functional>
#include <string>

namespace tolver {

class ISpoolerView {
public:
    virtual ~ISpoolerView() = default;
    virtual void SetInfo(const std::string& text) {}  // lInfo
    virtual void ShowStatus() {}                      // show the status window
    virtual void HideStatus() {}
    virtual void SetMenuFull(bool full) {}
    virtual void PrintChar(std::int32_t code) {}  // the cash tape
    virtual void PushDriverProperties() {}        // the connection dialog, before a reconnect
    // Closes the main window from the event loop (the closing sequence follows).
    virtual void PostClose() {}
    // The spooler's message box (spoolermessage.h): 0 for "Да" or "OK", -1 otherwise.
    virtual int ShowMessage(const std::string& text, const std::string& title, bool yesNo) { return -1; }
    // Shows a message box from the event loop, after the current call has returned.
    virtual void PostMessage(const std::string& text, const std::string& title) {}
    // The link's state, its connect error or the last poll's outcome changed.
    virtual void LinkChanged() {}
    // The first connect has been made; loadError says why the setup could not be read
    // (empty when it was).
    virtual void Started(const std::string& loadError) {}

    // The modal sign-on dialog, shown from the event loop after the current call has
    // returned (its own loop serves the others meanwhile); done gets the sign-on
    // result, -1 when cancelled, once the dialog has closed.
    virtual void PostRegDialog(std::function<void(std::int32_t)> done) { done(-1); }
    virtual void ShowReports() {}  // the reports window (modeless)
    // The text that the connection dialog's driver list shows now; empty without dialogs.
    virtual std::string DriverInfo() { return {}; }
    // Enables the menu's connection, settings, programming and pause items and picks
    // the default item.
    virtual void SetControlEnabled(bool enabled) {}
};

// The view as the spooler's logic reaches it: the window once one is set, the
// answers of no window before and after.
class TViewRef {
public:
    TViewRef() = default;
    explicit TViewRef(ISpoolerView* view) : view_(view) {}
    void Set(ISpoolerView* view) { view_ = view; }
    ISpoolerView& operator*() const { return view_ ? *view_ : NoWindow(); }
    ISpoolerView* operator->() const { return &**this; }

private:
    static ISpoolerView& NoWindow() {
        static ISpoolerView none;
        return none;
    }
    ISpoolerView* view_ = nullptr;
};

}  // namespace tolver
