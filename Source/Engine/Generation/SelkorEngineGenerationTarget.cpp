/*
 * Works out what a generate command applies to and carries it out. generationTarget turns the
 * cached view flags into a GenerationTarget, and the methods after it take that target to name it,
 * read its seed, list its parameters or roll it. The meaning of a lane number depends on the view,
 * so they test the view first and check the range before indexing a name table.
 * rerollViewFromStoredSeed works on a whole view rather than a lane, and regenerateFromStyle
 * applies it to the view on show.
 */
#include "SelkorEngine.h"
#include "Engine/Core/EngineUtilities.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneSubtrees.h"

namespace ids = selkor::ids;

namespace
{
    // The lane counts come from the name tables themselves, so the range checks below stay in step
    // with the lookups they guard.
    constexpr int generationTargetChordLanes = (int) selkor::chordDeviationLaneNames.size();
    constexpr int generationTargetRhythmLanes = (int) SelkorEngine::rhythmLaneRows.size();
    // Upper bound on the step count that a chord reroll asks for.
    constexpr int generationTargetMaxChordSteps = 128;

    // Must pass before a lane is cast to size_t for the name table: -1 would turn into a huge
    // index.
    bool isChordDeviationTargetLane (int lane) noexcept
    {
        return lane >= 0 && lane < generationTargetChordLanes;
    }

    // Rhythm deviation lanes exist per voice, so a lane number without a valid voice does not
    // identify one.
    bool isRhythmDeviationTarget (int lane, int voice) noexcept
    {
        return lane >= 0 && lane < generationTargetRhythmLanes && voice >= 0 && voice < Sequencer::numRhythmVoices;
    }

    // One index range serves melodic and automation lanes; rollGenerationTarget tells them apart
    // by firstAutomationLane.
    bool isMelodicTargetLane (int lane) noexcept
    {
        return lane >= 0 && lane < LaneDefinitions::numLanes;
    }

    /** The generator settings that a chord or rhythm deviation lane has, in the order the
        generator panel lists them. */
    const juce::StringArray& deviationTargetSettings()
    {
        // Built on the first call and shared afterwards. The strings are the last part of
        // parameter ids, so their spelling must match the registered parameters:
        // generationTargetParameterIds silently drops an id that does not exist.
        static const juce::StringArray settings { "ITERATIONS", "REPEATS", "IMPACT", "THRESHOLD", "PULSES", "ROTATION" };
        return settings;
    }

    /** A melodic or automation lane has the split and the baseline besides. */
    const juce::StringArray& melodicTargetSettings()
    {
        static const juce::StringArray settings { "ITERATIONS", "REPEATS", "IMPACT", "THRESHOLD", "PULSES",
                                                  "ROTATION", "SPLIT", "BASELINE" };
        return settings;
    }

    /** An automation lane sends MIDI when it has a message type, and a controller or parameter
        number unless its type needs none (types 4 to 7). */
    bool automationLaneHasMidiDestination (const AutomationLaneRecord& record) noexcept
    {
        const auto type = loadCached (record.numbers[AutomationLaneRecord::typeNumber]);
        const auto number = loadCached (record.numbers[AutomationLaneRecord::destinationNumber]);
        // Zero is a valid number and a negative one means unset: type 1 with number 0 counts, type
        // 1 with -1 does not, and type 5 counts even with -1.
        return type != 0 && ((type >= 4 && type <= 7) || number >= 0);
    }

    juce::String describeLaneByName (const juce::String& laneName)
    {
        return "the " + selkor::formatLaneLabel (laneName) + " lane";
    }
}

//==============================================================================
GenerationTarget SelkorEngine::generationTarget() const
{
    // Decides in two steps: first the view, then what is being edited within it. Lane and voice
    // keep their defaults unless a deviation lane is found.
    GenerationTarget target;
    const auto chordShown = loadCached (crossThread.cachedValues.showChord) != 0;
    // The chord view wins when both flags are set, and the melodic view is what remains when
    // neither is.
    const auto rhythmShown = ! chordShown && loadCached (crossThread.cachedValues.showRhythm) != 0;
    target.view = chordShown ? GenerationTarget::chordView
                             : rhythmShown ? GenerationTarget::rhythmView : GenerationTarget::melodicView;

    // Deviation lanes are tested before automation. If the selected lane is out of range, no
    // branch returns and the choice falls through to the last step.
    if (loadCached (crossThread.cachedValues.showDeviation) != 0)
    {
        if (target.view == GenerationTarget::chordView)
        {
            const auto lane = loadCached (crossThread.cachedValues.currentChordDeviation);

            if (isChordDeviationTargetLane (lane))
            {
                target.kind = GenerationTarget::deviationLane;
                target.lane = lane;
                return target;
            }
        }
        else if (target.view == GenerationTarget::rhythmView)
        {
            const auto lane = loadCached (crossThread.cachedValues.currentRhythmDeviation);
            const auto voice = loadCached (crossThread.cachedValues.currentRhythmVoice);

            // Lane and voice are loaded once into locals, so the values checked here are the same
            // ones stored in the target.
            if (isRhythmDeviationTarget (lane, voice))
            {
                target.kind = GenerationTarget::deviationLane;
                target.lane = lane;
                target.voice = voice;
                return target;
            }
        }
        else
        {
            const auto lane = loadCached (crossThread.cachedValues.focusLane);

            if (isMelodicTargetLane (lane))
            {
                target.kind = GenerationTarget::deviationLane;
                target.lane = lane;
                return target;
            }
        }
    }

    // Reached when no deviation lanes are shown or the selected one is invalid. The automation
    // flag counts in any of the three views.
    target.kind = loadCached (crossThread.cachedValues.showAutomation) != 0 ? GenerationTarget::automationLanes
                                                                : GenerationTarget::mainLine;
    return target;
}

