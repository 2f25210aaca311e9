/*
 * Runs a serial protocol engine's steps, either when the caller calls Step or through a pump
 * thread that hands each step to the creating thread, and paces them. The thread's work callback
 * records how long it waited, runs Step, then asks NextWait what to wait for and runs up to eight
 * more steps while nothing needs waiting. Its wait callback returns nextWait_. Paced turns a
 * requested gap into pause_, NextWait gives that pause to the pump, and the repeated step then
 * passes with paceSpent_ set. OpenPort and ClosePort reset the pacing state and resume or suspend
 * the thread.
 */
#include "drivers/engine/serialengine.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "common/debug.h"
#include "platform/variant/utf.h"

namespace tolver {
namespace {

constexpr const char* kOpenFailure = "Ошибка при открытии COM%d";
constexpr const char* kLineLost = "Связь с COM%d потеряна";

}  // namespace

TSerialEngine::TSerialEngine(std::unique_ptr<TSerialPort> port, TClock& clock, bool withThread)
    : port_(std::move(port)), clock_(clock) {
    // Without a pump thread the port gets no notifiers and the caller drives Step, so Paced sleeps
    // on the clock instead.
    if (!withThread) return;
    thread_ = std::make_unique<TProtocolThread>(
        [this] {
            // Read before Step so that Paced can count the pump's idle wait toward the first pause
            // of this hand-over; ownWaits_ collects the same wait for TakeOwnWaits.
            waitedBefore_ = thread_->Waited();
            ownWaits_ += waitedBefore_;
            Step();
            // Steps that follow at once, with no pause and nothing to wait for, come
            // in the same hand-over.
            constexpr int kStepsAtOnce = 8;
            nextWait_ = NextWait();
            // A run of immediate steps is capped at nine per hand-over and stops at the first step
            // that asks for a pause or a wait.
            for (int i = 0; i < kStepsAtOnce && FollowsAtOnce(nextWait_); ++i) {
                Step();
                nextWait_ = NextWait();
            }
        },
        [this] { return nextWait_; });
    // Input ends the pump's wait for bytes; a lost line only wakes it, and the next Step then
    // finds the lost line.
    port_->SetOnInput(thread_->InputNotifier());
    port_->SetOnLost(thread_->WakeNotifier());
}

TSerialEngine::~TSerialEngine() { StopPump(); }

void TSerialEngine::StopPump() {
    if (thread_) thread_->Terminate();
}

void TSerialEngine::Wake() {
    if (thread_) thread_->Wake();
}

void TSerialEngine::Step() {
    if (portOpen_) {
        // A non-empty reason from the port closes the line in place of this step's work.
        if (const std::string reason = port_->LineLost(); !reason.empty())
            LoseLine(reason);
        else
            StepState();
    }
    paceSpent_ = false;  // a spent pause serves only the step it was asked for
    // Only the first step after a wait may count that wait toward its pause.
    waitedBefore_ = std::chrono::microseconds{0};
}

void TSerialEngine::StepHere() {
    stepHere_ = true;
    Step();
    stepHere_ = false;
}

bool TSerialEngine::Paced(std::chrono::milliseconds pause) {
    if (pause <= std::chrono::milliseconds{0}) return true;
    // Here the pause is slept at once on the calling thread and the step goes on.
    if (!thread_ || !clock_.RealTime() || stepHere_) {
        clock_.SleepMs(static_cast<int>(pause.count()));
        return true;
    }
    const std::chrono::microseconds waited = waitedBefore_;
    waitedBefore_ = std::chrono::microseconds{0};
    // Example: with a 40 ms pause and 25 ms waited, pause_ becomes 15 ms and false is returned;
    // NextWait gives the pump 15 ms and sets paceSpent_, so the repeated step passes. A wait of 40
    // ms or more passes at once.
    if (paceSpent_ || waited >= pause) {
        paceSpent_ = false;
        return true;
    }
    pause_ = pause - waited;
    return false;
}

bool TSerialEngine::FollowsAtOnce(const TStepWait& next) const {
    return portOpen_ && clock_.RealTime() && next.longest <= std::chrono::milliseconds{0} &&
           next.pause <= std::chrono::microseconds{0};
}

TStepWait TSerialEngine::NextWait() {
    TStepWait wait;
    if (pause_ > std::chrono::microseconds{0}) {
        // The step is repeated once the pause has passed, whatever else happens.
        wait.pause = pause_;
        pause_ = std::chrono::microseconds{0};
        // The repeated step's Paced call passes on this flag, because this pause is the one it
        // asked for.
        paceSpent_ = true;
        return wait;
    }
    // With the port closed or a virtual clock, the default wait is returned and WorkWait is not
    // asked.
    if (!portOpen_ || !clock_.RealTime()) return wait;
    return WorkWait();
}

std::chrono::milliseconds TSerialEngine::UntilFirstDue(std::initializer_list<TDue> timers,
                                                       std::chrono::milliseconds lead) {
    std::optional<std::chrono::milliseconds> first;
    for (const TDue& due : timers) {
        if (!due.timer.Armed()) continue;
        const std::chrono::milliseconds left = due.timer.Left(clock_, due.after);
        if (!first || left < *first) first = left;
    }
    // Example: armed timers with 120 and 300 ms left and a lead of 40 give 80 ms; 30 ms left, at
    // or below the lead, gives 0.
    return first && *first > lead ? *first - lead : std::chrono::milliseconds{0};
}

std::chrono::milliseconds TSerialEngine::TakeOwnWaits() {
    // duration_cast truncates, so 2700 µs gives 2 ms and leaves 700 µs.
    const auto waits = std::chrono::duration_cast<std::chrono::milliseconds>(ownWaits_);
    ownWaits_ -= waits;  // the rest of a millisecond counts next time
    return waits;
}

int TSerialEngine::OpenPort(std::string& cause) {
    pause_ = std::chrono::microseconds{0};
    paceSpent_ = false;
    ownWaits_ = std::chrono::microseconds{0};
    running_ = false;
    cause.clear();
    portOpen_ = false;  // an open port is reopened, and no step runs until it is
    try {
        port_->Open();
        portOpen_ = true;
        if (thread_) thread_->Resume();
        running_ = true;
        return 0;
    } catch (const std::exception& e) {
        DebugLog(e.what());  // the device and the system's reason, for whoever debugs the set-up
        if (thread_) thread_->Suspend();  // a failed reopen stops the steps
        // The cause always names the COM number, and the port's reason is added only when it is
        // non-empty.
        cause = FormatOne(kOpenFailure, port_->ComNumber());
        // The device and why it does not open, where the port knows it.
        if (const auto* failure = dynamic_cast<const ESerialPortError*>(&e); failure && !failure->Reason().empty())
            cause += ": " + failure->Reason();
        return -1;
    }
}

void TSerialEngine::ClosePort() {
    // A thread that is already terminated, as after StopPump, is not suspended.
    if (running_ && !(thread_ && thread_->Terminated())) {
        running_ = false;
        if (thread_) thread_->Suspend();
    }
    if (portOpen_) {
        portOpen_ = false;
        // Errors from Close are swallowed, and portOpen_ is already false either way.
        try {
            port_->Close();
        } catch (...) {
        }
    }
    pause_ = std::chrono::microseconds{0};
    paceSpent_ = false;
}

void TSerialEngine::LoseLine(const std::string& reason) {
    const std::string cause = FormatOne(kLineLost, port_->ComNumber()) + ": " + reason;
    Log("", cause + "\r\n");
    // ClosePort runs before LineLost, so the derived engine settles its state with the port
    // closed, and OnLineLost fires last.
    ClosePort();
    LineLost();
    Raise(OnLineLost, cause);
}

void TSerialEngine::SetBaud(std::int32_t baud) {
    try {
        port_->SetBaud(baud);
    } catch (const std::exception&) {
        // The open line keeps its rate; the next Open reports the failure.
    }
}

bool TSerialEngine::ApplyPriority(int priority) {
    // Values outside Idle..TimeCritical are refused; an accepted one is stored even with no
    // thread.
    if (priority < TProtocolThread::Idle || priority > TProtocolThread::TimeCritical) return false;
    priority_ = priority;
    if (thread_) thread_->SetPriority(priority);
    return true;
}

void TSerialEngine::Raise(const std::function<void(const std::string&)>& event, const std::string& text) {
    if (event) event(Utf8Left(text, kEventTextLimit));
}

void TSerialEngine::Log(const char* direction, const std::string& text) {
    if (OnLog) Raise(OnLog, LogTimeStamp() + direction + text);
}

void TSerialEngine::Result(std::int32_t id, int result) {
    // Ids of 0 or below get no result event.
    if (id > 0 && OnCommandResult) OnCommandResult(id, result);
}

bool AppendControlName(std::string& out, unsigned char c) {
    static constexpr const char* kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                               "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                               "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                               "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    // Bytes from 0x80 up are not controls here, so UTF-8 sequences pass through unchanged.
    if (c >= 0x20 && c != 0x7F) return false;
    out += '<';
    out += c == 0x7F ? "DEL" : kNames[c];
    out += '>';
    return true;
}

std::string ControlsByName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (!AppendControlName(out, static_cast<unsigned char>(c))) out += c;
    return out;
}

std::string FormatOne(const char* format, std::int64_t value) {
    std::string f = format;
    const std::size_t pct = f.find('%');
    // Only the first % counts, and the conversion is the first d or x after it, so flags such as
    // the 02 in "%02x" stay in the format.
    const std::size_t conv = pct == std::string::npos ? pct : f.find_first_of("dx", pct);
    char buf[256];
    // With no % or no d or x after it, the format comes back as it is.
    if (conv == std::string::npos) return f;
    if (f[conv] == 'x') {
        f[conv] = 'X';
        std::snprintf(buf, sizeof buf, f.c_str(), static_cast<unsigned>(value));
    } else {
        std::snprintf(buf, sizeof buf, f.c_str(), static_cast<int>(value));
    }
    return buf;
}

std::string FormatWith(std::string format, const std::string& arg) {
    const std::size_t at = format.find("%s");
    // Only the first %s is replaced, and arg is spliced in after the search, so a %s inside arg
    // stays as text.
    if (at != std::string::npos) format.replace(at, 2, arg);
    return format;
}

}  // namespace tolver
