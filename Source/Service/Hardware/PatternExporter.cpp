/*
 * Copies what the melodic line and the chord part sound into rhythm voices, and exchanges SysEx
 * messages with a hardware device. A freeze runs in a fixed order: check the request, render the
 * source, turn the rendering into one VoiceStep record per step, then write the records into the
 * voice. The SysEx half hands messages from the input's thread to the calling thread through one
 * buffer that holds the newest message, guarded by a sequence counter. A caller notes that
 * counter, sends, then polls until a newer message passes its test or the time runs out.
 */
#include "Service/Hardware/PatternExporter.h"

#include "Engine/Undo/TransactionName.h"
#include "Engine/Input/OwnPortNames.h"
#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Chords/ChordShape.h"
#include "Service/Export/ClipPrepareJob.h"
#include "Service/Hardware/ExportSources.h"
#include "Service/Hardware/FreezeSteps.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Playback/ChannelDistribution.h"
#include "SelkorEngine.h"

#include <array>
#include <cmath>
#include <thread>

namespace Service::Hardware
{
    namespace
    {
        // Voices count from 0 and this one is included, so 21 are valid; error texts print the
        // index plus 1.
        constexpr int exporterMaxVoice = 20;
        // Bounds the rendering, the records and the condition table alike; the table's size is
        // fixed at compile time, so counts are clamped to this before they are used on it.
        constexpr int exporterMaxFrozenSteps = 128;
        // Counted with the F0 and F7 bytes, as JUCE's raw size includes both.
        constexpr int exporterMinSysEx = 6;
        constexpr const char* exporterMelodicAction = "melodic-freeze-to-voice";
        constexpr const char* exporterChordAction = "chord-freeze-to-voice";

        using ConditionTable = std::array<Utility::Trig::TrigCondition, exporterMaxFrozenSteps>;

        // Callers may pass null when they want no warnings. The comparison is case-sensitive, so
        // texts that differ in a number or a letter's case are kept apart.
        void exporterWarn (juce::StringArray* warnings, const juce::String& text)
        {
            if (warnings != nullptr)
                warnings->addIfNotAlreadyThere (text, false);
        }

        // Returns false so that a check can set the reason and leave in one statement.
        bool exporterFail (juce::String& error, const juce::String& text)
        {
            error = text;
            return false;
        }

        /** The line's own trig conditions for its first patternSteps (1..128) steps, defaults after. */
        ConditionTable exporterConditions (const SelkorEngine& engine, const RenderedMelodicLine& line, int& count)
        {
            ConditionTable table {};
            // The count goes out beside the table because the table has 128 entries whatever the
            // pattern's length: 0 steps give a count of 1, 16 give 16 and 200 give 128.
            count = juce::jlimit (1, exporterMaxFrozenSteps, line.patternSteps);
            engine.copyStepConditions (table.data(), count);
            return table;
        }

        /** A rendering that keeps each line on one channel: a spread line (code above 0) renders
            with code 0, any other keeps its own. */
        int exporterSingleChannelOverride (const SelkorEngine& engine, bool deviceB)
        {
            return engine.deviceDistributeMode (deviceB) > 0 ? 0 : -1;
        }

        /** Step lengths in beats of a speed factor in steps per sixteenth. */
        double exporterStepBeats (float factor)
        {
            // Factor 1 gives 0.25 beats, 2 gives 0.125 and 0.5 gives 0.5. Zero or below falls back
            // to a sixteenth, so the result stays positive and prepareChordFreeze can divide by
            // it.
            return factor > 0.0f ? 0.25 / (double) factor : 0.25;
        }

        const char* const exporterSharpNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

