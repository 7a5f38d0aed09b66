/*
 * Rolls a new chord part and writes it to the state tree. generateChords settles seed, key and
 * length, collects the locked steps, and builds a plan in memory, from the trained model if that
 * yields one and otherwise from the algorithmic generator, whose plan a form section may then
 * shape. A walk over the finished plan produces the story text and the JSON report. Only after
 * that is the pattern replaced in one undo action, followed by the values of the deviation lanes.
 * The lane lock is held from before the old pattern is read until the new one is published.
 */
#include "SelkorEngine.h"
#include "Service/Chords/ChordProgressionGenerator.h"
#include "Engine/Core/Labels.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DetachedNodes.h"
#include "Service/Chords/ChordSectionKnobs.h"
#include "Service/Grammar/FormStatesAndLayers.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Models/TrainedModelFiles.h"

#include <vector>

namespace ids = selkor::ids;

namespace
{
    /** One planned step of a new chord part, built before anything is written. */
    struct ChordPlanEntry
    {
        // It splits back into key note % 12 and octave note / 12 - 2, so 60 is key 0 in octave 3.
        int note = 0;   // root key + 12 x (octave + 2) in the state's terms, 0..127
        ChordShape shape;
        int inversion = 0;
        bool hold = false;
        int accent = 0, slide = 0;
        // A rest is written as a muted step without key or intervals, so the chord fields here are
        // then not used.
        bool rest = false;
        int degree = 0;   // scale degree 0..11, -1 outside the key, -2 unknown (trained chords)
    };

    /** A step the user locked: its node as it was, and its chord for the generator's walk. */
    struct ChordKeptStep
    {
        bool kept = false;
        juce::ValueTree node;
        int note = 0;
        ChordShape shape;
        int inversion = 0;
        bool hold = false;
    };

    /** A run of plan entries: an onset and the holds after it. */
    struct ChordPlanBlock
    {
        int start = 0, length = 0;
    };

    // The draws that shape a progression by its form state; fixed so one seed gives one part.
    constexpr std::int32_t chordLayerChanceSalt = 9100;
    // Each kind of draw has a salt of its own, so a block's thinning does not decide its accent as
    // well.
    constexpr std::int32_t chordLayerThinSalt = 9101;
    constexpr std::int32_t chordIntensitySalt = 9102;

    constexpr int chordFreshSeedEnd = 1073741824;   // fresh seeds lie in [1, 2^30)
    constexpr int chordLaneSeedStride = 7919;
    constexpr int chordLaneMaxIterations = 16;

    /** Blocks start at each entry whose hold is clear and run to the next one; leading holds
        belong to none. */
    std::vector<ChordPlanBlock> chordPlanBlocks (const std::vector<ChordPlanEntry>& plan)
    {
        std::vector<ChordPlanBlock> blocks;

        // Holds of no, yes, yes, no give the blocks {0, 3} and {3, 1}. Rests are not looked at: a
        // rest whose hold is clear opens a block like a chord does.
        for (int i = 0; i < (int) plan.size(); ++i)
        {
            if (! plan[(size_t) i].hold)
                blocks.push_back ({ i, 1 });
            else if (! blocks.empty())
                ++blocks.back().length;
        }

        return blocks;
    }

    bool chordBlockHoldsKeptStep (const ChordPlanBlock& block, const std::vector<ChordKeptStep>& kept)
    {
        // The plan and the kept list can differ in length, so a step past the end of kept counts
        // as not locked.
        for (int i = block.start; i < block.start + block.length; ++i)
            if (i < (int) kept.size() && kept[(size_t) i].kept)
                return true;

        return false;
    }

    // A layer may be a bool for all blocks, a number giving the chance that a block stays, "half"
    // for every second block from the first, or "thin", which always keeps the first block and
    // drops others by a draw below 0.5. With 0.25 a draw of 0.2 keeps the block and 0.6 silences
    // it. Any other value keeps everything.
    bool chordLayerKeepsBlock (const juce::var& layer, std::uint64_t seed, int block)
    {
        if (layer.isBool())
            return (bool) layer;

        if (selkor::isJsonNumber (layer))
            return selkor::chordRandom (seed, chordLayerChanceSalt, block) < juce::jlimit (0.0, 1.0, (double) layer);

        if (layer.isString() && layer.toString() == "half")
            return block % 2 == 0;

        if (layer.isString() && layer.toString() == "thin")
            return block == 0 || selkor::chordRandom (seed, chordLayerThinSalt, block) >= 0.5;

        return true;
    }

