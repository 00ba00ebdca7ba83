/*
 * Simulates a VISCA camera on the master side of a pseudo-terminal, with one reader thread that
 * owns the pty and all timed writes. The reader (run) polls a wake pipe and the master, cuts
 * received bytes into packets at 0xFF, and hands each to handlePacket. handlePacket asks the
 * observer and responder, falls back to defaultAnswer, applies one-shot insertions and late-answer
 * rules, then either writes at once or queues into scheduled_. writeDue drains queued writes by
 * due time and arrival order, moving the camera when a queued completion carries a position.
 * Shared state sits behind lock_, and changed_ wakes waiters when bytes arrive, the reader closes
 * the pty, or the thread ends; ScopedComPortMap points the port map variables at a temporary
 * folder for one test.
 */
#include "SimViscaCamera.h"

#include "ComPortMap.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>

namespace vorkel::sim {
namespace {

// Splits a value into four nibbles, high first, from its 16-bit two's-complement form: -2 becomes
// 0xFFFE, giving 0F 0F 0F 0E.
Bytes nibbles(int16_t value) {
    auto v = static_cast<uint16_t>(value);
    return {uint8_t((v >> 12) & 0xF), uint8_t((v >> 8) & 0xF), uint8_t((v >> 4) & 0xF), uint8_t(v & 0xF)};
}

// Inverse of nibbles over p[at..at+3], keeping only each byte's low four bits, so 0F 0F 0F 0E
// gives -2; the caller must make sure four bytes exist from at.
int16_t fromNibbles(const Bytes& p, std::size_t at) {
    return static_cast<int16_t>(((p[at] & 0xF) << 12) | ((p[at + 1] & 0xF) << 8) | ((p[at + 2] & 0xF) << 4) |
                                (p[at + 3] & 0xF));
}

bool startsWith(const Bytes& bytes, const Bytes& head) {
    return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes ack = {0x90, 0x41, 0xFF};
const Bytes completion = {0x90, 0x51, 0xFF};
const Bytes syntaxError = {0x90, 0x60, 0x02, 0xFF};

}  // namespace

const Bytes SimViscaCamera::networkChange = {0x90, 0x38, 0xFF};
const Bytes SimViscaCamera::broadcastNetworkChange = {0x88, 0x38, 0xFF};

// Uppercase two-digit hex separated by single spaces, e.g. {0x90, 0x41, 0xFF} gives "90 41 FF";
// buf holds a space, two digits and the terminator.
std::string toHex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

// Opens the pty pair, makes its slave end raw, creates the wake pipe and starts the reader thread;
// a failure before the thread starts throws.
SimViscaCamera::SimViscaCamera() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    path_ = name;
    // Raw, so the line discipline neither echoes nor rewrites the camera's bytes.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    // The pipe lets other threads interrupt the reader's poll: stop and close requests each write
    // one byte to it.
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(master_);
        ::close(slave_);
        throw std::runtime_error("pipe failed");
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // running_ goes false only after run returns, and the notify ends any closeFarEnd still
    // waiting on the reader.
    thread_ = std::thread([this] {
        run();
        std::lock_guard<std::mutex> guard(lock_);
        running_ = false;
        changed_.notify_all();
    });
}

// Order matters: set stopping_ under the lock, wake the poll so run sees the flag at its loop top,
// join, and only then close the descriptors the reader was using.
SimViscaCamera::~SimViscaCamera() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    std::lock_guard<std::mutex> guard(lock_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

bool SimViscaCamera::mapAs(int comNumber) const { return vorkel::mapComPort(comNumber, path_); }

void SimViscaCamera::setMode(Mode mode) {
    std::lock_guard<std::mutex> guard(lock_);
    mode_ = mode;
}

void SimViscaCamera::setResponder(Responder responder) {
    std::lock_guard<std::mutex> guard(lock_);
    responder_ = std::move(responder);
}

void SimViscaCamera::setJoinReplies(bool join) {
    std::lock_guard<std::mutex> guard(lock_);
    join_ = join;
}

void SimViscaCamera::setSplitReplies(bool split) {
    std::lock_guard<std::mutex> guard(lock_);
    split_ = split;
}

void SimViscaCamera::setPosition(int16_t pan, int16_t tilt, int16_t zoom) {
    std::lock_guard<std::mutex> guard(lock_);
    moveToLocked({pan, tilt, zoom});
}

void SimViscaCamera::moveToLocked(Position p) {
    pan_ = p.pan;
    tilt_ = p.tilt;
    zoom_ = p.zoom;
    // history_ is never empty (it starts with one Position and clearing keeps one), so back() is
    // valid; staying at the current position adds no entry.
    if (history_.back() != p) history_.push_back(p);
}

std::vector<SimViscaCamera::Position> SimViscaCamera::positionHistory() const {
    std::lock_guard<std::mutex> guard(lock_);
    return history_;
}

void SimViscaCamera::clearPositionHistory() {
    std::lock_guard<std::mutex> guard(lock_);
    history_ = {Position{pan_, tilt_, zoom_}};
}

void SimViscaCamera::setCompletionDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> guard(lock_);
    completionDelay_ = delay;
}

void SimViscaCamera::answerLate(const Bytes& head, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> guard(lock_);
    late_.emplace(head, delay);
}

void SimViscaCamera::sendBeforeNextAnswer(const Bytes& head, Bytes unasked) {
    std::lock_guard<std::mutex> guard(lock_);
    before_.push_back({head, std::nullopt, std::move(unasked)});
}

void SimViscaCamera::glueToNextAnswer(const Bytes& head, const Bytes& replyHead, Bytes noise) {
    std::lock_guard<std::mutex> guard(lock_);
    before_.push_back({head, replyHead, std::move(noise)});
}

// order grows with each call, so entries due at the same instant go out in the order they were
// scheduled. Caller holds lock_.
void SimViscaCamera::scheduleLocked(Clock::time_point due, Bytes bytes, std::optional<Position> position) {
    scheduled_.push_back({due, scheduledCount_++, std::move(bytes), position});
}

// Writes, in order, everything whose time has come.
void SimViscaCamera::writeDue() {
    // Each round picks the earliest due entry by (due, order) under the lock and writes it after
    // releasing the lock, since writeAll takes lock_ itself; it stops when nothing due remains.
    for (;;) {
        Bytes bytes;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto now = Clock::now();
            auto next = scheduled_.end();
            for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it) {
                if (it->due > now) continue;
                if (next == scheduled_.end() || std::tie(it->due, it->order) < std::tie(next->due, next->order)) next = it;
            }
            if (next == scheduled_.end()) return;
            // A queued completion carries its move's target, so the camera stands there only once
            // that completion goes out.
            if (next->position) moveToLocked(*next->position);
            bytes = std::move(next->bytes);
            scheduled_.erase(next);
        }
        writeAll(bytes);
    }
}

