#pragma once

#include "Service/Hardware/RenderedVoice.h"

#include <cstdint>
#include <optional>

class SelkorEngine;
#include <vector>

struct RenderedMelodicLine;

namespace Service::Hardware
{
    /** One step of an OXI ONE mk2 track. length is percent of a step: 1..100 from rhythm voices,
        2..99, 100 (a step or longer) or 101 (tied into the next step) from melodic lines;
        condition is the device's condition code, 0 for none. */
    struct OxiStep
    {
        int note = 0;
        int velocity = 0;
        int length = 0;
        int ratchet = 0;
        int condition = 0;
        bool set = false;
    };

    /** A monophonic track pattern; baseNote is the octave reference of a pattern without notes
        when hasBaseNote is set. */
    struct OxiMonoPattern
    {
        std::vector<OxiStep> steps;
        int stepCount = 16;
        int baseNote = 0;
        bool hasBaseNote = false;
    };

    struct PolyNote
    {
        int note = 0;
        int velocity = 0;
        int length = 0;
        int condition = 0;
    };

    /** A polyphonic track pattern: per step up to seven notes, or none. */
    struct OxiPolyPattern
    {
        std::vector<std::optional<std::vector<PolyNote>>> steps;
        int stepCount = 16;
        int baseNote = 0;
        bool hasBaseNote = false;
    };

    /** One device track an export sends, with the name of its source. */
    struct OxiTrack
    {
        int track = 0;
        juce::String name;
        OxiMonoPattern mono;
        std::optional<OxiPolyPattern> poly;
    };

    /** The first note-on of each step on the MIDI channel (1..16), transposed. With an engine
        the steps take the melodic line's folded conditions, and a chance that finds no room in
        the device's one slot is rolled now: the same seed drops the same notes. Warnings, when
        given, get each text once. Message thread (it reads the engine). */
    OxiMonoPattern oxiPatternFromLine (const RenderedMelodicLine& line, int stepCount, int transpose, int channel,
                                       const SelkorEngine* engine, juce::StringArray* warnings);

    /** The voice's trigs with their folded conditions, chances that find no room rolled from the
        seed. Pure; any thread but the audio thread. */
    OxiMonoPattern oxiPatternFromVoice (const RenderedVoice& voice, int stepCount, std::uint32_t seed,
                                        juce::StringArray* warnings);

    /** What a melodic line's tracks are built from. */
    struct OxiLineContext
    {
        int trackCount = 0;
        const RenderedMelodicLine& line;
        int stepCount = 0;
        int transpose = 0;
        const SelkorEngine* engine = nullptr;
        std::vector<OxiTrack>& tracks;
    };

    /** One track per channel of a line spread over width tracks from firstTrack (-1: none), the
        channels running on from baseChannel and wrapping after 16; tracks beyond the device and
        channels without notes add nothing. A line of one track takes the source's name, a wider
        one the name and " ch" and the channel. */
    void addLineTracks (const OxiLineContext& context, const juce::String& sourceName, int firstTrack, int width,
                        int baseChannel);
}
