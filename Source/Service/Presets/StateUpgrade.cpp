/*
 * Brings a stored state tree up to the current layout in place, without undo, so that the engine
 * reads one layout. upgradeStateTree reads the stored version, firstUpgradeStep turns it into a
 * starting step, and the numbered steps then run in ascending order over the root and after it
 * over each stored variant. The order matters, since later steps look for nodes and parameters
 * that earlier ones renamed, filled or grouped. Whatever the version, lane lengths are then fitted
 * to the step counts and iterations, and two old spellings are replaced. The lane functions first
 * collect what is to change and write afterwards, so no walk runs over children that are being
 * altered.
 */
#include "Service/Presets/StateUpgrade.h"

#include "Engine/Core/Labels.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace
{
    namespace ids = selkor::ids;

    // Also sizes the table in firstUpgradeStep. When the number grows, that table needs an entry
    // for the version left behind: a missing one would be 0, and such a state would run through
    // all the steps again.
    constexpr int currentLayout = selkor::stateSchemaVersion;
    // The highest case in runLayoutStep. One more than this is firstUpgradeStep's answer for
    // "nothing to run".
    constexpr int lastUpgradeStep = 14;
    constexpr int maxLaneCount = percentTableSize;
    constexpr int maxRhythmSteps = 128;
    constexpr int numAutomationLanes = 32;
    // Lies outside 16 to 47, so a lane with this number follows neither a rhythm voice nor the
    // chord.
    constexpr int noSequencer = 127;
    constexpr int numRhythmVoices = Sequencer::numRhythmVoices;

    // Keys that only older layouts wrote; nothing else reads them.
    namespace legacy
    {
        const juce::Identifier rhythmPattern { "rhythmPattern" };
        const juce::Identifier rhythmVoice { "rhythmVoice" };
        const juce::Identifier sstep { "sstep" };
        const juce::Identifier rhythmDev { "rhythmDev" };
        const juce::Identifier kind { "kind" };
        const juce::Identifier host { "host" };
        const juce::Identifier midichan { "midichan" };
        const juce::Identifier rhythmAnti { "rhythmAnti" };
        const juce::Identifier rhythmAntiPattern { "rhythmAntiPattern" };
        const juce::Identifier showSidebar { "showSidebar" };

        // Old key first, new key second. groupMelodicPart passes the pairs to renameProperty, so a
        // voice that has both keeps the new key's value.
        const std::array<std::pair<juce::Identifier, juce::Identifier>, 6> voiceKeys { {
            { "inst", ids::instrument }, { "genseed", ids::genSeed }, { "vlo", ids::velLow },
            { "vhi", ids::velHigh }, { "vsteps", ids::voiceSteps }, { "vchan", ids::voiceChannel } } };
    }

    //==============================================================================
    int readInteger (const juce::var& value, int fallback)
    {
        // The fallback covers an absent property only. A text that is no number converts to 0, not
        // to the fallback.
        return value.isVoid() ? fallback : (int) value;
    }

    bool typeStartsWith (const juce::ValueTree& node, const char* prefix)
    {
        return node.getType().toString().startsWith (prefix);
    }

    /** The text after the first ":" of the node's type ("deviation:automat3" gives "automat3"). */
    juce::String laneNameOf (const juce::ValueTree& node)
    {
        return node.getType().toString().fromFirstOccurrenceOf (":", false, false);
    }

    /** If the node has a, b takes its value unless b is there already; a goes either way. */
    void renameProperty (juce::ValueTree& node, const juce::Identifier& from, const juce::Identifier& to)
    {
        // Without this test an absent old key would create the new one with a void value.
        if (! node.hasProperty (from))
            return;

        if (! node.hasProperty (to))
            node.setProperty (to, node.getProperty (from), nullptr);

        node.removeProperty (from, nullptr);
    }

    /** The first "PARAM" child whose "id" is the text; older files may repeat one. */
    juce::ValueTree findParameter (const juce::ValueTree& tree, const juce::String& id)
    {
        // The handle returned shares the node in the tree, so setting a property on it changes the
        // state itself.
        for (const auto& child : tree)
            if (child.hasType (ids::PARAM) && child.getProperty (ids::id).toString() == id)
                return child;

        // Callers read properties straight from this invalid tree: they come back void, and
        // readInteger turns that into its fallback.
        return {};
    }

    juce::ValueTree makeParameter (const juce::String& id, const juce::var& value)
    {
        return juce::ValueTree (ids::PARAM, { { ids::id, id }, { ids::value, value } });
    }

    void appendParameter (juce::ValueTree& tree, const juce::String& id, const juce::var& value)
    {
        tree.appendChild (makeParameter (id, value), nullptr);
    }

    // Does nothing when no such parameter exists, because removing an invalid child is ignored. Of
    // repeated ones just the first goes.
    void removeParameter (juce::ValueTree& tree, const juce::String& id)
    {
        tree.removeChild (findParameter (tree, id), nullptr);
    }

    /** A stored rhythm length bounded to what a pattern can hold: a user-written file may say
        anything, and the length sizes loops and lanes. 0 or below stays "no length". */
    int storedRhythmSteps (const juce::ValueTree& rhythm)
    {
        // 200 gives 128, 64 stays 64, and -3, 0 or a missing rhythm node give 0.
        const auto steps = readInteger (rhythm.getProperty (ids::steps), 0);
        return steps > 0 ? std::min (steps, maxRhythmSteps) : 0;
    }

    // The count arrives as 64 bits because steps times iterations from a file can exceed an int.
    // It is bounded before it is narrowed.
    int clampedLaneCount (juce::int64 count)
    {
        return (int) std::clamp (count, (juce::int64) 0, (juce::int64) maxLaneCount);
    }

    //==============================================================================
    // Layout steps.

    void dropRootChannels (juce::ValueTree& tree)
    {
        tree.removeProperty (ids::channelA, nullptr);
        tree.removeProperty (ids::channelB, nullptr);
    }

    // A tree's type is fixed when it is made, so renaming one means building a new node and
    // converting its children recursively in their order. Types that are not legacy ones are
    // copied under their own name. A "rhythmDev" with kind "automat3" becomes
    // "deviation:automat3".
    juce::ValueTree convertLegacyRhythmNode (const juce::ValueTree& node)
    {
        auto type = node.getType();
        const auto isDeviation = type == legacy::rhythmDev;

        if (type == legacy::rhythmPattern)     type = ids::rhythm;
        else if (type == legacy::rhythmVoice)  type = ids::voice;
        else if (type == legacy::sstep)        type = ids::step;
        else if (isDeviation)                  type = juce::Identifier (selkor::deviationLanePrefix + node.getProperty (legacy::kind).toString());

        juce::ValueTree converted (type);

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);

            // The kind of a deviation now lives in its type, so it is not copied as a property. On
            // other nodes a property of that name is kept.
            if (! (isDeviation && name == legacy::kind))
                converted.setProperty (name, node.getProperty (name), nullptr);
        }

        for (const auto& child : node)
            converted.appendChild (convertLegacyRhythmNode (child), nullptr);

        return converted;
    }

    void convertLegacyRhythm (juce::ValueTree& tree)
    {
        const auto old = tree.getChildWithName (legacy::rhythmPattern);

        if (! old.isValid())
            return;

        // Taken before the removal, so that the converted node lands at the same place among its
        // siblings. The handle in old keeps the removed node alive for the conversion.
        const auto index = tree.indexOf (old);
        tree.removeChild (index, nullptr);
        tree.addChild (convertLegacyRhythmNode (old), index, nullptr);
    }

    /** Older layouts marked accents with a trig of voice 16; every voice sounding there gets an
        accent instead. */
    void turnAccentVoiceIntoAccents (juce::ValueTree& tree)
    {
        // Follows convertLegacyRhythm, whose output has the "rhythm" and "voice" types looked for
        // here.
        constexpr int accentVoice = 16;
        auto rhythm = tree.getChildWithName (ids::rhythm);
        const auto steps = storedRhythmSteps (rhythm);

        if (steps <= 0 || ! getVoice (rhythm, accentVoice).isValid())
            return;

        for (int i = 0; i < steps; ++i)
        {
            if (! getStepTrig (rhythm, accentVoice, i))
                continue;

            // With voice 16 and voices 0 and 2 sounding at step 4, voices 0 and 2 get an accent
            // there and silent voices stay as they are.
            for (int voice = 0; voice < numRhythmVoices; ++voice)
                if (getStepTrig (rhythm, voice, i))
                    setStepAccent (rhythm, voice, i, true, nullptr);

            // Cleared so that the mark does not remain as a trig of its own beside the accents.
            setStepTrig (rhythm, accentVoice, i, false, nullptr);
        }
    }

    // A positive stored length is kept. Otherwise the melodic step count is taken, and without one
    // the parameter stays as it was, absent or not positive. Step 6 reads this parameter first, so
    // this has to run before it.
    void fillMelodicDeviationLength (juce::ValueTree& tree)
    {
        auto parameter = findParameter (tree, "DEVIATION:STEPS");

        if (parameter.isValid() && readInteger (parameter.getProperty (ids::value), 0) > 0)
            return;

        const auto steps = melodicStepCount (tree);

        if (steps <= 0)
            return;

        // An existing parameter is overwritten, not joined by a second one, since findParameter
        // would go on finding the first.
        if (! parameter.isValid())
            appendParameter (tree, "DEVIATION:STEPS", steps);
        else
            parameter.setProperty (ids::value, steps, nullptr);
    }

    // Looks for the lanes directly under the tree, so it must run before groupAutomationLanes
    // moves them into their own node.
    void assignAutomationLanes (juce::ValueTree& tree)
    {
        for (int n = 1; n <= numAutomationLanes; ++n)
        {
            auto lane = tree.getChildWithName (juce::String (selkor::automationLanePrefix) + "automat" + juce::String (n));

            if (! lane.isValid())
                continue;

            const auto host = readInteger (lane.getProperty (legacy::host), 0);
            lane.removeProperty (legacy::host, nullptr);
            const auto type = readInteger (lane.getProperty (ids::type), 0);
            const auto unnamed = lane.getProperty (ids::name).toString().isEmpty();

            // Host 1 becomes 16 and host 16 becomes 31, the numbers automationLaneStepCount reads
            // as rhythm voices 0 to 15; host 17 becomes 32, where the chord range begins. Host 0
            // or none gives 0. A lane of type 0 without a name gets 127 whatever its host was.
            lane.setProperty (ids::sequencer, type == 0 && unnamed ? noSequencer : (host > 0 ? host + 15 : 0), nullptr);
        }
    }

    // An existing length is left alone. Otherwise the first positive number counts: the
    // "DEVIATION:STEPS" parameter, then the melodic step count, then 16. The result is capped at
    // 128, so a parameter of 200 gives 128.
    void fillRhythmDeviationLength (juce::ValueTree& tree)
    {
        auto rhythm = tree.getChildWithName (ids::rhythm);

        if (! rhythm.isValid() || rhythm.hasProperty (ids::deviationSteps))
            return;

        auto steps = readInteger (findParameter (tree, "DEVIATION:STEPS").getProperty (ids::value), 0);

        if (steps <= 0)
            steps = melodicStepCount (tree);

        if (steps <= 0)
            steps = 16;

        rhythm.setProperty (ids::deviationSteps, std::min (steps, maxRhythmSteps), nullptr);
    }

    // An existing "melodic" node ends the step at once, which also leaves the rhythm's keys as
    // they are.
    void groupMelodicPart (juce::ValueTree& tree)
    {
        if (tree.getChildWithName (ids::melodic).isValid())
            return;

        // Collected first, because moving children while walking over them would shift the ones
        // still to come.
        juce::Array<juce::ValueTree> collected;

        // The "deviation:automat..." lanes go along into "melodic"; groupAutomationLanes, the next
        // step, takes them out of there.
        for (const auto& child : tree)
            if (child.hasType (ids::pattern) || child.hasType (ids::antiPattern) || typeStartsWith (child, selkor::deviationLanePrefix))
                collected.add (child);

        const auto speed = findParameter (tree, "SPEED");

        if (! collected.isEmpty())
        {
            // Nothing before the first collected child is removed, so its index still holds
            // afterwards: "PARAM, pattern, rhythm, deviation:x" becomes "PARAM, melodic, rhythm".
            const auto position = tree.indexOf (collected.getFirst());
            juce::ValueTree melodic (ids::melodic);

            for (const auto& child : collected)
            {
                // A node can have one parent at a time, so it leaves the tree before it joins the
                // new one.
                tree.removeChild (child, nullptr);
                melodic.appendChild (child, nullptr);
            }

            tree.addChild (melodic, position, nullptr);

            if (speed.isValid())
                melodic.setProperty (ids::speed, speed.getProperty (ids::value), nullptr);
        }

        auto rhythm = tree.getChildWithName (ids::rhythm);

        if (! rhythm.isValid())
            return;

        // The one "SPEED" parameter goes to both parts, but a rhythm with a speed of its own keeps
        // it. The parameter itself stays in the tree.
        if (speed.isValid() && ! rhythm.hasProperty (ids::speed))
            rhythm.setProperty (ids::speed, speed.getProperty (ids::value), nullptr);

        renameProperty (rhythm, legacy::midichan, ids::rhythmChannel);

        for (auto voice : rhythm)
            if (voice.hasType (ids::voice))
                for (const auto& [from, to] : legacy::voiceKeys)
                    renameProperty (voice, from, to);
    }

    void groupAutomationLanes (juce::ValueTree& tree)
    {
        if (tree.getChildWithName (ids::automations).isValid())
            return;

        const auto melodic = tree.getChildWithName (ids::melodic);
        juce::Array<juce::ValueTree> collected;

        // Goes by lane number, so the new node reads lane 1, its deviation, lane 2 and so on,
        // however the file had them sorted. A missing half of a pair is skipped.
        for (int n = 1; n <= numAutomationLanes; ++n)
        {
            const auto lane = "automat" + juce::String (n);

            for (const auto& child : { tree.getChildWithName (selkor::automationLanePrefix + lane),
                                       melodic.getChildWithName (selkor::deviationLanePrefix + lane) })
                if (child.isValid())
                    collected.add (child);
        }

        if (collected.isEmpty())
            return;

        // The new node takes the place of the first automation lane, or the end when only
        // deviation lanes inside "melodic" were found. The place is taken before the moves; no
        // child in front of it is one of those moved, so it stays right.
        auto position = tree.getNumChildren();

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            if (typeStartsWith (tree.getChild (i), "automation:automat"))
            {
                position = i;
                break;
            }
        }

        juce::ValueTree automations (ids::automations);

        for (const auto& child : collected)
        {
            // The parent is asked of each child, as some lie under the root and others under
            // "melodic".
            child.getParent().removeChild (child, nullptr);
            automations.appendChild (child, nullptr);
        }

        tree.addChild (automations, position, nullptr);
    }

    void addRhythmSpeedAndSwing (juce::ValueTree& tree)
    {
        // An empty tree stays empty instead of gaining two parameters.
        if (tree.getNumChildren() == 0)
            return;

        const auto rhythm = tree.getChildWithName (ids::rhythm);
        const auto speedParameter = findParameter (tree, "SPEED");
        // Used when neither the rhythm node nor "SPEED" names a speed. The rhythm's own comes
        // before the parameter, so a rhythm at 8 under a "SPEED" of 2 gives 8.
        juce::var speed (4);

        if (rhythm.hasProperty (ids::speed))
            speed = rhythm.getProperty (ids::speed);
        else if (speedParameter.isValid())
            speed = speedParameter.getProperty (ids::value);

        // A parameter that is there already is never replaced; the same goes for the swing below,
        // which otherwise copies "SWING" or takes 50.
        if (! findParameter (tree, "RHYTHM:SPEED").isValid())
            appendParameter (tree, "RHYTHM:SPEED", speed);

        const auto swingParameter = findParameter (tree, "SWING");
        const auto swing = swingParameter.isValid() ? swingParameter.getProperty (ids::value) : juce::var (50);

        if (! findParameter (tree, "RHYTHM:SWING").isValid())
            appendParameter (tree, "RHYTHM:SWING", swing);
    }

    /** Layouts before 128 slots named a variant by one letter A to L. */
    void relabelOneLetterSlots (juce::ValueTree& tree)
    {
        auto variants = tree.getChildWithName (ids::variants);

        // A stored variant has no "variants" node of its own, so the step ends here for it, and
        // its slot parameters are left to step 11.
        if (! variants.isValid())
            return;

        for (int i = 0; i < variants.getNumChildren(); ++i)
        {
            const auto old = variants.getChild (i);

            if (! typeStartsWith (old, selkor::variantPrefix))
                continue;

            const auto label = old.getType().toString().substring ((int) std::strlen (selkor::variantPrefix));
            // Longer labels are skipped, which leaves slots that already carry the new names
            // untouched.
            const auto slot = label.length() == 1 ? selkor::parsePatternSlotName (label) : -1;

            if (slot < 0)
                continue;

            // The type holds the label and cannot be changed, so a new node takes copies of the
            // properties and children and goes in at the old index. Handles to the old node no
            // longer point into the tree.
            juce::ValueTree relabelled (selkor::variantKey (slot));
            relabelled.copyPropertiesAndChildrenFrom (old, nullptr);
            variants.removeChild (i, nullptr);
            variants.addChild (relabelled, i, nullptr);
        }

        for (const auto& property : { ids::current, ids::future })
        {
            // The current and future slot names must follow the relabelling, or they would name
            // slots that no longer exist under that label.
            const auto text = variants.getProperty (property).toString();
            const auto slot = text.length() == 1 ? selkor::parsePatternSlotName (text) : -1;

            if (slot >= 0)
                variants.setProperty (property, selkor::patternSlotName (slot), nullptr);
        }

        const auto variantParameter = findParameter (tree, "VARIANT");

        if (! variantParameter.isValid())
            return;

        auto slot = readInteger (variantParameter.getProperty (ids::value), 0);

        // Twelve letters give 0 to 11, so anything else falls back to the first slot.
        if (slot < 0 || slot > 11)
            slot = 0;

        // Inserted behind "VARIANT" in this order, the three read "VARIANT", "BANK", "PATTERN".
        for (const auto& [id, value] : { std::make_pair ("PATTERN", slot % 16), std::make_pair ("BANK", slot / 16) })
            if (! findParameter (tree, id).isValid())
                tree.addChild (makeParameter (id, value), tree.indexOf (variantParameter) + 1, nullptr);
    }

    // Joins bank and number into one slot from 0 to 127: bank 2 with pattern 5 gives 2 * 16 + 5 =
    // 37. "VARIANT" counts only when "PATTERN" is missing.
    void mergeSlotParameters (juce::ValueTree& tree)
    {
        auto pattern = findParameter (tree, "PATTERN");
        const auto variant = findParameter (tree, "VARIANT");
        // Stays -1 when bank or number is out of range or neither parameter exists. "PATTERN" is
        // then not written, while "BANK" and "VARIANT" still go.
        int slot = -1;

        if (pattern.isValid())
        {
            const auto bank = readInteger (findParameter (tree, "BANK").getProperty (ids::value), 0);
            const auto number = readInteger (pattern.getProperty (ids::value), 0);

            if (bank >= 0 && bank <= 7 && number >= 0 && number <= 15 && bank * 16 + number < 128)
                slot = bank * 16 + number;
        }
        else if (variant.isValid())
        {
            slot = readInteger (variant.getProperty (ids::value), 0);

            if (slot < 0 || slot > 11)
                slot = 0;
        }

        if (slot >= 0)
        {
            if (! pattern.isValid())
            {
                pattern = makeParameter ("PATTERN", slot);
                tree.appendChild (pattern, nullptr);
            }

            pattern.setProperty (ids::value, slot, nullptr);
        }

        // Last, since the bank is part of the number worked out above.
        removeParameter (tree, "BANK");
        removeParameter (tree, "VARIANT");
    }

    void upgradeChordParameters (juce::ValueTree& tree)
    {
        const auto smoothness = findParameter (tree, "CHORD:GEN:SMOOTHNESS");

        // The old parameter stays beside the new one. 50 is taken when it has no value property.
        if (smoothness.isValid() && ! findParameter (tree, "CHORD:LENGTH").isValid())
            appendParameter (tree, "CHORD:LENGTH", smoothness.getProperty (ids::value, 50));

        auto generatorKey = findParameter (tree, "CHORD:GEN:KEY");

        if (generatorKey.isValid())
        {
            // When both keys exist the new one wins and the old is dropped. Otherwise the old
            // parameter is renamed where it stands and keeps its value.
            if (findParameter (tree, "CHORD:KEY").isValid())
                tree.removeChild (generatorKey, nullptr);
            else
                generatorKey.setProperty (ids::id, "CHORD:KEY", nullptr);
        }

        const auto chordPattern = tree.getChildWithName (ids::chord).getChildWithName (ids::pattern);

        if (findParameter (tree, "CHORD:SCALE").isValid() || ! chordPattern.hasProperty (ids::genScale))
            return;

        const auto scale = readInteger (chordPattern.getProperty (ids::genScale), -1);

        // A scale outside 0 to 37 adds no parameter, and neither does one that is missing.
        if (scale >= 0 && scale <= 37)
            appendParameter (tree, "CHORD:SCALE", scale);
    }

    // 16 to 31 are the rhythm voices and 32 to 47 the chord, the same split
    // automationLaneStepCount makes.
    bool followsRhythmOrChord (int sequencer)
    {
        return sequencer >= 16 && sequencer <= 47;
    }

    // Needs the "automations" node of step 8 and the sequencer numbers of step 5.
    void moveGatesOfFollowingLanes (juce::ValueTree& tree)
    {
        // Only names are gathered here, so the walk over the lanes has ended before
        // moveLaneValuesToAutomationSteps works on the tree.
        juce::StringArray following;

        for (const auto& lane : tree.getChildWithName (ids::automations))
            if (typeStartsWith (lane, selkor::automationLanePrefix)
                && followsRhythmOrChord (readInteger (lane.getProperty (ids::sequencer), noSequencer)))
                following.add (laneNameOf (lane));

        for (const auto& lane : following)
            moveLaneValuesToAutomationSteps (tree, lane, nullptr);
    }

    // Changes aspect 1 to 2 where both properties are present and the editor is shown. Other
    // combinations stay as stored.
    void upgradeViewAspect (juce::ValueTree& tree)
    {
        if (tree.hasProperty (ids::showEditor) && tree.hasProperty (ids::showAspects)
            && readInteger (tree.getProperty (ids::showEditor), 0) != 0
            && readInteger (tree.getProperty (ids::showAspects), 0) == 1)
            tree.setProperty (ids::showAspects, 2, nullptr);
    }

    // The numbers are those firstUpgradeStep's table refers to, so renumbering a case means
    // changing the table with it. A number without a case does nothing.
    void runLayoutStep (juce::ValueTree& tree, int step)
    {
        switch (step)
        {
            case 1:  dropRootChannels (tree); break;
            case 2:  convertLegacyRhythm (tree); break;
            case 3:  turnAccentVoiceIntoAccents (tree); break;
            case 4:  fillMelodicDeviationLength (tree); break;
            case 5:  assignAutomationLanes (tree); break;
            case 6:  fillRhythmDeviationLength (tree); break;
            case 7:  groupMelodicPart (tree); break;
            case 8:  groupAutomationLanes (tree); break;
            case 9:  addRhythmSpeedAndSwing (tree); break;
            case 10: relabelOneLetterSlots (tree); break;
            case 11: mergeSlotParameters (tree); break;
            case 12: upgradeChordParameters (tree); break;
            case 13: moveGatesOfFollowingLanes (tree); break;
            case 14: upgradeViewAspect (tree); break;
            default: break;
        }
    }

    //==============================================================================
    // Lane lengths.

    /** Lane name in lower case -> iterations, from the ":ITERATIONS" parameters; a later one wins. */
    std::map<juce::String, int> readIterationMap (const juce::ValueTree& tree)
    {
        std::map<juce::String, int> iterations;

        for (const auto& child : tree)
        {
            if (! child.hasType (ids::PARAM))
                continue;

            const auto id = child.getProperty (ids::id).toString();

            // The key is the part before the first ":", so "Automat3:ITERATIONS" is filed under
            // "automat3".
            if (id.contains (":ITERATIONS"))
                iterations[id.upToFirstOccurrenceOf (":", false, false).toLowerCase()]
                    = iterationsFromParameterValue (child.getProperty (ids::value));
        }

        return iterations;
    }

    // A lane without a parameter runs once. That differs from a parameter with an unusable value,
    // which iterationsFromParameterValue turns into 4.
    int iterationsOf (const std::map<juce::String, int>& iterations, const juce::String& lane)
    {
        const auto found = iterations.find (lane.toLowerCase());
        return found != iterations.end() ? found->second : 1;
    }

    /** The position-or-index rule of older files: a voice without "index" is the voice at its
        child position. */
    juce::ValueTree findVoiceByIndex (const juce::ValueTree& rhythm, int index)
    {
        // The position counts children of any type, not just voices, so a different node in front
        // of the voices shifts those without an "index".
        for (int i = 0; i < rhythm.getNumChildren(); ++i)
        {
            const auto child = rhythm.getChild (i);

            if (child.hasType (ids::voice) && readInteger (child.getProperty (ids::index), i) == index)
                return child;
        }

        return {};
    }

    /** The steps an automation lane's values run over: the followed voice's or chord's, else the
        melodic fallback. */
    int automationLaneStepCount (const juce::ValueTree& tree, const juce::ValueTree& lane, int fallback)
    {
        const auto sequencer = readInteger (lane.getProperty (ids::sequencer), noSequencer);

        if (sequencer >= 16 && sequencer <= 31)
        {
            const auto rhythm = tree.getChildWithName (ids::rhythm);
            const auto steps = storedRhythmSteps (rhythm);

            if (steps <= 0)
                return fallback;

            const auto voiceSteps = readInteger (findVoiceByIndex (rhythm, sequencer - 16).getProperty (ids::voiceSteps), 0);
            // With 16 rhythm steps, a voice of 12 gives 12, while 0, 16 or 20 give 16: a voice can
            // shorten the rhythm but not lengthen it.
            return voiceSteps > 0 && voiceSteps < steps ? voiceSteps : steps;
        }

        if (sequencer >= 32 && sequencer <= 47)
        {
            // A chord without steps leaves the lane on the melodic count.
            const auto chordSteps = countStepChildren (tree.getChildWithName (ids::chord).getChildWithName (ids::pattern));
            return chordSteps > 0 ? chordSteps : fallback;
        }

        return fallback;
    }

    /** Calls body for every child of node whose type begins with "deviation:". */
    template <typename Body>
    void forEachDeviationLane (const juce::ValueTree& node, Body&& body)
    {
        for (const auto& child : node)
            if (typeStartsWith (child, selkor::deviationLanePrefix))
                body (child);
    }

    /** Calls visit (lane, count) for every deviation lane the normalisation sizes (melodic,
        automation and rhythm voice lanes), with the count before clamping. Sizing a lane
        changes none of the counts, so the visits need not follow the sizing. */
    template <typename Visit>
    void forEachLaneLength (const juce::ValueTree& tree, Visit&& visit)
    {
        const auto iterations = readIterationMap (tree);
        const auto melodicSteps = melodicStepCount (tree);
        auto melodic = tree.getChildWithName (ids::melodic);

        // A tree without a "melodic" node is searched for the lanes directly under its root.
        if (! melodic.isValid())
            melodic = tree;

        if (melodicSteps > 0)
            forEachDeviationLane (melodic, [&] (const juce::ValueTree& lane)
            {
                // 16 melodic steps with 4 iterations ask for 64 values. The product is made in 64
                // bits, ahead of clampedLaneCount.
                visit (lane, (juce::int64) melodicSteps * iterationsOf (iterations, laneNameOf (lane)));
            });

        const auto automations = tree.getChildWithName (ids::automations);

        forEachDeviationLane (automations, [&] (const juce::ValueTree& lane)
        {
            const auto name = laneNameOf (lane).toLowerCase();
            // The deviation lane holds the values, but its automation twin says which sequencer it
            // follows, so the twin is looked up by name. Without one, the sequencer reads as 127
            // and the melodic count applies.
            const auto steps = automationLaneStepCount (tree, automations.getChildWithName (selkor::automationLanePrefix + name),
                                                        melodicSteps);

            if (steps > 0)
                visit (lane, (juce::int64) steps * iterationsOf (iterations, name));
        });

        const auto rhythm = tree.getChildWithName (ids::rhythm);
        const auto rhythmSteps = storedRhythmSteps (rhythm);

        if (rhythmSteps <= 0)
            return;

        for (const auto& voice : rhythm)
            if (voice.hasType (ids::voice))
                forEachDeviationLane (voice, [&] (const juce::ValueTree& lane)
                {
                    // Rhythm lanes carry their iterations themselves, 1 when absent, and run over
                    // the whole rhythm's length even where the voice is shorter. A negative or
                    // huge number is bounded later by clampedLaneCount.
                    visit (lane, (juce::int64) rhythmSteps * readInteger (lane.getProperty (ids::iterations), 1));
                });
    }

    /** The root's "schemaVersion", 0 when absent or not a number. */
    int storedLayoutVersion (const juce::ValueTree& tree)
    {
        return readInteger (tree.getProperty (ids::schemaVersion), 0);
    }

    /** True for the nodes that hold the steps of a part (voices, lanes): nothing below them is
        a voice, and they are nearly all of a full state's nodes, so the search passes them by. */
    bool holdsNoVoices (const juce::ValueTree& node)
    {
        return node.hasType (ids::voice) || node.hasType (ids::step)
            || typeStartsWith (node, selkor::deviationLanePrefix) || typeStartsWith (node, selkor::automationLanePrefix);
    }

    // Tests the node before deciding whether to go deeper, because a voice is itself one of the
    // nodes whose children are passed by.
    void renameLegacyInstruments (const juce::ValueTree& node)
    {
        if (hasLegacyInstrument (node))
            juce::ValueTree (node).setProperty (ids::instrument, "EK", nullptr);

        if (holdsNoVoices (node))
            return;

        for (const auto& child : node)
            renameLegacyInstruments (child);
    }

}

