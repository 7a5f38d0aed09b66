#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "Service/Chords/ChordShape.h"

/** The trained chord and melodic models: character-level Markov models in read-only files that
    give, for an 18-byte context, weighted choices of the next byte. Sampling writes text of one
    token a line; the readers turn the lines into chord tokens or note tokens.

    The files come from outside the program, so every count and offset in them is checked
    against the file's size, and a seek or read that fails counts as a context that is not
    there: nothing is read past the end. Files are read through a buffered stream with a seek
    per probe; nothing is loaded whole.

    Free functions without state of their own (the folder override aside). Message thread and
    workers; never the audio or MIDI threads. */
namespace selkor
{
    /** A folder that, when not empty, replaces the resources folder as the folder of the model
        files. Nothing in the program sets it; tests point it at a temporary folder. Any thread. */
    juce::String modelsFolderOverride();
    void setModelsFolderOverride (const juce::String& folder);

    /** The folder the model files lie in: the override when set, else resourcesFolder(). The
        files lie directly in it, not in a subfolder. */
    juce::File trainedModelsFolder();

    /** "Chord-" + genre name + ".bin" for a trained genre 0..11; an empty File otherwise. */
    juce::File chordModelFile (int trainedGenre);

    /** The name of a trained chord genre; a genre outside 0..11 is named "Psy". */
    juce::String chordModelGenreName (int trainedGenre);

    /** Letter + ".bin" for a training slot 1..20 (the choice index of "GENERATOR:TRAINING");
        an empty File for slot 0 ("any") and every other slot. */
    juce::File melodicModelFile (int slot);

    /** The letter of a training slot 1..20 (A B C D E F G I J L M P R S T W K X Y Z); empty
        otherwise. */
    juce::String melodicSlotLetter (int slot);

    /** The bytes every model file starts with; all integers little-endian. */
    struct TrainedModelHeader
    {
        static constexpr int sizeInBytes = 20;
        static constexpr int contextLength = 18;
        static constexpr int indexEntryBytes = contextLength + 4;

        char magic[4] {};
        std::uint16_t version = 0;
        std::uint16_t contextLengthInFile = 0;
        /** Index entries: an 18-byte context and its successor list's offset from successorBase. */
        std::uint32_t indexCount = 0;
        std::uint32_t startCount = 0;
        std::uint32_t successorBase = 0;
    };

    /** Reads and checks the header: 20 bytes came, the magic is "QCLM", version 1, context
        length 18, and the start contexts, the index and the successor base lie inside the
        stream's total length. False otherwise. */
    bool readTrainedModelHeader (juce::InputStream& stream, TrainedModelHeader& header);

    /** Samples at most budget bytes of text from a model whose header was checked: a random
        start context, then one byte at a time from the weighted successors of the current
        context, each weight raised to 1 / temperature. A context that is missing or has no
        successors restarts from a random start context (a line feed separates the text written
        before); more than 50 restarts, or a successor byte 0, end the text. A temperature that
        is not a positive finite number is read as 1. */
    std::string sampleModelText (juce::InputStream& stream, const TrainedModelHeader& header, int budget,
                                 double temperature, juce::Random& random);

    /** One chord line: a root character, up to seven interval letters, then ";!" + accent +
        "$" + slide + "#" + sounding. */
    struct ChordToken
    {
        /** A note relative to the root key: the first character's code minus 46; 48 for a rest. */
        int root = 48;
        ChordShape shape;
        bool accent = false, slide = false, rest = false;
    };

    /** One note line: a note character, then "!" + accent + "$" + slide + "#" + sounding. */
    struct MelodicToken
    {
        int note = 0;
        int accent = 0, slide = 0, mute = 0;
    };

    /** The chord token of a line; nothing for a malformed one. */
    std::optional<ChordToken> parseChordToken (std::string_view line);

    /** The note token of a line; nothing for a malformed one. */
    std::optional<MelodicToken> parseMelodicToken (std::string_view line);

    /** Samples count chords (1..128) from the model of a trained genre with the calling thread's
        generator (threadRandom), so trained rolls do not repeat. True when at least one token was
        read; tokens and genreName are cleared first and stay empty on failure. */
    bool readChordModel (int trainedGenre, int count, double temperature, std::vector<ChordToken>& tokens,
                         juce::String& genreName);

    /** Samples count notes from a model file, with juce::Random (seed) when seed is not 0, else
        with threadRandom(). True when at least one token was read; notes are cleared first. */
    bool readMelodicModel (const juce::File& file, int count, double temperature, std::int64_t seed,
                           std::vector<MelodicToken>& notes);

    /** Reads a melodic model by slot; slot 0 ("any") draws among slots 1..16 whose file exists
        and is not empty (from juce::Random (seed), or threadRandom() for seed 0). letter receives
        the slot's letter on success. notes and letter are cleared first. */
    bool sampleMelodicModel (int slot, int count, double temperature, std::vector<MelodicToken>& notes,
                             juce::String& letter, std::int64_t seed);
}
