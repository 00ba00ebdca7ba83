// The report-descriptor parser on real descriptors and on damaged ones.
#include "HidDevice.h"
#include "platform/HidReportDescriptor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What Windows builds from a descriptor: its capabilities in the order of its
// preparsed data, and its report byte lengths.
enum CapKind : bool { Val = false, Btn = true };

// One capability as Windows' preparsed data describes it; expectWindowsCaps compares a parsed
// HidCapability against it field by field.
struct WindowsCap {
    // Input, Output or Feature, which is also the index into reportByteLength and
    // HidDescriptorInfo::caps.
    HIDP_REPORT_TYPE type;
    // 0 for descriptors without report ids, as in the mouse and the small cases.
    uint8_t reportId;
    uint16_t usagePage;
    // When set, usage..usageMax and dataIndex..dataIndexMax span a run of usages in one cap;
    // otherwise each pair holds a single value.
    bool isRange;
    // dataIndex counts from 0 again in each report type, as the Output and Feature rows in the
    // tables show.
    uint16_t usage, usageMax, dataIndex, dataIndexMax;
    uint16_t bytePosition;  // byte 0 is the report id
    // The bit within the byte at bytePosition where the first field starts.
    uint8_t bitPosition;
    // bitSize is one field's width; reportCount is how many fields the cap covers.
    uint32_t bitSize, reportCount;
    CapKind kind;
    bool isArray;
    bool isConstant;  // Windows' IsPadding
    // Windows' BitField, compared as a whole.
    uint16_t bitField;
    // Compared only for value caps and arrays; see expectWindowsCaps.
    int32_t logicalMin, logicalMax;  // Windows gives a variable button's as 0..0
};

// One device's descriptor with the report lengths and caps Windows derives from it.
struct WindowsCase {
    const char *device;
    Bytes descriptor;
    // Indexed Input, Output, Feature. Each length includes the leading report id byte and is 0 for
    // a type the descriptor has no report of.
    uint16_t reportByteLength[3];
    // In Windows' order: all Input caps, then Output, then Feature, as expectWindowsCaps joins
    // them.
    std::vector<WindowsCap> caps;
};

