#pragma once
// The link to the register as one state machine over the two 1 s timers:
//
//   state          timerState tick         timerState1 tick          completion of
//   lsRestoring    kRestoreTicks-th: up    -                         RestoreID: up
//   lsConnected    a poll                  -                         -
//   lsTerminating  -                       kTerminateTicks-th: down  TerminateID: down
//                                          (Terminate with an id: kExitWaitTicks-th)
//   lsStopped      -                       the pending action        -
//
// ConnectDriver attaches, initialises and restores the driver: lsConnected when
// Restore is done at once (or fails), lsRestoring while it runs; a failed connect
// leaves the state and shows its error. RequestDisconnect terminates: lsStopped at
// once, or lsTerminating while Terminate runs. In lsStopped the pending action runs:
// a reconnect, or the quit that the closing sequence waits for (CanQuit). Taking the
// link down never cuts a command short: Terminate ends what the driver has not begun
// (refused), and the command under way runs to its end, which Terminate's result
// tells; only a driver that reports nothing by kExitWaitTicks is stopped where it
// stands. Done then ends whatever the driver still holds; on the closing sequence
// every result goes to the clients before the window is asked to close. A poll that the
// register answers signs the last cashier on again once after the link came back;
// every kFailedPollsPerBox-th failed poll asks whether to go on telling. A line that
// the driver lost (and closed) takes the link down at once: lsStopped with a
// reconnect pending, which runs at the next timerState1 tick and, while the line does
// not open, again every kReopenTicks-th tick; meanwhile the status shows why, as
// after a failed connect, and DriverError holds. The connect that opens it signs the
// last cashier on again at once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/cashgl.h"
#include "spooler/driverbinding.h"
#include "spooler/spoolerview.h"

namespace tolver {

enum TLinkState : std::uint8_t { lsRestoring = 0, lsConnected = 1, lsTerminating = 2, lsStopped = 3 };
enum TPendingAction : std::int32_t { paNone = 0, paReconnect = 1, paQuit = 2 };

// Status texts of the link.
inline constexpr const char* kTextNoDriver = "Кассовый аппарат не установлен";
inline constexpr const char* kTextDriverOutdated = "Версия драйвера кассового аппарата устарела";
inline constexpr const char* kTextRestoring = "Восстановление связи с кассовым аппаратом...";
inline constexpr const char* kTextTerminating = "Прерывание связи с кассовым аппаратом...";
// The closing sequence waits for the command under way; the driver did not end it in
// time.
inline constexpr const char* kTextFinishing =
    "Выход: кассовый аппарат завершает текущую команду, новые команды не принимаются...";
inline constexpr const char* kTextExitWaitOver =
    "Выход: кассовый аппарат не завершил текущую команду за отведенное время, она прервана";
// The link's state where no tray shows it, and on standard error and in the log.
inline constexpr const char* kTextLinkUp = "Связь с кассовым аппаратом установлена";
inline constexpr const char* kTextLinkDown = "Связь с кассовым аппаратом прервана";
inline constexpr const char* kTextPause = "Связь с кассовым аппратом временно прервана.";
inline constexpr const char* kTextLinkFailure =
    "Сбой коммуникации с КА:\r\nВозможные причины:\r\n -кассовый аппарат выключен;\r\n -обрыв кабеля;\r\n "
    "-неисправность кассового аппарата\r\n\r\nВыводить в дальнейшем это сообщение?";

class TLinkMachine {
public:
    // A Restore that the driver never reports done ends on this tick of timerState.
    static constexpr int kRestoreTicks = 4;
    // A Terminate that the driver never reports done ends on this tick of timerState1.
    static constexpr int kTerminateTicks = 2;
    // A Terminate with a command id ends on this tick (at the exit, a pause or a
    // reconnect): it waits for the command under way, which the drivers bound by their own reply
    // time-outs (at most 180 s: a report of the fiscal register), and a margin for the
    // acknowledgements and resends around it.
    static constexpr int kExitWaitTicks = 200;
    // Every this many failed polls the failure box asks (a good poll does not reset the count).
    static constexpr int kFailedPollsPerBox = 5;
    // A lost line is opened again on this tick of timerState1 after a failed attempt
    // (the pace of a restore).
    static constexpr int kReopenTicks = kRestoreTicks;

