/*
 * Drives a real serial line through a termios descriptor. Open resolves the device from the port
 * number, opens it non-blocking, takes an exclusive flock, applies raw 8N1 settings and starts a
 * reader thread. That thread polls the line together with an eventfd and moves received bytes into
 * in_ under m_. The getters read in_ under the same lock, and a hang-up or device error records
 * lost_ once. Close has to stop the reader through the eventfd before the descriptor is closed.
 * Writes go straight to the descriptor and give up after a bounded wait.
 */
#include "platform/serial/termiosport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/serial/custombaud.h"

namespace tolver {
namespace {

// A write waits at most this long for room in the line's output queue; a peer that
// never reads must not hang the caller.
constexpr int kWriteWaitMs = 1000;

// Errors of a read or write that say the device is gone or failed, not that it is busy.
bool DeviceFailed(int error) { return error != EAGAIN && error != EWOULDBLOCK && error != EINTR; }

// Rates with a termios constant map to it; any other rate gives B0, which ApplyLineSettings takes
// to mean "set it through SetCustomBaud".
speed_t StandardSpeed(int baud) {
    switch (baud) {
        case 50: return B50;
        case 75: return B75;
        case 110: return B110;
        case 134: return B134;
        case 150: return B150;
        case 200: return B200;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 1800: return B1800;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 500000: return B500000;
        case 576000: return B576000;
        case 921600: return B921600;
        case 1000000: return B1000000;
        case 1152000: return B1152000;
        case 1500000: return B1500000;
        case 2000000: return B2000000;
        default: return B0;
    }
}

// For example "COM3 (/dev/ttyS2)", or "COM0 (no device)" when the path is empty.
std::string Describe(std::uint8_t com, const std::string& device) {
    return "COM" + std::to_string(com) + " (" + (device.empty() ? std::string("no device") : device) + ")";
}

}  // namespace

TTermiosPort::~TTermiosPort() { Close(); }

// Closing first makes Open a reopen, and the device is looked up again each time, so a changed
// registry value takes effect here.
void TTermiosPort::Open() {
    Close();
    device_ = ComDevicePath(ComNumber());
    if (device_.empty()) throw ESerialPortError("Cannot open serial port " + Describe(ComNumber(), device_));
    // O_NONBLOCK keeps open from waiting on the line and makes reads and writes return EAGAIN
    // instead of blocking; O_NOCTTY keeps the device from becoming the controlling terminal.
    const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw ESerialPortError("Cannot open serial port " + Describe(ComNumber(), device_) + ": " + std::strerror(err),
                               OpenFailureReason(device_, err));
    }
    if (!::isatty(fd)) {
        ::close(fd);
        throw ESerialPortError("Cannot open serial port " + Describe(ComNumber(), device_) + ": not a terminal device",
                               device_ + " не последовательный порт");
    }
    // The exclusive flock is only advisory: it turns a second opener of the same device that also
    // uses flock into the "busy" reason, which passes EWOULDBLOCK.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw ESerialPortError("Cannot open serial port " + Describe(ComNumber(), device_) + ": in use by another program",
                               OpenFailureReason(device_, EWOULDBLOCK));
    }
    fd_ = fd;
    try {
        // fd_ is set before this call because ApplyLineSettings works on fd_; on failure it is
        // closed and reset so the port reads as closed.
        ApplyLineSettings();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    // The component raised DTR and RTS; a pseudo-terminal has no modem lines.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd_, TIOCMBIS, &lines);

    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        throw ESerialPortError("Cannot open serial port " + Describe(ComNumber(), device_) + ": " + std::strerror(err));
    }
    // The reader starts last, once fd_ and wakeFd_ are both valid, because it polls both from its
    // first iteration.
    reader_ = std::thread([this] { ReaderLoop(); });
}

void TTermiosPort::ApplyLineSettings() {
    const int baud = Baud();
    const speed_t speed = StandardSpeed(baud);
    // Zero or a negative rate is refused before the line is touched, even though StandardSpeed has
    // already returned B0 for it.
    if (baud <= 0) {
        throw ESerialPortError("Serial port " + Describe(ComNumber(), device_) + ": unsupported baud rate " +
                               std::to_string(baud));
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        throw ESerialPortError("Serial port " + Describe(ComNumber(), device_) + ": " + std::strerror(errno));
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN 1 with VTIME 0 sets no read timer; since the descriptor is non-blocking, a read on an
    // empty line still returns EAGAIN at once.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (speed != B0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        throw ESerialPortError("Serial port " + Describe(ComNumber(), device_) + ": " + std::strerror(errno));
    }
    // A non-standard rate is set only after tcsetattr, so that the raw settings applied there do
    // not undo it. For example, 9600 goes through cfsetispeed, while 250000 comes here.
    if (speed == B0 && !SetCustomBaud(fd_, baud)) {
        throw ESerialPortError("Serial port " + Describe(ComNumber(), device_) + ": unsupported baud rate " +
                               std::to_string(baud) + ": " + std::strerror(errno));
    }
}

