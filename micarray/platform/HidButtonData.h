// Setting one button in a report buffer, as HidP_SetData does for a single
// data entry with the button on, over the capabilities of our parser.
#pragma once

#include "HidReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes the capability's report id into report[0] and sets the bits that
// turning its button on sets: for a one-bit variable field its bit, for an
// array field the usage's value (logical minimum plus its index in the array's
// usage list) in the field's first element. A range stands for its first
// usage. `report` holds `length` bytes, id byte included. Nothing beyond the
// id is set when the field does not lie within the buffer or the value does
// not fit the field; false then.
bool setButtonOn(const HidDescriptorInfo &info, const HidCapability &cap, uint8_t *report, size_t length);

// The payload mask of one button capability: reportByteLength - 1 bytes (0
// for a report type without reports) with exactly the button's bits set.
std::vector<uint8_t> buttonMask(const HidDescriptorInfo &info, const HidCapability &cap);
