#pragma once
// The VISCA engine's command and reply record, copied by value.
#include <cstdint>
#include <string>

enum VISCACommandKind : int32_t {
    VersionInquiry = 1,
    PanTiltPositionInquiry = 2,
    PanTiltAbsoluteMove = 3,
    PtzPositionInquiry = 4,
    PtzAbsoluteMove = 5,
    MemorySet = 6,
    MemoryReset = 7,
    MemoryRecall = 8,
    PanTiltDrive = 9,
    ZoomDrive = 10,
    ZoomPositionInquiry = 11,
    ZoomDirect = 12,
    PanTiltHome = 13,
    PtzStop = 14,
    CameraIdInquiry = 15,
};

enum VISCAReplyStatus : int32_t {
    StatusFailed = 1,
    StatusLinkLost = 2,
    StatusDone = 3,
};

struct VISCACommand {
    int16_t panSpeed = 0;      // PanTiltDrive: negative left, positive right
    int16_t tiltSpeed = 0;     // PanTiltDrive: negative up, positive down
    int16_t panPosition = 0;
    int16_t tiltPosition = 0;
    int16_t zoomSpeed = 0;     // ZoomDrive: negative tele, 0 or positive wide
    int16_t zoomPosition = 0;
    int16_t memoryNumber = 0;
    int32_t kind = 0;          // in a reply: kind answered, 0 for the engine's own records
    int32_t status = 0;        // replies only
    int32_t vendorId = 0;      // replies: from the latest version inquiry
    int32_t modelId = 0;
    int32_t romVersion = 0;
    int32_t socketNumber = 0;
    std::string message;       // replies: error text of a failed reply
};
