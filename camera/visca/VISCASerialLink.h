#pragma once
// Byte transport of the VISCA engine on one serial port: framed synchronous
// writes, asynchronous reads cut into packets at 0xFF on an I/O thread of its own.
#include "VISCAPacket.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// What the link reports to; called on the I/O thread with the link's lock released.
class VISCALinkOwner {
public:
    virtual void handleReply(const VISCAPacket& packet) = 0;
    virtual void handleLinkError(const std::string& text) = 0;
    // A deadline armed with armTimer passed without being re-armed or cancelled.
    virtual void handleTimeout(uint64_t token) = 0;

protected:
    ~VISCALinkOwner() = default;
};

class VISCASerialLink {
public:
    explicit VISCASerialLink(VISCALinkOwner* owner);
    ~VISCASerialLink();
    VISCASerialLink(const VISCASerialLink&) = delete;
    VISCASerialLink& operator=(const VISCASerialLink&) = delete;

    // name is a COM name ("COM3", resolved through the port map) or a device path.
    bool open(const std::string& name);
    // Cancels and closes the port and lets the I/O thread end; never waits for it,
    // so it may run on the I/O thread itself.
    void close();
    // close, then join the I/O thread (never from the I/O thread).
    void closeAndWait();
    bool isOpen();
    // Frames the packet in place (header 0x80|address, terminator) and writes it;
    // returns the number of bytes written.
    int write(VISCAPacket* packet, int address);
    std::string lastError();

    // One deadline at a time: arming replaces the previous one.
    void armTimer(std::chrono::milliseconds after, uint64_t token);
    void cancelTimer();

    static constexpr uint8_t terminator = 0xFF;
    // Write bound: per byte plus a constant, as the port's write time-outs give.
    static constexpr int writeMsPerByte = 500;
    static constexpr int writeMsConstant = 1000;

private:
    void startRead();   // link lock held
    void handleRead(const boost::system::error_code& error, std::size_t n);
    void closeLocked();

    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread ioThread_;
    std::mutex lock_;
    std::string lastError_;
    std::unique_ptr<boost::asio::serial_port> port_;
    std::unique_ptr<boost::asio::steady_timer> timer_;
    uint8_t readBuffer_[VISCAPacket::capacity] = {};
    VISCAPacketCollector packet_;
    VISCALinkOwner* owner_;
};
