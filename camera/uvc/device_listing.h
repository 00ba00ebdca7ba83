// The camera library's device listings: video inputs by name, and audio
// endpoints by direction.
#pragma once

#include "../platform/v4l2_video_inputs.h"

#include <string>
#include <vector>

namespace vorkel {

// Names of the video inputs ("Description", else "FriendlyName"; only devices
// with a "DevicePath"), sorted by UTF-16 code units. False when there is no
// video input at all.
bool listVideoInputNames(std::vector<std::u16string>& names);

// Names of the audio endpoints for capture or playback, sorted; a name met
// again gets " #" and the number of names collected before it.
bool listAudioEndpointNames(bool capture, std::vector<std::u16string>& names);

// The suffix and sort rule of listAudioEndpointNames on names as found.
std::vector<std::u16string> collectEndpointNames(const std::vector<std::u16string>& found);

// Ascending by UTF-16 code unit; equal names all stay.
void sortDeviceNames(std::vector<std::u16string>& names);

} // namespace vorkel