        /** The chord that sounds at the chord step, in sharps after the transposition and the live
            key offset; empty on a rest. */
        juce::String exporterChordSymbol (SelkorEngine& engine, const juce::ValueTree& pattern, int chordStep, int transpose)
        {
            // The chord is read from the step where the event began, not from chordStep itself, so
            // a step inside a held chord takes the name of its onset.
            const auto event = chordEventAt (pattern, chordStep);

            if (event.onset < 0)
                return {};

            const auto chord = readChordStep (getChordStep (engine.parameters.state, event.onset));
            // The remainder in C++ keeps the sign, so 12 is added before the second one to land in
            // 0..11 for the name table. With transpose -40, key 2 and shift 0 the sum is -2, the
            // remainder -2, and the index 10, which is A#.
            const auto pitchClass = ((transpose + chord.key - engine.chordRootShift() + 36) % 12 + 12) % 12;
            char suffix[48] {};
            buildChordName (chord.intervals, suffix, (int) sizeof (suffix));
            return juce::String (exporterSharpNames[pitchClass]) + juce::String (suffix);
        }

        // The voices one line takes, counted downward from base: base 5 with width 3 covers voices
        // 5, 4 and 3. Base -1 or width 0 means the line is not mapped, and such a line neither
        // holds a voice nor meets another line.
        struct MappedLine
        {
            int base = -1;
            int width = 0;

            bool mapped() const noexcept { return base >= 0 && width > 0; }
            bool holds (int voice) const noexcept { return mapped() && voice <= base && voice > base - width; }
            bool meets (const MappedLine& other) const noexcept
            {
                // Overlap of two ranges that leave out their lower end. Base 5 width 3 against
                // base 2 width 2 compares 2 < 2 and does not meet; against base 3 width 2 both
                // tests hold, as voice 3 is shared.
                return mapped() && other.mapped() && base - width < other.base && other.base - other.width < base;
            }
        };

        MappedLine exporterMappedLine (const std::map<juce::String, int>& map, const juce::String& key)
        {
            MappedLine line;
            line.base = trackMapValue (map, key, -1);

            if (line.base >= 0)
                line.width = juce::jmin (juce::jmax (1, trackMapValue (map, key + ":w", 1)), line.base + 1);
            else
                line.base = -1;

            return line;
        }
    }

    //==============================================================================
    PatternExporter::ExportOptions::ExportOptions (const ExportOptions& other)
    {
        *this = other;
    }

    // Fields are copied by hand and the copy constructor comes through here too, so a field added
    // to the struct must be added here or copies lose it.
    PatternExporter::ExportOptions& PatternExporter::ExportOptions::operator= (const ExportOptions& other)
    {
        profile = other.profile;
        inputId = other.inputId;
        outputId = other.outputId;
        slot = other.slot;
        unusedA = other.unusedA;
        unusedB = other.unusedB;
        steps = other.steps;
        transpose = other.transpose;
        // Once set, the flag survives further copies even if the profile pointer is cleared in
        // between.
        profileChosen = other.profileChosen || other.profile != nullptr;
        trackMap = other.trackMap;
        return *this;
    }

    //==============================================================================
    PatternExporter::PatternExporter() : PatternExporter (std::make_unique<SystemMidiPorts>()) {}

    // Takes ownership of the ports. The reply buffer gets its full size here, before any input can
    // be started, because the input callback must not allocate.
    PatternExporter::PatternExporter (std::unique_ptr<MidiPorts> portsToUse)
        : ports (std::move (portsToUse)),
          replyBuffer (std::make_unique<std::atomic<std::uint8_t>[]> ((size_t) replyCapacity))
    {
    }

    PatternExporter::~PatternExporter()
    {
        // Members are destroyed in reverse order, so the reply buffer would go before the ports
        // whose input calls back into this object. Closing first ends the input while the buffer
        // still exists.
        closePorts();
    }