// Real devices: the descriptors and the caps Windows' preparsed data holds for
// them, copied from hidapi's Windows test data (libusb/hidapi, windows/test/data,
// BSD licence).
const WindowsCase kRealDevices[] = {
    {"Plantronics Blackwire 3220, telephony headset collection",
     {0x05, 0x0B, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x08, 0x15, 0x00, 0x25, 0x01, 0x09, 0x2F, 0x75, 0x01,
      0x95, 0x01, 0x81, 0x06, 0x09, 0x20, 0x09, 0x21, 0x75, 0x01, 0x95, 0x02, 0x81, 0x22, 0x95, 0x05,
      0x81, 0x01, 0x05, 0x08, 0x85, 0x09, 0x09, 0x09, 0x95, 0x01, 0x91, 0x22, 0x95, 0x07, 0x91, 0x01,
      0x85, 0x17, 0x09, 0x17, 0x95, 0x01, 0x91, 0x22, 0x95, 0x07, 0x91, 0x01, 0x85, 0x18, 0x09, 0x18,
      0x95, 0x01, 0x91, 0x22, 0x95, 0x07, 0x91, 0x01, 0x85, 0x1E, 0x09, 0x1E, 0x95, 0x01, 0x91, 0x22,
      0x95, 0x07, 0x91, 0x01, 0x85, 0x20, 0x09, 0x20, 0x95, 0x01, 0x91, 0x22, 0x95, 0x07, 0x91, 0x01,
      0x85, 0x2A, 0x09, 0x2A, 0x95, 0x01, 0x91, 0x22, 0x95, 0x07, 0x91, 0x01, 0xC0,},
     {2, 2, 0},
     {
      {HidP_Input, 0x08, 0x000B, false, 0x002F, 0x002F, 0, 0, 1, 0, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Input, 0x08, 0x000B, false, 0x0021, 0x0021, 1, 1, 1, 2, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Input, 0x08, 0x000B, false, 0x0020, 0x0020, 2, 2, 1, 1, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Output, 0x09, 0x0008, false, 0x0009, 0x0009, 0, 0, 1, 0, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Output, 0x17, 0x0008, false, 0x0017, 0x0017, 1, 1, 1, 0, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Output, 0x18, 0x0008, false, 0x0018, 0x0018, 2, 2, 1, 0, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Output, 0x1E, 0x0008, false, 0x001E, 0x001E, 3, 3, 1, 0, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Output, 0x20, 0x0008, false, 0x0020, 0x0020, 4, 4, 1, 0, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Output, 0x2A, 0x0008, false, 0x002A, 0x002A, 5, 5, 1, 0, 1, 1, Btn, false, false, 0x22, 0, 0},
     }},
    {"Plantronics Blackwire 3220, consumer control collection",
     {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x25, 0x01, 0x09, 0xE9, 0x09, 0xEA,
      0x75, 0x01, 0x95, 0x02, 0x81, 0x06, 0x95, 0x06, 0x81, 0x01, 0x85, 0x02, 0x05, 0x0C, 0x09, 0x00,
      0x95, 0x10, 0x81, 0x02, 0x85, 0x04, 0x09, 0x00, 0x75, 0x08, 0x95, 0x24, 0x91, 0x02, 0x85, 0x05,
      0x09, 0x00, 0x95, 0x20, 0x81, 0x02, 0x85, 0x06, 0x09, 0x00, 0x95, 0x24, 0x91, 0x02, 0x85, 0x07,
      0x09, 0x00, 0x95, 0x20, 0x81, 0x02, 0xC0,},
     {33, 37, 0},
     {
      {HidP_Input, 0x01, 0x000C, false, 0x00EA, 0x00EA, 0, 0, 1, 1, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Input, 0x01, 0x000C, false, 0x00E9, 0x00E9, 1, 1, 1, 0, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Input, 0x02, 0x000C, false, 0x0000, 0x0000, 2, 2, 1, 0, 1, 16, Btn, false, false, 0x02, 0, 0},
      {HidP_Input, 0x05, 0x000C, false, 0x0000, 0x0000, 3, 3, 1, 0, 8, 32, Val, false, false, 0x02, 0, 1},
      {HidP_Input, 0x07, 0x000C, false, 0x0000, 0x0000, 4, 4, 1, 0, 8, 32, Val, false, false, 0x02, 0, 1},
      {HidP_Output, 0x04, 0x000C, false, 0x0000, 0x0000, 0, 0, 1, 0, 8, 36, Val, false, false, 0x02, 0, 1},
      {HidP_Output, 0x06, 0x000C, false, 0x0000, 0x0000, 1, 1, 1, 0, 8, 36, Val, false, false, 0x02, 0, 1},
     }},
    {"Plantronics Blackwire 3220, vendor collection 0xFFA0",
     {0x06, 0xA0, 0xFF, 0x09, 0x03, 0xA1, 0x01, 0x85, 0x03, 0x09, 0x30, 0x75, 0x08, 0x95, 0x20, 0x91,
      0x02, 0x85, 0x03, 0x09, 0x30, 0x75, 0x08, 0x95, 0x20, 0x81, 0x02, 0x85, 0x14, 0x09, 0xB1, 0x09,
      0xB2, 0x09, 0xB5, 0x09, 0xB7, 0x09, 0xB3, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x05, 0x81,
      0x06, 0x95, 0x03, 0x81, 0x01, 0x85, 0x15, 0x09, 0x8C, 0x15, 0x00, 0x27, 0xFF, 0xFF, 0x00, 0x00,
      0x75, 0x10, 0x95, 0x01, 0x81, 0x22, 0x85, 0x19, 0x09, 0x8D, 0x09, 0x8F, 0x09, 0x9E, 0x09, 0xDC,
      0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x04, 0x91, 0x22, 0x09, 0xD2, 0x09, 0xD9, 0x15, 0x00,
      0x25, 0x01, 0x75, 0x01, 0x95, 0x02, 0x91, 0x06, 0x95, 0x02, 0x91, 0x01, 0x85, 0x1A, 0x09, 0xB5,
      0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01, 0x91, 0x22, 0x95, 0x07, 0x91, 0x01, 0x85, 0x1B,
      0x09, 0xCF, 0x09, 0xB5, 0x75, 0x01, 0x95, 0x02, 0xB1, 0x22, 0x09, 0xDE, 0x75, 0x01, 0x95, 0x01,
      0xB1, 0x23, 0x09, 0xD8, 0x95, 0x01, 0xB1, 0x22, 0x95, 0x04, 0xB1, 0x01, 0x09, 0x09, 0x09, 0x17,
      0x09, 0x18, 0x09, 0x1E, 0x09, 0x20, 0x09, 0x2A, 0x75, 0x01, 0x95, 0x06, 0xB1, 0x22, 0x95, 0x02,
      0xB1, 0x01, 0x85, 0x1F, 0x09, 0x9C, 0x75, 0x01, 0x95, 0x01, 0x81, 0x06, 0x95, 0x07, 0x81, 0x01,
      0xC0,},
     {33, 33, 3},
     {
      // Report 3 comes before any Logical Minimum or Maximum: Windows gives it
      // 0..1 all the same; the parser gives the undeclared range as 0..0.
      {HidP_Input, 0x03, 0xFFA0, false, 0x0030, 0x0030, 0, 0, 1, 0, 8, 32, Val, false, false, 0x02, 0, 0},
      {HidP_Input, 0x14, 0xFFA0, false, 0x00B3, 0x00B3, 1, 1, 1, 4, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Input, 0x14, 0xFFA0, false, 0x00B7, 0x00B7, 2, 2, 1, 3, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Input, 0x14, 0xFFA0, false, 0x00B5, 0x00B5, 3, 3, 1, 2, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Input, 0x14, 0xFFA0, false, 0x00B2, 0x00B2, 4, 4, 1, 1, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Input, 0x14, 0xFFA0, false, 0x00B1, 0x00B1, 5, 5, 1, 0, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Input, 0x15, 0xFFA0, false, 0x008C, 0x008C, 6, 6, 1, 0, 16, 1, Val, false, false, 0x22, 0, 65535},
      {HidP_Input, 0x1F, 0xFFA0, false, 0x009C, 0x009C, 7, 7, 1, 0, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Output, 0x03, 0xFFA0, false, 0x0030, 0x0030, 0, 0, 1, 0, 8, 32, Val, false, false, 0x02, 0, 0},
      {HidP_Output, 0x19, 0xFFA0, false, 0x00DC, 0x00DC, 1, 1, 1, 3, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Output, 0x19, 0xFFA0, false, 0x009E, 0x009E, 2, 2, 1, 2, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Output, 0x19, 0xFFA0, false, 0x008F, 0x008F, 3, 3, 1, 1, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Output, 0x19, 0xFFA0, false, 0x008D, 0x008D, 4, 4, 1, 0, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Output, 0x19, 0xFFA0, false, 0x00D9, 0x00D9, 5, 5, 1, 5, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Output, 0x19, 0xFFA0, false, 0x00D2, 0x00D2, 6, 6, 1, 4, 1, 1, Btn, false, false, 0x06, 0, 0},
      {HidP_Output, 0x1A, 0xFFA0, false, 0x00B5, 0x00B5, 7, 7, 1, 0, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Feature, 0x1B, 0xFFA0, false, 0x00B5, 0x00B5, 0, 0, 1, 1, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Feature, 0x1B, 0xFFA0, false, 0x00CF, 0x00CF, 1, 1, 1, 0, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Feature, 0x1B, 0xFFA0, false, 0x00DE, 0x00DE, 2, 2, 1, 2, 1, 1, Btn, false, true, 0x23, 0, 0},
      {HidP_Feature, 0x1B, 0xFFA0, false, 0x00D8, 0x00D8, 3, 3, 1, 3, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Feature, 0x1B, 0xFFA0, false, 0x002A, 0x002A, 4, 4, 2, 5, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Feature, 0x1B, 0xFFA0, false, 0x0020, 0x0020, 5, 5, 2, 4, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Feature, 0x1B, 0xFFA0, false, 0x001E, 0x001E, 6, 6, 2, 3, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Feature, 0x1B, 0xFFA0, false, 0x0018, 0x0018, 7, 7, 2, 2, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Feature, 0x1B, 0xFFA0, false, 0x0017, 0x0017, 8, 8, 2, 1, 1, 1, Btn, false, false, 0x22, 0, 0},
      {HidP_Feature, 0x1B, 0xFFA0, false, 0x0009, 0x0009, 9, 9, 2, 0, 1, 1, Btn, false, false, 0x22, 0, 0},
     }},
    {"Logitech USB receiver, system control collection",
     {0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x04, 0x75, 0x02, 0x95, 0x01, 0x15, 0x01, 0x25, 0x03,
      0x09, 0x82, 0x09, 0x81, 0x09, 0x83, 0x81, 0x60, 0x75, 0x06, 0x81, 0x03, 0xC0,},
     {2, 0, 0},
     {
      {HidP_Input, 0x04, 0x0001, false, 0x0083, 0x0083, 2, 2, 1, 0, 2, 1, Btn, true, false, 0x60, 1, 3},
      {HidP_Input, 0x04, 0x0001, false, 0x0081, 0x0081, 1, 1, 1, 0, 2, 1, Btn, true, false, 0x60, 1, 3},
      {HidP_Input, 0x04, 0x0001, false, 0x0082, 0x0082, 0, 0, 1, 0, 2, 1, Btn, true, false, 0x60, 1, 3},
     }},
    {"Logitech optical mouse",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03,
      0x15, 0x00, 0x25, 0x01, 0x95, 0x08, 0x75, 0x01, 0x81, 0x02, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31,
      0x09, 0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0,},
     {5, 0, 0},
     {
      {HidP_Input, 0x00, 0x0009, true, 0x0001, 0x0003, 0, 2, 1, 0, 1, 8, Btn, false, false, 0x02, 0, 0},
      {HidP_Input, 0x00, 0x0001, false, 0x0038, 0x0038, 3, 3, 4, 0, 8, 1, Val, false, false, 0x06, -127, 127},
      {HidP_Input, 0x00, 0x0001, false, 0x0031, 0x0031, 4, 4, 3, 0, 8, 1, Val, false, false, 0x06, -127, 127},
      {HidP_Input, 0x00, 0x0001, false, 0x0030, 0x0030, 5, 5, 2, 0, 8, 1, Val, false, false, 0x06, -127, 127},
     }},
    {"Xbox One controller, game pad collection",
     {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0xA1, 0x00, 0x09, 0x30, 0x09, 0x31, 0x15, 0x00, 0x26, 0xFF,
      0xFF, 0x35, 0x00, 0x46, 0xFF, 0xFF, 0x95, 0x02, 0x75, 0x10, 0x81, 0x02, 0xC0, 0xA1, 0x00, 0x09,
      0x33, 0x09, 0x34, 0x15, 0x00, 0x26, 0xFF, 0xFF, 0x35, 0x00, 0x46, 0xFF, 0xFF, 0x95, 0x02, 0x75,
      0x10, 0x81, 0x02, 0xC0, 0xA1, 0x00, 0x09, 0x32, 0x15, 0x00, 0x26, 0xFF, 0xFF, 0x35, 0x00, 0x46,
      0xFF, 0xFF, 0x95, 0x01, 0x75, 0x10, 0x81, 0x02, 0xC0, 0x05, 0x09, 0x19, 0x01, 0x29, 0x10, 0x95,
      0x10, 0x75, 0x01, 0x81, 0x02, 0x05, 0x01, 0x09, 0x39, 0x15, 0x01, 0x25, 0x08, 0x35, 0x00, 0x46,
      0x3B, 0x10, 0x66, 0x0E, 0x00, 0x75, 0x04, 0x95, 0x01, 0x81, 0x42, 0x75, 0x04, 0x95, 0x01, 0x81,
      0x03, 0x75, 0x08, 0x95, 0x02, 0x81, 0x03, 0xC0,},
     {16, 0, 0},
     {
      // Windows reads Logical Maximum 26 FF FF after a minimum of 0 as -1; the
      // parser keeps 65535 (see the parser), so these rows say 65535.
      {HidP_Input, 0x00, 0x0001, false, 0x0031, 0x0031, 0, 0, 3, 0, 16, 1, Val, false, false, 0x02, 0, 65535},
      {HidP_Input, 0x00, 0x0001, false, 0x0030, 0x0030, 1, 1, 1, 0, 16, 1, Val, false, false, 0x02, 0, 65535},
      {HidP_Input, 0x00, 0x0001, false, 0x0034, 0x0034, 2, 2, 7, 0, 16, 1, Val, false, false, 0x02, 0, 65535},
      {HidP_Input, 0x00, 0x0001, false, 0x0033, 0x0033, 3, 3, 5, 0, 16, 1, Val, false, false, 0x02, 0, 65535},
      {HidP_Input, 0x00, 0x0001, false, 0x0032, 0x0032, 4, 4, 9, 0, 16, 1, Val, false, false, 0x02, 0, 65535},
      {HidP_Input, 0x00, 0x0009, true, 0x0001, 0x0010, 5, 20, 11, 0, 1, 16, Btn, false, false, 0x02, 0, 0},
      {HidP_Input, 0x00, 0x0001, false, 0x0039, 0x0039, 21, 21, 13, 0, 4, 1, Val, false, false, 0x42, 1, 8},
     }},
};

