/*
 * Fills rhythm voices with hit kinds drawn from a trained model, for a whole pattern or for one
 * voice. The whole-pattern path loads a model, brings the pattern to shape, draws one seed per
 * voice from a shared generator, writes each voice's sequence, and sets accents last because they
 * fall only on steps that have a hit. The single-voice path redraws until the voice differs from
 * what it was or the attempts run out. Both seed their generator from trainedRhythmClockMs, so a
 * fixed clock makes the draws repeatable for the same model, settings and pattern.
 */
#include "Service/Models/TrainedRhythmGeneration.h"

#include "Service/Patterns/DetachedNodes.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"

#include <atomic>

namespace
{
    constexpr const char* trainedRhythmLaneNames[] { "trigger", "accent", "ratchet", "humanize" };
    constexpr const char* trainedRhythmAccentColumn = "AC";
    constexpr int trainedRhythmMaxAttempts = 20;
    // Continue mode resamples a step when its draw falls below this: about one step in four.
    constexpr float trainedRhythmContinueChance = 0.25f;

    std::atomic<bool> trainedRhythmClockFixed { false };
    std::atomic<juce::int64> trainedRhythmFixedMs { 0 };

    // Tests the character, not the number: a sampled "-" or byte 0 is no hit kind and must not be
    // turned into one by subtracting "0".
    bool trainedRhythmSymbolIsHitKind (std::uint8_t symbol) noexcept
    {
        return symbol == '0' || symbol == '1' || symbol == '2' || symbol == '5';
    }

    /** Writes the hit kinds from step 0 on, as far as both the values and the steps reach. */
    void trainedRhythmWriteHitKinds (std::vector<juce::ValueTree>& steps, const std::vector<int>& kinds,
                                     juce::UndoManager* undo)
    {
        for (size_t step = 0; step < kinds.size() && step < steps.size(); ++step)
            writeStepHitKind (steps[step], kinds[step], undo);
    }

    /** Marks the steps where a sequence has a hit (a value above 0). */
    void trainedRhythmMarkAccents (const std::vector<int>& values, std::vector<bool>& accented)
    {
        for (size_t step = 0; step < values.size() && step < accented.size(); ++step)
            if (values[step] > 0)
                accented[step] = true;
    }

    /** A model's column for an instrument: by name when the model names its columns, else the
        voice index when it is below the column count; -1 for none. */
    int trainedRhythmColumn (const selkor::RhythmModel& model, const juce::String& instrument, int voice)
    {
        // A model with named columns is matched by name alone; an unknown instrument does not fall
        // back to the voice index.
        if (! model.getColumnNames().isEmpty())
            return model.columnIndex (instrument);

        return voice < model.getColumnCount() ? voice : -1;
    }
}

