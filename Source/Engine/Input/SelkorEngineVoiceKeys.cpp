/*
 * Packs the voice, note, level and stamp of a rhythm key into one 64-bit tag, so that threads
 * share the last key through a single atomic. recordVoiceKey merges a new tag into the shared one,
 * and describeLastVoiceKey unpacks it and adds the voice's colour. A tag of 0 means no key.
 */
#include "SelkorEngine.h"
#include "Engine/Core/Labels.h"

namespace
{
    constexpr int noteShift = 16;
    constexpr int voiceShift = 24;
    constexpr int levelShift = 32;
    constexpr int stampShift = 40;
    constexpr std::uint32_t stampMask = 0xFFFFFF;
    constexpr int lastVoice = SelkorEngine::numRhythmVoices - 1;

}

std::uint64_t SelkorEngine::makeVoiceKeyTag (std::uint32_t stamp, int level, int voice, int note) noexcept
{
    if (voice > lastVoice)
        return 0;

    // Note and voice are stored plus one, so a field of 0 means none. Stamp 1, level 100, voice 2
    // and note 36 give 0x0000016403250000.
    const auto noteField = note >= 0 && note <= 127 ? (std::uint64_t) (note + 1) : 0;
    const auto voiceField = voice >= 0 ? (std::uint64_t) (voice + 1) : 0;
    const auto levelField = (std::uint64_t) juce::jlimit (0, 255, level);

    return (noteField << noteShift) | (voiceField << voiceShift) | (levelField << levelShift)
         | ((std::uint64_t) (stamp & stampMask) << stampShift);
}

int SelkorEngine::voiceOfKeyTag (std::uint64_t tag) noexcept
{
    const auto voice = (int) ((tag >> voiceShift) & 0xFF) - 1;
    return voice > lastVoice ? -1 : voice;
}

int SelkorEngine::noteOfKeyTag (std::uint64_t tag) noexcept
{
    return (int) ((tag >> noteShift) & 0xFF) - 1;
}

int SelkorEngine::levelOfKeyTag (std::uint64_t tag) noexcept
{
    return (int) ((tag >> levelShift) & 0xFF);
}

std::uint32_t SelkorEngine::stampOfKeyTag (std::uint64_t tag) noexcept
{
    return (std::uint32_t) (tag >> stampShift) & stampMask;
}

// The second tag wins unless it is 0 or both stamps match and the first has the lower level. At
// equal stamp and level the second is kept.
std::uint64_t SelkorEngine::preferKeyTag (std::uint64_t a, std::uint64_t b) noexcept
{
    if (b == 0)
        return a;

    if (a != 0 && stampOfKeyTag (a) == stampOfKeyTag (b) && levelOfKeyTag (a) < levelOfKeyTag (b))
        return a;

    return b;
}

bool SelkorEngine::isNewerStamp (std::uint32_t a, std::uint32_t b) noexcept
{
    // The masked difference survives the wrap at 24 bits: stamp 2 against 0xFFFFFE gives 4, so 2
    // is newer. Equal stamps are not newer.
    const auto difference = (a - b) & stampMask;
    return difference >= 1 && difference <= 0x7FFFFF;
}

bool SelkorEngine::keyRecordBefore (const VoiceKeyRecord& a, const VoiceKeyRecord& b) noexcept
{
    const auto aHasVoice = a.voice >= 0;
    const auto bHasVoice = b.voice >= 0;

    if (aHasVoice != bHasVoice)
        return aHasVoice;

    // Within one stamp the lower level comes first.
    if ((a.stamp & stampMask) == (b.stamp & stampMask))
        return a.level < b.level;

    return isNewerStamp (a.stamp, b.stamp);
}

int SelkorEngine::voiceLastLevel (int voice) const noexcept
{
    if (voice < 0 || voice > lastVoice)
        return -1;

    return audioThread.voiceLastLevels[(size_t) voice].load();
}

void SelkorEngine::recordVoiceKey (int voice, int note, std::uint32_t stamp) noexcept
{
    const auto tag = makeVoiceKeyTag (stamp, voiceLastLevel (voice), voice, note);
    auto stored = audioThread.lastVoiceKeyTag.load();

    // Another thread may record at the same time: keep whichever tag preferKeyTag keeps.
    while (true)
    {
        const auto kept = preferKeyTag (stored, tag);

        // A failed exchange reloads the stored tag, so the choice is made again against the
        // current one. A tag of 0, as for a voice out of range, changes nothing.
        if (kept == stored || audioThread.lastVoiceKeyTag.compare_exchange_weak (stored, kept))
            return;
    }
}

SelkorEngine::VoiceKeyRecord SelkorEngine::rhythmVoiceColour (int voice, int step)
{
    VoiceKeyRecord record;

    if (voice < 0 || voice > lastVoice)
        return record;

    // A step of -1, or a step without a hue of its own, takes the voice's hue.
    const auto stepHue = step >= 0 && step < Sequencer::maxSteps ? getStepHue (voice, step) : -1;
    const auto hue = stepHue >= 0 ? stepHue : getVoiceHue (voice);

    record.voice = voice;
    record.colour = selkor::hueColour ((float) hue);
    record.colourValid = true;
    return record;
}

SelkorEngine::VoiceKeyRecord SelkorEngine::rhythmFlashColour (std::uint64_t packed)
{
    const auto voice = (int) ((packed >> voiceShift) & 0xFF) - 1;
    // Same bits as a key tag's note, but holding a step plus one here.
    const auto step = (int) ((packed >> noteShift) & 0xFF) - 1;
    return rhythmVoiceColour (voice, step);
}

SelkorEngine::VoiceKeyRecord SelkorEngine::describeLastVoiceKey()
{
    const auto tag = audioThread.lastVoiceKeyTag.load();
    const auto voice = voiceOfKeyTag (tag);

    if (voice < 0)
        return emptyVoiceKey();

    VoiceKeyRecord record;
    record.voice = voice;
    record.level = levelOfKeyTag (tag);
    record.stamp = stampOfKeyTag (tag);

    record.colour = rhythmVoiceColour (voice, -1).colour;
    record.colourValid = true;
    return record;
}