// The small items that once lost usages, with the caps Windows gives for them.
const WindowsCase kSmallItems[] = {
    // Several usages in one variable item: one cap per usage, the last one
    // taking the remaining fields; Windows lists and numbers them last first.
    {"hook switch and flash over three fields",
     {0x05, 0x0B, 0x15, 0x00, 0x25, 0x01, 0x09, 0x20, 0x09, 0x21, 0x75, 0x01, 0x95, 0x03, 0x81, 0x22},
     {2, 0, 0},
     {
      {HidP_Input, 0, 0x0B, false, 0x21, 0x21, 0, 0, 1, 1, 1, 2, Btn, false, false, 0x22, 0, 1},
      {HidP_Input, 0, 0x0B, false, 0x20, 0x20, 1, 1, 1, 0, 1, 1, Btn, false, false, 0x22, 0, 1},
     }},
    // An array over a list of usages: one cap per usage, all at the field,
    // numbered in usage order.
    {"array of sleep, power down and wake up",
     {0x05, 0x01, 0x15, 0x01, 0x25, 0x03, 0x75, 0x02, 0x95, 0x02, 0x09, 0x82, 0x09, 0x81, 0x09, 0x83, 0x81, 0x60},
     {2, 0, 0},
     {
      {HidP_Input, 0, 0x01, false, 0x83, 0x83, 2, 2, 1, 0, 2, 2, Btn, true, false, 0x60, 1, 3},
      {HidP_Input, 0, 0x01, false, 0x81, 0x81, 1, 1, 1, 0, 2, 2, Btn, true, false, 0x60, 1, 3},
      {HidP_Input, 0, 0x01, false, 0x82, 0x82, 0, 0, 1, 0, 2, 2, Btn, true, false, 0x60, 1, 3},
     }},
    // A constant variable item with usages keeps them; constant items without
    // a usage, with usage 0, or arrays are padding.
    {"constant hook switch, line busy tone and line",
     {0x05, 0x0B, 0x15, 0x00, 0x25, 0x01, 0x09, 0x20, 0x09, 0x97, 0x09, 0x2A, 0x75, 0x01, 0x95, 0x03,
      0x81, 0x23, 0x95, 0x05, 0x81, 0x03, 0x09, 0x00, 0x95, 0x08, 0x81, 0x03, 0x09, 0x05, 0x81, 0x01},
     {4, 0, 0},
     {
      {HidP_Input, 0, 0x0B, false, 0x2A, 0x2A, 0, 0, 1, 2, 1, 1, Btn, false, true, 0x23, 0, 1},
      {HidP_Input, 0, 0x0B, false, 0x97, 0x97, 1, 1, 1, 1, 1, 1, Btn, false, true, 0x23, 0, 1},
      {HidP_Input, 0, 0x0B, false, 0x20, 0x20, 2, 2, 1, 0, 1, 1, Btn, false, true, 0x23, 0, 1},
     }},
    // Main items with a reserved tag are skipped: one with a data byte, and
    // the zero byte some devices end their descriptor with.
    {"reserved main items",
     {0x05, 0x0B, 0x09, 0x05, 0xA1, 0x01, 0x09, 0x20, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01,
      0x81, 0x06, 0xF1, 0x55, 0x95, 0x07, 0x81, 0x01, 0xC0, 0x00},
     {2, 0, 0},
     {
      {HidP_Input, 0, 0x0B, false, 0x20, 0x20, 0, 0, 1, 0, 1, 1, Btn, false, false, 0x06, 0, 1},
     }},
    // A Usage Page between usages applies to the usages after it only, also
    // when no usage follows it; an extended usage keeps its own page.
    {"usage page changed within the usages",
     {0x05, 0x01, 0x09, 0x30, 0x0B, 0x38, 0x02, 0x0C, 0x00, 0x05, 0x02, 0x09, 0xBB, 0x15, 0x00, 0x26,
      0xFF, 0x00, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02, 0x05, 0x01, 0x09, 0x31, 0x05, 0x09, 0x95, 0x01,
      0x81, 0x02},
     {5, 0, 0},
     {
      {HidP_Input, 0, 0x02, false, 0xBB, 0xBB, 0, 0, 3, 0, 8, 1, Val, false, false, 0x02, 0, 255},
      {HidP_Input, 0, 0x0C, false, 0x238, 0x238, 1, 1, 2, 0, 8, 1, Val, false, false, 0x02, 0, 255},
      {HidP_Input, 0, 0x01, false, 0x30, 0x30, 2, 2, 1, 0, 8, 1, Val, false, false, 0x02, 0, 255},
      {HidP_Input, 0, 0x01, false, 0x31, 0x31, 3, 3, 4, 0, 8, 1, Val, false, false, 0x02, 0, 255},
     }},
};

