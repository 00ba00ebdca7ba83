/*
 * Lists ALSA PCM device names for one stream direction. It walks the sound cards with
 * snd_card_next and opens each card's control interface. It then asks each of the card's PCM
 * devices whether it has a stream of that direction, naming each match by its PCM name and card
 * name.
 */
#include "alsa_endpoints.h"

#include <alsa/asoundlib.h>

namespace vorkel {

bool alsaPcmEndpointNames(bool capture, std::vector<std::string>& names)
{
    names.clear();
    int card = -1;
    // The first call moves card from -1 to the first card. A system with no cards leaves card at
    // -1, so the result is an empty list and true.
    if (snd_card_next(&card) < 0)
        return false;
    const snd_pcm_stream_t stream = capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_pcm_info_t* pcmInfo = nullptr;
    if (snd_ctl_card_info_malloc(&cardInfo) < 0 || snd_pcm_info_malloc(&pcmInfo) < 0) {
        snd_ctl_card_info_free(cardInfo);
        return false;
    }
    // A failing snd_card_next sets card to -1, which ends the loop just as running out of cards
    // does.
    for (; card >= 0; snd_card_next(&card) < 0 ? card = -1 : 0) {
        snd_ctl_t* ctl = nullptr;
        const std::string hw = "hw:" + std::to_string(card);
        if (snd_ctl_open(&ctl, hw.c_str(), 0) < 0)
            continue;
        std::string cardName;
        if (snd_ctl_card_info(ctl, cardInfo) >= 0)
            cardName = snd_ctl_card_info_get_name(cardInfo);
        // The device counter starts at -1, and snd_ctl_pcm_next_device gives -1 after the card's
        // last device.
        for (int device = -1; snd_ctl_pcm_next_device(ctl, &device) >= 0 && device >= 0;) {
            snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, stream);
            if (snd_ctl_pcm_info(ctl, pcmInfo) < 0)
                continue; // no stream of this direction
            std::string pcmName = snd_pcm_info_get_name(pcmInfo);
            // An empty PCM name falls back to the card name alone.
            names.push_back(pcmName.empty() ? cardName : pcmName + " (" + cardName + ")");
        }
        snd_ctl_close(ctl);
    }
    snd_pcm_info_free(pcmInfo);
    snd_ctl_card_info_free(cardInfo);
    return true;
}

} // namespace vorkel
