// Writes the factory presets the program ships (resources/Presets/Factory) the way a producer
// makes one: a new preset, a tempo and key, the three parts rolled from the factory rhythm,
// melodic and chord styles, a few filled pattern slots, then the preset library's own save. Every
// roll has a fixed seed, so a run writes the same patterns each time; what differs between runs
// are the times the files and the rolls were made. A test runs this tool again and compares the
// files with those times left out. When a grammar, a style or the state's layout changes, run it
// again and commit its output with the change:
//
//     make-presets <output folder> [<resources folder>]

#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Presets/PresetManager.h"
#include "Service/Styles/StyleLoader.h"
#include "Utility/ThreadRandom.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    /** One part re-rolled in a pattern slot of its own: which part, with which seed. */
    struct SlotRoll
    {
        enum Part { rhythm, melodic, chords } part;
        std::uint64_t seed;
    };

    /** One factory preset: its name (genre, then mood), tempo, key and the styles of its three
        parts; the slots after A01 each hold a copy of A01 with one part rolled again. */
    struct PresetRecipe
    {
        const char* name;
        float bpm;
        int rootKey;   // semitones above C
        int scale;     // row of the scale table: 1 major, 2 minor
        const char* rhythmStyle;
        const char* melodicStyle;
        int chordGenre;   // row of the chord genre table
        std::uint64_t seed;
        std::vector<SlotRoll> slots;
    };

    constexpr int presetSteps = 16;

    // Chord genre rows (Service::bakedChordGenreNames), and the two scales of selkor::scaleNames used.
    enum ChordGenre { psy, psybient, pop, classical, house, trance, ambient, jazz, lofi, funk, folk, cinematic };
    constexpr int major = 1, minor = 2;

    const std::vector<PresetRecipe>& recipes()
    {
        using R = SlotRoll;
        static const std::vector<PresetRecipe> list {
            { "Deep House - Late Night Stabs", 122.0f, 9, minor, "deep-house", "house-bass", house, 1101,
              { { R::rhythm, 2101 }, { R::melodic, 3101 } } },
            { "Minimal Techno - Warehouse Pulse", 128.0f, 7, minor, "minimal-techno", "techno-lead", psy, 1102,
              { { R::melodic, 3102 } } },
            { "Dub Techno - Misty Echoes", 118.0f, 2, minor, "dub-techno", "dub-bass", ambient, 1103, {} },
            { "Acid Techno - Squelch Rave", 132.0f, 4, minor, "techno", "acid-303", psy, 1104, {} },
            { "UK Garage - Shuffle Glow", 132.0f, 5, minor, "uk-garage", "garage-lead", house, 1105, {} },
            { "Drum and Bass - Rolling Night Drive", 174.0f, 1, minor, "drum-and-bass", "rolling-bass", cinematic, 1106,
              { { R::chords, 4106 } } },
            { "Boom Bap - Dusty Head Nod", 90.0f, 10, minor, "boom-bap", "dub-bass", lofi, 1107, {} },
            { "Electro - Cold Machine Funk", 126.0f, 0, minor, "electro", "acid-303", funk, 1108, {} },
            { "Broken Beat - Jazz Cafe", 112.0f, 3, minor, "broken-beat", "arp-lead", jazz, 1109, {} },
            { "Afro House - Sunrise Six-Eight", 120.0f, 6, major, "afro-six-eight", "house-bass", folk, 1110, {} },
            { "Trance - Euphoric Lift", 138.0f, 8, minor, "minimal-techno", "arp-lead", trance, 1111, {} },
            { "Lofi - Rainy Window", 84.0f, 3, major, "boom-bap", "arp-lead", lofi, 1112, {} },
            { "Pop - Bright Summer Hook", 118.0f, 0, major, "deep-house", "garage-lead", pop, 1113, {} },
        };
        return list;
    }

    /** Sets a parameter through its node of the state, which is what a preset stores: the
        framework would carry a host-side change into the node only on its timer. */
    void setParameter (SelkorEngine& engine, const char* id, float value)
    {
        auto node = engine.parameterNode (id);

        if (node.isValid())
            node.setProperty (selkor::ids::value, value, &engine.undoManager);
        else
            std::fprintf (stderr, "make-presets: no parameter %s\n", id);
    }

    void rollPart (SelkorEngine& engine, const PresetRecipe& recipe, SlotRoll::Part part, std::uint64_t seed)
    {
        switch (part)
        {
            case SlotRoll::rhythm:
                engine.generateRhythmGrammar (seed, presetSteps, recipe.rhythmStyle);
                break;
            case SlotRoll::melodic:
                engine.generateMelodicGrammar (seed, presetSteps, recipe.melodicStyle, {});
                break;
            case SlotRoll::chords:
                engine.generateChords (recipe.chordGenre, (std::int64_t) seed, presetSteps, recipe.rootKey, 0);
                break;
        }
    }

    /** The patterns of the recipe in the engine's live state: slot A01 and the slots after it. */
    void writeRecipe (SelkorEngine& engine, const PresetRecipe& recipe)
    {
        // The lanes' own seeds and whatever else a roll draws come from this thread's generator.
        selkor::seedThreadRandom ((juce::int64) recipe.seed);
        engine.newPreset();
        engine.parameters.state.setProperty (selkor::ids::bpm, recipe.bpm, &engine.undoManager);

        // The die of a loaded preset rolls from the same styles the preset was made with.
        for (const auto* source : { "RHYTHM:SOURCE", "MELODIC:SOURCE", "CHORD:SOURCE" })
            setParameter (engine, source, 0.0f);

        // The scale's keys run from B down to C, the chord keys from C up.
        setParameter (engine, "SCALE:MODE", (float) recipe.scale);
        setParameter (engine, "SCALE:KEY", (float) (11 - recipe.rootKey));
        setParameter (engine, "CHORD:KEY", (float) recipe.rootKey);

        engine.pickRhythmStyle (recipe.rhythmStyle);
        engine.pickMelodicStyle (recipe.melodicStyle);
        engine.setChordGenre (recipe.chordGenre);

        rollPart (engine, recipe, SlotRoll::rhythm, recipe.seed);
        rollPart (engine, recipe, SlotRoll::melodic, recipe.seed + 1);
        rollPart (engine, recipe, SlotRoll::chords, recipe.seed + 2);

        for (size_t i = 0; i < recipe.slots.size(); ++i)
        {
            const auto slot = "A" + juce::String ((int) i + 2).paddedLeft ('0', 2);
            engine.variants.copyVariant ("A01", slot);
            engine.variants.switchVariant (slot, true);
            engine.variants.applyPendingNow();
            rollPart (engine, recipe, recipe.slots[i].part, recipe.slots[i].seed);
        }

        if (! recipe.slots.empty())
        {
            engine.variants.switchVariant ("A01", false);
            engine.variants.applyPendingNow();
        }

        // The gestures of making it are not the producer's: a factory preset starts with none.
        engine.generationLedger.clear();
    }

    /** A home folder of the tool's own, so that no setting or style of the user's reaches the
        presets. */
    juce::File makeFreshHome()
    {
        auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("selkor-make-presets", {}, false);
        home.createDirectory();
        return home;
    }
}

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: make-presets <output folder> [<resources folder>]\n");
        return 2;
    }

    const auto currentFolder = juce::File::getCurrentWorkingDirectory();
    const auto output = currentFolder.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto resources = argc == 3 ? currentFolder.getChildFile (juce::String::fromUTF8 (argv[2]))
                                     : juce::File (SELKOR_PRESET_MAKER_RESOURCES_FOLDER);

    // Before the first JUCE call that reads a user folder.
    const auto home = makeFreshHome();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    auto written = 0;

    {
        const juce::ScopedJuceInitialiser_GUI framework;

        if (! output.createDirectory())
        {
            std::fprintf (stderr, "make-presets: could not create %s\n", output.getFullPathName().toRawUTF8());
            return 1;
        }

        selkor::setModelsFolderOverride (resources.getChildFile ("models").getFullPathName());

        auto processor = std::make_unique<SelkorProcessor>();
        auto& engine = processor->getEngine();
        engine.styleLoader = std::make_unique<Service::StyleLoader> (resources.getChildFile ("styles"),
                                                                     home.getChildFile ("styles"));
        engine.styleLoader->loadStyleLibrary();

        if (auto* settings = engine.getApplicationProperties().getUserSettings())
            settings->setValue ("author/name", "Selkor");

        engine.presetManager->setFolders ({ output, {}, {} });

        for (const auto& recipe : recipes())
        {
            writeRecipe (engine, recipe);
            const auto path = engine.presetManager->savePreset (recipe.name);

            if (path.isEmpty())
            {
                std::fprintf (stderr, "make-presets: could not save %s\n", recipe.name);
                break;
            }

            std::printf ("%s %d bytes\n", recipe.name, (int) juce::File (path).getSize());
            ++written;
        }

        processor.reset();
    }

    home.deleteRecursively();
    return written == (int) recipes().size() ? 0 : 1;
}