// A short label for the trace of a failing cap, naming it by type, id, page, usage span and data
// index; snprintf cuts it at 159 characters.
std::string describe(const WindowsCap &c) {
    char text[160];
    std::snprintf(text, sizeof text, "type %u id %u page %04X usage %04X-%04X data index %u",
                  unsigned(c.type), unsigned(c.reportId), unsigned(c.usagePage), unsigned(c.usage),
                  unsigned(c.usageMax), unsigned(c.dataIndex));
    return text;
}

// Parses the descriptor and checks the byte lengths and every cap against Windows' values, index
// by index. A parser that finds the right caps in another order still fails.
void expectWindowsCaps(const WindowsCase &c) {
    SCOPED_TRACE(c.device);
    HidDescriptorInfo info;
    // A rejected descriptor ends this case at once; the ASSERT returns only from this helper, so
    // the caller's loop goes on to the next case.
    ASSERT_TRUE(parseReportDescriptor(c.descriptor.data(), c.descriptor.size(), info));
    std::vector<HidCapability> got;
    // Report types 0 to 2 are Input, Output and Feature, joined in that order to match the table.
    for (int type = 0; type < 3; ++type) {
        EXPECT_EQ(info.reportByteLength[type], c.reportByteLength[type]) << "report type " << type;
        got.insert(got.end(), info.caps[type].begin(), info.caps[type].end());
    }
    // A count mismatch stops here, before the index-by-index loop could run past the shorter list.
    ASSERT_EQ(got.size(), c.caps.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const HidCapability &g = got[i];
        const WindowsCap &w = c.caps[i];
        // Names the expected cap in every failure below.
        SCOPED_TRACE("cap " + std::to_string(i) + ": " + describe(w));
        EXPECT_EQ(g.reportType, w.type);
        EXPECT_EQ(g.reportId, w.reportId);
        EXPECT_EQ(g.usagePage, w.usagePage);
        EXPECT_EQ(g.isRange, w.isRange);
        EXPECT_EQ(g.usage, w.usage);
        EXPECT_EQ(g.usageMax, w.usageMax);
        EXPECT_EQ(g.dataIndex, w.dataIndex);
        EXPECT_EQ(g.dataIndexMax, w.dataIndexMax);
        EXPECT_EQ(g.bytePosition, w.bytePosition);
        EXPECT_EQ(g.bitPosition, w.bitPosition);
        EXPECT_EQ(g.bitSize, w.bitSize);
        EXPECT_EQ(g.reportCount, w.reportCount);
        // CapKind is compared against the parser's isButton flag.
        EXPECT_EQ(g.isButton, w.kind == Btn);
        EXPECT_EQ(g.isArray, w.isArray);
        EXPECT_EQ(g.isConstant, w.isConstant);
        EXPECT_EQ(g.bitField, w.bitField);
        // The logical range is compared only where Windows' data carries it: value caps and array
        // buttons.
        if (w.kind == Val || w.isArray) {
            EXPECT_EQ(g.logicalMin, w.logicalMin);
            EXPECT_EQ(g.logicalMax, w.logicalMax);
        }
    }
}