    // signOnAgain: signs the last cashier on again (the first good poll after the link
    // came back); false while it cannot yet (a receipt is open), and the following
    // good polls ask again. quitting: the closing sequence has ended the driver's work
    // (every result it will raise is in), just before the window is asked to close.
    TLinkMachine(TDriverBinding& binding, const TSpoolerSetup& setup, const TViewRef& view,
                 std::function<bool()> signOnAgain, std::function<void()> quitting = {});
    TLinkMachine(const TLinkMachine&) = delete;
    TLinkMachine& operator=(const TLinkMachine&) = delete;

    TLinkState State() const { return state_; }
    TPendingAction PendingAction() const { return pending_; }
    bool DriverError() const { return driverError_; }  // the last connect failed, or the line is lost
    bool LineLost() const { return lineLost_; }         // the driver lost the line; not opened since
    bool LastPollOk() const { return lastPollOk_; }    // the register answered the last poll
    bool CanQuit() const { return canQuit_; }          // the link is down; the program may close
    bool Closing() const { return closing_; }          // the closing sequence has begun
    bool NotifyDeclined() const { return notifyDeclined_; }
    bool CashierRestored() const { return cashierRestored_; }
    // A sign-on has just gone to the driver: it reaches the register with the line, so
    // the next good poll has nobody to sign on again (doing so would close the receipt
    // the cashier may have opened since).
    void CashierSignedOn() { cashierRestored_ = true; }
    std::int32_t RestoreID() const { return restoreId_; }
    std::int32_t TerminateID() const { return terminateId_; }
    int RestoreTicks() const { return restoreTicks_; }
    int FailCount() const { return failCount_; }

    void ConnectDriver();
    void RequestDisconnect();
    // The driver lost the register's line and closed it; cause names the port, the
    // device and why.
    void LineLost(const std::string& cause);
    // What the next timerState1 tick in lsStopped does (the connection dialog's apply
    // step asks for a reconnect).
    void SetPendingAction(TPendingAction action) {
        pending_ = action;
        reopenIn_ = 0;
    }
    // "Пауза": the link goes down and comes back after its box is closed.
    void Pause();
    // The closing sequence: false while the link is still being taken down (the close is
    // refused now and posted again once CanQuit is set). A close asked again meanwhile
    // (a second signal) changes nothing.
    bool CloseQuery();

    void TimerStateTick();
    void TimerState1Tick();
    // The driver completed a command (before the result goes to the clients).
    void CommandCompleted(std::int32_t CommandID);

private:
    // Restore or Terminate: true when it is done at once (-1, or its id reported done
    // before the call returned) or failed; false while it runs under the command id kept
    // in id.
    bool DoneAtOnce(HRESULT (ICashDriverAuto::*member)(std::int32_t*), std::int32_t& id);
    bool RestoreDriver();
    bool TerminateDriver();
    void Poll();
    void RunPendingAction();
    void SetLinkState(TLinkState state);
    void HideUnlessError();
    // The connect failed, or the line is lost: text shows and is told, the full menu.
    void ShowError(const std::string& text);
    // Restore or Terminate runs: the status window shows text, the menu is short.
    void WaitForDriver(const char* text, TLinkState state);

    TDriverBinding& binding_;
    const TSpoolerSetup& setup_;
    const TViewRef& view_;
    std::function<bool()> signOnAgain_;
    std::function<void()> quitting_;

    TLinkState state_ = lsStopped;
    TPendingAction pending_ = paNone;
    bool driverError_ = false;
    bool lastPollOk_ = false;
    bool canQuit_ = false;
    bool closing_ = false;  // the closing sequence has begun
    bool notifyDeclined_ = false;
    bool cashierRestored_ = false;
    std::int32_t restoreId_ = -1;
    std::int32_t terminateId_ = -1;
    int restoreTicks_ = 0;
    int terminateTicks_ = 0;
    int failCount_ = 0;
    bool lineLost_ = false;
    // Inside the driver's Restore or Terminate: the completions it reports meanwhile.
    bool inCall_ = false;
    std::vector<std::int32_t> completedInCall_;
    // Ticks of timerState1 in lsStopped before the next attempt to open a lost line
    // (0: at the next).
    int reopenIn_ = 0;
};

}  // namespace tolver