    //==============================================================================
    bool PatternExporter::freezeMelodicToVoice (SelkorEngine& engine, int voice, int source, int transpose,
                                                juce::String& error, juce::StringArray* warnings)
    {
        if (voice < 0 || voice > exporterMaxVoice)
            return exporterFail (error, "Invalid rhythm voice.");

        if (engine.isMelodicMuted())
            return exporterFail (error, "The melodic sequencer is muted - nothing sounding to freeze.");

        const auto rendered = renderMelodicLine (engine, exporterSingleChannelOverride (engine, false),
                                                 exporterSingleChannelOverride (engine, true), exporterMaxFrozenSteps);
        const auto total = rendered.totalSteps;

        if (total < 1)
            return exporterFail (error, "The melodic pattern is empty - nothing to freeze.");

        // A 16-step line gives 16 records and the warning below; a total of 128 or more gives 128
        // records and no warning.
        const auto count = juce::jmin (total, exporterMaxFrozenSteps);

        if (total < exporterMaxFrozenSteps)
            exporterWarn (warnings, "The line repeats after " + juce::String (total) + " steps.");

        int conditionCount = 0;
        const auto conditions = exporterConditions (engine, rendered, conditionCount);
        // The settings take a pointer into the conditions table, so the table must outlive both
        // merges.
        const FrozenLineSettings settings { transpose, conditions.data(), conditionCount };
        std::vector<VoiceStep> steps ((size_t) count);

        // With source 2 both lines merge into the same records, A before B.
        if (source == 0 || source == 2)
            mergeFrozenLine (steps, rendered, 0, settings);

        if (source == 1 || source == 2)
            mergeFrozenLine (steps, rendered, 1, settings);

        // A freeze of both lines counts as side A for the channel and the side flag; just the
        // label tells it apart.
        const auto sideB = source == 1;
        const auto label = source == 2 ? "FRZ" : sideB ? "FRZB" : "FRZA";

        // The action begins after the checks and the render, so a refusal up to here leaves the
        // history as it was.
        engine.undoManager.beginAction (exporterMelodicAction, {});

        if (! engine.freezeLineIntoVoice (steps, voice, sideB, engine.deviceChannel (sideB), label))
            return exporterFail (error, "Could not write the frozen line into rhythm voice " + juce::String (voice + 1) + ".");

        return true;
    }

    bool PatternExporter::freezeChordToVoice (SelkorEngine& engine, int voice, int steps, int transpose,
                                              juce::String& error, juce::StringArray* warnings)
    {
        // The transaction opens once every check and the render passed, right before the write,
        // so a refused freeze leaves no empty step in the history.
        std::vector<VoiceStep> records;

        if (! prepareChordFreeze (engine, voice, steps, transpose, error, warnings, records))
            return false;

        engine.undoManager.beginAction (exporterChordAction, {});
        return writeChordFreeze (engine, voice, records, error);
    }

    bool PatternExporter::freezeChordIntoVoice (SelkorEngine& engine, int voice, int steps, int transpose,
                                                juce::String& error, juce::StringArray* warnings)
    {
        std::vector<VoiceStep> records;
        return prepareChordFreeze (engine, voice, steps, transpose, error, warnings, records)
               && writeChordFreeze (engine, voice, records, error);
    }

    // The write shared by the three chord freezes. It begins no action itself, so the caller
    // decides which undo step it belongs to.
    bool PatternExporter::writeChordFreeze (SelkorEngine& engine, int voice, const std::vector<VoiceStep>& records,
                                            juce::String& error)
    {
        const SelkorEngine::VoiceLineOptions line { 3, "FRZC", juce::jlimit (0, 16, engine.chordChannelParameter()) };

        if (! engine.writeLineIntoVoice (records, voice, line))
            return exporterFail (error, "Could not write the frozen chord into the rhythm voice.");

        return true;
    }

