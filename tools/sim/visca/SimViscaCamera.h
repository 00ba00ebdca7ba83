#pragma once
// A simulated VISCA camera on the far end of a pseudo-terminal pair.
//
// The engine under test opens path() (directly, or as a COM name through the
// port map: see ScopedComPortMap and mapAs). The camera acknowledges (90 41 FF)
// and completes (90 51 FF) commands, answers the pan/tilt, zoom and version
// inquiries from its own position, and can stay silent, acknowledge only,
// answer with an error, split or join its replies, send any bytes (also glued
// to the front of a chosen reply, as line noise does), close its end, and
// records every byte it receives. Like a real camera it can also send
// packets nobody asked for (a Network Change), take its time over a move
// (acknowledge at once, complete when it stops) and answer a packet late,
// after which it answers the packets received meanwhile in their order.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorkel::sim {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

class SimViscaCamera {
public:
    enum class Mode {
        Normal,    // acknowledge and complete commands, answer inquiries
        Silent,    // answer nothing
        AckOnly,   // acknowledge commands, never complete them
        Error,     // answer every packet with 90 60 02 FF
    };

    struct Position {
        int16_t pan = 0, tilt = 0, zoom = 0;
        bool operator==(const Position&) const = default;
    };

    // What a camera sends unasked when it powers up or its address changes
    // (X0 38 FF, X = 8 + its address), and the same from the broadcast address.
    static const Bytes networkChange;
    static const Bytes broadcastNetworkChange;

    struct Event {
        Clock::time_point at;
        bool received;   // true: a packet from the engine; false: bytes the camera wrote
        Bytes bytes;
    };

    // Scripted answers: given a received packet, the writes to make (one write
    // call each), or std::nullopt for the answer the mode gives.
    using Responder = std::function<std::optional<std::vector<Bytes>>(const Bytes& packet)>;

    SimViscaCamera();   // throws std::runtime_error when no pty can be made
    ~SimViscaCamera();
    SimViscaCamera(const SimViscaCamera&) = delete;
    SimViscaCamera& operator=(const SimViscaCamera&) = delete;

    const std::string& path() const { return path_; }
    // Points COM<n> of the current port map folder at this camera.
    bool mapAs(int comNumber) const;

    void setMode(Mode mode);
    void setResponder(Responder responder);
    void setJoinReplies(bool join);     // acknowledgement and completion in one write
    void setSplitReplies(bool split);   // every reply byte by byte, 2 ms apart
    void setPosition(int16_t pan, int16_t tilt, int16_t zoom);
    void position(int16_t& pan, int16_t& tilt, int16_t& zoom) const;
    // Called on the camera's thread for every packet received (after recording it).
    void setPacketObserver(std::function<void(const Bytes&)> observer);

    // Commands are acknowledged at once and completed only after delay (a
    // move that takes that long); the camera stands at a move's new position
    // from its completion on. Inquiries are still answered at once. 0: at once.
    void setCompletionDelay(std::chrono::milliseconds delay);
    // The answer to the next packet that starts with head goes out after
    // delay; answers to packets received meanwhile wait behind it.
    void answerLate(const Bytes& head, std::chrono::milliseconds delay);
    // Sends unasked right before the answer to the next packet that starts with head.
    void sendBeforeNextAnswer(const Bytes& head, Bytes unasked);
    // Glues noise to the front of a reply, in the same write: the first reply
    // that starts with replyHead in the answer to the next packet that starts
    // with head (a completion held back by setCompletionDelay is not one).
    void glueToNextAnswer(const Bytes& head, const Bytes& replyHead, Bytes noise);
    // Every position the camera has stood at, oldest first; clearing keeps
    // only the present one.
    std::vector<Position> positionHistory() const;
    void clearPositionHistory();

    void send(const Bytes& bytes);   // raw bytes to the engine
    void closeFarEnd();              // the engine's next read fails

    Bytes received() const;
    std::vector<Bytes> packets() const;   // received bytes cut after each 0xFF
    std::vector<Event> events() const;
    void clearReceived();
    bool waitForPackets(std::size_t count, std::chrono::milliseconds timeout) const;

    // Built-in answers of a normal camera to one packet.
    std::vector<Bytes> defaultAnswer(const Bytes& packet);

private:
    // A write that waits for its time, and the position it brings (a completion).
    struct Scheduled {
        Clock::time_point due;
        uint64_t order;
        Bytes bytes;
        std::optional<Position> position;
    };

    void run();
    void handlePacket(const Bytes& packet);
    void writeAll(const Bytes& bytes);
    void closeLocked();
    void moveToLocked(Position p);
    void scheduleLocked(Clock::time_point due, Bytes bytes, std::optional<Position> position = {});
    void writeDue();
    std::chrono::milliseconds untilNextDue() const;

    int master_ = -1;
    int slave_ = -1;
    bool running_ = true;           // the reader thread
    bool stopping_ = false;
    bool closeRequested_ = false;   // the reader closes the pty on its next round
    int wake_[2] = {-1, -1};
    std::string path_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    Mode mode_ = Mode::Normal;
    Responder responder_;
    std::function<void(const Bytes&)> observer_;
    bool join_ = false;
    bool split_ = false;
    int16_t pan_ = 0, tilt_ = 0, zoom_ = 0;
    std::vector<Position> history_{Position{}};
    std::chrono::milliseconds completionDelay_{0};
    std::optional<std::pair<Bytes, std::chrono::milliseconds>> late_;
    // One-shot writes before an answer, by the head of the packet answered:
    // a write of their own, or glued to the reply that starts with reply.
    struct Insertion {
        Bytes head;
        std::optional<Bytes> reply;
        Bytes bytes;
    };
    std::vector<Insertion> before_;
    Clock::time_point busyUntil_{};   // answers wait for a late one until then
    std::vector<Scheduled> scheduled_;
    uint64_t scheduledCount_ = 0;
    Bytes received_;
    Bytes partial_;
    std::vector<Event> events_;
    std::thread thread_;
};

// A private COM port map for one test: a fresh folder named by the map
// environment variable, and an empty system list unless told otherwise, so
// that the machine's own ports play no part. Restores both on destruction.
class ScopedComPortMap {
public:
    explicit ScopedComPortMap(bool hideSystemPorts = true);
    ~ScopedComPortMap();
    ScopedComPortMap(const ScopedComPortMap&) = delete;
    ScopedComPortMap& operator=(const ScopedComPortMap&) = delete;
    const std::string& folder() const { return folder_; }

private:
    std::string root_, folder_;
    std::string oldMap_, oldSysfs_;
    bool hadMap_ = false, hadSysfs_ = false;
};

std::string toHex(const Bytes& bytes);

}  // namespace vorkel::sim
