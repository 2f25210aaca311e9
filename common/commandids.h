#pragma once
// Command ids and outcomes as every driver and its host share them.
//
// Ids: a driver engine hands out a fresh id for each command whose completion it
// reports. By default each engine counts from 1; a host that must never hand out an
// id twice on one installation (the spooler: its clients hold ids across its
// restarts) installs an id source that every engine of the process draws from.
//
// Outcomes, as a driver reports them in OnCommandResult: 0 done; the failures below.
// A spooler client is told 0 or -1 (and the fiscal driver's 1, a command dropped on
// a malformed reply); the finer failures are between a driver and its host, which
// follows the register's receipt by them.

#include <cstdint>

namespace tolver {

inline constexpr std::int32_t kCommandDone = 0;
// Failed, and whether the register booked it is unknown (no answer, a lost line).
inline constexpr std::int32_t kCommandFailed = -1;
// The register refused it, or it never went out: nothing was booked.
inline constexpr std::int32_t kCommandRefused = -2;
// A close that the register refused because no receipt was open.
inline constexpr std::int32_t kCommandNoReceipt = -3;

// What a spooler client is told of an outcome.
constexpr std::int32_t ClientResult(std::int32_t result) { return result < 0 ? kCommandFailed : result; }
// The command may have been booked: done, or an outcome that is not known.
constexpr bool MayBeBooked(std::int32_t result) { return result != kCommandRefused && result != kCommandNoReceipt; }

class ICommandIdSource {
public:
    virtual ~ICommandIdSource() = default;
    // The next id: above 0, never one handed out before.
    virtual std::int32_t NextCommandId() = 0;
};

// The process's id source, null when none is installed. Main thread only.
ICommandIdSource* CommandIdSource();
// Installs source (null: none); returns the one it replaces.
ICommandIdSource* SetCommandIdSource(ICommandIdSource* source);

}  // namespace tolver