    // Renders the chord part as a clip and cuts it into records on the rhythm voice's step grid,
    // since the two sequencers may run at different speeds. It writes no voice, which lets callers
    // run it before they begin an action.
    bool PatternExporter::prepareChordFreeze (SelkorEngine& engine, int voice, int steps, int transpose,
                                              juce::String& error, juce::StringArray* warnings,
                                              std::vector<VoiceStep>& records)
    {
        if (voice < 0 || voice > exporterMaxVoice)
            return exporterFail (error, "No rhythm voice to freeze into.");

        if (engine.isChordMuted())
            return exporterFail (error, "The chord sequencer is muted - nothing sounding to freeze.");

        if (engine.chordSequencer.stepCount.load() <= 0)
            return exporterFail (error, "The chord pattern is empty - nothing to freeze.");

        const auto wanted = juce::jlimit (1, exporterMaxFrozenSteps, steps);
        const auto rhythmStep = exporterStepBeats (engine.getRhythmSpeedFactor());
        const auto chordStep = exporterStepBeats (engine.getChordSpeedFactor());

        ClipRenderOptions options;
        options.bars = 0;
        options.includeMelodic = options.includeRhythm = false;
        options.includeChord = true;
        options.transpose = transpose;
        // The chord steps needed to cover the wanted rhythm steps, rounded up so the tail is
        // covered. With rhythm steps of 0.25 beats and chord steps of 0.5, 16 wanted steps need 8
        // chord steps and 5 need 3.
        options.maxSteps = juce::jlimit (1, clipRenderStepLimit, (int) std::ceil (wanted * rhythmStep / chordStep));
        options.maxBars = 0;

        const auto result = renderClipsNow (engine, options);
        // Points into result.clips, so result has to stay alive and unchanged until the records
        // are built.
        const MidiClip* clip = nullptr;

        for (const auto& c : result.clips)
            if (c.id == "chord")
                clip = &c;

        // The renderer's own notes, when there are any, become the error text, as they can be more
        // exact than the general sentence.
        if (clip == nullptr)
            return exporterFail (error, result.notes.isEmpty() ? juce::String ("The chord sequencer has nothing to freeze.")
                                                               : result.notes.joinIntoString (" "));

        // The clip's length in rhythm steps, rounded to the nearest: 4 beats at 0.25 give 16, and
        // a quotient of 15.9999 still gives 16 where plain truncation would lose a step.
        const auto loop = juce::jmax (1, (int) std::floor (clip->lengthBeats / rhythmStep + 0.5));
        // A loop shorter than the request is frozen once, not repeated: 16 steps of loop with 64
        // wanted give 16 records and a warning.
        const auto frozen = juce::jmin (loop, wanted);

        if (frozen < wanted)
            exporterWarn (warnings, "The chord loops after " + juce::String (loop) + " steps - froze " + juce::String (frozen) + ".");

        records = chordFreezeSteps (*clip, rhythmStep, frozen);
        const auto origin = engine.chordSourceIsTrained() ? 3 : 4;
        const auto pattern = getChordPattern (engine.parameters.state);
        const auto patternSteps = countChordSteps (engine.parameters.state);
        auto sounding = false;

        for (size_t i = 0; i < records.size(); ++i)
        {
            auto& record = records[i];

            if (! record.active)
                continue;

            sounding = true;
            record.origin = origin;

            // Guards the remainder below against a division by zero; without pattern steps the
            // record just gets no chord name.
            if (patternSteps > 0)
            {
                // Finds the chord step playing at rhythm step i. With steps of 0.25 and 0.5 beats,
                // i = 6 gives 3, and i = 40 gives 20, which wraps to 4 in a 16-step pattern. The
                // tiny addend keeps a quotient that rounding left just under a whole number from
                // falling to the step before.
                const auto at = (int) std::floor ((double) i * rhythmStep / chordStep + 1.0e-9) % patternSteps;
                record.chord = exporterChordSymbol (engine, pattern, at, transpose);
            }
        }

        // Records made of rests alone are refused, so a silent result never replaces what the
        // voice holds.
        if (! sounding)
            return exporterFail (error, "The chord sequencer has no sounding step to freeze.");

        return true;
    }