    /** Silences blocks by the state's "layers"."chord" and accents block openings by its
        "intensity" ramp; blocks that hold a kept step are left as they are. */
    void shapeChordPlanBySection (std::vector<ChordPlanEntry>& plan, const juce::var& state,
                                  const std::vector<ChordKeptStep>& kept, std::uint64_t seed)
    {
        // Taken once for both passes. Silencing sets rest and leaves hold alone, so the block
        // numbers, which also feed the draws, stay the same for the accents.
        const auto blocks = chordPlanBlocks (plan);

        if (const auto layers = state["layers"]; layers.getDynamicObject() != nullptr
                                                  && layers.getDynamicObject()->hasProperty ("chord"))
        {
            const auto layer = layers["chord"];

            for (int e = 0; e < (int) blocks.size(); ++e)
            {
                const auto& block = blocks[(size_t) e];

                if (chordBlockHoldsKeptStep (block, kept) || chordLayerKeepsBlock (layer, seed, e))
                    continue;

                // The holds are silenced with their onset; otherwise they would be left holding a
                // chord that no longer sounds.
                for (int i = block.start; i < block.start + block.length; ++i)
                    plan[(size_t) i].rest = true;
            }
        }

        const auto intensity = state["intensity"];

        // The ramp needs two numbers, its start and its end. Anything else means no accents are
        // added.
        if (! intensity.isArray() || intensity.size() < 2
            || ! selkor::isJsonNumber (intensity[0]) || ! selkor::isJsonNumber (intensity[1]))
            return;

        const auto lo = juce::jlimit (0.0, 1.0, (double) intensity[0]);
        const auto hi = juce::jlimit (0.0, 1.0, (double) intensity[1]);
        const auto count = (int) blocks.size();

        for (int i = 0; i < count; ++i)
        {
            const auto& block = blocks[(size_t) i];
            // The first block gets lo and the last gets hi. A single block takes the middle, which
            // also avoids dividing by zero.
            const auto t = count == 1 ? 0.5 : (double) i / (double) (count - 1);
            const auto level = lo + (hi - lo) * t;
            // Levels up to 0.7 never accent. Above that p climbs to 1 and is halved below, so
            // level 0.85 gives p 0.5 and a chance of 0.25, and full intensity accents about half
            // the blocks.
            const auto p = juce::jmax (0.0, (level - 0.7) / 0.3);
            auto& first = plan[(size_t) block.start];

            if (! first.rest && ! chordBlockHoldsKeptStep (block, kept)
                && p * 0.5 > selkor::chordRandom (seed, chordIntensitySalt, i))
                first.accent = 1;
        }
    }

    bool chordPlanShapesMatch (const ChordShape& a, const ChordShape& b)
    {
        if (a.count != b.count)
            return false;

        // Reads at most 7 offsets, whatever the count says.
        for (int i = 0; i < a.count && i < 7; ++i)
            if (a.offsets[i] != b.offsets[i])
                return false;

        return true;
    }

    juce::String chordNoteName (int note)
    {
        // The second modulo keeps the index in 0..11 for negative notes too: -1 becomes 11.
        return selkor::noteNames[(size_t) (((note % 12) + 12) % 12)];
    }

    juce::String chordQualityText (const ChordShape& shape)
    {
        char text[64] {};
        buildChordName (shape, text, (int) sizeof (text));
        return juce::String (text);
    }

    /** "<count> <singular>" or "<count> <plural>"; nothing for a count of 0. */
    void addChordSummaryFragment (juce::StringArray& fragments, int count, const char* singular, const char* plural)
    {
        if (count > 0)
            fragments.add (juce::String (count) + " " + (count == 1 ? singular : plural));
    }

    /** What the walk over a plan found: the story's progression and summary, and the report's
        blocks and counts. */
    struct ChordPlanAccount
    {
        juce::StringArray blockTexts;
        juce::Array<juce::var> blocks;
        int changes = 0, outside = 0, colour = 0, bare = 0, inverted = 0, locked = 0, rests = 0;
    };