//==============================================================================
bool isDecimalNumberText (const juce::String& text)
{
    // Space around the number is allowed. "12", "-3.5", "+.5" and "1e3" pass; an empty text, ".",
    // "1e" and "4 bars" do not.
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0, points = 0;

    for (; ! p.isEmpty(); ++p)
    {
        if (*p >= '0' && *p <= '9')      ++digits;
        else if (*p == '.' && points == 0) ++points;
        else break;
    }

    // A sign or a point alone is no number.
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        int exponentDigits = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            ++exponentDigits;

        if (exponentDigits == 0)
            return false;
    }

    // Anything left over refuses the text. Reading it with getDoubleValue alone would accept the
    // leading number and drop the rest.
    return p.isEmpty();
}

// Numbers and booleans are taken as they are, texts only when they are wholly a decimal number.
// The rounded result must lie in 1 to 16: 2.5 gives 3, 16.4 gives 16 and true gives 1, while 0.4,
// 17 or "abc" give 4.
int iterationsFromParameterValue (const juce::var& value)
{
    constexpr int fallback = 4;
    double number = 0.0;

    if (selkor::isJsonNumber (value) || value.isBool())
        number = (double) value;
    else if (value.isString() && isDecimalNumberText (value.toString()))
        number = value.toString().trim().getDoubleValue();
    else
        return fallback;

    // A text such as "1e999" is well formed but reads as infinity.
    if (! std::isfinite (number))
        return fallback;

    const auto rounded = std::round (number);
    return rounded >= 1.0 && rounded <= 16.0 ? (int) rounded : fallback;
}