// Each device runs under its own trace, so a failure names the device.
TEST(ReportDescriptor, RealDevicesGiveWindowsCaps) {
    for (const WindowsCase &c : kRealDevices) expectWindowsCaps(c);
}

// Each small case isolates one item pattern, with its caps in Windows' order.
TEST(ReportDescriptor, SmallItemsGiveWindowsCaps) {
    for (const WindowsCase &c : kSmallItems) expectWindowsCaps(c);
}

// Vendor-page device with 64-byte input and output reports, no report ids:
// the shape of the microphone array's interface.
const Bytes kVendor64 = {
    0x06, 0x00, 0xFF,  // usage page (vendor FF00)
    0x09, 0x01,        // usage 1
    0xA1, 0x01,        // collection (application)
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,  // logical 0..255, 8 bits
    0x95, 0x40, 0x09, 0x01, 0x81, 0x02,        // 64 x input (data, var, abs)
    0x95, 0x40, 0x09, 0x02, 0x91, 0x02,        // 64 x output
    0xC0};

// Telephony headset: consumer volume buttons in report 1, hook switch and mute
// in report 2 with LEDs in output report 2, a vendor feature report 5.
const Bytes kHeadset = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,        // consumer control
    0x85, 0x01, 0x15, 0x00, 0x25, 0x01,        // report 1, logical 0..1
    0x09, 0xE9, 0x09, 0xEA, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02,  // volume up, down
    0x95, 0x06, 0x81, 0x03,                    // padding
    0xC0,
    0x05, 0x0B, 0x09, 0x05, 0xA1, 0x01,        // telephony headset
    0x85, 0x02, 0x15, 0x00, 0x25, 0x01,
    0x09, 0x20, 0x09, 0x2F, 0x75, 0x01, 0x95, 0x02, 0x81, 0x22,  // hook switch, phone mute
    0x95, 0x06, 0x81, 0x03,
    0x05, 0x08, 0x09, 0x17, 0x09, 0x09, 0x09, 0x18, 0x95, 0x03, 0x91, 0x22,  // LEDs off-hook, mute, ring
    0x95, 0x05, 0x91, 0x03,
    0x06, 0x30, 0xFF, 0x85, 0x05, 0x15, 0x00, 0x26, 0xFF, 0x00,
    0x09, 0x01, 0x75, 0x08, 0x95, 0x02, 0xB1, 0x02,  // feature report 5, two bytes
    0xC0};