    // Takes each onset and the holds after it as one block and lists it once. Rests are counted
    // step by step and get no entry in the list.
    ChordPlanAccount accountForChordPlan (const std::vector<ChordPlanEntry>& plan, const std::vector<ChordKeptStep>& kept)
    {
        ChordPlanAccount account;
        auto previousRoot = -1;

        for (int i = 0; i < (int) plan.size(); ++i)
        {
            const auto& entry = plan[(size_t) i];

            if (entry.rest)
            {
                ++account.rests;
                continue;
            }

            // A hold belongs to the block opened before it. At step 0 there is none, so a hold
            // there opens a block itself.
            if (entry.hold && i > 0)
                continue;

            auto length = 1;

            // Stops at the next onset or at a rest: an onset with two holds before the next chord
            // has length 3.
            while (i + length < (int) plan.size() && plan[(size_t) (i + length)].hold && ! plan[(size_t) (i + length)].rest)
                ++length;

            const auto isKept = i < (int) kept.size() && kept[(size_t) i].kept;
            const auto root = ((entry.note % 12) + 12) % 12;
            // The shape counts only the notes above the root, so the root adds one: a count of 2
            // is a triad. Below, 4 tones and more count as colour, 2 and fewer as bare, and 3 as
            // neither.
            const auto tones = entry.shape.count + 1;
            const auto name = chordNoteName (entry.note) + chordQualityText (entry.shape);
            juce::String text;

            // The reference-counted object is handed to a juce::var at the end of the pass, which
            // then owns it. An early exit added in between would leak it.
            auto* block = new juce::DynamicObject();
            block->setProperty ("step", i);
            block->setProperty ("length", length);
            block->setProperty ("root", root);
            block->setProperty ("octave", entry.note / 12 - 2);
            block->setProperty ("name", name);

            // Trained chords carry -2 and match neither branch, so they get no numeral and are not
            // counted as outside the key.
            if (entry.degree >= 0)
            {
                const auto numeral = selkor::romanNumeralLabel (entry.degree, entry.shape);
                text << numeral << " ";
                block->setProperty ("degree", entry.degree);
                block->setProperty ("numeral", numeral);
            }
            else if (entry.degree == -1)
            {
                text << "(outside) ";
                ++account.outside;
                block->setProperty ("outsideKey", true);
            }

            text << name;

            if (entry.inversion >= 1)
            {
                text << (entry.inversion == 1 ? " 1st inv" : entry.inversion == 2 ? " 2nd inv" : " 3rd inv");
                ++account.inverted;
            }

            if (length >= 2)
                text << " x" << length;

            if (isKept)
            {
                text << " [locked]";
                ++account.locked;
            }

            if (tones >= 4)
                ++account.colour;
            else if (tones <= 2)
                ++account.bare;

            // Only roots are compared, so a new octave or quality is no change. Rests leave
            // previousRoot alone: the same root before and after a rest counts as no change
            // either.
            if (previousRoot >= 0 && root != previousRoot)
                ++account.changes;

            previousRoot = root;

            block->setProperty ("intervals", formatIntervals (entry.shape));
            block->setProperty ("tones", tones);
            block->setProperty ("inversion", entry.inversion);

            if (isKept)
                block->setProperty ("locked", true);

            account.blockTexts.add (text);
            account.blocks.add (juce::var (block));
        }

        return account;
    }

    juce::String chordPlanSummary (const ChordPlanAccount& account)
    {
        juce::StringArray fragments;
        addChordSummaryFragment (fragments, account.outside, "chord steps outside the key (a substitution)",
                                 "chords step outside the key (substitutions)");
        addChordSummaryFragment (fragments, account.colour, "chord carries colour tones",
                                 "chords carry colour tones (7ths and up)");
        addChordSummaryFragment (fragments, account.bare, "bare fifth", "bare fifths");
        addChordSummaryFragment (fragments, account.inverted, "inverted for voice leading", "inverted for voice leading");
        addChordSummaryFragment (fragments, account.locked, "locked block kept, the walk re-anchored around it",
                                 "locked blocks kept, the walk re-anchored around them");
        addChordSummaryFragment (fragments, account.rests, "rest step", "rest steps");

        if (fragments.isEmpty())
            return {};

        auto joined = fragments.joinIntoString (", ");
        // The leading space parts this sentence from the story before it. An empty account returns
        // above, so the story gets no stray space or full stop.
        return " " + joined.substring (0, 1).toUpperCase() + joined.substring (1) + ".";
    }
}