// Versions 8 and 9 both start at step 7, and version 18 runs step 14 alone. Zero or a negative
// number runs everything; the current version or a later one gives 15, which leaves
// upgradeLayout's loop empty.
int firstUpgradeStep (int storedVersion) noexcept
{
    // Stored versions 0 to 18 -> the first step that version has not run yet.
    static constexpr std::array<int, currentLayout> firstSteps { 1, 2, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10, 10, 10, 11, 12, 13, 14 };

    if (storedVersion <= 0)
        return 1;

    return storedVersion < currentLayout ? firstSteps[(size_t) storedVersion] : lastUpgradeStep + 1;
}

// Does not write the new version number. The caller does so once the root and its variants are
// through.
void upgradeLayout (juce::ValueTree& tree, int storedVersion)
{
    for (auto step = firstUpgradeStep (storedVersion); step <= lastUpgradeStep; ++step)
        runLayoutStep (tree, step);
}

// Changes nothing in the tree: it returns handles to the nodes with the length each lane should
// have, including lanes that already have it.
LaneLengthChanges laneLengthTargets (const juce::ValueTree& tree)
{
    LaneLengthChanges targets;

    for (const auto& child : tree)
        if (child.hasType (legacy::rhythmAnti) || child.hasType (legacy::rhythmAntiPattern))
            targets.removedChildren.push_back (child);

    forEachLaneLength (tree, [&targets] (const juce::ValueTree& lane, juce::int64 count)
    {
        if (lane.isValid())
            targets.resizedLanes.emplace_back (lane, clampedLaneCount (count));
    });

    return targets;
}