// Boot keyboard, as the HID device class definition gives it.
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// Shared by the tests below. A rejected descriptor is recorded as a failure, and the info is
// returned either way.
HidDescriptorInfo parse(const Bytes &d) {
    HidDescriptorInfo info;
    EXPECT_TRUE(parseReportDescriptor(d.data(), d.size(), info));
    return info;
}

TEST(ReportDescriptor, VendorPageArrayLikeDevice) {
    HidDescriptorInfo info = parse(kVendor64);
    // 64 one-byte fields plus the leading byte give 65. The leading byte is kept even though the
    // device uses no report ids, so the first field sits at byte 1.
    EXPECT_EQ(info.reportByteLength[HidP_Input], 65);
    EXPECT_EQ(info.reportByteLength[HidP_Output], 65);
    EXPECT_EQ(info.reportByteLength[HidP_Feature], 0);
    EXPECT_FALSE(info.usesReportIds);
    // usagePage and usage are those of the application collection.
    EXPECT_EQ(info.usagePage, 0xFF00);
    EXPECT_EQ(info.usage, 1);
    // One cap each for the 64-field input and output items.
    ASSERT_EQ(info.caps[HidP_Input].size(), 1u);
    ASSERT_EQ(info.caps[HidP_Output].size(), 1u);
    const HidCapability &in = info.caps[HidP_Input][0];
    EXPECT_FALSE(in.isButton);
    EXPECT_EQ(in.reportId, 0);
    EXPECT_EQ(in.bytePosition, 1);
    EXPECT_EQ(in.usagePage, 0xFF00);
    EXPECT_EQ(in.bitSize, 8u);
    EXPECT_EQ(in.reportCount, 64u);
    // The logical range 0..255 declared before the items.
    EXPECT_EQ(in.logicalMax, 255);
    // The output cap keeps its own usage 2, distinct from the input's 1.
    EXPECT_EQ(info.caps[HidP_Output][0].usage, 2);
}

