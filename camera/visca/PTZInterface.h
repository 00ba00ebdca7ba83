#pragma once
// Abstract camera-command interface between the position loop and the VISCA engine.
#include "VISCACommand.h"

class PTZInterface {
public:
    virtual ~PTZInterface() = default;
    virtual bool isConnected() = 0;
    virtual void clearCommands() = 0;
    virtual void clearReplies() = 0;
    virtual VISCACommand takeOldestReply() = 0;
    virtual void queueCommand(VISCACommand command) = 0;
    virtual VISCACommand takeNewestReply() = 0;
    virtual int replyCount() = 0;
};

// Both return an object the caller owns and deletes; null when it cannot be made.
// The first takes the first serial port the system lists ("Auto"); the second
// opens "COM" followed by comPort, resolved through the COM port map.
PTZInterface* createVISCAInterface();
PTZInterface* createVISCAInterface(int comPort);
