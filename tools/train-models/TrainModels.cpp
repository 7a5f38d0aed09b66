// Writes the trained model files the program ships (12 chord, 20 melodic and 5 rhythm models)
// from material the program makes itself: the chord progression generator over the factory chord
// genres plus a few common progressions written out below, the melodic grammar over the factory
// melodic styles, and the rhythm grammar over the factory rhythm styles. Nothing is downloaded and
// nothing is transcribed.
//
// Every run has fixed seeds and every table is written sorted, so the output is the same byte for
// byte on every machine: a test runs this tool again and compares. When a grammar or the generator
// changes, run it again and commit its output with the change:
//
//     train-models <output folder> [<styles folder>]

#include "Service/Chords/ChordProgressionGenerator.h"
#include "Sequencer/Sequencer.h"
#include "Service/Chords/ChordGenreTable.h"
#include "Service/Chords/ChordShape.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Generation/GenerationSnapshot.h"
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/RhythmGrammar/RhythmRolePlacement.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Models/TrainedModelWriting.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    //==============================================================================
    // Chords

    /** One chord of a written progression: its root in semitones above C, its quality (a name of
        the chord quality table) and how many steps it lasts. */
    struct WrittenChord
    {
        int root;
        const char* quality;
        int steps;
    };

    constexpr int writtenRest = -1;

    using WrittenProgression = std::vector<WrittenChord>;

    /** Common progressions of each genre, in C, one list a genre in genre order. Each is written
        into the corpus twice, so its turn back to the start is learnt too. */
    const std::array<std::vector<WrittenProgression>, Service::numBakedChordGenres>& writtenProgressions()
    {
        static const std::array<std::vector<WrittenProgression>, Service::numBakedChordGenres> lists { {
            // Psy: minor and phrygian drones, power chords.
            { { { 0, "min", 8 }, { 1, "maj", 8 } },
              { { 0, "5", 4 }, { 0, "5", 4 }, { 1, "5", 4 }, { 10, "5", 4 } },
              { { 0, "min", 4 }, { 1, "maj", 4 }, { 0, "min", 4 }, { 10, "maj", 4 } } },
            // Psybient: i-VI-III-VII in colour, suspended pads.
            { { { 0, "minAdd9", 4 }, { 8, "maj7", 4 }, { 3, "maj7", 4 }, { 10, "add9", 4 } },
              { { 0, "sus2", 8 }, { 5, "sus2", 8 } },
              { { 0, "min9", 8 }, { 8, "maj9", 8 } } },
            // Pop: I-V-vi-IV, vi-IV-I-V, I-vi-IV-V.
            { { { 0, "maj", 4 }, { 7, "maj", 4 }, { 9, "min", 4 }, { 5, "maj", 4 } },
              { { 9, "min", 4 }, { 5, "maj", 4 }, { 0, "maj", 4 }, { 7, "maj", 4 } },
              { { 0, "maj", 4 }, { 9, "min", 4 }, { 5, "maj", 4 }, { 7, "maj", 4 } } },
            // Classical: I-IV-V7-I, ii-V7-I, the canon's walk.
            { { { 0, "maj", 4 }, { 5, "maj", 4 }, { 7, "7", 4 }, { 0, "maj", 4 } },
              { { 2, "min", 4 }, { 7, "7", 4 }, { 0, "maj", 8 } },
              { { 0, "maj", 2 }, { 7, "maj", 2 }, { 9, "min", 2 }, { 4, "min", 2 },
                { 5, "maj", 2 }, { 0, "maj", 2 }, { 5, "maj", 2 }, { 7, "maj", 2 } } },
            // House: minor sevenths and stabs between rests.
            { { { 0, "min7", 4 }, { 5, "min7", 4 } },
              { { 9, "min9", 2 }, { writtenRest, "", 2 }, { 2, "min9", 2 }, { writtenRest, "", 2 } },
              { { 0, "min7", 1 }, { writtenRest, "", 1 }, { 0, "min7", 1 }, { writtenRest, "", 1 },
                { 10, "maj", 2 }, { 8, "maj7", 2 } } },
            // Trance: i-VI-III-VII, i-VI-VII-i, vi-IV-I-V.
            { { { 0, "min", 4 }, { 8, "maj", 4 }, { 3, "maj", 4 }, { 10, "maj", 4 } },
              { { 0, "min", 4 }, { 8, "maj", 4 }, { 10, "maj", 4 }, { 0, "min", 4 } },
              { { 9, "min", 4 }, { 5, "maj", 4 }, { 0, "maj", 4 }, { 7, "maj", 4 } } },
            // Ambient: long major sevenths and suspensions.
            { { { 0, "maj9", 8 }, { 5, "maj7", 8 } },
              { { 0, "sus2", 8 }, { 7, "sus4", 8 } },
              { { 9, "min9", 8 }, { 5, "maj7", 8 } } },
            // Jazz: ii-V-I, I-vi-ii-V, iii-vi-ii-V.
            { { { 2, "min7", 4 }, { 7, "7", 4 }, { 0, "maj7", 8 } },
              { { 0, "maj7", 4 }, { 9, "min7", 4 }, { 2, "min7", 4 }, { 7, "7", 4 } },
              { { 4, "min7", 4 }, { 9, "7", 4 }, { 2, "min9", 4 }, { 7, "13", 4 } } },
            // Lofi: IVmaj7-iii7-ii7-Imaj7, ii9-V9-Imaj9.
            { { { 5, "maj7", 4 }, { 4, "min7", 4 }, { 2, "min7", 4 }, { 0, "maj7", 4 } },
              { { 2, "min9", 4 }, { 7, "9", 4 }, { 0, "maj9", 8 } },
              { { 9, "min7", 4 }, { 2, "min7", 4 }, { 5, "maj7", 4 }, { 4, "7", 4 } } },
            // Funk: dominant vamps, i7-IV7, the 12-bar blues.
            { { { 0, "9", 8 }, { 5, "9", 8 } },
              { { 0, "min7", 3 }, { writtenRest, "", 1 }, { 5, "7", 3 }, { writtenRest, "", 1 } },
              { { 0, "7", 8 }, { 5, "7", 4 }, { 0, "7", 4 }, { 7, "7", 2 }, { 5, "7", 2 }, { 0, "7", 2 }, { 7, "7", 2 } } },
            // Folk: I-IV-I-V, I-V-vi-IV, I-IV-V-IV.
            { { { 0, "maj", 4 }, { 5, "maj", 4 }, { 0, "maj", 4 }, { 7, "maj", 4 } },
              { { 0, "maj", 4 }, { 7, "maj", 4 }, { 9, "min", 4 }, { 5, "maj", 4 } },
              { { 0, "maj", 4 }, { 5, "maj", 4 }, { 7, "maj", 4 }, { 5, "maj", 4 } } },
            // Cinematic: i-VI-III-VII, i-iv-VI-V, open fifths.
            { { { 0, "min", 4 }, { 8, "maj", 4 }, { 3, "maj", 4 }, { 10, "maj", 4 } },
              { { 0, "min", 4 }, { 5, "min", 4 }, { 8, "maj", 4 }, { 7, "maj", 4 } },
              { { 0, "5", 4 }, { 8, "5", 4 }, { 10, "5", 4 }, { 0, "5", 4 } } },
        } };

        return lists;
    }

    ChordShape trainerQualityShape (const char* quality)
    {
        for (const auto& row : chordQualityTable)
            if (juce::String (row.name) == quality)
                return row.shape;

        std::fprintf (stderr, "train-models: unknown chord quality %s\n", quality);
        return chordQualityTable[0].shape;
    }

    std::string writtenProgressionText (const WrittenProgression& progression)
    {
        std::string text;

        for (const auto& chord : progression)
            for (int step = 0; step < chord.steps; ++step)
                text += chord.root == writtenRest ? selkor::chordModelRestLine()
                                                  : selkor::chordModelLine (chord.root, trainerQualityShape (chord.quality),
                                                                            false, false);

        return text;
    }

    // The generator's runs for one genre: lengths and seeds, the same for every genre.
    constexpr std::array<int, 4> chordRunLengths { 16, 16, 32, 16 };
    constexpr int chordRunsPerGenre = 12;
    constexpr std::uint64_t chordSeedBase = 7001;

    /** The generator's progressions of a genre's factory row in C, one line a step: a held step
        repeats its chord's line. */
    std::string generatedProgressionText (int genre)
    {
        const auto& row = Service::bakedChordGenreSettings (genre);
        std::string text;

        for (int run = 0; run < chordRunsPerGenre; ++run)
        {
            selkor::ChordGenParams params;
            params.length = chordRunLengths[(size_t) run % chordRunLengths.size()];
            params.key = 0;
            params.scale = row.scale;
            params.seed = chordSeedBase + (std::uint64_t) (genre * 100 + run);
            params.richness = row.richness;
            params.sparseness = row.sparseness;
            params.suspension = row.suspension;
            params.flow = row.flow;
            params.smoothness = row.smoothness;
            params.surprise = row.surprise;
            params.natural = row.natural;
            params.roleWalk = &row.roleWalk[0][0];
            params.substitution = &row.substitutionGate;
            params.density = &row.addSeventh.base;
            params.voiceLeading = &row.topTravel;
            params.degreeWeights = row.degreeWeights;

            std::array<selkor::GeneratedChord, Sequencer::maxSteps> output {};
            const auto produced = selkor::generateChordProgression (params, selkor::scaleSnapTable, output.data());

            for (int i = 0; i < produced; ++i)
            {
                const auto& chord = output[(size_t) i];
                text += selkor::chordModelLine (chord.root + 12 * chord.octave, chord.shape, false, false);
            }
        }

        return text;
    }

    std::string chordCorpus (int genre)
    {
        auto text = generatedProgressionText (genre);

        for (const auto& progression : writtenProgressions()[(size_t) genre])
            text += writtenProgressionText (progression) + writtenProgressionText (progression);

        return text;
    }

    //==============================================================================
    // Melodies

    /** How one training letter is written: a factory melodic style, its knobs (-1 leaves the
        style's own value), the scale of the harmony in C, the form section (empty: the style's
        own choice) and the seeds of its runs. Letters may share a style with other knobs. */
    struct MelodicRecipe
    {
        const char* style;
        std::array<int, 8> knobs;   // density, syncopation, range, motion, repetition, surprise, coupling, glide
        int scale;                  // a row of the scale table
        const char* section;
        std::uint64_t firstSeed;
    };

    constexpr int melodicRunsPerLetter = 20;
    constexpr int melodicRunSteps = 32;

    constexpr int scaleMajor = 1, scaleMinor = 2, scaleDorian = 7, scalePhrygian = 9, scaleMinorPentatonic = 18;

    /** One recipe per slot 1..20, in slot order (A B C D E F G I J L M P R S T W K X Y Z). */
    const std::array<MelodicRecipe, 20>& melodicRecipes()
    {
        static const std::array<MelodicRecipe, 20> recipes { {
            { "acid-303",     { -1, -1, -1, -1, -1, -1, -1, -1 }, scaleMinor, "", 101 },
            { "acid-303",     { 80, 60, -1, -1, -1, -1, -1, 80 }, scalePhrygian, "", 201 },
            { "dub-bass",     { -1, -1, -1, -1, -1, -1, -1, -1 }, scaleMinor, "", 301 },
            { "house-bass",   { -1, -1, -1, -1, -1, -1, -1, -1 }, scaleDorian, "", 401 },
            { "rolling-bass", { -1, -1, -1, -1, -1, -1, -1, -1 }, scaleMinor, "", 501 },
            { "techno-lead",  { -1, -1, -1, -1, -1, -1, -1, -1 }, scaleMinor, "", 601 },
            { "arp-lead",     { -1, -1, -1, -1, -1, -1, -1, -1 }, scaleMajor, "", 701 },
            { "garage-lead",  { -1, -1, -1, -1, -1, -1, -1, -1 }, scaleMinor, "", 801 },
            { "acid-303",     { 35, -1, -1, -1, -1, 70, -1, -1 }, scaleMinor, "", 901 },
            { "dub-bass",     { -1, -1, 75, -1, -1, -1, -1, -1 }, scaleDorian, "", 1001 },
            { "house-bass",   { -1, 80, -1, -1, -1, -1, -1, -1 }, scaleMinor, "", 1101 },
            { "rolling-bass", { -1, -1, -1, 75, -1, -1, -1, -1 }, scalePhrygian, "", 1201 },
            { "techno-lead",  { -1, -1, -1, -1, 80, -1, -1, -1 }, scaleMinor, "lift", 1301 },
            { "arp-lead",     { -1, -1, 80, -1, -1, -1, -1, -1 }, scaleMinor, "", 1401 },
            { "garage-lead",  { 30, -1, -1, -1, -1, -1, -1, -1 }, scaleDorian, "", 1501 },
            { "house-bass",   { -1, -1, -1, -1, -1, -1, -1, 75 }, scaleMajor, "", 1601 },
            { "arp-lead",     { -1, -1, -1, -1, -1, 80, -1, -1 }, scaleMinorPentatonic, "", 1701 },
            { "techno-lead",  { 80, -1, -1, -1, -1, -1, -1, -1 }, scalePhrygian, "main", 1801 },
            { "dub-bass",     { -1, -1, -1, -1, -1, 70, -1, -1 }, scaleMinorPentatonic, "", 1901 },
            { "garage-lead",  { -1, -1, -1, 75, -1, -1, -1, -1 }, scaleMajor, "", 2001 },
        } };

        return recipes;
    }

    /** The line of a run, one text line a step: an attack its pitch, a tied step the held pitch
        with a slide into it from the step before (a glide onto the same note holds it), a rest
        the last pitch, silent. */
    std::string melodicLineText (const std::vector<Service::MelodicGrammar::NoteStep>& line)
    {
        struct Token
        {
            int note;
            bool accent, slide, sounding;
        };

        std::vector<Token> tokens;
        int lastPitch = 48;

        for (const auto& step : line)
        {
            if (step.isPitchedAttack())
            {
                lastPitch = step.pitch;
                tokens.push_back ({ lastPitch, step.accent, step.slide, true });
            }
            else if (step.on)
            {
                if (! tokens.empty() && tokens.back().sounding)
                    tokens.back().slide = true;

                tokens.push_back ({ lastPitch, false, step.slide, true });
            }
            else
            {
                tokens.push_back ({ lastPitch, false, false, false });
            }
        }

        std::string text;

        for (const auto& token : tokens)
            text += selkor::melodicModelLine (token.note, token.accent, token.slide, token.sounding);

        return text;
    }

    bool melodicCorpus (const Service::StyleLoader& library, const MelodicRecipe& recipe, std::string& text)
    {
        const auto style = library.resolvedDocument (recipe.style);

        if (! style.isObject())
        {
            std::fprintf (stderr, "train-models: no melodic style %s\n", recipe.style);
            return false;
        }

        static const char* const knobNames[] { "density", "syncopation", "range", "motion",
                                               "repetition", "surprise", "coupling", "glide" };
        GenerationSnapshot snapshot;
        snapshot.melodicSection = recipe.section;

        for (size_t k = 0; k < recipe.knobs.size(); ++k)
            if (recipe.knobs[k] >= 0)
                snapshot.melodicKnobs[knobNames[k]] = recipe.knobs[k];

        const auto scale = selkor::makeScaleNotes (selkor::scaleSnapTable[(size_t) recipe.scale]);
        snapshot.harmony.keyRoot = 0;
        snapshot.harmony.scaleSize = juce::jlimit (0, 12, (int) scale.count);

        for (int i = 0; i < snapshot.harmony.scaleSize; ++i)
            snapshot.harmony.scale[(size_t) i] = (std::uint8_t) scale.offsets[(size_t) i];

        for (int run = 0; run < melodicRunsPerLetter; ++run)
        {
            Service::MelodicGrammar::Params params;
            Service::MelodicGrammar::Harmony harmony;
            Service::MelodicGrammar::Drums drums;
            buildMelodicGrammarInputs (&library, snapshot, style, recipe.style, melodicRunSteps,
                                       recipe.firstSeed + (std::uint64_t) run, params, harmony, drums);

            Service::MelodicGrammar::Out out;
            Service::MelodicGrammar::Report report;

            if (! Service::MelodicGrammar::generate (style, params, harmony, drums, out, report))
            {
                std::fprintf (stderr, "train-models: %s: %s\n", recipe.style, report.error.toRawUTF8());
                return false;
            }

            text += melodicLineText (out.line);
        }

        return true;
    }

    //==============================================================================
    // Rhythm

    struct RhythmSet
    {
        const char* letter;
        std::vector<const char*> styles;
    };

    /** The factory rhythm styles of each training set; X holds them all. */
    const std::vector<RhythmSet>& rhythmSets()
    {
        static const std::vector<const char*> all { "afro-six-eight", "boom-bap", "broken-beat", "deep-house",
                                                    "drum-and-bass", "dub-techno", "electro", "minimal-techno",
                                                    "uk-garage" };
        static const std::vector<RhythmSet> sets {
            { "A", { "deep-house", "dub-techno", "minimal-techno" } },
            { "B", { "broken-beat", "electro", "uk-garage" } },
            { "C", { "boom-bap", "broken-beat", "drum-and-bass" } },
            { "D", { "afro-six-eight", "boom-bap", "deep-house" } },
            { "X", all },
        };

        return sets;
    }

    // The pooled table set comes first, so a style a model lacks falls back to it.
    constexpr const char* rhythmPooledStyle = "all";
    constexpr int rhythmPooledStyleIndex = 0;
    constexpr const char* rhythmAccentColumn = "AC";
    constexpr int rhythmRunsPerStyle = 12;
    constexpr int rhythmRunSteps = 32;
    constexpr int rhythmMaxKeyLength = 8;
    constexpr std::uint64_t rhythmSeedBase = 4001;

    /** The knobs of a run: the style's own, thinner or denser, in turn. */
    std::map<juce::String, int> rhythmRunKnobs (int run)
    {
        switch (run % 3)
        {
            case 1:  return { { "density", 35 } };
            case 2:  return { { "density", 70 } };
            default: return {};
        }
    }

    juce::StringArray rhythmColumns()
    {
        juce::StringArray columns;

        for (const auto* instrument : Service::defaultRhythmInstruments())
            if (juce::String (instrument).isNotEmpty())
                columns.add (instrument);

        columns.add (rhythmAccentColumn);
        return columns;
    }

    /** A fresh rhythm node with the 21 voices and their default instruments, as a first generate
        finds it. */
    juce::ValueTree rhythmTrainingNode (int steps)
    {
        static const char* const lanes[] { "trigger", "accent", "ratchet", "humanize" };
        const auto notes = Service::defaultRhythmVoiceNotes();
        juce::ValueTree rhythm ("rhythm");
        normaliseRhythmPattern (rhythm, Sequencer::numRhythmVoices, steps, notes.data(), nullptr, lanes,
                                (int) std::size (lanes), Service::defaultRhythmInstruments().data());
        return rhythm;
    }

    bool countRhythmRuns (const Service::StyleLoader& library, const juce::String& styleId, int styleIndex,
                          selkor::RhythmModelCounts& counts, const juce::StringArray& columns)
    {
        const auto style = library.resolvedDocument (styleId);

        if (! style.isObject())
        {
            std::fprintf (stderr, "train-models: no rhythm style %s\n", styleId.toRawUTF8());
            return false;
        }

        const auto rhythm = rhythmTrainingNode (rhythmRunSteps);
        const auto& instruments = Service::defaultRhythmInstruments();

        for (int run = 0; run < rhythmRunsPerStyle; ++run)
        {
            GenerationSnapshot snapshot;
            snapshot.rhythmKnobs = rhythmRunKnobs (run);
            Service::RhythmGrammar::Params params;
            buildRhythmGrammarParams (params, &library, snapshot, styleId, rhythmRunSteps, rhythmSeedBase + (std::uint64_t) run);

            std::vector<Service::RhythmGrammar::RoleTrack> tracks;
            Service::RhythmGrammar::Report report;

            if (! Service::RhythmGrammar::generate (style, params, tracks, report))
            {
                std::fprintf (stderr, "train-models: %s: %s\n", styleId.toRawUTF8(), report.error.toRawUTF8());
                return false;
            }

            const auto voiceOfTrack = selkor::placeRhythmRoles (tracks, rhythm);
            std::vector<std::vector<int>> voiceKinds ((size_t) Sequencer::numRhythmVoices,
                                                      std::vector<int> ((size_t) params.steps, 0));
            std::vector<int> accented ((size_t) params.steps, 0);

            for (size_t t = 0; t < tracks.size(); ++t)
            {
                if (voiceOfTrack[t] < 0)
                    continue;

                const auto& track = tracks[t];

                for (int n = 0; n < params.steps; ++n)
                {
                    const auto i = (size_t) n;

                    if (! track.hit[i])
                        continue;

                    // Hit kinds as a rhythm step reads them: ratchet over accent over a plain hit.
                    voiceKinds[(size_t) voiceOfTrack[t]][i] = track.ratchet[i] ? 5 : track.accent[i] ? 2 : 1;
                    accented[i] = track.accent[i] ? 1 : accented[i];
                }
            }

            for (int voice = 0; voice < Sequencer::numRhythmVoices; ++voice)
            {
                // Voices without an instrument have no column.
                const auto column = columns.indexOf (instruments[(size_t) voice]);

                if (column < 0)
                    continue;

                counts.countSequence (styleIndex, column, voiceKinds[(size_t) voice]);
                counts.countSequence (rhythmPooledStyleIndex, column, voiceKinds[(size_t) voice]);
            }

            const auto accentColumn = columns.indexOf (rhythmAccentColumn);
            counts.countSequence (styleIndex, accentColumn, accented);
            counts.countSequence (rhythmPooledStyleIndex, accentColumn, accented);
        }

        return true;
    }

    //==============================================================================
    bool writeModel (const juce::File& folder, const juce::String& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto file = folder.getChildFile (name);

        if (bytes.empty() || ! file.replaceWithData (bytes.data(), bytes.size()))
        {
            std::fprintf (stderr, "train-models: could not write %s\n", file.getFullPathName().toRawUTF8());
            return false;
        }

        std::printf ("%s %d bytes\n", name.toRawUTF8(), (int) bytes.size());
        return true;
    }

    bool trainChordModels (const juce::File& folder)
    {
        for (int genre = 0; genre < Service::numBakedChordGenres; ++genre)
            if (! writeModel (folder, "Chord-" + selkor::chordModelGenreName (genre) + ".bin",
                              selkor::characterModelBytes (chordCorpus (genre))))
                return false;

        return true;
    }

    bool trainMelodicModels (const juce::File& folder, const Service::StyleLoader& library)
    {
        for (int slot = 1; slot <= (int) melodicRecipes().size(); ++slot)
        {
            std::string text;

            if (! melodicCorpus (library, melodicRecipes()[(size_t) slot - 1], text)
                || ! writeModel (folder, selkor::melodicSlotLetter (slot) + ".bin", selkor::characterModelBytes (text)))
                return false;
        }

        return true;
    }

    bool trainRhythmModels (const juce::File& folder, const Service::StyleLoader& library)
    {
        const auto columns = rhythmColumns();

        for (const auto& set : rhythmSets())
        {
            juce::StringArray styles { rhythmPooledStyle };

            for (const auto* id : set.styles)
                styles.add (id);

            selkor::RhythmModelCounts counts (styles, columns, rhythmMaxKeyLength);

            for (int s = 1; s < styles.size(); ++s)
                if (! countRhythmRuns (library, styles[s], s, counts, columns))
                    return false;

            if (! writeModel (folder, "Rhythm-" + juce::String (set.letter) + ".bin", counts.modelBytes()))
                return false;
        }

        return true;
    }
}

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: train-models <output folder> [<styles folder>]\n");
        return 2;
    }

    const auto currentFolder = juce::File::getCurrentWorkingDirectory();
    const auto output = currentFolder.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto styles = argc == 3 ? currentFolder.getChildFile (juce::String::fromUTF8 (argv[2]))
                                  : juce::File (SELKOR_TRAINER_STYLES_FOLDER);

    if (! output.createDirectory())
    {
        std::fprintf (stderr, "train-models: could not create %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    Service::StyleLoader library (styles, {});
    library.loadStyleLibrary();

    const auto written = trainChordModels (output) && trainMelodicModels (output, library)
                      && trainRhythmModels (output, library);
    return written ? 0 : 1;
}
