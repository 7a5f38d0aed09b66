/*
 * Builds a melodic fingerprint from finished lines, and prepares lines and context for it. A text
 * passes through parseMelodicLine to become one event per step, while a style passes through
 * melodicContextFromStyle to become a scale and per-role drum hits. melodicFingerprintFromLines
 * takes such lines with a context, settles sizes, pitch bounds and kick coincidence, and hands the
 * result to condenseMelodicLines for the rest. Nothing is kept between calls, so the functions can
 * be used in any order.
 */
#include "Service/Fingerprint/MelodicLineFingerprint.h"

#include "SelkorScales.h"
#include "Service/Chords/ChordProgressionGenerator.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include <algorithm>

namespace Service
{
    namespace
    {
        // Holds the step count of both the fingerprint and the context, so the same request gives
        // a drum grid and a fingerprint of equal length.
        constexpr int melodicLineMaxSteps = 128;
        constexpr int melodicLineAccentVelocity = 112;
        constexpr int melodicLinePlainVelocity = 90;

        /** The pitch class of a note letter A..G in either case; -1 for any other character. */
        int melodicLineLetterClass (juce::juce_wchar letter) noexcept
        {
            switch (juce::CharacterFunctions::toUpperCase (letter))
            {
                case 'A': return 9;
                case 'B': return 11;
                case 'C': return 0;
                case 'D': return 2;
                case 'E': return 4;
                case 'F': return 5;
                case 'G': return 7;
                default:  return -1;
            }
        }

        /** The note of a name such as "C3", "F#2" or "Eb-1" (C3 is 60); -1 when it is none. */
        int melodicLineNoteOf (const juce::String& name)
        {
            const auto letterClass = name.isEmpty() ? -1 : melodicLineLetterClass (name[0]);
            if (letterClass < 0)
                return -1;

            auto pitchClass = letterClass;
            auto octaveFrom = 1;
            if (name[1] == '#')
            {
                ++pitchClass;
                octaveFrom = 2;
            }
            else if (name[1] == 'b')
            {
                --pitchClass;
                octaveFrom = 2;
            }

            // An optional sign and the digits after it; nothing readable is octave 0.
            const auto rest = name.substring (octaveFrom);
            // Only a leading sign and the digits directly after it count; whatever follows them is
            // ignored. For "Eb-1" the rest is "-1", which gives octave -1 and note 3 + 12 * 1 =
            // 15.
            auto digitsEnd = rest.startsWithChar ('-') || rest.startsWithChar ('+') ? 1 : 0;
            while (digitsEnd < rest.length() && juce::CharacterFunctions::isDigit (rest[digitsEnd]))
                ++digitsEnd;
            const auto digits = rest.substring (0, digitsEnd);
            // A sign without digits is octave 0. Holding the octave to -100..100 keeps the
            // multiplication below from overflowing on a long run of digits.
            const auto octave = digits.containsAnyOf ("0123456789")
                                    ? (int) juce::jlimit ((juce::int64) -100, (juce::int64) 100, digits.getLargeIntValue())
                                    : 0;

            // Adding 12 before the remainder keeps a lowered or raised letter within 0..11. "F#2"
            // gives 6 + 12 * 4 = 54, and "G9" would be 139, so it is held to 127.
            return juce::jlimit (0, 127, (pitchClass + 12) % 12 + 12 * (octave + 2));
        }

        /** The scale index of a name in the program's list; that of "Minor" for a name not in it. */
        int melodicLineScaleIndex (const juce::String& name)
        {
            int minor = 0;
            for (int i = 0; i < selkor::numScales; ++i)
            {
                if (name == selkor::scaleNames[(size_t) i])
                    return i;
                // Noted in passing, so one scan serves both the search and the fallback; an exact
                // match still returns first. Without a "Minor" in the list, index 0 would stand.
                if (juce::String ("Minor") == selkor::scaleNames[(size_t) i])
                    minor = i;
            }
            return minor;
        }
    }

    //==============================================================================
    MelodicFingerprint melodicFingerprintFromLines (const std::vector<MelodicLine>& lines, const MelodicCookContext& context,
                                                    int stepCount, int barLength, const juce::String& name)
    {
        MelodicFingerprint result;
        // The step count is settled first because it bounds the bar length: 200 steps with bars of
        // 16 become 128 steps, 16 per bar, 8 bars. A bar length of 0 makes the whole line one bar.
        result.steps = juce::jlimit (1, melodicLineMaxSteps, stepCount);
        result.barSteps = juce::jlimit (1, result.steps, barLength > 0 ? barLength : result.steps);
        result.bars = std::max (result.steps / result.barSteps, 1);
        result.seeds = (std::int32_t) lines.size();
        result.id = name;
        result.name = name;
        result.keyRoot = context.harmony.keyRoot;
        result.scaleSize = context.harmony.scaleSize;
        result.scale = context.harmony.scale;

        // The size and harmony fields are already filled for the error result. The return also
        // protects lines.front() below, which needs at least one line.
        if (lines.empty())
        {
            result.error = "no lines";
            return result;
        }

        // The bounds start crossed, so the first sounding note sets both. If no event sounds they
        // stay at 127 and 0 and are passed on that way. Held notes count here, unlike in the onset
        // count below.
        int lowest = 127, highest = 0;
        for (const auto& line : lines)
            for (const auto& event : line)
                if (event.on)
                {
                    lowest = std::min (lowest, event.pitch);
                    highest = std::max (highest, event.pitch);
                }

        result.referenceLine = lines.front();
        // Cuts a longer first line or pads a shorter one with default events, so the reference has
        // one event for each step.
        result.referenceLine.resize ((size_t) result.steps);

        const auto kick = context.drums.roleHits.find ("kick");
        // Points into the context, which outlives this call; null when there is no kick role, and
        // then no onset counts as a coincidence.
        const auto* kickHits = kick != context.drums.roleHits.end() ? &kick->second : nullptr;
        int onsets = 0, onKick = 0;
        for (const auto& line : lines)
            for (size_t j = 0; j < std::min (line.size(), (size_t) result.steps); ++j)
                if (line[j].on && ! line[j].tie)
                {
                    ++onsets;
                    onKick += kickHits != nullptr && j < kickHits->size() && (*kickHits)[j] ? 1 : 0;
                }
        result.coincidence = onsets > 0 ? (double) onKick / onsets : 0.0;

        return condenseMelodicLines (std::move (result), lines, lowest, highest, context);
    }