// Replaces the chord pattern and fills the deviation lanes. A root key below 0 means the current
// chord key, and a seed below 1 means none was given. If no source yields a plan, the existing
// pattern is not replaced.
void SelkorEngine::generateChords (int genre, std::int64_t seedArgument, int stepCount, int rootKeyArgument,
                                   int sourceArgument)
{
    auto state = parameters.state;
    auto* undo = &undoManager;

    const auto useTrained = isTrainedChordModelAvailable (sourceArgument, -1);

    const juce::ScopedLock lock (crossThread.laneLock);

    auto seed = seedArgument;

    // The order is the argument, then the seed stored with the present pattern, then a fresh one.
    // A call without a seed therefore repeats the stored seed where there is one.
    if (seed < 1)
    {
        const auto pattern = getChordPattern (state);
        seed = pattern.isValid() ? (std::int64_t) (juce::int64) pattern.getProperty (ids::genSeed, 0) : 0;
    }

    if (seed < 1)
        seed = freshSeed();

    const auto rootKey = rootKeyArgument >= 0 ? juce::jmin (rootKeyArgument, 11) : getChordKey();
    const auto n = juce::jlimit (1, Sequencer::maxSteps, stepCount);

    // Locked steps survive the roll; a hold survives only behind a step that does.
    std::vector<ChordKeptStep> kept ((size_t) n);
    auto anyKept = false;

    if (const auto existing = getChordPattern (state); existing.isValid())
    {
        // Looks only at steps that exist in both lengths: rolling 8 steps over a pattern of 16 can
        // keep steps 0..7.
        for (int i = 0; i < juce::jmin (n, existing.getNumChildren()); ++i)
        {
            const auto node = existing.getChild (i);
            const auto isHold = (int) node.getProperty (ids::hold, 0) != 0;
            bool keep = false;

            // Holds are tested first and copy the verdict of the step before, so going left to
            // right keeps a locked onset with its whole chain of holds. The lock flag of a hold
            // itself is not read, and a muted step is not kept even when locked.
            if (isHold)
                keep = i > 0 && kept[(size_t) (i - 1)].kept;
            else if ((int) node.getProperty (ids::mute, 0) != 0)
                keep = false;
            else
                keep = (int) node.getProperty (ids::lock, 0) != 0;

            if (! keep)
                continue;

            const auto chord = readChordStep (node);
            auto& record = kept[(size_t) i];
            record.kept = true;
            // A copy, because the pattern loses all its children before the kept steps are
            // appended again.
            record.node = node.createCopy();
            // Key 9 in octave 1 gives 9 + 12 + 24 = 45, the same terms the plan uses.
            record.note = juce::jlimit (0, 127, chord.key + 12 * chord.octave + 24);
            record.shape = chord.intervals;
            record.inversion = chord.inversion;
            record.hold = isHold;
            anyKept = true;
        }
    }

    std::vector<ChordPlanEntry> plan;
    juce::String genreLabel, sourceLabel, section;

    if (useTrained)
    {
        std::vector<selkor::ChordToken> tokens;
        const auto sampleTemperature = juce::jlimit (1.0, 5.0, (double) configuration.temperature);
        // The model has its own numbering of genres, so the table row is translated first; without
        // a library it is -1.
        const auto trainedGenre = styleLoader != nullptr ? styleLoader->trainedGenreIndex (genre) : -1;

        // If the model cannot be read the plan stays empty and the algorithmic branch below takes
        // over.
        if (selkor::readChordModel (trainedGenre, n, sampleTemperature, tokens, genreLabel))
        {
            for (const auto& token : tokens)
            {
                ChordPlanEntry entry;
                entry.note = juce::jlimit (0, 127, rootKey + token.root);
                entry.shape = token.shape;
                entry.accent = token.accent ? 1 : 0;
                entry.slide = token.slide ? 1 : 0;
                entry.rest = token.rest;
                entry.degree = -2;

                // Holds are derived here: a token with the same note and shape as the one before
                // it continues it, so four equal tokens become an onset and three holds. A rest on
                // either side breaks the run.
                if (! plan.empty() && ! entry.rest && ! plan.back().rest)
                    entry.hold = entry.note == plan.back().note && chordPlanShapesMatch (entry.shape, plan.back().shape);

                plan.push_back (entry);
            }

            sourceLabel = "trained";
        }
    }

    const auto genreCount = styleLoader != nullptr ? styleLoader->chordGenreCount() : 0;
    // Without a matching row the generator runs on the knobs as chordGenParams gives them, and no
    // style, genre label or section is attached.
    const auto genreIsRow = genre >= 0 && genre < genreCount;
    const auto genreStyleId = genreIsRow ? styleLoader->chordGenreInfo (genre).styleId : juce::String();

    if (plan.empty())
    {
        // Drops any label the trained attempt may have left behind.
        genreLabel = {};
        selkor::ChordGenParams params;
        chordGenParams (params);
        params.length = stepCount;
        params.seed = (std::uint64_t) seed;
        params.key = rootKey;

        if (genreIsRow)
        {
            // Recorded before the chord step opens, so these marks join the transaction in progress.
            state.setProperty (ids::chordWrittenByStyle, genreStyleId, undo);
            state.setProperty (ids::chordWrittenByEngine, useTrained ? "trained" : "style", undo);

            const auto* row = styleLoader->chordGenreRow (genre);
            params.scale = getChordScaleIndex ((int) row->settings.scale);
            genreLabel = juce::String (row->name);
            // The returned name later selects the form state that shapes the plan. When it is
            // empty there is no shaping and the report has no section.
            section = chordSectionKnobs (*styleLoader, genre, getChordSection(), (std::uint64_t) seed, params);
        }

        std::vector<selkor::GeneratedChord> fixedChords ((size_t) n);
        // Marks which slots of fixedChords carry a locked chord, so the other slots can stay at
        // their defaults.
        std::vector<std::uint8_t> fixedMask ((size_t) n, 0);

        for (int i = 0; i < n; ++i)
        {
            const auto& record = kept[(size_t) i];

            if (! record.kept)
                continue;

            fixedMask[(size_t) i] = 1;
            auto& chord = fixedChords[(size_t) i];
            chord.root = record.note;
            chord.shape = record.shape;
            chord.inversion = record.inversion;
            chord.hold = record.hold;
        }

        // Sized for the longest pattern rather than for n; produced tells how many slots were
        // filled.
        std::vector<selkor::GeneratedChord> output ((size_t) Sequencer::maxSteps);
        const auto scales = chordContext();
        // With nothing locked both pointers are null instead of pointing at an all-clear mask.
        const auto produced = selkor::generateChordProgression (params, scales, output.data(),
                                                                anyKept ? fixedMask.data() : nullptr,
                                                                anyKept ? fixedChords.data() : nullptr);

        for (int i = 0; i < produced; ++i)
        {
            const auto& slot = output[(size_t) i];
            ChordPlanEntry entry;
            entry.note = juce::jlimit (0, 127, slot.root + 12 * slot.octave);
            entry.shape = slot.shape;
            entry.inversion = slot.inversion;
            entry.hold = slot.hold;
            entry.degree = slot.degree;
            plan.push_back (entry);
        }

        // Only algorithmic plans are shaped. A trained plan never gets here with a section, as
        // section is set in this branch alone.
        if (section.isNotEmpty() && ! plan.empty())
        {
            const auto formState = Service::RhythmGrammar::formStateObject (styleLoader->resolvedDocument (genreStyleId),
                                                                            section);

            if (formState.getDynamicObject() != nullptr)
                shapeChordPlanBySection (plan, formState, kept, (std::uint64_t) seed);
        }

        sourceLabel = "algorithmic";
    }

    if (plan.empty())
        return;

    // The story and the report describe the genre row the roll was asked for, held in the table.
    const auto storyGenre = genreCount > 0 ? juce::jlimit (0, genreCount - 1, genre) : 0;
    const auto info = styleLoader != nullptr ? styleLoader->chordGenreInfo (storyGenre) : Service::ChordGenreInfo();
    const auto* storyRow = styleLoader != nullptr ? styleLoader->chordGenreRow (storyGenre) : nullptr;
    const auto rowName = storyRow != nullptr ? juce::String (storyRow->name) : juce::String();
    const auto scaleMode = storyRow != nullptr ? (int) storyRow->settings.scale : 0;
    const auto flavour = info.defaultFlavour;
    // The name given by the source that made the plan wins; the row's name only fills a gap.
    const auto label = genreLabel.isNotEmpty() ? genreLabel : rowName;
    const auto entries = (int) plan.size();

    juce::String story;
    story << label;

    if (flavour.isNotEmpty())
        story << ", flavour " << styleLoader->flavourName (info.styleId, flavour);

    story << ", " << selkor::noteNames[(size_t) juce::jlimit (0, 11, rootKey)] << " "
          << selkor::scaleNames[(size_t) juce::jlimit (0, selkor::numScales - 1, scaleMode)] << ", " << entries
          << " steps, seed " << juce::String ((juce::int64) seed) << ", " << sourceLabel << ".";

    // Runs after the shaping, so blocks silenced by the section show up as rests in the story and
    // the report.
    const auto account = accountForChordPlan (plan, kept);

    if (! account.blockTexts.isEmpty())
        story << " Progression: " << account.blockTexts.joinIntoString (" - ") << ".";

    story << chordPlanSummary (account);

    auto* report = new juce::DynamicObject();
    report->setProperty ("sequencer", "chord");
    report->setProperty ("style", info.styleId);
    report->setProperty ("genre", label);

    if (section.isNotEmpty())
        report->setProperty ("section", section);

    report->setProperty ("flavour", flavour);
    report->setProperty ("source", sourceLabel);
    report->setProperty ("seed", (juce::int64) seed);
    report->setProperty ("rootKey", rootKey);
    report->setProperty ("scaleMode", scaleMode);
    report->setProperty ("steps", entries);
    report->setProperty ("blocks", account.blocks);
    report->setProperty ("chords", account.blocks.size());
    report->setProperty ("changes", account.changes);
    report->setProperty ("outsideKey", account.outside);
    report->setProperty ("colourTones", account.colour);
    report->setProperty ("bareFifths", account.bare);
    report->setProperty ("inverted", account.inverted);
    report->setProperty ("locked", account.locked);
    report->setProperty ("rests", account.rests);
    // The var takes ownership of the report, so it needs no delete.
    const juce::var reportValue (report);

    // The point where the plan can still be abandoned lies above, so this step opens only for a
    // part that is going to be written.
    undoManager.beginAction ("chord-generate", state[ids::chordStyleId].toString());

    auto pattern = getOrCreateChordPattern (state, undo);

    // Written out of the tree: the state's listeners hear the pattern leave and come back, not
    // each of its hundreds of undoable writes.
    DetachedNodes quietPattern;
    quietPattern.detach (pattern);

    // The properties go as well as the steps. The name, for one, is set only when there is a
    // label, so an old one would otherwise survive.
    pattern.removeAllChildren (undo);
    pattern.removeAllProperties (undo);
    pattern.setProperty (ids::steps, entries, undo);
    pattern.setProperty (ids::generated, juce::Time::getCurrentTime().toISO8601 (true), undo);
    pattern.setProperty (ids::source, sourceLabel, undo);
    pattern.setProperty (ids::story, story, undo);
    pattern.setProperty (ids::report, juce::JSON::toString (reportValue, true, 15), undo);
    // Read back at the top of this method when a later call brings no seed.
    pattern.setProperty (ids::genSeed, (juce::int64) seed, undo);
    pattern.setProperty (ids::rootKey, rootKey, undo);

    // Looked up by the genre as passed in, not by the clamped storyGenre, with scale 0 when there
    // is no row.
    const auto* argumentRow = styleLoader != nullptr ? styleLoader->chordGenreRow (genre) : nullptr;
    const auto argumentScale = argumentRow != nullptr ? (int) argumentRow->settings.scale : 0;
    pattern.setProperty (ids::genScale, getChordScaleIndex (argumentScale), undo);

    if (label.isNotEmpty())
        pattern.setProperty (ids::name, label, undo);

    for (int i = 0; i < entries; ++i)
    {
        // A locked step goes back with all its properties, lock included, and replaces whatever
        // the plan holds at that index.
        if (i < (int) kept.size() && kept[(size_t) i].kept)
        {
            pattern.appendChild (kept[(size_t) i].node, undo);
            continue;
        }

        const auto& entry = plan[(size_t) i];
        juce::ValueTree step (ids::step);

        if (entry.rest)
        {
            step.setProperty (ids::mute, 1, nullptr);
        }
        else
        {
            // Undoes the sum made for locked steps: 45 gives back key 9 and octave 1.
            step.setProperty (ids::key, entry.note % 12, nullptr);
            step.setProperty (ids::octave, entry.note / 12 - 2, nullptr);

            // Values of 0 are left out here and below. An absent property stands for 0, as the
            // defaults in the scan for locked steps show.
            if (entry.inversion != 0)
                step.setProperty (ids::inversion, entry.inversion, nullptr);

            if (entry.hold)
                step.setProperty (ids::hold, 1, nullptr);

            if (entry.accent != 0)
                step.setProperty (ids::accent, entry.accent, nullptr);

            if (entry.slide != 0)
                step.setProperty (ids::slide, entry.slide, nullptr);

            // Coupling goes on onsets only, since a hold merely continues the chord before it.
            if (configuration.chordCouple != 0 && ! entry.hold)
                step.setProperty (ids::couple, configuration.chordCouple, nullptr);

            setChordIntervals (step, entry.shape, nullptr);
        }

        // Filled before it joins the pattern: one undoable append a step.
        pattern.appendChild (step, undo);
    }

    // Has to wait until the row is complete: locked and planned steps now stand side by side, so a
    // hold may follow a step it was not planned with.
    repairChordHolds (pattern, undo);
    pattern.setProperty (ids::generatedBy, useTrained ? 1 : 0, undo);
    // Put back now rather than later, so the pattern is in the tree again before the lanes are
    // handled and the part is published.
    quietPattern.restore();

    std::vector<int> percents ((size_t) percentTableSize);

    for (int k = 0; k < (int) selkor::chordDeviationLaneNames.size(); ++k)
    {
        auto lane = getOrCreateChordDeviationLane (state, selkor::chordDeviationLaneNames[(size_t) k], undo);
        auto laneSeed = (juce::int64) lane.getProperty (ids::seed, 0);

        // A lane that already has a seed keeps it over new rolls. Only a lane without one draws a
        // seed, which is then stored.
        if (laneSeed < 1)
        {
            // Unsigned, so a seed near the top of the range wraps instead of overflowing.
            const auto drawSeed = (juce::int64) ((std::uint64_t) seed
                                                 + (std::uint64_t) (k + 1) * (std::uint64_t) chordLaneSeedStride);
            // For part seed 100 lane 0 draws from 8019 and lane 1 from 15938, so the lanes differ
            // yet follow from the part's seed. The range excludes its end, so the result is at
            // least 1 and is not taken for a missing seed next time.
            juce::Random laneRandom (drawSeed);
            laneSeed = laneRandom.nextInt (juce::Range<int> (1, chordFreshSeedEnd));
            lane.setProperty (ids::seed, laneSeed, undo);
        }

        const auto cachedIterations = loadCached (chordSequencer.lanes[(size_t) k].settings[0]);
        const auto iterations = juce::jlimit (1, chordLaneMaxIterations, cachedIterations);
        // A lane spans several passes of the pattern: 16 steps with 4 iterations ask for 64
        // values, limited to what the percent table holds.
        const auto length = juce::jlimit (0, percentTableSize, entries * iterations);
        DetachedNodes quietLane;
        quietLane.detach (lane);
        growLaneSteps (lane, length, undo);
        // The one table is refilled for each lane from that lane's seed, so it must be used up
        // before the next pass.
        fillPercentTable (laneSeed, percents.data());

        auto index = 0;

        for (auto child : lane)
        {
            // Children of other types are passed over without using up a value, so the n-th step
            // gets the n-th percent.
            if (! child.hasType (ids::step))
                continue;

            // A lane can have more steps than the table has entries; those beyond it keep their
            // values.
            if (index >= percentTableSize)
                break;

            child.setProperty (ids::value, percents[(size_t) index++], undo);
        }
    }

    // Comes last and still under the lock, when the pattern and all its lanes are complete.
    publishChordPattern();
    crossThread.snapshotRebuildRequested.store (true);
    crossThread.viewChangedPending.store (true);
}
