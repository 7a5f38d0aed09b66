#include "Service/Patterns/RhythmVoice.h"

#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"

#include <algorithm>

namespace ids = selkor::ids;

namespace
{
    constexpr int unknownFamilyHue = 125;
    constexpr int accentHueLow = 30;
    constexpr int accentHueHigh = 55;
    constexpr int swingMin = 25;
    constexpr int swingMax = 75;
    constexpr int maxNudge = 16;

    struct InstrumentHue
    {
        const char* name;
        int hue;
    };

    // Instruments of one family share a hue: kicks, snares and claps, toms, hand percussion,
    // hats, cymbals.
    constexpr InstrumentHue instrumentHues[] {
        { "BD", 78 }, { "EK", 78 },
        { "SD", 96 }, { "RS", 96 }, { "CP", 96 }, { "CL", 96 },
        { "LT", 112 }, { "MT", 112 }, { "HT", 112 },
        { "LC", 140 }, { "MC", 140 }, { "HC", 140 }, { "MA", 140 }, { "CB", 140 },
        { "CH", 158 }, { "OH", 158 },
        { "CY", 174 },
    };

    void writeVoiceProperty (juce::ValueTree& pattern, int voice, const juce::Identifier& id, const juce::var& value,
                             juce::UndoManager* undoManager)
    {
        auto voiceNode = getVoice (pattern, voice);

        if (voiceNode.isValid())
            voiceNode.setProperty (id, value, undoManager);
    }

    void writeOrRemoveVoiceProperty (juce::ValueTree& pattern, int voice, const juce::Identifier& id, bool keep,
                                     const juce::var& value, juce::UndoManager* undoManager)
    {
        auto voiceNode = getVoice (pattern, voice);

        if (! voiceNode.isValid())
            return;

        if (keep)
            voiceNode.setProperty (id, value, undoManager);
        else
            voiceNode.removeProperty (id, undoManager);
    }

    int readVoiceInt (const juce::ValueTree& pattern, int voice, const juce::Identifier& id, int defaultValue)
    {
        return getVoice (pattern, voice).getProperty (id, defaultValue);
    }

    int clampVelocity (int velocity) noexcept
    {
        return std::clamp (velocity, 1, 127);
    }

    bool isStoredFreezeState (const juce::ValueTree& voiceNode)
    {
        return isFreezeState (voiceNode.getProperty (ids::frozen, 0));
    }

    template <typename Function>
    void forEachStep (juce::ValueTree& voiceNode, Function&& function)
    {
        for (auto step : getVoicePattern (voiceNode))
            if (step.hasType (ids::step))
                function (step);
    }
}

juce::String getVoiceInstrument (const juce::ValueTree& pattern, int voice)
{
    return getVoice (pattern, voice).getProperty (ids::instrument).toString();
}

void setVoiceInstrument (juce::ValueTree& pattern, int voice, const juce::String& instrument, juce::UndoManager* undoManager)
{
    writeVoiceProperty (pattern, voice, ids::instrument, instrument, undoManager);
}

juce::String getVoiceLabel (const juce::ValueTree& pattern, int voice)
{
    return getVoice (pattern, voice).getProperty (ids::label).toString();
}

void setVoiceLabel (juce::ValueTree& pattern, int voice, const juce::String& label, juce::UndoManager* undoManager)
{
    writeOrRemoveVoiceProperty (pattern, voice, ids::label, label.isNotEmpty(), label, undoManager);
}

bool isVoiceHidden (const juce::ValueTree& pattern, int voice)
{
    return readFlagProperty (getVoice (pattern, voice), ids::hidden);
}

void setVoiceHidden (juce::ValueTree& pattern, int voice, bool hidden, juce::UndoManager* undoManager)
{
    writeVoiceProperty (pattern, voice, ids::hidden, hidden ? 1 : 0, undoManager);
}

bool isVoiceMuted (const juce::ValueTree& pattern, int voice)
{
    return readFlagProperty (getVoice (pattern, voice), ids::muted);
}

void setVoiceMuted (juce::ValueTree& pattern, int voice, bool muted, juce::UndoManager* undoManager)
{
    writeVoiceProperty (pattern, voice, ids::muted, muted ? 1 : 0, undoManager);
}

bool isVoiceDeviceOwned (const juce::ValueTree& pattern, int voice)
{
    return readFlagProperty (getVoice (pattern, voice), ids::deviceOwned);
}

void setVoiceDeviceOwned (juce::ValueTree& pattern, int voice, bool owned, juce::UndoManager* undoManager)
{
    writeVoiceProperty (pattern, voice, ids::deviceOwned, owned ? 1 : 0, undoManager);
}

int getVoiceNote (const juce::ValueTree& pattern, int voice)
{
    return readVoiceInt (pattern, voice, ids::note, -1);
}

void setVoiceNote (juce::ValueTree& pattern, int voice, int note, juce::UndoManager* undoManager)
{
    writeVoiceProperty (pattern, voice, ids::note, note, undoManager);
}

bool getVoiceNoteSet (const juce::ValueTree& pattern, int voice)
{
    return readFlagProperty (getVoice (pattern, voice), ids::noteSet);
}