    MelodicLine parseMelodicLine (const juce::String& text, int stepCount)
    {
        // A count of 0 or less still gives a line of one empty step. No upper limit applies here;
        // the fingerprint cuts the line later.
        MelodicLine line ((size_t) std::max (stepCount, 1));
        size_t step = 0;
        int lastNote = -1;

        for (auto token : juce::StringArray::fromTokens (text, " \t", ""))
        {
            token = token.trim();
            // Repeated blanks yield empty tokens, which must not use up a step.
            if (token.isEmpty())
                continue;
            if (step >= line.size())
                break;

            auto& event = line[step];
            if (token == "-" || token == ".")
            {
                // A rest; the last note stays for a later "=".
            }
            else if (token.startsWithChar ('='))
            {
                // Without an earlier note the "=" leaves its step empty but still uses it.
                // Otherwise the step is a tie at the same pitch, and the step before it is marked
                // as sliding so that the two join. The velocity keeps its default.
                if (lastNote >= 0)
                {
                    event.on = true;
                    event.tie = true;
                    event.pitch = lastNote;
                    event.slide = true;
                    if (step > 0)
                        line[step - 1].slide = true;
                }
            }
            else
            {
                // The marks are read before they are stripped, so they may stand anywhere in the
                // token. A "*" is stripped too, without effect.
                const auto accent = token.containsChar ('!');
                const auto slide = token.containsChar ('~');
                const auto note = melodicLineNoteOf (token.removeCharacters ("!~*"));
                // An unreadable token does not touch lastNote, so a later "=" still holds the last
                // note that could be read.
                if (note >= 0)
                {
                    event.on = true;
                    event.tie = false;
                    event.pitch = note;
                    event.accent = accent;
                    event.slide = slide;
                    event.velocity = accent ? melodicLineAccentVelocity : melodicLinePlainVelocity;
                    lastNote = note;
                }
            }
            ++step;
        }
        return line;
    }

    MelodicCookContext melodicContextFromStyle (const juce::var& melodicStyle, int stepCount, std::int64_t seed,
                                                const juce::var& rhythmStyle)
    {
        MelodicCookContext context;
        const auto steps = juce::jlimit (1, melodicLineMaxSteps, stepCount);

        const auto scaleName = melodicStyle["macros"]["chord"]["scale"];
        const auto scaleIndex = melodicLineScaleIndex (scaleName.isString() ? scaleName.toString() : juce::String ("Minor"));
        const auto notes = selkor::makeScaleNotes (selkor::scaleSnapRow (scaleIndex));
        context.harmony.scaleSize = juce::jlimit (0, 12, (int) notes.count);
        // Brings each offset into 0..11, negative ones included: 14 becomes 2 and -1 becomes 11.
        for (int i = 0; i < context.harmony.scaleSize; ++i)
            context.harmony.scale[(size_t) i] = (std::uint8_t) ((notes.offsets[(size_t) i] % 12 + 12) % 12);

        RhythmGrammar::Params params;
        params.steps = steps;
        // Raised to at least 1 before the conversion, since a negative seed would turn into a huge
        // unsigned one.
        params.seed = (std::uint64_t) std::max (seed, (std::int64_t) 1);
        std::vector<RhythmGrammar::RoleTrack> tracks;
        RhythmGrammar::Report report;
        // The harmony is complete by now, so a failed run still returns a usable scale, with the
        // drums left at their defaults.
        if (! RhythmGrammar::generate (rhythmStyle.isObject() ? rhythmStyle : melodicStyle, params, tracks, report))
            return context;

        auto& drums = context.drums;
        drums.present = true;
        drums.density.assign ((size_t) steps, 0.0);
        for (const auto& track : tracks)
        {
            if (! track.active || track.excluded)
                continue;
            std::vector<bool> hits ((size_t) steps, false);
            for (int i = 0; i < steps; ++i)
                if (track.hit[(size_t) i])
                {
                    hits[(size_t) i] = true;
                    // The density adds up over the roles and may exceed 1: two roles hitting the
                    // same step at velocity 127 give 2.0. The limit makes each hit add at least
                    // 1/127.
                    drums.density[(size_t) i] += juce::jlimit (1, 127, track.velocity[(size_t) i]) / 127.0;
                }
            drums.roleHits[track.name] = std::move (hits);
        }
        return context;
    }
}