// Keeps the lanes whose steps do not fit their target, so normaliseLaneLengths leaves a tree in
// shape unwritten apart from the legacy children it removes.
LaneLengthChanges laneLengthChanges (const juce::ValueTree& tree)
{
    auto changes = laneLengthTargets (tree);
    auto& lanes = changes.resizedLanes;

    lanes.erase (std::remove_if (lanes.begin(), lanes.end(),
                                 [] (const auto& target) { return ! deviationStepsNeedResize (target.first, target.second); }),
                 lanes.end());
    return changes;
}

void normaliseLaneLengths (juce::ValueTree& tree)
{
    // The complete list is made before the first write, so removals and resizing cannot disturb
    // the walk that finds the lanes.
    const auto changes = laneLengthChanges (tree);

    for (const auto& child : changes.removedChildren)
        tree.removeChild (child, nullptr);

    for (auto [lane, count] : changes.resizedLanes)
        resizeDeviationSteps (lane, count, nullptr);
}

// A version above the current one needs no steps either, and upgradeStateTree then leaves its
// number as stored.
bool needsLayoutSteps (const juce::ValueTree& tree)
{
    return storedLayoutVersion (tree) < currentLayout;
}

// The version-independent part of upgradeStateTree for a single variant. It runs no layout steps,
// so the variant must be in the current layout already.
void upgradeStoredVariant (juce::ValueTree& variant)
{
    normaliseLaneLengths (variant);
    renameLegacyInstruments (variant);
}

