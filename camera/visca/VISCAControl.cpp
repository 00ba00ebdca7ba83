#include "VISCAControl.h"

#include <algorithm>

namespace {

int16_t decodeNibbles(const uint8_t* b) {
    return static_cast<int16_t>(((b[0] & 0x0F) << 12) | ((b[1] & 0x0F) << 8) | ((b[2] & 0x0F) << 4) |
                                (b[3] & 0x0F));
}

uint8_t nibble(int16_t value, int shift) {
    return static_cast<uint8_t>((static_cast<uint16_t>(value) >> shift) & 0x0F);
}

// The zoom drive carries its speed in one nibble; the camera knows 0 to 7.
uint8_t zoomSpeedNibble(int p) { return static_cast<uint8_t>(std::clamp(p, 0, 7)); }

constexpr uint8_t broadcastHeader = 0x88;
// Y0 50 GG GG HH HH JJ JJ KK FF: vendor, model, ROM version, socket.
constexpr int versionAnswerLength = 10;

// Packets a camera sends on its own: a Network Change (X0 38 FF) when it powers
// up or its address changes, and anything from the broadcast header. They
// answer nothing this engine sent.
bool isUnasked(const VISCAPacket& p) {
    return p.bytes[0] == broadcastHeader || (p.byteCount == 3 && p.bytes[1] == 0x38);
}

VISCACommand statusRecord(int32_t status, std::string message = {}) {
    VISCACommand r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

}  // namespace

void ActiveCommand::reset() {
    kind_ = 0;
    VISCACommand kept;
    kept.vendorId = data_.vendorId;
    kept.modelId = data_.modelId;
    kept.romVersion = data_.romVersion;
    kept.socketNumber = data_.socketNumber;
    data_ = kept;
    stage_ = 0;
    pendingInquiry_ = 0;
    ackSeen_ = false;
    dataMissed_ = false;
    steps_.clear();
}

VISCAControl::VISCAControl() : link(std::make_unique<VISCASerialLink>(static_cast<VISCALinkOwner*>(this))) { open(portList.firstPort()); }

VISCAControl::VISCAControl(int comPort) : link(std::make_unique<VISCASerialLink>(static_cast<VISCALinkOwner*>(this))) {
    open("COM" + std::to_string(comPort));
}

VISCAControl::VISCAControl(const std::string& portName) : link(std::make_unique<VISCASerialLink>(static_cast<VISCALinkOwner*>(this))) {
    open(portName);
}

VISCAControl::~VISCAControl() {
    // The link goes first: once its I/O thread has ended nothing calls back into
    // this engine. No engine lock is held while waiting for that thread.
    link->closeAndWait();
}

void VISCAControl::open(const std::string& portName) {
    std::lock_guard<std::mutex> guard(stateLock);
    if (link->open(portName)) {
        state_ = StateConnected;
        return;
    }
    link->close();
    pushReply(statusRecord(StatusFailed, link->lastError()));
    state_ = StateOpenFailed;
}

void VISCAControl::setTimeouts(std::chrono::milliseconds reply, std::chrono::milliseconds completion) {
    std::lock_guard<std::mutex> guard(stateLock);
    replyTimeout = reply;
    completionTimeout = completion;
}

void VISCAControl::queueCommand(VISCACommand command) {
    {
        std::lock_guard<std::mutex> guard(commandLock);
        // A silent camera must not let the queue grow without end: the oldest goes.
        if (commands.size() >= maxQueuedCommands) commands.pop_front();
        commands.push_back(std::move(command));
    }
    std::lock_guard<std::mutex> guard(stateLock);
    if (active.kind() == 0 && !settling && link->isOpen()) startNextCommand();
}

void VISCAControl::startNextCommand() {
    for (;;) {
        VISCACommand c;
        {
            std::lock_guard<std::mutex> guard(commandLock);
            if (commands.empty()) return;
            c = std::move(commands.front());
            commands.pop_front();
        }
        active.reset();
        active.setKind(c.kind);
        active.setStage(1);
        auto& steps = active.steps();
        const int16_t pan = c.panPosition, tilt = c.tiltPosition, zoom = c.zoomPosition;
        const int memory = c.memoryNumber, p = c.panSpeed, t = c.tiltSpeed, z = c.zoomSpeed;
        switch (c.kind) {
        case VersionInquiry:
            steps.push_back([this] { return sendVersionInquiry(); });
            break;
        case PanTiltPositionInquiry:
            steps.push_back([this] { return sendPanTiltPositionInquiry(); });
            break;
        case PanTiltAbsoluteMove:
            steps.push_back([this, pan, tilt] { return sendAbsoluteMove(pan, tilt); });
            break;
        case PtzPositionInquiry:
            steps.push_back([this] { return sendPanTiltPositionInquiry(); });
            steps.push_back([this] { return sendZoomPositionInquiry(); });
            break;
        case PtzAbsoluteMove:
            steps.push_back([this, pan, tilt] { return sendAbsoluteMove(pan, tilt); });
            steps.push_back([this, zoom] { return sendZoomDirect(zoom); });
            break;
        case MemorySet:
            steps.push_back([this, memory] { return sendMemorySet(memory); });
            break;
        case MemoryReset:
            steps.push_back([this, memory] { return sendMemoryReset(memory); });
            break;
        case MemoryRecall:
            steps.push_back([this, memory] { return sendMemoryRecall(memory); });
            break;
        case PanTiltDrive:
            if (p == 0 && t < 0) steps.push_back([this, t] { return sendDriveUp(-t); });
            if (p == 0 && t > 0) steps.push_back([this, t] { return sendDriveDown(t); });
            if (p < 0 && t == 0) steps.push_back([this, p] { return sendDriveLeft(-p); });
            if (p > 0 && t == 0) steps.push_back([this, p] { return sendDriveRight(p); });
            if (p < 0 && t < 0) steps.push_back([this, p, t] { return sendDriveUpLeft(-p, -t); });
            if (p > 0 && t < 0) steps.push_back([this, p, t] { return sendDriveUpRight(p, -t); });
            if (p < 0 && t > 0) steps.push_back([this, p, t] { return sendDriveDownLeft(-p, t); });
            if (p > 0 && t > 0) steps.push_back([this, p, t] { return sendDriveDownRight(p, t); });
            break;
        case ZoomDrive:
            if (z < 0) {
                steps.push_back([this, z] { return sendZoomTele(-z); });
            } else {
                steps.push_back([this, z] { return sendZoomWide(z); });
            }
            break;
        case ZoomPositionInquiry:
            steps.push_back([this] { return sendZoomPositionInquiry(); });
            break;
        case ZoomDirect:
            steps.push_back([this, zoom] { return sendZoomDirect(zoom); });
            break;
        case PanTiltHome:
            steps.push_back([this] { return sendHome(); });
            break;
        case PtzStop:
            steps.push_back([this] { return sendZoomStop(); });
            steps.push_back([this] { return sendDriveStop(); });
            break;
        case CameraIdInquiry:
            steps.push_back([this] { return sendCameraIdInquiry(); });
            break;
        default:
            break;
        }
        if (c.kind == VersionInquiry || c.kind == PanTiltPositionInquiry || c.kind == PtzPositionInquiry ||
            c.kind == ZoomPositionInquiry) {
            active.setStage(2);
        }
        if (active.noSteps()) {
            // Nothing to send (a drive with both speeds 0, an unknown kind): done
            // at once, so the engine never waits for an answer that cannot come.
            if (c.kind != 0) endActive(StatusDone, {});
            active.reset();
            continue;
        }
        if (!runNextStep()) {
            c.status = StatusFailed;
            pushReply(std::move(c));
            active.reset();
        }
        return;
    }
}

bool VISCAControl::runNextStep() {
    ActiveCommand::Step step = std::move(active.steps().front());
    active.steps().pop_front();
    active.setAckSeen(false);
    armDeadline(replyTimeout);
    bool ok = step();
    if (!ok) {
        ++deadlineToken;
        link->cancelTimer();
    }
    return ok;
}

void VISCAControl::armDeadline(std::chrono::milliseconds after) { link->armTimer(after, ++deadlineToken); }

// The reply of the active command with the given outcome; active goes idle.
void VISCAControl::endActive(int32_t status, const std::string& message) {
    VISCACommand r = active.data();
    r.kind = active.kind();
    r.status = status;
    r.message = message;
    if (status == StatusDone && active.dataMissed()) {
        r.status = StatusFailed;
        r.message = "Reply not understood";
    }
    pushReply(std::move(r));
    active.reset();
    ++deadlineToken;
    link->cancelTimer();
}

void VISCAControl::handleTimeout(uint64_t token) {
    std::lock_guard<std::mutex> guard(stateLock);
    if (token != deadlineToken) return;
    if (settling) {   // the line stayed quiet: back in step
        settling = false;
        ++deadlineToken;
        if (link->isOpen()) startNextCommand();
        return;
    }
    if (active.kind() == 0) return;
    endActive(StatusFailed, "Timeout");
    settling = true;
    settleEnd = std::chrono::steady_clock::now() + settleLimit * replyTimeout;
    armDeadline(replyTimeout);
}

// A packet while settling: the quiet time starts again, within the limit.
void VISCAControl::settle() {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(settleEnd - std::chrono::steady_clock::now());
    armDeadline(std::clamp(left, std::chrono::milliseconds(0), replyTimeout));
}

// Line noise without a terminator (a cable plugged in, a camera powering up)
// glues itself to the front of the camera's next packet. A reply starts at its
// own header, the camera's (X0) or the broadcast one (88), and its data bytes
// are below 0x80, so the last header ahead of the terminator starts it and
// what stands before is noise; a packet without a header is noise as a whole.
// The version answer's data may be any bytes: while it is awaited, a packet
// whose last ten bytes open like it is taken for it from there.
bool VISCAControl::findReply(const VISCAPacket& received, VISCAPacket& reply) const {
    const uint8_t own = static_cast<uint8_t>(0x80 | (cameraAddress << 4));
    const int n = received.byteCount;
    const uint8_t* b = received.bytes;
    int start = -1;
    const int v = n - versionAnswerLength;
    if (active.pendingInquiry() == 1 && v >= 0 && b[v] == own && (b[v + 1] & 0xF0) == 0x50) {
        start = v;
    } else {
        for (int i = n - 2; i >= 0 && start < 0; --i) {
            if (b[i] == own || b[i] == broadcastHeader) start = i;
        }
    }
    if (start < 0) return false;
    std::copy(b + start, b + n, reply.bytes);
    reply.byteCount = n - start;
    return true;
}

void VISCAControl::handleReply(const VISCAPacket& received) {
    std::lock_guard<std::mutex> guard(stateLock);
    VISCAPacket packet;
    if (!findReply(received, packet)) return;
    const uint8_t* b = packet.bytes;
    const int h = b[1] & 0xF0;
    if (isUnasked(packet)) return;
    if (settling) {
        settle();
        return;
    }
    if (!active.ackSeen() && h == 0x40 && packet.byteCount == 3) {
        active.setAckSeen(true);
        if (active.kind() != 0) armDeadline(completionTimeout);
        return;
    }
    // An error reply is four bytes (X0 6Y EE FF). A longer packet is garbled;
    // dropping the command for it would lose the rest of a move for good, as
    // nothing sends a move twice.
    if (h == 0x60 && packet.byteCount == 4) {
        pushReply(statusRecord(StatusFailed));
        active.reset();
        ++deadlineToken;
        link->cancelTimer();
        return;
    }
    if (active.stage() == 2 && active.pendingInquiry() != 0) {
        // The step ends here; without its data the command's reply is no answer.
        bool decoded = false;
        VISCACommand& d = active.data();
        if (h == 0x50) {
            switch (active.pendingInquiry()) {
            case 1:
                d.vendorId = b[2] * 256 + b[3];
                d.modelId = b[4] * 256 + b[5];
                d.romVersion = b[6] * 256 + b[7];
                d.socketNumber = b[8];
                decoded = true;
                break;
            case 3:
                if (packet.byteCount == 11) {
                    d.panPosition = decodeNibbles(b + 2);
                    d.tiltPosition = decodeNibbles(b + 6);
                    decoded = true;
                }
                break;
            case 2:
                if (packet.byteCount == 7) {
                    d.zoomPosition = decodeNibbles(b + 2);
                    decoded = true;
                }
                break;
            default:
                break;
            }
        }
        if (!decoded) active.setDataMissed(true);
        active.setPendingInquiry(0);
    }
    if (!active.noSteps()) {
        if (!runNextStep()) active.reset();
        return;
    }
    endActive(StatusDone, {});
    startNextCommand();
}

void VISCAControl::handleLinkError(const std::string& text) {
    std::lock_guard<std::mutex> guard(stateLock);
    state_ = StateLinkLost;
    link->close();
    pushReply(statusRecord(StatusLinkLost, text));
    active.reset();
    settling = false;
    ++deadlineToken;
}

bool VISCAControl::writePacket(VISCAPacket& packet) {
    int n = link->write(&packet, cameraAddress);
    if (n > 0 && n == packet.byteCount) return true;
    VISCACommand r = active.data();
    r.kind = active.kind();
    r.vendorId = r.modelId = r.romVersion = r.socketNumber = 0;
    r.status = StatusFailed;
    r.message = link->lastError();
    pushReply(std::move(r));
    return false;
}

void VISCAControl::pushReply(VISCACommand reply) {
    std::lock_guard<std::mutex> guard(replyLock);
    replies.push_back(std::move(reply));
}

VISCACommand VISCAControl::takeOldestReply() {
    std::lock_guard<std::mutex> guard(replyLock);
    if (replies.empty()) return {};
    VISCACommand r = std::move(replies.front());
    replies.pop_front();
    return r;
}

VISCACommand VISCAControl::takeNewestReply() {
    std::lock_guard<std::mutex> guard(replyLock);
    if (replies.empty()) return {};
    VISCACommand r = std::move(replies.back());
    replies.pop_back();
    return r;
}

int VISCAControl::replyCount() {
    std::lock_guard<std::mutex> guard(replyLock);
    return static_cast<int>(replies.size());
}

void VISCAControl::clearReplies() {
    std::lock_guard<std::mutex> guard(replyLock);
    replies.clear();
}

void VISCAControl::clearCommands() {
    std::lock_guard<std::mutex> guard(commandLock);
    commands.clear();
}

int VISCAControl::queuedCount() {
    std::lock_guard<std::mutex> guard(commandLock);
    return static_cast<int>(commands.size());
}

// ---- packet builders: payload from the second byte on; the link adds header and terminator.

bool VISCAControl::sendPayload(std::initializer_list<uint8_t> payload) {
    VISCAPacket packet;
    int i = 1;
    for (uint8_t byte : payload) packet.bytes[i++] = byte;
    packet.byteCount = i;
    return writePacket(packet);
}

bool VISCAControl::sendPosition(std::initializer_list<uint8_t> head, std::initializer_list<int16_t> values) {
    VISCAPacket packet;
    int i = 1;
    for (uint8_t byte : head) packet.bytes[i++] = byte;
    for (int16_t v : values) {
        for (int shift : {12, 8, 4, 0}) packet.bytes[i++] = nibble(v, shift);
    }
    packet.byteCount = i;
    return writePacket(packet);
}

static uint8_t low(int v) { return static_cast<uint8_t>(v & 0xFF); }

bool VISCAControl::sendVersionInquiry() {
    active.setPendingInquiry(1);
    return sendPayload({0x09, 0x00, 0x02});
}
bool VISCAControl::sendInterfaceClear() { return sendPayload({0x01, 0x00, 0x01}); }
bool VISCAControl::sendCameraIdInquiry() { return sendPayload({0x09, 0x04, 0x22}); }
bool VISCAControl::sendDriveUp(int w) { return sendPayload({0x01, 0x06, 0x01, 0x00, low(w), 0x03, 0x01}); }
bool VISCAControl::sendDriveDown(int w) { return sendPayload({0x01, 0x06, 0x01, 0x00, low(w), 0x03, 0x02}); }
bool VISCAControl::sendDriveLeft(int v) { return sendPayload({0x01, 0x06, 0x01, low(v), 0x00, 0x01, 0x03}); }
bool VISCAControl::sendDriveRight(int v) { return sendPayload({0x01, 0x06, 0x01, low(v), 0x00, 0x02, 0x03}); }
bool VISCAControl::sendDriveUpLeft(int v, int w) {
    return sendPayload({0x01, 0x06, 0x01, low(v), low(w), 0x01, 0x01});
}
bool VISCAControl::sendDriveUpRight(int v, int w) {
    return sendPayload({0x01, 0x06, 0x01, low(v), low(w), 0x02, 0x01});
}
bool VISCAControl::sendDriveDownLeft(int v, int w) {
    return sendPayload({0x01, 0x06, 0x01, low(v), low(w), 0x01, 0x02});
}
bool VISCAControl::sendDriveDownRight(int v, int w) {
    return sendPayload({0x01, 0x06, 0x01, low(v), low(w), 0x02, 0x02});
}
bool VISCAControl::sendDriveStop() { return sendPayload({0x01, 0x06, 0x01, 0x00, 0x00, 0x03, 0x03}); }
bool VISCAControl::sendHome() { return sendPayload({0x01, 0x06, 0x04}); }
bool VISCAControl::sendRelativeMove(int16_t pan, int16_t tilt) {
    return sendPosition({0x01, 0x06, 0x03, 0x18, 0x14}, {pan, tilt});
}
bool VISCAControl::sendAbsoluteMove(int16_t pan, int16_t tilt) {
    return sendPosition({0x01, 0x06, 0x02, 0x18, 0x14}, {pan, tilt});
}
bool VISCAControl::sendPanTiltPositionInquiry() {
    active.setPendingInquiry(3);
    return sendPayload({0x09, 0x06, 0x12});
}
bool VISCAControl::sendZoomTele(int p) { return sendPayload({0x01, 0x04, 0x07, uint8_t(0x20 | zoomSpeedNibble(p))}); }
bool VISCAControl::sendZoomWide(int p) { return sendPayload({0x01, 0x04, 0x07, uint8_t(0x30 | zoomSpeedNibble(p))}); }
bool VISCAControl::sendZoomStop() { return sendPayload({0x01, 0x04, 0x07, 0x00}); }
bool VISCAControl::sendZoomPositionInquiry() {
    active.setPendingInquiry(2);
    return sendPayload({0x09, 0x04, 0x47});
}
bool VISCAControl::sendZoomDirect(int16_t zoom) { return sendPosition({0x01, 0x04, 0x47}, {zoom}); }
bool VISCAControl::sendMemorySet(int n) { return sendPayload({0x01, 0x04, 0x3F, 0x01, low(n)}); }
bool VISCAControl::sendMemoryReset(int n) { return sendPayload({0x01, 0x04, 0x3F, 0x00, low(n)}); }
bool VISCAControl::sendMemoryRecall(int n) { return sendPayload({0x01, 0x04, 0x3F, 0x02, low(n)}); }
