#pragma once
// The command-result relay: every completion that the driver reports is queued and,
// 50 ms later (the relay's own timer, so that results go out with or without a
// window), handed to every sink of every connected client, in order; several
// completions within that time go out in one delivery. Without a client the results
// wait for the next delivery. When the last client leaves, the main window closes.

#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "spooler/spoolerclient.h"
#include "spooler/spoolerview.h"

namespace tolver {

struct TCommandResult {
    std::int32_t CommandID;
    std::int32_t CommandResult;
};

class TResultRelay {
public:
    explicit TResultRelay(const TViewRef& view);
    TResultRelay(const TResultRelay&) = delete;
    TResultRelay& operator=(const TResultRelay&) = delete;

    const std::vector<std::shared_ptr<ISpoolerClient>>& Clients() const { return clients_; }  // in order of connection
    const std::deque<TCommandResult>& CommandResults() const { return results_; }          // oldest first

    void AddClient(std::shared_ptr<ISpoolerClient> Client);
    // When the last client has gone, the main window closes (posted).
    void RemoveClient(const ISpoolerClient* Client);

    // Queues a completion and starts the delivery timer unless it runs already.
    void Queue(std::int32_t CommandID, std::int32_t CommandResult);
    // A delivery is due: the timer runs.
    bool DeliveryDue() const { return timerCommandResult_.isActive(); }
    // The delivery (the timer's tick).
    void TimerCommandResultTick();

private:
    const TViewRef& view_;
    QTimer timerCommandResult_;
    std::vector<std::shared_ptr<ISpoolerClient>> clients_;
    std::deque<TCommandResult> results_;
};

}  // namespace tolver