// Gives a phrase with its article, such as "the rhythm pattern", ready to stand inside a sentence.
// Targets with an invalid lane get a general phrase, so the result is never empty.
juce::String SelkorEngine::describeGenerationTarget (const GenerationTarget& target)
{
    if (target.kind == GenerationTarget::automationLanes)
        return "the automation lanes";

    if (target.kind != GenerationTarget::deviationLane)
    {
        if (target.view == GenerationTarget::chordView)
            return "the chord progression";

        return target.view == GenerationTarget::rhythmView ? "the rhythm pattern" : "the melodic line";
    }

    if (target.view == GenerationTarget::chordView)
    {
        // The target comes from the caller and may hold any number, so the lane is checked again
        // before it indexes the table.
        if (! isChordDeviationTargetLane (target.lane))
            return "a chord deviation lane";

        return describeLaneByName (selkor::chordDeviationLaneNames[(size_t) target.lane]);
    }

    if (target.view == GenerationTarget::rhythmView)
    {
        // Checks the lane alone: unlike the seed and the roll, a description can do without the
        // voice, which is then left out of the text.
        if (target.lane < 0 || target.lane >= generationTargetRhythmLanes)
            return "a rhythm deviation lane";

        auto text = describeLaneByName (rhythmLaneRows[(size_t) target.lane]);

        if (target.voice >= 0)
            if (const auto voiceName = getVoiceDisplayName (target.voice); voiceName.isNotEmpty())
                text << " on " << voiceName;

        return text;
    }

    // Starts from the lane's display name, which stays in use unless an automation lane's own name
    // replaces it below.
    const auto& displayNames = lanes.getDisplayNames();
    auto name = juce::isPositiveAndBelow (target.lane, displayNames.size()) ? displayNames[target.lane] : juce::String();

    // The name given to an automation lane is used only if it is not empty and the lane has a MIDI
    // destination; otherwise the display name stands.
    if (const auto* record = getAutomationLane (target.lane))
        if (const auto ownName = record->texts[AutomationLaneRecord::nameText].get();
            ownName.isNotEmpty() && automationLaneHasMidiDestination (*record))
            name = ownName;

    return name.isNotEmpty() ? "the " + name + " lane" : juce::String ("a deviation lane");
}

// Returns the seed stored for a deviation lane. 0 stands for no seed: other kinds of target, an
// invalid lane or voice, and a lane without stored state all give it.
std::int64_t SelkorEngine::generationTargetSeed (const GenerationTarget& target) const
{
    if (target.kind != GenerationTarget::deviationLane)
        return 0;

    if (target.view == GenerationTarget::chordView)
    {
        if (! isChordDeviationTargetLane (target.lane))
            return 0;

        const auto lane = getChordDeviationLane (parameters.state, selkor::chordDeviationLaneNames[(size_t) target.lane]);
        // The default of 0 covers a lane that has no seed yet, and the cast selects the 64-bit
        // conversion of juce::var so that large seeds are not cut.
        return (juce::int64) lane.getProperty (ids::seed, 0);
    }

    if (target.view == GenerationTarget::rhythmView)
    {
        if (! isRhythmDeviationTarget (target.lane, target.voice))
            return 0;

        return getVoiceDeviationParameter (rhythmTree(), target.voice, rhythmLaneRows[(size_t) target.lane], ids::seed);
    }

    // The range check comes first, so getLaneState is not called with a number outside the lanes.
    const auto* state = isMelodicTargetLane (target.lane) ? getLaneState (target.lane) : nullptr;
    return state != nullptr ? loadCached (state->seed) : 0;
}