TEST(ReportDescriptor, TelephonyHeadsetWithReportIds) {
    HidDescriptorInfo info = parse(kHeadset);
    EXPECT_TRUE(info.usesReportIds);
    // Input reports 1 and 2 each hold one byte of bits (two buttons and six padding bits) after
    // the id: 2 bytes. Output report 2's three LED bits and five padding bits also give 2. Feature
    // report 5 has two bytes after its id: 3.
    EXPECT_EQ(info.reportByteLength[HidP_Input], 2);
    EXPECT_EQ(info.reportByteLength[HidP_Output], 2);
    EXPECT_EQ(info.reportByteLength[HidP_Feature], 3);
    // Looked up by usage, as the headset classes find their buttons and LEDs.
    std::vector<HidCapability> volumeUp = info.find(HidP_Input, 0x0C, 0xE9, HidCapKind::Button);
    ASSERT_EQ(volumeUp.size(), 1u);
    EXPECT_EQ(volumeUp[0].reportId, 1);
    // The bit offset counts from the start of the report, id byte included: byte 1, bit 0 gives 8.
    EXPECT_EQ(volumeUp[0].bitOffset(), 8u);
    // Without a kind, find matches buttons and values alike.
    std::vector<HidCapability> hook = info.find(HidP_Input, 0x0B, 0x20);
    ASSERT_EQ(hook.size(), 1u);
    EXPECT_EQ(hook[0].reportId, 2);
    EXPECT_EQ(hook[0].bytePosition, 1);
    EXPECT_EQ(hook[0].bitPosition, 0);
    EXPECT_EQ(hook[0].dataIndex, 3);  // after the two volume buttons and phone mute, listed first
    std::vector<HidCapability> mute = info.find(HidP_Input, 0x0B, 0x2F);
    ASSERT_EQ(mute.size(), 1u);
    EXPECT_EQ(mute[0].bitPosition, 1);
    // The hook switch is a button, so asking for a value finds nothing.
    EXPECT_TRUE(info.find(HidP_Input, 0x0B, 0x20, HidCapKind::Value).empty());
    // Usage 20 on page 0B exists only in input reports.
    EXPECT_TRUE(info.find(HidP_Output, 0x0B, 0x20).empty());
    // Usage 0 matches any usage on the page: hook switch and phone mute.
    EXPECT_EQ(info.find(HidP_Input, 0x0B, 0).size(), 2u);
    // Page 0 with usage 0 matches every input cap: both volume buttons, hook switch and phone
    // mute. The padding items give no caps.
    EXPECT_EQ(info.find(HidP_Input, 0, 0).size(), 4u);
    // A type other than Input, Output or Feature finds nothing.
    EXPECT_TRUE(info.find(HIDP_REPORT_TYPE(3), 0, 0).empty());
    std::vector<HidCapability> ring = info.find(HidP_Output, 0x08, 0x18);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].reportId, 2);
    // Ring is the third of the three LED bits.
    EXPECT_EQ(ring[0].bitPosition, 2);
    // All three LEDs on page 08.
    EXPECT_EQ(info.find(HidP_Output, 0x08, 0).size(), 3u);
    // The vendor feature is one value cap covering both bytes, reportCount 2.
    std::vector<HidCapability> vendor = info.find(HidP_Feature, 0xFF30, 0x01, HidCapKind::Value);
    ASSERT_EQ(vendor.size(), 1u);
    EXPECT_EQ(vendor[0].reportId, 5);
    EXPECT_EQ(vendor[0].reportCount, 2u);
    // checkReportLayout passes when each listed id exists with the listed type; an empty layout
    // has nothing to miss.
    struct Case {
        ReportLayout layout;
        bool passes;
    } cases[] = {
        {{}, true},
        {{{1, HidP_Input}, {2, HidP_Input}, {2, HidP_Output}, {5, HidP_Feature}}, true},
        {{{2, HidP_Input}, {3, HidP_Input}}, false},
        {{{5, HidP_Input}}, false},  // report 5 is a feature report only
        {{{1, HidP_Output}}, false},
        {{{9, HIDP_REPORT_TYPE(7)}}, true},  // not a report type: never fails the check
    };
    for (const Case &c : cases) EXPECT_EQ(HidDevice::checkReportLayout(info, c.layout), c.passes);
}