void setVoiceNoteSet (juce::ValueTree& pattern, int voice, bool chosen, juce::UndoManager* undoManager)
{
    writeOrRemoveVoiceProperty (pattern, voice, ids::noteSet, chosen, 1, undoManager);
}

juce::int64 getVoiceGenSeed (const juce::ValueTree& pattern, int voice)
{
    return getVoice (pattern, voice).getProperty (ids::genSeed, 0);
}

void setVoiceGenSeed (juce::ValueTree& pattern, int voice, juce::int64 seed, juce::UndoManager* undoManager)
{
    writeVoiceProperty (pattern, voice, ids::genSeed, seed, undoManager);
}

int getVoiceVelocityLow (const juce::ValueTree& pattern, int voice, int fallback)
{
    const auto voiceNode = getVoice (pattern, voice);
    return voiceNode.isValid() ? clampVelocity (voiceNode.getProperty (ids::velLow, fallback)) : fallback;
}

void setVoiceVelocityLow (juce::ValueTree& pattern, int voice, int velocity, juce::UndoManager* undoManager)
{
    writeVoiceProperty (pattern, voice, ids::velLow, clampVelocity (velocity), undoManager);
}

int getVoiceVelocityHigh (const juce::ValueTree& pattern, int voice, int fallback)
{
    const auto voiceNode = getVoice (pattern, voice);
    return voiceNode.isValid() ? clampVelocity (voiceNode.getProperty (ids::velHigh, fallback)) : fallback;
}

void setVoiceVelocityHigh (juce::ValueTree& pattern, int voice, int velocity, juce::UndoManager* undoManager)
{
    writeVoiceProperty (pattern, voice, ids::velHigh, clampVelocity (velocity), undoManager);
}

int getVoiceSteps (const juce::ValueTree& pattern, int voice)
{
    return std::max (0, readVoiceInt (pattern, voice, ids::voiceSteps, 0));
}

void setVoiceSteps (juce::ValueTree& pattern, int voice, int steps, juce::UndoManager* undoManager)
{
    writeVoiceProperty (pattern, voice, ids::voiceSteps, std::max (0, steps), undoManager);
}

int getVoiceSwing (const juce::ValueTree& pattern, int voice)
{
    const auto swing = readVoiceInt (pattern, voice, ids::voiceSwing, 0);
    return swing <= 0 ? 0 : std::clamp (swing, swingMin, swingMax);
}

void setVoiceSwing (juce::ValueTree& pattern, int voice, int swing, juce::UndoManager* undoManager)
{
    writeOrRemoveVoiceProperty (pattern, voice, ids::voiceSwing, swing > 0, std::clamp (swing, swingMin, swingMax),
                                undoManager);
}

int getVoiceNudge (const juce::ValueTree& pattern, int voice)
{
    return std::clamp (readVoiceInt (pattern, voice, ids::voiceNudge, 0), -maxNudge, maxNudge);
}

void setVoiceNudge (juce::ValueTree& pattern, int voice, int nudge, juce::UndoManager* undoManager)
{
    writeOrRemoveVoiceProperty (pattern, voice, ids::voiceNudge, nudge != 0, std::clamp (nudge, -maxNudge, maxNudge),
                                undoManager);
}

int getVoiceChannel (const juce::ValueTree& pattern, int voice)
{
    const auto channel = readVoiceInt (pattern, voice, ids::voiceChannel, 0);
    return channel >= 1 && channel <= 16 ? channel : 0;
}

void setVoiceChannel (juce::ValueTree& pattern, int voice, int channel, juce::UndoManager* undoManager)
{
    writeOrRemoveVoiceProperty (pattern, voice, ids::voiceChannel, channel >= 1 && channel <= 16, channel, undoManager);
}

int getVoiceHue (const juce::ValueTree& pattern, int voice)
{
    const auto voiceNode = getVoice (pattern, voice);
    return voiceNode.hasProperty (ids::hue) ? wrapHue (voiceNode.getProperty (ids::hue)) : -1;
}

void setVoiceHue (juce::ValueTree& pattern, int voice, int hue, juce::UndoManager* undoManager)
{
    writeOrRemoveVoiceProperty (pattern, voice, ids::hue, hue >= 0, hue % 360, undoManager);
}

int isVoiceFrozen (const juce::ValueTree& pattern, int voice)
{
    return std::clamp (readVoiceInt (pattern, voice, ids::frozen, 0), 0, 3);
}

bool getVoiceFreezeHue (const juce::ValueTree& pattern, int voice)
{
    return readFlagProperty (getVoice (pattern, voice), ids::freezeHue);
}

bool isFreezeState (int state) noexcept
{
    return state >= FreezeState::melodicA && state <= FreezeState::chord;
}

int getRhythmChannel (const juce::ValueTree& pattern, int fallback)
{
    if (! pattern.hasProperty (ids::rhythmChannel))
        return fallback;

    return std::clamp ((int) pattern.getProperty (ids::rhythmChannel), 0, 16);
}