void TTermiosPort::SetBaud(std::int32_t baud) {
    TSerialPort::SetBaud(baud);
    // On an open line the new rate applies at once; if it fails, the stored rate has already
    // changed, so the next Open raises again.
    if (IsOpen()) ApplyLineSettings();
}

void TTermiosPort::StopReader() {
    // Writing the eventfd wakes the reader's poll, and it returns. If the reader already ended
    // after a loss, join returns at once.
    if (reader_.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
        reader_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
}

void TTermiosPort::Close() {
    if (fd_ < 0) return;
    // The reader must be joined before the descriptor closes, so it never polls or reads a closed
    // or reused descriptor.
    StopReader();
    ::close(fd_);  // also releases the lock
    fd_ = -1;
    std::lock_guard l(m_);
    in_.clear();
    lost_.clear();
}

void TTermiosPort::ReaderLoop() {
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        // Only a real poll failure ends the thread; EINTR loops again.
        if (n < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (n <= 0 || fds[1].revents == 0) continue;
        std::uint8_t buf[4096];
        bool arrived = false;
        int failure = -1;  // the errno of a lost line, 0 for a hang-up
        {
            std::lock_guard l(m_);
            // The read happens under m_, and because the descriptor is non-blocking it never holds
            // the lock waiting for data.
            const ssize_t got = ::read(fd_, buf, sizeof buf);
            if (got > 0) {
                rxCount_ += static_cast<std::uint64_t>(got);
                // Bytes beyond kInputLimit are dropped but still counted in rxCount_. For example,
                // with room for 10 bytes a 100-byte read keeps 10 and discards 90.
                const std::size_t room = kInputLimit > in_.size() ? kInputLimit - in_.size() : 0;
                const std::size_t keep = static_cast<std::size_t>(got) < room ? static_cast<std::size_t>(got) : room;
                in_.insert(in_.end(), buf, buf + keep);
                arrived = keep > 0;
            } else if (got == 0 || DeviceFailed(errno)) {
                // The peer hung up (a pseudo-terminal's master closed, an adapter
                // pulled out) or the device failed: the line is gone for good.
                failure = got == 0 ? 0 : errno;
            }
        }
        // The callbacks run after m_ is released, so they may call GetChar or LineLost.
        if (arrived) InputArrived();
        if (failure >= 0) {
            Lose(failure);
            return;  // nothing more comes from this descriptor; Close ends the thread
        }
    }
}

void TTermiosPort::Lose(int error) {
    {
        std::lock_guard l(m_);
        // Only the first loss is kept and signalled, whether the reader or a writer sees it first.
        if (!lost_.empty()) return;
        lost_ = LostLineReason(device_, error);
    }
    LossSeen();
}

std::string TTermiosPort::LineLost() {
    std::lock_guard l(m_);
    return lost_;
}

// -1 while the port is closed; otherwise the answer comes from the free LineBaud for the
// descriptor.
int TTermiosPort::LineBaud() const { return fd_ >= 0 ? tolver::LineBaud(fd_) : -1; }

bool TTermiosPort::CharReady() {
    std::lock_guard l(m_);
    return !in_.empty();
}

std::size_t TTermiosPort::InBuffUsed() {
    std::lock_guard l(m_);
    return in_.size();
}

int TTermiosPort::GetChar() {
    std::lock_guard l(m_);
    if (in_.empty()) return -1;
    const int b = in_.front();
    in_.pop_front();
    return b;
}

void TTermiosPort::PutChar(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    PutString(std::string_view(&c, 1));
}

void TTermiosPort::PutString(std::string_view bytes) {
    // Once the line is lost, nothing more is written until Close clears lost_.
    if (fd_ < 0 || !LineLost().empty()) return;  // nothing is written to a device that is gone
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Partial writes are continued from where they stopped. If 60 of 100 bytes go out and the
        // rest meets EAGAIN, a POLLOUT wait of up to kWriteWaitMs lets the remaining 40 follow.
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            txCount_ += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, kWriteWaitMs) > 0 && (p.revents & POLLOUT)) continue;
        } else if (n < 0 && DeviceFailed(errno)) {
            Lose(errno);
        }
        // Reached on a poll timeout, on a zero-byte write, or after Lose; txCount_ holds only the
        // bytes actually accepted.
        return;  // the line takes no more: the rest is lost
    }
}

void TTermiosPort::FlushInBuffer() {
    std::lock_guard l(m_);
    // Bytes still in the driver's queue are added to rxCount_ before tcflush discards them, so the
    // count covers everything received. Holding m_ keeps the reader from adding to in_ in between.
    if (fd_ >= 0) {
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) rxCount_ += static_cast<std::uint64_t>(waiting);
        ::tcflush(fd_, TCIFLUSH);
    }
    in_.clear();
}

}  // namespace tolver