// Builds the ids a deviation lane would have and returns those that exist, in panel order. The
// list is empty for other kinds of target and for invalid lanes.
juce::StringArray SelkorEngine::generationTargetParameterIds (const GenerationTarget& target) const
{
    juce::StringArray candidates;

    if (target.kind == GenerationTarget::deviationLane)
    {
        if (target.view == GenerationTarget::chordView)
        {
            if (isChordDeviationTargetLane (target.lane))
            {
                // A chord lane named "gate" would give ids such as "CHORD:GATE:IMPACT".
                const auto prefix = "CHORD:" + juce::String (selkor::chordDeviationLaneNames[(size_t) target.lane]).toUpperCase() + ":";

                for (const auto& setting : deviationTargetSettings())
                    candidates.add (prefix + setting);
            }
        }
        else if (target.view == GenerationTarget::rhythmView)
        {
            if (isRhythmDeviationTarget (target.lane, target.voice))
                for (const auto& setting : deviationTargetSettings())
                    candidates.add (selkor::rhythmVoiceParameterId (target.voice, rhythmLaneRows[(size_t) target.lane], setting));
        }
        else if (isMelodicTargetLane (target.lane))
        {
            // Ids here start directly with the lane name, without a part prefix: a lane named
            // "gate" would give "GATE:SPLIT".
            const auto prefix = juce::String (LaneDefinitions::names()[(size_t) target.lane]).toUpperCase() + ":";

            for (const auto& setting : melodicTargetSettings())
                candidates.add (prefix + setting);
        }
    }

    juce::StringArray held;

    // Keeps only ids with a registered parameter, so callers can look up each one without meeting
    // a null.
    for (const auto& id : candidates)
        if (parameters.getParameter (id) != nullptr)
            held.add (id);

    return held;
}

// Passes the roll to the command that fits the lane. True means a command was issued; false means
// the target names nothing that can be rolled, and then nothing has changed.
bool SelkorEngine::rollGenerationTarget (const GenerationTarget& target)
{
    if (target.kind != GenerationTarget::deviationLane)
        return false;

    if (target.view == GenerationTarget::chordView)
    {
        if (! isChordDeviationTargetLane (target.lane))
            return false;

        rollChordDeviation (target.lane);
        return true;
    }

    if (target.view == GenerationTarget::rhythmView)
    {
        // A voice below 0 names no lane: rolling it would leave an empty step and claim a roll.
        if (! isRhythmDeviationTarget (target.lane, target.voice))
            return false;

        rollRhythmDeviation (target.voice, rhythmLaneRows[(size_t) target.lane]);
        return true;
    }

    // Lane numbers below firstAutomationLane are melodic lanes and have their own dice command.
    if (target.lane >= 0 && target.lane < firstAutomationLane)
    {
        diceMelodicLane (target.lane);
        return true;
    }

    if (target.lane >= firstAutomationLane && target.lane <= lastAutomationLane)
    {
        // This branch opens the undo action itself, and does so before the command runs.
        undoManager.beginAction ("automation-randomise", {});
        // Command names count from 1: the first automation lane is "automat1", the one three
        // further on "automat4".
        laneCommandById ("automat" + juce::String (target.lane - firstAutomationLane + 1));
        return true;
    }

    return false;
}

//==============================================================================
bool SelkorEngine::rerollViewFromStoredSeed (int targetView)
{
    // Runs a view's generator again with seed 0, which for the melodic line means reusing the seed
    // stored with it. Returns false without changes when the view's source is trained or there is
    // nothing to repeat; true means the generator was called.
    if (targetView == GenerationTarget::chordView)
    {
        if (chordSourceIsTrained())
            return false;

        // Loaded once, so the value tested below is also the one used.
        const auto stepCount = chordSequencer.stepCount.load();

        if (stepCount <= 0)
            return false;

        // A progression of 200 steps is requested as 128; shorter ones keep their length.
        generateChords (configuration.chordGenre, 0, juce::jmin (stepCount, generationTargetMaxChordSteps), -1, -1);
        return true;
    }

    if (targetView == GenerationTarget::rhythmView)
    {
        if (rhythmSourceIsTrained())
            return false;

        // Only a rhythm whose source is the grammar is repeated; a pattern from elsewhere would be
        // overwritten by something unrelated to it.
        if (const auto rhythm = rhythmTree(); ! rhythm.isValid() || rhythm.getProperty (ids::source).toString() != "grammar")
            return false;

        generateRhythmGrammar (0, getPatternLength(), {});
        return true;
    }

    if (melodicSourceIsTrained())
        return false;

    // This exit is needed because generateMelodicGrammar treats "none" as both sides and would
    // write over lines the grammar did not make.
    const auto side = melodicGrammarSides();

    if (side == "none")
        return false;

    // The existing length is kept. When both sides are rewritten, the pattern's step count serves
    // for both.
    const auto stepCount = getMelodicPatternSide (parameters.state, side == "antiPattern").getNumChildren();
    generateMelodicGrammar (0, stepCount, {}, side);
    return true;
}

void SelkorEngine::regenerateFromStyle()
{
    // Uses the same precedence as generationTarget: chord before rhythm, melodic when neither is
    // shown.
    const auto view = loadCached (crossThread.cachedValues.showChord) != 0  ? GenerationTarget::chordView
                    : loadCached (crossThread.cachedValues.showRhythm) != 0 ? GenerationTarget::rhythmView
                                                                            : GenerationTarget::melodicView;

    // Counts only calls that reached a generator, so a refused reroll leaves the counter as it
    // was.
    if (rerollViewFromStoredSeed (view))
        ++messageThread.styleRegenerationCount;
}