    // Settles the mapping first, then renders both melodic lines together and prepares the chord,
    // and writes last: line A's voices, line B's, then the chord.
    bool PatternExporter::freezeMappedToVoices (SelkorEngine& engine, const ExportOptions& options, juce::String& error,
                                                juce::StringArray* warnings)
    {
        const auto lineA = exporterMappedLine (options.trackMap, "melodicA");
        const auto lineB = exporterMappedLine (options.trackMap, "melodicB");
        const auto chordVoice = trackMapValue (options.trackMap, "chord", -1);

        // With no melodic line mapped the chord freeze does the whole job, including its own
        // action, so none may be open from here.
        if (! lineA.mapped() && ! lineB.mapped())
        {
            if (chordVoice < 0)
                return exporterFail (error, "No source is mapped to a rhythm voice.");

            return freezeChordToVoice (engine, chordVoice, options.steps, options.transpose, error, warnings);
        }

        if (chordVoice >= 0 && (lineA.holds (chordVoice) || lineB.holds (chordVoice)))
            return exporterFail (error, "The chord and a melodic line overlap on the same rhythm voice - a voice holds one line.");

        if (lineA.meets (lineB))
            return exporterFail (error, "Melodic A and B overlap on the same rhythm voices - a voice holds one line.");

        if (engine.isMelodicMuted())
            return exporterFail (error, "The melodic sequencer is muted - nothing sounding to freeze.");

        const auto wanted = juce::jlimit (1, exporterMaxFrozenSteps, options.steps);
        // A mapped line is rendered with a distribution that suits its width. An unmapped one
        // passes -1 and keeps the engine's mode; it is part of the rendering but the write loop
        // skips it.
        const auto overrideFor = [&engine] (const MappedLine& line, bool deviceB)
        {
            return line.mapped() ? distributionCodeForWidth (engine.deviceDistributeMode (deviceB), line.width) : -1;
        };

        const auto rendered = renderMelodicLine (engine, overrideFor (lineA, false), overrideFor (lineB, true), wanted);
        const auto total = rendered.totalSteps;

        if (total < 1)
            return exporterFail (error, "The melodic pattern is empty - nothing to freeze.");

        const auto count = juce::jmin (total, wanted);

        if (total < wanted)
            exporterWarn (warnings, "The line repeats after " + juce::String (total) + " steps - froze " + juce::String (count)
                                        + " steps instead of " + juce::String (wanted) + ".");

        int conditionCount = 0;
        const auto conditions = exporterConditions (engine, rendered, conditionCount);

        // Tests the lowest voice of the span, because the map may name tracks above the last
        // voice. Base 22 with width 3 covers 22, 21 and 20, so it still reaches voice 20 and the
        // write loop passes over the other two.
        const auto reachesVoice = [] (const MappedLine& line)
        {
            return line.mapped() && line.base - line.width + 1 <= exporterMaxVoice;
        };

        if (! reachesVoice (lineA) && ! reachesVoice (lineB))
            return exporterFail (error, "No melodic source is mapped to a rhythm voice.");

        // The chord is checked and rendered before anything is written, so its refusal changes nothing.
        std::vector<VoiceStep> chordRecords;

        if (chordVoice >= 0
            && ! prepareChordFreeze (engine, chordVoice, options.steps, options.transpose, error, warnings, chordRecords))
            return false;

        // One action spans the melodic writes and the chord write, so a single undo takes back all
        // of them; it carries the melodic name even when a chord is included.
        engine.undoManager.beginAction (exporterMelodicAction, {});

        auto written = 0;

        for (const auto side : { 0, 1 })
        {
            const auto& line = side == 0 ? lineA : lineB;

            if (! line.mapped())
                continue;

            const auto sideB = side == 1;
            // Made zero-based for the wrap below and clamped, so a channel setting outside 1..16
            // still gives a usable start.
            const auto firstChannel = juce::jlimit (0, 15, engine.deviceChannel (sideB) - 1);

            for (int k = 0; k < line.width; ++k)
            {
                const auto voice = line.base - k;
                // Voices run down while channels run up, wrapping after 16: base 5, width 4 and
                // first channel 15 pair voices 5, 4, 3, 2 with channels 15, 16, 1, 2.
                const auto channel = (firstChannel + k) % 16 + 1;

                // A voice out of range is skipped but still uses up its k, so the remaining voices
                // keep their own channels and label numbers.
                if (voice < 0 || voice > exporterMaxVoice)
                    continue;

                // A spread line passes the channel that belongs to this voice; a line on a single
                // voice passes 0 in its place.
                const auto steps = melodicFreezeSteps (rendered.events, rendered.lineB, rendered.accent, rendered.ratchet,
                                                       rendered.micro, side, line.width >= 2 ? channel : 0, count,
                                                       options.transpose, conditions.data(), conditionCount,
                                                       rendered.stepOffset);
                auto label = juce::String (sideB ? "FRZB" : "FRZA");

                // Spread lines are numbered from 1, as in FRZA1 and FRZA2; a single voice keeps
                // the plain label.
                if (line.width > 1)
                    label << (k + 1);

                if (! engine.freezeLineIntoVoice (steps, voice, sideB, channel, label))
                    return exporterFail (error, "Could not write the frozen line into rhythm voice " + juce::String (voice + 1) + ".");

                ++written;
            }
        }

        if (written == 0)
            return exporterFail (error, "No melodic source is mapped to a rhythm voice.");

        if (chordVoice >= 0 && ! writeChordFreeze (engine, chordVoice, chordRecords, error))
            return false;

        // Comes after the writes so the notes join the action that holds them. The whole list is
        // attached, including texts the caller had put in before the call.
        if (warnings != nullptr && ! warnings->isEmpty())
            annotateCurrentTransaction (engine.undoManager, *warnings);

        return true;
    }