void setRhythmChannel (juce::ValueTree& pattern, int channel, juce::UndoManager* undoManager)
{
    if (pattern.isValid())
        pattern.setProperty (ids::rhythmChannel, std::clamp (channel, 0, 16), undoManager);
}

int resolveVoiceChannel (const juce::ValueTree& pattern, int voice, int fallback)
{
    const auto own = getVoiceChannel (pattern, voice);
    return own != 0 ? own : getRhythmChannel (pattern, fallback);
}

int instrumentFamilyHue (const juce::String& instrument)
{
    const auto name = instrument.trim().toUpperCase();

    for (const auto& entry : instrumentHues)
        if (name == entry.name)
            return entry.hue;

    return unknownFamilyHue;
}

bool isAccentHue (int hue) noexcept
{
    const auto wrapped = wrapHue (hue);
    return wrapped >= accentHueLow && wrapped <= accentHueHigh;
}

int voiceDisplayHue (const juce::ValueTree& pattern, int voice)
{
    const auto hue = getVoiceHue (pattern, voice);
    return hue >= 0 ? hue : instrumentFamilyHue (getVoiceInstrument (pattern, voice));
}

void setVoiceFrozen (juce::ValueTree& pattern, int voice, int state, juce::UndoManager* undoManager)
{
    auto voiceNode = getVoice (pattern, voice);

    if (! voiceNode.isValid())
        return;

    if (state > 0)
    {
        voiceNode.setProperty (ids::frozen, std::min (state, (int) FreezeState::chord), undoManager);
        return;
    }

    if (isStoredFreezeState (voiceNode))
    {
        voiceNode.removeProperty (ids::hue, undoManager);
        clearFreezeColouring (voiceNode, undoManager);
    }

    voiceNode.removeProperty (ids::frozen, undoManager);
}

void freezeVoice (juce::ValueTree& pattern, int voice, const OriginHueFunction& originHue, juce::UndoManager* undoManager)
{
    auto voiceNode = getVoice (pattern, voice);
    const auto state = isVoiceFrozen (pattern, voice);

    if (! voiceNode.isValid() || ! originHue || ! isFreezeState (state))
        return;

    // A melodic line colours the voice with its own hue; the chord part (or a line without a
    // hue) takes the hue of the first sounding step's generator.
    auto voiceHue = state == FreezeState::chord ? -1 : originHue (state);

    if (voiceHue < 0)
    {
        forEachStep (voiceNode, [&] (const juce::ValueTree& step)
        {
            if (voiceHue < 0 && readFlagProperty (step, ids::trig))
                voiceHue = originHue (parseStepOrigin (step.getProperty (ids::origin).toString()));
        });
    }

    if (voiceHue < 0)
        voiceHue = originHue (StepOrigin::chordTrained);

    if (voiceHue >= 0)
        voiceNode.setProperty (ids::hue, voiceHue % 360, undoManager);

    forEachStep (voiceNode, [&] (juce::ValueTree& step)
    {
        const auto stepHue = readFlagProperty (step, ids::trig)
                                 ? originHue (parseStepOrigin (step.getProperty (ids::origin).toString()))
                                 : -1;

        if (stepHue < 0 || stepHue == voiceHue)
            step.removeProperty (ids::hue, undoManager);
        else
            step.setProperty (ids::hue, stepHue % 360, undoManager);
    });

    voiceNode.setProperty (ids::freezeHue, 1, undoManager);
}

void clearFreezeColouring (juce::ValueTree& voiceNode, juce::UndoManager* undoManager)
{
    if (! voiceNode.isValid())
        return;

    voiceNode.removeProperty (ids::freezeHue, undoManager);
    forEachStep (voiceNode, [undoManager] (juce::ValueTree& step) { step.removeProperty (ids::hue, undoManager); });
}

void clearVoiceFreezeColouring (juce::ValueTree& pattern, int voice, juce::UndoManager* undoManager)
{
    auto voiceNode = getVoice (pattern, voice);
    clearFreezeColouring (voiceNode, undoManager);
}

void clearVoiceStepExtras (juce::ValueTree& pattern, int voice, juce::UndoManager* undoManager)
{
    auto voiceNode = getVoice (pattern, voice);

    if (! voiceNode.isValid())
        return;

    forEachStep (voiceNode, [undoManager] (juce::ValueTree& step)
    {
        for (const auto* id : { &ids::note, &ids::vel, &ids::len, &ids::iv, &ids::chord, &ids::origin })
            step.removeProperty (*id, undoManager);
    });

    const auto wasFrozen = voiceNode.hasProperty (ids::frozen)
                        || voiceNode.getProperty (ids::label).toString().startsWith ("FRZ");

    if (isStoredFreezeState (voiceNode))
    {
        voiceNode.removeProperty (ids::hue, undoManager);
        clearFreezeColouring (voiceNode, undoManager);
    }

    voiceNode.removeProperty (ids::frozen, undoManager);

    if (wasFrozen)
    {
        voiceNode.removeProperty (ids::label, undoManager);
        voiceNode.removeProperty (ids::voiceChannel, undoManager);
    }
}