TEST(ReportDescriptor, BootKeyboard) {
    HidDescriptorInfo info = parse(kBootKeyboard);
    EXPECT_FALSE(info.usesReportIds);
    // Id byte, modifier byte, reserved byte and six key bytes make 9. The output report is the id
    // byte and one byte of LED bits: 2.
    EXPECT_EQ(info.reportByteLength[HidP_Input], 9);
    EXPECT_EQ(info.reportByteLength[HidP_Output], 2);
    EXPECT_EQ(info.usagePage, 0x01);
    EXPECT_EQ(info.usage, 0x06);
    ASSERT_EQ(info.caps[HidP_Input].size(), 2u);  // modifiers and the key array
    const HidCapability &mods = info.caps[HidP_Input][0];
    EXPECT_TRUE(mods.isButton);
    EXPECT_TRUE(mods.isRange);
    EXPECT_EQ(mods.usage, 0xE0);
    EXPECT_EQ(mods.usageMax, 0xE7);
    // The range E0..E7 is eight usages with data indices 0 to 7, so the key array continues at 8.
    EXPECT_EQ(mods.dataIndexMax, 7);
    const HidCapability &keys = info.caps[HidP_Input][1];
    EXPECT_TRUE(keys.isButton);
    EXPECT_TRUE(keys.isArray);
    EXPECT_EQ(keys.bitOffset(), 24u);  // after the id byte, modifiers and the reserved byte
    EXPECT_EQ(keys.dataIndex, 8);
    EXPECT_EQ(keys.reportCount, 6u);
    // find matches a usage inside a range cap, not only at its ends.
    EXPECT_EQ(info.find(HidP_Input, 0x07, 0x04).size(), 1u);  // key A, inside the array's range
    ASSERT_EQ(info.caps[HidP_Output].size(), 1u);
    EXPECT_EQ(info.caps[HidP_Output][0].usageMax, 5);
    // Report id 0 stands for a descriptor without ids.
    EXPECT_TRUE(HidDevice::checkReportLayout(info, {{0, HidP_Input}, {0, HidP_Output}}));
    // The keyboard has no feature report.
    EXPECT_FALSE(HidDevice::checkReportLayout(info, {{0, HidP_Feature}}));
}

TEST(ReportDescriptor, DamagedDescriptorsAreRejected) {
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"item cut short", {0x06, 0x00}},
        {"long item cut short", {0xFE, 0x05, 0x10, 0x01}},
        {"end without collection", {0xC0}},
        {"collection never closed", {0x05, 0x01, 0xA1, 0x01}},
        {"report id 0", {0x85, 0x00}},
        {"pop without push", {0xB4}},
        {"reserved item type", {0x0C}},
        {"report too long", {0x75, 0x20, 0x96, 0xFF, 0xFF, 0x81, 0x02}},
        {"cut short after a zero byte", {0x05, 0x0B, 0x00, 0x81}},
        {"reserved global tag", {0xF5, 0x01}},
    };
    for (const Case &c : cases) {
        HidDescriptorInfo info;
        // Seeded with 7 to show that a rejected descriptor resets the byte lengths to 0 rather
        // than leaving them as they were.
        info.reportByteLength[HidP_Input] = 7;
        EXPECT_FALSE(parseReportDescriptor(c.bytes.data(), c.bytes.size(), info)) << c.what;
        EXPECT_EQ(info.reportByteLength[HidP_Input], 0) << c.what;
    }
    HidDescriptorInfo info;
    // No bytes is an empty descriptor and is accepted; a null pointer with a non-zero size is
    // rejected.
    EXPECT_TRUE(parseReportDescriptor(nullptr, 0, info));
    EXPECT_FALSE(parseReportDescriptor(nullptr, 3, info));
}

// Every prefix of the real descriptors: never a read past the end (the
// sanitizer builds watch), never a crash. Random input is the fuzz target's.
TEST(ReportDescriptor, TruncationsAreSafe) {
    // The result is ignored, since a prefix may be valid or not; only crashes and overreads count.
    for (const Bytes *d : {&kVendor64, &kHeadset, &kBootKeyboard}) {
        // n stops at size - 1, so the whole descriptor, tested above, is not among the prefixes.
        for (size_t n = 0; n < d->size(); ++n) {
            Bytes prefix(d->begin(), d->begin() + n);  // own allocation, so overreads are caught
            HidDescriptorInfo info;
            parseReportDescriptor(prefix.data(), prefix.size(), info);
        }
    }
}

}  // namespace