    //==============================================================================
    bool PatternExporter::openPorts (const juce::String& inputId, const juce::String& outputId)
    {
        closePorts();

        // The input is opened and started before the output, so nothing can be sent while no one
        // listens for the answer.
        if (! ports->openInput (inputId, *this))
            return false;

        ports->startInput();

        if (! ports->openOutput (outputId))
        {
            closePorts();
            return false;
        }

        return true;
    }

    void PatternExporter::closePorts()
    {
        if (ports->isInputOpen())
            ports->closeInput();

        // Called even when no output is open, as after a failed openOutput, so an implementation
        // of MidiPorts has to accept that.
        ports->closeOutput();
    }

    bool PatternExporter::sendSysEx (const std::vector<std::uint8_t>& bytes)
    {
        if (! ports->isOutputOpen() || bytes.empty())
            return false;

        return ports->send (juce::MidiMessage (bytes.data(), (int) bytes.size()));
    }

    void PatternExporter::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        if (! message.isSysEx())
            return;

        const auto size = message.getRawDataSize();

        if (size < exporterMinSysEx)
            return;

        // Exactly replyCapacity bytes still fit. A longer message leaves the kept one and the
        // sequence untouched, so a waiting caller does not notice it.
        if (size > replyCapacity)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        // One writer (the input's thread): odd while the bytes change, even again once they hold.
        const auto sequence = replySequence.load (std::memory_order_relaxed);
        replySequence.store (sequence + 1, std::memory_order_relaxed);
        // Keeps the byte stores below from becoming visible before the odd sequence. Without it a
        // reader could copy new bytes and still find the old even number.
        std::atomic_thread_fence (std::memory_order_release);

        const auto* data = message.getRawData();

        // Each byte is a relaxed atomic, so a reader copying at the same moment is no data race;
        // the sequence tells it afterwards that the copy is torn.
        for (int i = 0; i < size; ++i)
            replyBuffer[(size_t) i].store (data[i], std::memory_order_relaxed);

