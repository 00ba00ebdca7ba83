/*
 * Builds sorted UTF-16 name lists of the video-input devices and of the ALSA capture or playback
 * endpoints. Repeated endpoint names get a number appended to keep them apart.
 */
#include "device_listing.h"

#include "text_utf.h"
#include "../platform/alsa_endpoints.h"

#include <algorithm>

namespace vorkel {

void sortDeviceNames(std::vector<std::u16string>& names)
{
    std::stable_sort(names.begin(), names.end());
}

bool listVideoInputNames(std::vector<std::u16string>& names)
{
    names.clear();
    std::unique_ptr<VideoInputEnumerator> devices;
    if (createCategoryEnumerator(DeviceCategory::VideoInput, devices) != kResultOk)
        return false;
    VideoInput device;
    while (devices->next(device)) {
        std::string name, path;
        // The description is preferred, with the friendly name as fallback. A device with neither
        // is skipped.
        if (!readVideoInputProperty(device, "Description", name) &&
            !readVideoInputProperty(device, "FriendlyName", name))
            continue;
        // Only devices that also report a device path are listed.
        if (readVideoInputProperty(device, "DevicePath", path))
            names.push_back(utf8ToWide(name));
    }
    sortDeviceNames(names);
    return true;
}

std::vector<std::u16string> collectEndpointNames(const std::vector<std::u16string>& found)
{
    std::vector<std::u16string> names;
    for (std::u16string name : found) {
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            // The suffix is the count of names collected so far, not how often this name has
            // appeared. For example, {A, B, A} gives A, B, A #2.
            std::string number = std::to_string(names.size());
            name += u" #";
            name.append(number.begin(), number.end());
        }
        names.push_back(std::move(name));
    }
    sortDeviceNames(names);
    return names;
}

bool listAudioEndpointNames(bool capture, std::vector<std::u16string>& names)
{
    names.clear();
    std::vector<std::string> found;
    if (!alsaPcmEndpointNames(capture, found))
        return false;
    std::vector<std::u16string> wide;
    for (const std::string& name : found)
        wide.push_back(utf8ToWide(name));
    names = collectEndpointNames(wide);
    return true;
}

} // namespace vorkel
