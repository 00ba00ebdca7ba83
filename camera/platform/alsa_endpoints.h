// Audio endpoints as ALSA shows them: the PCM devices of every sound card that
// offer the asked stream direction.
#pragma once

#include <string>
#include <vector>

namespace vorkel {

// Names ("<pcm name> (<card name>)", UTF-8) in card and device order; false
// when the sound cards cannot be enumerated at all.
bool alsaPcmEndpointNames(bool capture, std::vector<std::string>& names);

} // namespace vorkel