// Poll timeout for the reader: time to the soonest pending write, rounded up to whole ms, floored
// at 0 and capped at 20 ms; entries due in 7.2 ms and 30 ms give 8 ms, none gives 20 ms.
std::chrono::milliseconds SimViscaCamera::untilNextDue() const {
    std::lock_guard<std::mutex> guard(lock_);
    auto wait = std::chrono::milliseconds(20);
    auto now = Clock::now();
    for (const Scheduled& s : scheduled_) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(s.due - now);
        wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    return wait;
}

void SimViscaCamera::position(int16_t& pan, int16_t& tilt, int16_t& zoom) const {
    std::lock_guard<std::mutex> guard(lock_);
    pan = pan_;
    tilt = tilt_;
    zoom = zoom_;
}

void SimViscaCamera::setPacketObserver(std::function<void(const Bytes&)> observer) {
    std::lock_guard<std::mutex> guard(lock_);
    observer_ = std::move(observer);
}

void SimViscaCamera::send(const Bytes& bytes) { writeAll(bytes); }

void SimViscaCamera::closeFarEnd() {
    // The reader closes the pty itself: it may sit between its poll and its
    // read on that number, which the next open in the process could reuse.
    std::unique_lock<std::mutex> guard(lock_);
    // The reader itself, or a reader that has ended, cannot be waited on, so the pty is closed
    // here; otherwise run is asked to close it and this waits until closeLocked clears the flag or
    // the thread ends.
    if (!running_ || std::this_thread::get_id() == thread_.get_id()) {
        closeLocked();
        return;
    }
    closeRequested_ = true;
    (void)!::write(wake_[1], "c", 1);
    changed_.wait(guard, [this] { return !closeRequested_ || !running_; });
    closeLocked();
}

// Closed descriptors are set to -1, so repeat calls and the destructor skip them. Caller holds
// lock_.
void SimViscaCamera::closeLocked() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
    closeRequested_ = false;
}

Bytes SimViscaCamera::received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

// Cuts a copy of the log after each 0xFF, so a trailing packet still missing its terminator is
// left out.
std::vector<Bytes> SimViscaCamera::packets() const {
    std::vector<Bytes> out;
    Bytes current;
    for (uint8_t b : received()) {
        current.push_back(b);
        if (b == 0xFF) out.push_back(std::move(current)), current.clear();
    }
    return out;
}

std::vector<SimViscaCamera::Event> SimViscaCamera::events() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

