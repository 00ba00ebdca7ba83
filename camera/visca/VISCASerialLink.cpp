#include "VISCASerialLink.h"

#include "ComPortMap.h"
#include "serial_port.h"

#include <boost/system/system_error.hpp>

#include <algorithm>

namespace asio = boost::asio;

VISCASerialLink::VISCASerialLink(VISCALinkOwner* owner) : owner_(owner) {}

VISCASerialLink::~VISCASerialLink() { closeAndWait(); }

bool VISCASerialLink::open(const std::string& name) {
    // A thread left from an earlier open and close has nothing to do any more;
    // wait for it (without the lock, which its last handler may still want)
    // before the service runs again.
    if (!isOpen() && ioThread_.joinable() && ioThread_.get_id() != std::this_thread::get_id()) ioThread_.join();
    std::lock_guard<std::mutex> guard(lock_);
    lastError_.clear();
    if (port_) {
        lastError_ = "Port already created";
        return false;
    }
    if (ioThread_.joinable()) {   // reopened from its own I/O thread, which is still running
        lastError_ = "Port still closing";
        return false;
    }
    io_.restart();

    port_ = std::make_unique<asio::serial_port>(io_);
    boost::system::error_code ec;
    port_->open(vorkel::resolveComPort(name), ec);
    if (!ec) {
        if (int code = vorkel::lockSerialDevice(port_->native_handle())) {
            ec.assign(code, boost::system::system_category());
        }
    }
    if (ec) {
        lastError_ = ec.message();
        return false;
    }
    if (!vorkel::setSerialTimeouts(port_->native_handle())) {
        lastError_ = "Set timeouts failing";
        return false;
    }
    // Settings the device refuses are passed over, as a real port may lack some.
    port_->set_option(asio::serial_port::baud_rate(9600), ec);
    port_->set_option(asio::serial_port::character_size(8), ec);
    port_->set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none), ec);
    port_->set_option(asio::serial_port::parity(asio::serial_port::parity::none), ec);
    port_->set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one), ec);

    try {
        timer_ = std::make_unique<asio::steady_timer>(io_);
        work_.emplace(io_.get_executor());
        // The thread only runs the service; at its end it touches nothing that
        // needs the dynamic loader, so it can be joined while the library is unloaded.
        ioThread_ = std::thread([this] {
            try {
                io_.run();
            } catch (...) {
            }
        });
    } catch (const std::exception& e) {   // no thread or no memory: the port stays unusable
        lastError_ = e.what();
        work_.reset();
        return false;
    }
    packet_.clear();
    startRead();
    return true;
}

void VISCASerialLink::startRead() {
    port_->async_read_some(asio::buffer(readBuffer_),
                           [this](const boost::system::error_code& e, std::size_t n) { handleRead(e, n); });
}

void VISCASerialLink::handleRead(const boost::system::error_code& error, std::size_t n) {
    std::unique_lock<std::mutex> guard(lock_);
    if (error || !port_) {
        guard.unlock();
        owner_->handleLinkError(error ? error.message() : std::string("Port closed"));
        return;
    }
    n = std::min<std::size_t>(n, sizeof readBuffer_);
    for (std::size_t i = 0; i < n; ++i) {
        if (!packet_.add(readBuffer_[i])) continue;
        VISCAPacket copy = packet_.packet();
        guard.unlock();
        owner_->handleReply(copy);
        guard.lock();
        if (!port_) return;   // the owner closed the link meanwhile
    }
    startRead();
}

int VISCASerialLink::write(VISCAPacket* packet, int address) {
    std::lock_guard<std::mutex> guard(lock_);
    // The terminator must fit behind the payload.
    if (!packet || packet->byteCount <= 0 || packet->byteCount >= VISCAPacket::capacity) {
        lastError_ = "Incorrect packet length";
        return 0;
    }
    packet->bytes[0] = static_cast<uint8_t>(0x80 | address);
    packet->bytes[packet->byteCount] = terminator;
    packet->byteCount += 1;
    if (!port_ || !port_->is_open()) return 0;
    int code = 0;
    int n = vorkel::boundedWrite(port_->native_handle(), packet->bytes, packet->byteCount, writeMsPerByte,
                                 writeMsConstant, code);
    if (code) lastError_ = boost::system::error_code(code, boost::system::system_category()).message();
    return n;
}

std::string VISCASerialLink::lastError() {
    std::lock_guard<std::mutex> guard(lock_);
    return lastError_;
}

bool VISCASerialLink::isOpen() {
    std::lock_guard<std::mutex> guard(lock_);
    return port_ && port_->is_open();
}

void VISCASerialLink::armTimer(std::chrono::milliseconds after, uint64_t token) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!timer_ || !port_) return;
    timer_->expires_after(after);
    timer_->async_wait([this, token](const boost::system::error_code& e) {
        if (!e) owner_->handleTimeout(token);
    });
}

void VISCASerialLink::cancelTimer() {
    std::lock_guard<std::mutex> guard(lock_);
    if (timer_) timer_->cancel();
}

void VISCASerialLink::close() {
    std::lock_guard<std::mutex> guard(lock_);
    closeLocked();
}

void VISCASerialLink::closeLocked() {
    boost::system::error_code ignored;
    if (port_) {
        if (port_->is_open()) {
            port_->cancel(ignored);
            port_->close(ignored);
        }
        port_.reset();
    }
    if (timer_) timer_->cancel();
    work_.reset();
    io_.stop();
}

void VISCASerialLink::closeAndWait() {
    close();
    if (ioThread_.joinable()) {
        if (ioThread_.get_id() == std::this_thread::get_id()) {
            ioThread_.detach();   // destroyed from its own handler: it ends by itself
        } else {
            ioThread_.join();
        }
    }
    std::lock_guard<std::mutex> guard(lock_);
    timer_.reset();
}