        replySize.store (size, std::memory_order_relaxed);
        // The release makes size and bytes visible to a reader that acquires this value. One
        // message moves the sequence by two, for example 4, 5 while writing, then 6.
        replySequence.store (sequence + 2, std::memory_order_release);
    }

    // The reading side of the sequence counter: read the number, copy, and read the number again.
    // After a false return out may hold parts of two messages and must not be used.
    bool PatternExporter::copyKeptReply (std::uint32_t& sequence, std::vector<std::uint8_t>& out) const
    {
        sequence = replySequence.load (std::memory_order_acquire);

        if ((sequence & 1u) != 0)
            return false;

        // The size may belong to a write that began after the first check, so it is clamped before
        // it sizes the copy; the last check then decides whether the copy counts.
        const auto size = juce::jlimit (0, replyCapacity, replySize.load (std::memory_order_relaxed));
        out.resize ((size_t) size);

        for (int i = 0; i < size; ++i)
            out[(size_t) i] = replyBuffer[(size_t) i].load (std::memory_order_relaxed);

        // Keeps the byte loads above from moving past the second read of the sequence, which would
        // let a torn copy pass the check.
        std::atomic_thread_fence (std::memory_order_acquire);
        return replySequence.load (std::memory_order_relaxed) == sequence;
    }

    std::uint32_t PatternExporter::replyMark() const noexcept
    {
        // A write under way counts as before the mark.
        const auto seen = replySequence.load (std::memory_order_acquire);
        // Rounds an odd number up to the even one its write will end on: 4 stays 4 and 5 becomes
        // 6. A message half written at the mark therefore ends on the mark itself and is not taken
        // for a reply.
        return (seen + 1u) & ~1u;
    }

    bool PatternExporter::sendAndWait (const std::vector<std::uint8_t>& message,
                                       const std::function<bool (const std::vector<std::uint8_t>&)>& accept, int timeoutMs,
                                       std::vector<std::uint8_t>& reply)
    {
        reply.clear();
        // Taken before the send, because a quick device may answer before sendSysEx returns; a
        // later mark would count that answer as old.
        const auto mark = replyMark();

        if (message.empty() || ! sendSysEx (message))
            return false;

        return waitForReply (mark, accept, timeoutMs, reply);
    }

    bool PatternExporter::waitForReply (std::uint32_t mark, const std::function<bool (const std::vector<std::uint8_t>&)>& accept,
                                        int timeoutMs, std::vector<std::uint8_t>& reply)
    {
        reply.clear();
        auto seen = mark;
        const auto start = juce::Time::getMillisecondCounter();
        // A timeout below 1 puts the deadline at the start, so the first test in the loop fails at
        // once without looking at any message.
        const auto deadline = timeoutMs < 1 ? start : start + (juce::uint32) timeoutMs;
        auto now = start;
        std::vector<std::uint8_t> copy;
        // Room for the largest message up front, so the repeated copies in the loop need no
        // further allocation.
        copy.reserve ((size_t) replyCapacity);

        for (;;)
        {
            // The signed difference stays right when the 32-bit millisecond counter wraps: now 5
            // against a deadline of 0xFFFFFFF0 gives 21, which is past. Comparing the two directly
            // would give the wrong answer there.
            if ((std::int32_t) (now - deadline) >= 0)
                return false;

            const auto current = replySequence.load (std::memory_order_acquire);

            // Nothing new yet, or a write under way: sleeping a millisecond keeps the wait from
            // using a whole core.
            if (current == seen || (current & 1u) != 0)
            {
                juce::Thread::sleep (1);
                now = juce::Time::getMillisecondCounter();
                continue;
            }

            std::uint32_t copied = 0;

            // The writer got in during the copy, so a newer message is about to be complete;
            // yielding retries sooner than a sleep, and the deadline still applies.
            if (! copyKeptReply (copied, copy))
            {
                std::this_thread::yield();
                now = juce::Time::getMillisecondCounter();
                continue;
            }

            // Takes the number that belongs to the copy, not the one read before it, as a newer
            // message may have landed in between. A rejected message is then not offered to accept
            // a second time.
            seen = copied;

            if (accept == nullptr || accept (copy))
            {
                reply = std::move (copy);
                return true;
            }

            now = juce::Time::getMillisecondCounter();
        }
    }

    juce::Array<juce::MidiDeviceInfo> PatternExporter::listMidiInputs() const
    {
        juce::Array<juce::MidiDeviceInfo> list;

        for (const auto& device : ports->availableInputs())
            if (device.identifier.isNotEmpty() && ! selkor::isSelkorInstanceName (device.name))
                list.add (device);

        return list;
    }

    // Unlike the inputs, the outputs are not filtered by the program's own port names.
    juce::Array<juce::MidiDeviceInfo> PatternExporter::listMidiOutputs() const
    {
        juce::Array<juce::MidiDeviceInfo> list;

        for (const auto& device : ports->availableOutputs())
            if (device.identifier.isNotEmpty())
                list.add (device);

        return list;
    }

    bool PatternExporter::portMatchesProfile (const juce::String& portName, const DeviceProfile& profile)
    {
        const auto& family = profile.modelWords[1];
        const auto& edition = profile.modelWords[2];

        // Without a family word there is nothing to compare, so every port name passes, even when
        // an edition word is set.
        if (family.isEmpty())
            return true;

        return portName.containsIgnoreCase (family) && (edition.isEmpty() || portName.containsIgnoreCase (edition));
    }
}