bool hasLegacyInstrument (const juce::ValueTree& node)
{
    return node.hasType (ids::voice) && node.getProperty (ids::instrument).toString() == "LG";
}

// Looks without changing and stops at the first hit. It takes the same path through the tree as
// renameLegacyInstruments, so it finds what that would rename.
bool hasLegacyInstrumentCodes (const juce::ValueTree& tree)
{
    if (hasLegacyInstrument (tree))
        return true;

    if (holdsNoVoices (tree))
        return false;

    for (const auto& child : tree)
        if (hasLegacyInstrumentCodes (child))
            return true;

    return false;
}

void upgradeStateTree (juce::ValueTree& tree)
{
    // With an empty list no variant is exempt from the lane check.
    upgradeStateTree (tree, {});
}

// The listed variants are left out of the lane check, which walks many nodes in a full state. They
// are matched as nodes, not by content: an equal copy does not count.
void upgradeStateTree (juce::ValueTree& tree, const std::vector<juce::ValueTree>& variantsWithLanesInShape)
{
    if (! tree.isValid())
        return;

    // The handle stays good through the upgrade, because the steps replace children of this node
    // but not the node itself.
    const auto variants = tree.getChildWithName (ids::variants);
    // Read before any step runs and used for the variants too.
    const auto version = storedLayoutVersion (tree);
    const auto upgradesLayout = needsLayoutSteps (tree);

    if (upgradesLayout)
    {
        // Stored variants were written with the root, whatever number they carry themselves.
        upgradeLayout (tree, version);

        // Starts after the root's steps, so it meets the nodes relabelOneLetterSlots put in, not
        // the ones it took out.
        for (auto variant : variants)
            upgradeLayout (variant, version);

        // Written last and on the root only, so the number never claims a layout that the variants
        // have not reached.
        tree.setProperty (ids::schemaVersion, currentLayout, nullptr);
    }

    normaliseLaneLengths (tree);

    // The list counts only when no layout step ran, since steps can change the lengths a lane
    // should have and put new nodes in place of the listed ones.
    for (auto variant : variants)
        if (upgradesLayout || std::find (variantsWithLanesInShape.begin(), variantsWithLanesInShape.end(), variant)
                                  == variantsWithLanesInShape.end())
            normaliseLaneLengths (variant);

    // Tied to no version, so it also applies to a state that already carries the current number.
    renameProperty (tree, legacy::showSidebar, ids::showGutter);
    // Goes down from the root through the stored variants as well, so they need no call of their
    // own.
    renameLegacyInstruments (tree);
}