// Clears both logs, which resets what packets(), events() and waitForPackets count from.
void SimViscaCamera::clearReceived() {
    std::lock_guard<std::mutex> guard(lock_);
    received_.clear();
    events_.clear();
}

// Counts 0xFF bytes in everything received since the last clearReceived, not only new packets;
// run's notify_all after each read re-checks the predicate.
bool SimViscaCamera::waitForPackets(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] {
        std::size_t n = 0;
        for (uint8_t b : received_) n += b == 0xFF;
        return n >= count;
    });
}

// Holds lock_ for the whole write, split mode's 2 ms gaps included, so writes from the reader and
// from send() never interleave. With the pty closed this writes and records nothing.
void SimViscaCamera::writeAll(const Bytes& bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    if (master_ < 0) return;
    auto put = [&](const uint8_t* p, std::size_t n) {
        while (n > 0) {
            ssize_t w = ::write(master_, p, n);
            // A write interrupted by a signal is retried; any other error or a zero-length write
            // drops the rest.
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    };
    if (split_) {
        for (uint8_t b : bytes) {
            put(&b, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        put(bytes.data(), bytes.size());
    }
    events_.push_back({Clock::now(), false, bytes});
}

// Replies chosen under lock_: Silent gives none; Error, packets under three bytes, or a first byte
// other than 0x81 give the syntax error. Inquiries matched below are answered at once. Any other
// packet counts as a command: recognised moves pick a target, others keep the current position,
// and each gets acknowledgement and completion shaped by mode, completion delay and join.
std::vector<Bytes> SimViscaCamera::defaultAnswer(const Bytes& p) {
    std::lock_guard<std::mutex> guard(lock_);
    if (mode_ == Mode::Silent) return {};
    if (mode_ == Mode::Error || p.size() < 3 || p[0] != 0x81) return {syntaxError};
    // head drops the first byte and the final byte, so the offsets given to fromNibbles index the
    // whole packet p, one ahead of head.
    const Bytes head(p.begin() + 1, p.end() - 1);
    auto is = [&](const Bytes& h) { return startsWith(head, h); };
    // Pan and tilt reply: 90 50, four pan nibbles, four tilt nibbles, FF; pan 7 and tilt -2 give
    // 90 50 00 00 00 07 0F 0F 0F 0E FF.
    if (is({0x09, 0x06, 0x12}))
        return {concat({{0x90, 0x50}, nibbles(pan_), nibbles(tilt_), {0xFF}})};
    if (is({0x09, 0x04, 0x47})) return {concat({{0x90, 0x50}, nibbles(zoom_), {0xFF}})};
    if (is({0x09, 0x00, 0x02})) return {{0x90, 0x50, 0x00, 0x20, 0x04, 0x0F, 0x01, 0x00, 0x02, 0xFF}};
    if (is({0x09, 0x04, 0x22})) return {{0x90, 0x50, 0x12, 0x34, 0xFF}};
    Position to{pan_, tilt_, zoom_};
    // The exact head lengths guard the fromNibbles reads: a 13-byte head puts pan at p[6..9] and
    // tilt at p[10..13]; a 7-byte head puts zoom at p[4..7].
    if (head.size() == 13 && is({0x01, 0x06, 0x02})) {
        to.pan = fromNibbles(p, 6);
        to.tilt = fromNibbles(p, 10);
    } else if (head.size() == 7 && is({0x01, 0x04, 0x47})) {
        to.zoom = fromNibbles(p, 4);
    } else if (head.size() == 3 && is({0x01, 0x06, 0x04})) {
        // This command sends pan and tilt to 0 and leaves zoom.
        to.pan = to.tilt = 0;
    }
    // With a delay in Normal mode only the acknowledgement goes out now, while the completion and
    // the move wait in scheduled_; in AckOnly the move happens at once whatever the delay.
    if (mode_ == Mode::Normal && completionDelay_.count() > 0) {
        scheduleLocked(Clock::now() + completionDelay_, completion, to);
        return {ack};
    }
    moveToLocked(to);
    if (mode_ == Mode::AckOnly) return {ack};
    // join_ makes acknowledgement and completion one write; otherwise they are two.
    if (join_) return {concat({ack, completion})};
    return {ack, completion};
}

// Records the packet, then copies responder and observer under the lock and calls them without it,
// so they may call back into the camera, whose mutex is not recursive.
void SimViscaCamera::handlePacket(const Bytes& packet) {
    Responder responder;
    std::function<void(const Bytes&)> observer;
    {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back({Clock::now(), true, packet});
        responder = responder_;
        observer = observer_;
    }
    if (observer) observer(packet);
    std::optional<std::vector<Bytes>> answer;
    if (responder) answer = responder(packet);
    if (!answer) answer = defaultAnswer(packet);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // At most one insertion applies per packet, the first whose head matches; a glue insertion
        // whose reply head is not in this answer stays for a later packet and the search moves on.
        for (auto it = before_.begin(); it != before_.end(); ++it) {
            if (!startsWith(packet, it->head)) continue;
            if (!it->reply) {
                answer->insert(answer->begin(), std::move(it->bytes));
            } else {
                auto reply = std::find_if(answer->begin(), answer->end(),
                                          [&](const Bytes& w) { return startsWith(w, *it->reply); });
                if (reply == answer->end()) continue;
                reply->insert(reply->begin(), it->bytes.begin(), it->bytes.end());
            }
            before_.erase(it);
            break;
        }
        auto now = Clock::now();
        Clock::time_point due = now;
        // A late answer is due at now + delay, or later while an earlier late answer is still
        // pending, and busyUntil_ takes that time; the late rule fires once.
        if (late_ && startsWith(packet, late_->first)) {
            due = busyUntil_ = std::max(busyUntil_, now + late_->second);
            late_.reset();
        } else if (busyUntil_ > now) {
            due = busyUntil_;   // one packet at a time: behind the late answer
        }
        if (due > now) {
            // Every write in this answer shares one due time, and the growing order keeps them,
            // and answers queued behind them, in arrival order.
            for (auto& w : *answer) scheduleLocked(due, std::move(w));
            return;
        }
    }
    for (const auto& w : *answer) writeAll(w);
}

// Each round honours stop and close requests, writes what is due, then polls the wake pipe and,
// while open, the pty master, timing out at the next due write.
void SimViscaCamera::run() {
    uint8_t buf[256];
    for (;;) {
        int fd;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return;
            if (closeRequested_) {
                closeLocked();
                changed_.notify_all();
            }
            fd = master_;
        }
        writeDue();
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        // With the pty closed only the wake pipe is polled, yet the timeout still lets scheduled
        // writes fall due.
        int n = ::poll(fds, fd >= 0 ? 2 : 1, static_cast<int>(untilNextDue().count()));
        if (n < 0 && errno != EINTR) return;
        // A wake byte only interrupts the poll; the loop top then acts on stopping_ or
        // closeRequested_. A failed read of the pipe ends the thread.
        if (fds[0].revents) {
            char request;
            if (::read(wake_[0], &request, 1) != 1) return;
            continue;
        }
        if (fd < 0 || !(fds[1].revents & POLLIN)) {
            // No peer yet (POLLHUP before the engine opens its end): don't spin.
            if (fd >= 0 && (fds[1].revents & (POLLHUP | POLLERR))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0) continue;
        std::vector<Bytes> complete;
        {
            std::lock_guard<std::mutex> guard(lock_);
            received_.insert(received_.end(), buf, buf + r);
            // partial_ carries an unterminated tail across reads, so a packet split over reads is
            // handled once its 0xFF arrives.
            for (ssize_t i = 0; i < r; ++i) {
                partial_.push_back(buf[i]);
                if (buf[i] == 0xFF) complete.push_back(std::move(partial_)), partial_.clear();
            }
        }
        changed_.notify_all();
        // Packets are handled outside the lock, in arrival order.
        for (const auto& p : complete) handlePacket(p);
    }
}

// ---- ScopedComPortMap

ScopedComPortMap::ScopedComPortMap(bool hideSystemPorts) {
    // mkdtemp fills in the XXXXXX to make a fresh root; the map folder and, when hiding system
    // ports, an empty tty folder live under it.
    char tmpl[] = "/tmp/vorkel-comports-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    folder_ = root_ + "/map";
    ::mkdir(folder_.c_str(), 0755);
    // Earlier values are saved so the destructor can restore or unset each variable.
    if (const char* v = std::getenv(kComPortMapEnv)) hadMap_ = true, oldMap_ = v;
    if (const char* v = std::getenv(kSerialSysfsEnv)) hadSysfs_ = true, oldSysfs_ = v;
    ::setenv(kComPortMapEnv, folder_.c_str(), 1);
    if (hideSystemPorts) {
        std::string tty = root_ + "/tty";
        ::mkdir(tty.c_str(), 0755);
        ::setenv(kSerialSysfsEnv, tty.c_str(), 1);
    }
}

// Restores the environment before deleting the folders; removal errors are ignored.
ScopedComPortMap::~ScopedComPortMap() {
    if (hadMap_) ::setenv(kComPortMapEnv, oldMap_.c_str(), 1); else ::unsetenv(kComPortMapEnv);
    if (hadSysfs_) ::setenv(kSerialSysfsEnv, oldSysfs_.c_str(), 1); else ::unsetenv(kSerialSysfsEnv);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace vorkel::sim
