#include "spooler/linkmachine.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "spooler/spoolernotice.h"

namespace tolver {

TLinkMachine::TLinkMachine(TDriverBinding& binding, const TSpoolerSetup& setup, const TViewRef& view,
                           std::function<bool()> signOnAgain, std::function<void()> quitting)
    : binding_(binding),
      setup_(setup),
      view_(view),
      signOnAgain_(std::move(signOnAgain)),
      quitting_(std::move(quitting)) {}

void TLinkMachine::SetLinkState(TLinkState state) {
    state_ = state;
    view_->LinkChanged();
}

void TLinkMachine::HideUnlessError() {
    if (!driverError_) view_->HideStatus();
}

void TLinkMachine::WaitForDriver(const char* text, TLinkState state) {
    view_->SetInfo(text);
    view_->SetMenuFull(false);
    view_->ShowStatus();
    SetLinkState(state);
}

void TLinkMachine::ShowError(const std::string& text) {
    driverError_ = true;
    SpoolerNotice(text);  // offscreen nobody sees the status window
    view_->SetInfo(text);
    view_->ShowStatus();
    view_->SetMenuFull(true);
    view_->LinkChanged();
}

// ---- the events --------------------------------------------------------------------

void TLinkMachine::ConnectDriver() {
    driverError_ = false;
    notifyDeclined_ = false;
    // Nothing is outstanding from an earlier connection: a late result of its Restore
    // or Terminate must not end the waits of this one.
    restoreId_ = -1;
    terminateId_ = -1;
    restoreTicks_ = 0;
    const auto fail = [this](const std::string& text) {
        ShowError(text);
        // A lost line is tried again at the pace of a restore until it opens.
        if (lineLost_ && pending_ == paNone) {
            pending_ = paReconnect;
            reopenIn_ = kReopenTicks;
        }
    };
    if (binding_.AttachDriver() != 0) {
        fail(kTextNoDriver);
        return;
    }
    try {
        TCashDriverAutoClient& driver = binding_.Driver();
        driver.Call(&ICashDriverAuto::ProgramAfterReg, "");
        driver.Call(&ICashDriverAuto::set_SpoolerSetup, setup_.GetAsVariant());
        std::string cause;
        if (binding_.InitDriver(cause) != 0) {
            fail(cause);
            return;
        }
        const bool reopened = std::exchange(lineLost_, false);
        if (RestoreDriver())
            SetLinkState(lsConnected);
        else
            WaitForDriver(kTextRestoring, lsRestoring);
        // A lost line opened again: the cashier is signed on again now, ahead of any
        // client's command, which the driver refused until here (at a later poll it
        // would come after them, and close the receipt they opened).
        if (reopened && !cashierRestored_) cashierRestored_ = signOnAgain_();
    } catch (const std::exception&) {
        fail(kTextDriverOutdated);
    }
}

void TLinkMachine::RequestDisconnect() {
    if (TerminateDriver()) {
        SetLinkState(lsStopped);
        return;
    }
    terminateTicks_ = 0;
    // The command under way is waited for (on the way out, at a pause and before a
    // reconnect alike), as long as Terminate's id can tell when it has ended; a driver
    // without an id is waited for kTerminateTicks.
    const bool exiting = closing_ && terminateId_ > 0;
    if (exiting) SpoolerNotice(kTextFinishing);  // offscreen nobody sees the status window
    WaitForDriver(exiting ? kTextFinishing : kTextTerminating, lsTerminating);
}

void TLinkMachine::LineLost(const std::string& cause) {
    // Told even before a first poll: the line that was opened is gone.
    lastPollOk_ = false;
    SpoolerNotice(kTextLinkDown);
    lineLost_ = true;
    cashierRestored_ = false;  // signed on again once the register answers
    ShowError(cause);
    // The close road keeps its quit; otherwise the line is opened again at the next tick.
    if (!closing_) SetPendingAction(paReconnect);
    restoreId_ = -1;
    terminateId_ = -1;
    SetLinkState(lsStopped);
}

void TLinkMachine::Pause() {
    RequestDisconnect();
    view_->ShowMessage(kTextPause, kTitleMessage, false);
    // A close begun while the box was open keeps its quit.
    if (!closing_) SetPendingAction(paReconnect);
}

bool TLinkMachine::CloseQuery() {
    if (canQuit_) return true;
    if (!closing_) {
        closing_ = true;
        SetPendingAction(paQuit);
        RequestDisconnect();
    }
    return false;
}

void TLinkMachine::TimerStateTick() {
    switch (state_) {
        case lsRestoring:
            if (++restoreTicks_ >= kRestoreTicks) {
                restoreTicks_ = 0;
                restoreId_ = -1;  // the wait is over; a late result ends nothing
                SetLinkState(lsConnected);
            }
            break;
        case lsConnected:
            Poll();
            break;
        default:
            break;
    }
}

void TLinkMachine::TimerState1Tick() {
    switch (state_) {
        case lsTerminating: {
            // Terminate's id (kept while it runs) waits for the command under way.
            const bool underWay = terminateId_ > 0;
            if (++terminateTicks_ >= (underWay ? kExitWaitTicks : kTerminateTicks)) {
                terminateTicks_ = 0;
                terminateId_ = -1;
                if (underWay && closing_) SpoolerNotice(kTextExitWaitOver);
                SetLinkState(lsStopped);
            }
            break;
        }
        case lsStopped:
            HideUnlessError();
            view_->SetMenuFull(true);
            if (reopenIn_ > 0 && --reopenIn_ > 0) break;  // a lost line's next attempt is not due
            RunPendingAction();
            break;
        default:
            break;
    }
}

void TLinkMachine::CommandCompleted(std::int32_t CommandID) {
    if (inCall_) completedInCall_.push_back(CommandID);
    if (CommandID == terminateId_) {
        terminateId_ = -1;
        if (state_ == lsTerminating) {
            terminateTicks_ = 0;
            SetLinkState(lsStopped);
        }
    } else if (CommandID == restoreId_) {
        restoreId_ = -1;
        if (state_ == lsRestoring) SetLinkState(lsConnected);
        restoreTicks_ = 0;
    }
}

// ---- the steps -----------------------------------------------------------------------

bool TLinkMachine::DoneAtOnce(HRESULT (ICashDriverAuto::*member)(std::int32_t*), std::int32_t& id) {
    // A driver may report the step done before its call has returned the id.
    completedInCall_.clear();
    inCall_ = true;
    try {
        const std::int32_t answer = binding_.Driver().Call(member);
        inCall_ = false;
        const bool done = std::find(completedInCall_.begin(), completedInCall_.end(), answer) != completedInCall_.end();
        id = done ? -1 : answer;
        return id == -1;
    } catch (const std::exception&) {
        inCall_ = false;
        return true;
    }
}

bool TLinkMachine::RestoreDriver() { return DoneAtOnce(&ICashDriverAuto::Restore, restoreId_); }

bool TLinkMachine::TerminateDriver() { return DoneAtOnce(&ICashDriverAuto::Terminate, terminateId_); }

void TLinkMachine::Poll() {
    try {
        const bool answers = binding_.Driver().Call(&ICashDriverAuto::get_InInteraction);
        if (answers != lastPollOk_) {
            lastPollOk_ = answers;
            // Clients learn it from InInteraction; whoever reads the log, from here.
            SpoolerNotice(answers ? kTextLinkUp : kTextLinkDown);
            view_->LinkChanged();
        }
        if (answers) {
            notifyDeclined_ = false;
            HideUnlessError();
            view_->SetMenuFull(true);
            if (!cashierRestored_) cashierRestored_ = signOnAgain_();
        } else if (++failCount_ >= kFailedPollsPerBox) {
            cashierRestored_ = false;
            HideUnlessError();
            view_->SetMenuFull(true);
            if (setup_.DriverSetup.NotificationOn && !notifyDeclined_)
                notifyDeclined_ = view_->ShowMessage(kTextLinkFailure, kTitleError, true) != 0;
            failCount_ = 0;
        }
    } catch (const std::exception&) {
        HideUnlessError();
        view_->SetMenuFull(true);
    }
}

void TLinkMachine::RunPendingAction() {
    const TPendingAction action = std::exchange(pending_, paNone);
    if (action == paNone) return;
    binding_.DoneDriver();
    binding_.DisconnectWrapper();
    if (action == paReconnect) {
        view_->PushDriverProperties();
        ConnectDriver();
    } else if (action == paQuit) {
        // Done has raised the last results: they go out before the window closes.
        if (quitting_) quitting_();
        canQuit_ = true;
        view_->PostClose();
    }
}

}  // namespace tolver
