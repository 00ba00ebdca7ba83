#pragma once
// The VISCA command engine: runs queued commands one at a time on camera
// address 1, one packet per step, each after the camera finished the previous.
#include "ComPortEnumerator.h"
#include "VISCACommand.h"
#include "VISCAPacket.h"
#include "VISCASerialLink.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class ActiveCommand {
public:
    using Step = std::function<bool()>;

    // Back to idle; the version fields are kept from command to command.
    void reset();

    int32_t kind() const { return kind_; }
    void setKind(int32_t k) { kind_ = k; }
    int stage() const { return stage_; }
    void setStage(int s) { stage_ = s; }
    int pendingInquiry() const { return pendingInquiry_; }
    void setPendingInquiry(int p) { pendingInquiry_ = p; }
    bool ackSeen() const { return ackSeen_; }
    void setAckSeen(bool a) { ackSeen_ = a; }
    // A step of an inquiry ended without its data: the reply holds no answer.
    bool dataMissed() const { return dataMissed_; }
    void setDataMissed(bool m) { dataMissed_ = m; }

    VISCACommand& data() { return data_; }   // data and version fields only
    std::deque<Step>& steps() { return steps_; }
    bool noSteps() const { return steps_.empty(); }

private:
    int32_t kind_ = 0;
    VISCACommand data_;
    int stage_ = 0;
    int pendingInquiry_ = 0;
    bool ackSeen_ = false;
    bool dataMissed_ = false;
    std::deque<Step> steps_;
};

class VISCAControl : public VISCALinkOwner {
public:
    enum State { StateNew = 0, StateOpenFailed = 1, StateLinkLost = 2, StateConnected = 3 };

    // Time a step may wait for any answer, and for its completion after the acknowledgement.
    // After a time-out the engine writes nothing until the camera has been quiet
    // for the reply time (at most settleLimit reply times), dropping what it sends
    // meanwhile: those are late answers to the packet that timed out, and taking
    // them for the next packet's would put every later answer one packet off.
    static constexpr std::chrono::milliseconds defaultReplyTimeout{1000};
    static constexpr int settleLimit = 3;
    static constexpr std::chrono::milliseconds defaultCompletionTimeout{10000};
    // Queued commands beyond this drop the oldest.
    static constexpr std::size_t maxQueuedCommands = 32;

    VISCAControl();                  // the first port the system lists
    explicit VISCAControl(int comPort);
    // Any port name or device path; for tools and tests.
    explicit VISCAControl(const std::string& portName);
    ~VISCAControl();
    VISCAControl(const VISCAControl&) = delete;
    VISCAControl& operator=(const VISCAControl&) = delete;

    bool isConnected() const { return state_.load() == StateConnected; }
    int state() const { return state_.load(); }
    void clearCommands();
    void clearReplies();
    VISCACommand takeOldestReply();
    void queueCommand(VISCACommand command);
    VISCACommand takeNewestReply();
    int replyCount();
    int queuedCount();

    void setTimeouts(std::chrono::milliseconds reply, std::chrono::milliseconds completion);

    // Packet builders: each writes one packet and returns true when it went out whole.
    bool sendVersionInquiry();
    bool sendInterfaceClear();
    bool sendCameraIdInquiry();
    bool sendDriveUp(int w);
    bool sendDriveDown(int w);
    bool sendDriveLeft(int v);
    bool sendDriveRight(int v);
    bool sendDriveUpLeft(int v, int w);
    bool sendDriveUpRight(int v, int w);
    bool sendDriveDownLeft(int v, int w);
    bool sendDriveDownRight(int v, int w);
    bool sendDriveStop();
    bool sendHome();
    bool sendRelativeMove(int16_t pan, int16_t tilt);
    bool sendAbsoluteMove(int16_t pan, int16_t tilt);
    bool sendPanTiltPositionInquiry();
    bool sendZoomTele(int p);
    bool sendZoomWide(int p);
    bool sendZoomStop();
    bool sendZoomPositionInquiry();
    bool sendZoomDirect(int16_t zoom);
    bool sendMemorySet(int n);
    bool sendMemoryReset(int n);
    bool sendMemoryRecall(int n);

    // From the link's I/O thread (any thread is safe: all run under stateLock).
    void handleReply(const VISCAPacket& received) override;
    void handleLinkError(const std::string& text) override;
    void handleTimeout(uint64_t token) override;

private:
    void open(const std::string& portName);

    // These with stateLock held.
    void startNextCommand();
    bool runNextStep();
    void endActive(int32_t status, const std::string& message);
    void armDeadline(std::chrono::milliseconds after);
    void settle();
    // The reply in a received packet, without the line noise before it; false
    // when the packet is noise as a whole.
    bool findReply(const VISCAPacket& received, VISCAPacket& reply) const;

    bool writePacket(VISCAPacket& packet);
    bool sendPayload(std::initializer_list<uint8_t> payload);
    bool sendPosition(std::initializer_list<uint8_t> head, std::initializer_list<int16_t> values);
    void pushReply(VISCACommand reply);

    ComPortEnumerator portList;
    std::unique_ptr<VISCASerialLink> link;
    int cameraAddress = 1;
    std::atomic<int> state_{StateNew};
    ActiveCommand active;
    std::mutex stateLock, commandLock, replyLock;
    std::deque<VISCACommand> commands;
    std::deque<VISCACommand> replies;
    std::chrono::milliseconds replyTimeout = defaultReplyTimeout;
    std::chrono::milliseconds completionTimeout = defaultCompletionTimeout;
    uint64_t deadlineToken = 0;   // stateLock; identifies the armed deadline
    bool settling = false;        // stateLock; waiting for the line to go quiet after a time-out
    std::chrono::steady_clock::time_point settleEnd;
};