namespace selkor
{
juce::int64 trainedRhythmClockMs()
{
    return trainedRhythmClockFixed.load() ? trainedRhythmFixedMs.load() : juce::Time::currentTimeMillis();
}

void setTrainedRhythmClockOverride (std::optional<juce::int64> fixedMs)
{
    // The time is stored before the flag, so a thread that sees the flag switched on by this call
    // also finds the time that belongs to it.
    trainedRhythmFixedMs.store (fixedMs.value_or (0));
    trainedRhythmClockFixed.store (fixedMs.has_value());
}

int trainedRhythmStyleIndex (const RhythmModel& model, const juce::String& styleName)
{
    // The asked style comes first, then "all", then index 0, so the result is never negative even
    // when the model knows neither name.
    for (const auto& name : { styleName, juce::String ("all") })
    {
        const auto index = model.styleIndex (name);

        if (index >= 0)
            return index;
    }

    return 0;
}

juce::String trainedRhythmWriter (const juce::String& styleName, const juce::String& trainingSet)
{
    const auto style = styleName.trim();

    // An empty style or "all" names no single style, so the model file's name stands in. The name
    // is trimmed before the test, so " all " counts as "all" too.
    if (style.isNotEmpty() && style != "all")
        return style;

    return rhythmModelFile (trainingSet).getFileNameWithoutExtension();
}

bool generateTrainedRhythm (juce::ValueTree& rhythm, int stepCount, float temperature, int contextLength,
                            const juce::String& styleName, juce::UndoManager* undo, const juce::String& trainingSet)
{
    RhythmModel model;

    if (! model.loadFromFile (rhythmModelFile (trainingSet)))
        return false;

    const auto notes = Service::defaultRhythmVoiceNotes();
    juce::Random random (trainedRhythmClockMs());
    // The -1 means that no voice serves as the accent voice; accents then come from the model's
    // "AC" column, if its columns are named and it has one.
    return generateTrainedLanes (rhythm, model, trainedRhythmStyleIndex (model, styleName), Sequencer::numRhythmVoices,
                                 -1, notes, stepCount, contextLength, temperature, random, undo);
}

bool generateTrainedLanes (juce::ValueTree& rhythm, const RhythmModel& model, int styleIndex, int voiceCount,
                           int accentVoice, const std::array<int, Sequencer::numRhythmVoices>& defaultNotes,
                           int stepCount, int contextLength, float temperature, juce::Random& random,
                           juce::UndoManager* undo)
{
    // These checks come before the first write, so a false result leaves the rhythm as it was.
    if (! model.isLoaded() || styleIndex < 0 || voiceCount < 1 || stepCount < 1)
        return false;

    voiceCount = juce::jmin (voiceCount, Sequencer::numRhythmVoices);
    stepCount = juce::jmin (stepCount, Sequencer::maxSteps);

    // Must run before the step nodes are gathered, since voiceSteps holds on to those nodes for
    // the rest of the function.
    normaliseRhythmPattern (rhythm, voiceCount, stepCount, defaultNotes.data(), undo, trainedRhythmLaneNames,
                           (int) std::size (trainedRhythmLaneNames), Service::defaultRhythmInstruments().data());

    const auto hasAccentVoice = juce::isPositiveAndBelow (accentVoice, voiceCount);
    std::vector<bool> accented ((size_t) stepCount, false);
    const std::vector<int> silence ((size_t) stepCount, 0);

    // Every voice's steps, found once, and out of the tree while they are written: the state's
    // listeners hear each list go and come back, not each of the thousands of writes.
    std::vector<std::vector<juce::ValueTree>> voiceSteps ((size_t) voiceCount);
    DetachedNodes quietSteps;

    for (int voice = 0; voice < voiceCount; ++voice)
    {
        const auto voiceNode = getVoice (rhythm, voice);
        // The nodes are collected before the pattern is detached, while they can still be found
        // through the voice. Until quietSteps gives the lists back, steps are to be reached
        // through voiceSteps and not through the rhythm tree.
        voiceSteps[(size_t) voice] = voiceStepNodes (voiceNode);
        quietSteps.detach (getVoicePattern (voiceNode));
    }

    for (int voice = 0; voice < voiceCount; ++voice)
    {
        const auto isAccentVoice = hasAccentVoice && voice == accentVoice;
        auto& steps = voiceSteps[(size_t) voice];

        // A hidden voice gets no new hits and draws no seed, so hiding a voice changes the seeds
        // of the voices after it.
        if (! isAccentVoice && isVoiceHidden (rhythm, voice))
            continue;

        const auto instrument = isAccentVoice ? juce::String (trainedRhythmAccentColumn) : getVoiceInstrument (rhythm, voice);
        const auto column = trainedRhythmColumn (model, instrument, voice);

        // Every such voice draws its seed, column or not, so the seeds of the voices after it
        // do not depend on which columns the model has.
        const auto seed = random.nextInt64();

        if (column < 0)
        {
            // Without a column there is nothing to draw from, so the voice falls silent instead of
            // keeping old hits. An accent voice is silenced too, but its seed is not stored.
            trainedRhythmWriteHitKinds (steps, silence, undo);

            if (! isAccentVoice)
                setVoiceGenSeed (rhythm, voice, seed, undo);

            continue;
        }

        // Each voice has a generator of its own, so how many numbers one sequence uses does not
        // alter the next voice's draw, and the stored seed belongs to this voice alone.
        juce::Random voiceRandom (seed);
        const auto values = model.generateSequence (styleIndex, column, stepCount, contextLength, temperature,
                                                    voiceRandom, "^");

        if (isAccentVoice)
        {
            // The accent voice's hits become marks for the other voices; its own steps are
            // cleared, so it does not sound as a voice.
            trainedRhythmMarkAccents (values, accented);
            trainedRhythmWriteHitKinds (steps, silence, undo);
            continue;
        }

        // A sequence that ran dry leaves the later steps as they were.
        trainedRhythmWriteHitKinds (steps, values, undo);
        setVoiceGenSeed (rhythm, voice, seed, undo);
    }

    // Drawn after all the voices, so this extra seed cannot shift theirs.
    if (! hasAccentVoice && ! model.getColumnNames().isEmpty())
    {
        const auto column = model.columnIndex (trainedRhythmAccentColumn);
        const auto seed = random.nextInt64();

        if (column >= 0)
        {
            juce::Random accentRandom (seed);
            trainedRhythmMarkAccents (model.generateSequence (styleIndex, column, stepCount, contextLength, temperature,
                                                              accentRandom, "^"),
                                      accented);
        }
    }

    // Runs once every voice has its final hits, since an accent is written only where a step
    // triggers. A mark at step 4 accents each voice that hits there, except the accent voice. This
    // pass only switches accents on; it clears none.
    for (size_t step = 0; step < (size_t) stepCount; ++step)
    {
        if (! accented[step])
            continue;

        for (int voice = 0; voice < voiceCount; ++voice)
        {
            auto& steps = voiceSteps[(size_t) voice];

            if (! (hasAccentVoice && voice == accentVoice) && step < steps.size() && readStepTrig (steps[step]))
                writeStepAccent (steps[step], true, undo);
        }
    }

    return true;
}

bool regenerateTrainedVoice (juce::ValueTree& rhythm, int voice, float temperature, int contextLength,
                             const juce::String& styleName, bool continueVoice, juce::UndoManager* undo,
                             const juce::String& trainingSet)
{
    RhythmModel model;

    if (! model.loadFromFile (rhythmModelFile (trainingSet)))
        return false;

    const auto styleIndex = trainedRhythmStyleIndex (model, styleName);
    const auto stepCount = juce::jmin (getPatternSteps (rhythm), Sequencer::maxSteps);

    // The hit kinds before the first attempt, against which each attempt is compared to tell
    // whether anything changed.
    std::vector<int> before;

    for (int step = 0; step < stepCount; ++step)
        before.push_back (getStepHitKind (rhythm, voice, step));

    juce::Random random (trainedRhythmClockMs());

    // Another round starts only when the last one left every step equal to before, so each attempt
    // works from the same hit kinds but with a new seed.
    for (int attempt = 1;; ++attempt)
    {
        if (voice < 0 || stepCount < 1 || ! getVoice (rhythm, voice).isValid())
            return false;

        const auto instrument = getVoiceInstrument (rhythm, voice);
        const auto column = trainedRhythmColumn (model, instrument, voice);

        if (column < 0 || column >= model.getColumnCount())
            return false;

        const auto seed = random.nextInt64();
        juce::Random attemptRandom (seed);

        if (! continueVoice)
        {
            const auto values = model.generateSequence (styleIndex, column, stepCount, contextLength, temperature,
                                                        attemptRandom, "^");

            // A sequence shorter than the pattern leaves the steps after its end unchanged.
            for (size_t step = 0; step < values.size(); ++step)
                setStepHitKind (rhythm, voice, (int) step, values[step], undo);
        }
        else
        {
            // The history must grow exactly as countSequence grows it, with "^" first and "-" at
            // each length divisible by 5, or its suffixes would not match the model's keys.
            std::string history ("^");

            for (int step = 0; step < stepCount; ++step)
            {
                if (history.size() % 5 == 0)
                    history += '-';

                const auto kind = getStepHitKind (rhythm, voice, step);
                auto symbol = (char) ('0' + (isValidHitKind (kind) ? kind : 0));

                // One number is drawn for every step, and sampleNext is called only for the chosen
                // ones.
                if (attemptRandom.nextFloat() < trainedRhythmContinueChance)
                {
                    const auto drawn = model.sampleNext (styleIndex, column, history, temperature, attemptRandom);

                    // Any other symbol leaves the step as it is, and its old kind goes into the
                    // history. An accepted one replaces it there, so later draws follow the new
                    // hits.
                    if (trainedRhythmSymbolIsHitKind (drawn))
                    {
                        setStepHitKind (rhythm, voice, step, drawn - '0', undo);
                        symbol = (char) drawn;
                    }
                }

                history += symbol;
            }
        }

        // Stored on each attempt, so the seed that remains is the one behind the last draw. In
        // continue mode the seed alone does not give the voice back, since the result also depends
        // on the steps it started from.
        setVoiceGenSeed (rhythm, voice, seed, undo);

        for (int step = 0; step < stepCount; ++step)
            if (getStepHitKind (rhythm, voice, step) != before[(size_t) step])
                return true;

        // After 20 draws without a change the call still returns true, so true does not promise a
        // different voice. A model that strongly favours one sequence, for instance at a low
        // temperature, can end here.
        if (attempt >= trainedRhythmMaxAttempts)
            return true;
    }
}
}
