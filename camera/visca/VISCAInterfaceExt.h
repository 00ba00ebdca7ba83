/*
 * Adapts the VISCA command engine to PTZInterface by forwarding each call to a VISCAControl owned
 * here, so the engine lives and dies with this object.
 */
#pragma once
#include "PTZInterface.h"
#include "VISCAControl.h"

class VISCAInterfaceExt : public PTZInterface {
public:
    VISCAInterfaceExt() = default;
    explicit VISCAInterfaceExt(int comPort) : control(comPort) {}
    explicit VISCAInterfaceExt(const std::string& portName) : control(portName) {}

    bool isConnected() override { return control.isConnected(); }
    void clearCommands() override { control.clearCommands(); }
    void clearReplies() override { control.clearReplies(); }
    VISCACommand takeOldestReply() override { return control.takeOldestReply(); }
    /* The command arrives by value, so it is moved on rather than copied a second time. */
    void queueCommand(VISCACommand command) override { control.queueCommand(std::move(command)); }
    VISCACommand takeNewestReply() override { return control.takeNewestReply(); }
    int replyCount() override { return control.replyCount(); }

    /* Reaches the engine's packet builders, timeouts and state, which PTZInterface lacks; the
       reference lives only as long as this object. */
    VISCAControl& engine() { return control; }

private:
    VISCAControl control;
};
