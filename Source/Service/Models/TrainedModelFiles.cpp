/*
 * Generates chords and melodies from trained character models on disk. A model file is opened and
 * its header checked, then text is drawn one character at a time: the last few characters form a
 * context, a binary search in the file finds its successor list, and a weighted draw picks the
 * next character. The text is split into lines, and lines that parse as tokens become the result.
 * The tables stay in the file and are read through the stream as needed. The folder holding the
 * files can be overridden at run time, and that setting is the state shared between threads, under
 * a spin lock.
 */
#include "Service/Models/TrainedModelFiles.h"

#include "Selkor.h"
#include "Service/Chords/ChordGenreTable.h"
#include "Utility/ThreadRandom.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    constexpr int trainedModelMaxSuccessors = 64;
    constexpr int trainedModelMaxRestarts = 50;
    constexpr int trainedModelMaxChords = 128;
    // Budgets are 11 bytes a note; a cap keeps a caller's count from asking for gigabytes.
    constexpr int trainedModelMaxNotes = 65536;
    // About log2 N probes of 22 bytes per character: a small buffer serves them.
    constexpr int trainedModelStreamBuffer = 4096;

    // Position is slot minus one, so reordering the list changes which file a slot number opens.
    // The order also decides which letters fall in the first sixteen that "Any" draws from.
    constexpr std::array<const char*, 20> trainedModelSlotLetters {
        "A", "B", "C", "D", "E", "F", "G", "I", "J", "L", "M", "P", "R", "S", "T", "W", "K", "X", "Y", "Z"
    };

    // "Any" never draws the last four sets, which are not general-purpose.
    constexpr int trainedModelLastAnySlot = 16;

    // Guards trainedModelFolderOverride, which is read and written through the two override
    // functions below.
    juce::SpinLock trainedModelFolderLock;
    juce::String trainedModelFolderOverride;

    // Assembled byte by byte, so the result does not depend on the machine's own byte order.
    std::uint16_t trainedModelLittle16 (const std::uint8_t* bytes) noexcept
    {
        return (std::uint16_t) (bytes[0] | (bytes[1] << 8));
    }

    std::uint32_t trainedModelLittle32 (const std::uint8_t* bytes) noexcept
    {
        return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16)
             | ((std::uint32_t) bytes[3] << 24);
    }

    /** Exactly size bytes from position, or false: a failed seek and a short read are the same. */
    bool trainedModelReadAt (juce::InputStream& stream, std::uint64_t position, std::uint8_t* out, int size)
    {
        if (position > (std::uint64_t) std::numeric_limits<juce::int64>::max())
            return false;

        if (! stream.setPosition ((juce::int64) position))
            return false;

        return stream.read (out, size) == size;
    }

    /** The start context of index JUCE's nextInt (startCount) draws; the product is taken on 64
        bits as nextInt (int) does, so a count above the int range cannot go negative. */
    bool trainedModelPickStart (juce::InputStream& stream, const selkor::TrainedModelHeader& header,
                                juce::Random& random, std::uint8_t* context)
    {
        const auto draw = (std::uint64_t) (std::uint32_t) random.nextInt();
        // Scales a 32-bit draw to 0 .. startCount - 1: a draw of 2^31 with 10 starts gives index
        // 5. startCount must not be 0, which sampleModelText checks first.
        const auto index = (draw * header.startCount) >> 32;
        return trainedModelReadAt (stream, (std::uint64_t) selkor::TrainedModelHeader::sizeInBytes
                                               + index * (std::uint64_t) selkor::TrainedModelHeader::contextLength,
                                   context, selkor::TrainedModelHeader::contextLength);
    }

    /** Binary search of the sorted index; the contexts compare as unsigned bytes (memcmp), so a
        byte of 128 or more sorts after 127. */
    bool trainedModelFindSuccessors (juce::InputStream& stream, const selkor::TrainedModelHeader& header,
                                     const std::uint8_t* context, std::uint32_t& offset)
    {
        constexpr auto contextLength = selkor::TrainedModelHeader::contextLength;
        // The index follows the start contexts directly. The sum is taken on 64 bits because the
        // count comes from the file and the product can pass 32 bits.
        const auto indexStart = (std::uint64_t) selkor::TrainedModelHeader::sizeInBytes
                              + (std::uint64_t) header.startCount * (std::uint64_t) contextLength;
        // The range searched is low up to but not including high; an index of no entries skips the
        // loop and finds nothing.
        std::uint64_t low = 0, high = header.indexCount;
        std::uint8_t entry[selkor::TrainedModelHeader::indexEntryBytes];

        while (low < high)
        {
            const auto middle = low + (high - low) / 2;

            if (! trainedModelReadAt (stream, indexStart + middle * selkor::TrainedModelHeader::indexEntryBytes, entry,
                                      selkor::TrainedModelHeader::indexEntryBytes))
                return false;

            const auto order = std::memcmp (entry, context, (size_t) contextLength);

            if (order == 0)
            {
                // An entry is the context followed by a 32-bit offset, counted from successorBase
                // and not from the start of the file.
                offset = trainedModelLittle32 (entry + contextLength);
                return true;
            }

            if (order < 0)
                low = middle + 1;
            else
                high = middle;
        }

        return false;
    }

    struct TrainedModelSuccessor
    {
        std::uint8_t character = 0;
        double weight = 0.0;
    };

    /** The successor list at base + offset, at most 64 entries; 0 entries when it cannot be
        read whole. */
    int trainedModelReadSuccessors (juce::InputStream& stream, const selkor::TrainedModelHeader& header,
                                    std::uint32_t offset,
                                    std::array<TrainedModelSuccessor, trainedModelMaxSuccessors>& successors)
    {
        // Widened before adding, so a large offset cannot wrap round to an earlier place; a
        // position past the end simply fails to read.
        const auto position = (std::uint64_t) header.successorBase + offset;
        std::uint8_t countByte = 0;

        if (! trainedModelReadAt (stream, position, &countByte, 1))
            return 0;

        // A longer list is cut to its first 64 pairs: a count byte of 200 reads 320 bytes and
        // leaves the rest.
        const auto count = juce::jmin ((int) countByte, trainedModelMaxSuccessors);
        std::array<std::uint8_t, trainedModelMaxSuccessors * 5> pairs {};

        // Reads on from just after the count byte, so no other read may move the stream in
        // between.
        if (count == 0 || stream.read (pairs.data(), count * 5) != count * 5)
            return 0;

        for (int i = 0; i < count; ++i)
        {
            // Five bytes a pair: the character, then the weight as the bits of a little-endian
            // float, which memcpy turns into a float without breaking aliasing rules.
            const auto* pair = pairs.data() + i * 5;
            const auto bits = trainedModelLittle32 (pair + 1);
            float weight = 0.0f;
            static_assert (sizeof (weight) == sizeof (bits));
            std::memcpy (&weight, &bits, sizeof (weight));
            successors[(size_t) i] = { pair[0], (double) weight };
        }

        return count;
    }

    // Weighted draw among the first count entries; count must be at least 1, since the fallback at
    // the end reads entry count - 1.
    std::uint8_t trainedModelChoose (const std::array<TrainedModelSuccessor, trainedModelMaxSuccessors>& successors,
                                     int count, double exponent, juce::Random& random)
    {
        // One choice draws nothing, so the draws that follow stay where the file's author
        // expects them.
        if (count == 1)
            return successors[0].character;

        std::array<double, trainedModelMaxSuccessors> raised {};
        double sum = 0.0;

        for (int i = 0; i < count; ++i)
        {
            // The exponent is 1 / temperature. At 0.5 it is 2, so weights 1 and 3 become 1 and 9
            // and the second choice rises from 75 to 90 percent; high temperatures even the
            // choices out.
            raised[(size_t) i] = std::pow (successors[(size_t) i].weight, exponent);
            sum += raised[(size_t) i];
        }

        auto r = random.nextDouble() * sum;

        for (int i = 0; i < count; ++i)
        {
            // Walks the weights until the draw is used up: with 1 and 9, a draw of 0.5 gives r =
            // 5, which the first brings to 4 and the second below 0, so the second is chosen.
            r -= raised[(size_t) i];

            if (r <= 0.0)
                return successors[(size_t) i].character;
        }

        // Rounding, or weights that are not numbers: the last pair.
        return successors[(size_t) (count - 1)].character;
    }

    /** The model file opened through a buffered stream with its header checked; null when the
        file is missing, cannot be opened or fails the checks. */
    std::unique_ptr<juce::InputStream> trainedModelOpen (const juce::File& file, selkor::TrainedModelHeader& header)
    {
        if (file == juce::File() || ! file.existsAsFile())
            return {};

        auto fileStream = std::make_unique<juce::FileInputStream> (file);

        if (fileStream->failedToOpen())
            return {};

        // The buffered stream takes ownership of the file stream (the true argument), so the
        // returned pointer closes both.
        auto stream = std::make_unique<juce::BufferedInputStream> (fileStream.release(), trainedModelStreamBuffer, true);

        if (! selkor::readTrainedModelHeader (*stream, header))
            return {};

        return stream;
    }

    /** Calls take (line) for each line of the text (split at line feeds and at the end) until
        take returns false. */
    template <typename Take>
    void trainedModelForEachLine (const std::string& text, Take&& take)
    {
        size_t start = 0;

        while (start <= text.size())
        {
            // With no line feed left, find gives npos and min turns it into the text's end; start
            // then passes the size and the loop stops. A text ending in a line feed yields one
            // last empty line, which both token parsers refuse.
            const auto end = std::min (text.find ('\n', start), text.size());

            if (! take (std::string_view (text).substr (start, end - start)))
                return;

            start = end + 1;
        }
    }

    juce::File trainedModelNamed (const juce::String& fileName)
    {
        return selkor::trainedModelsFolder().getChildFile (fileName);
    }
}

namespace selkor
{
juce::String modelsFolderOverride()
{
    // Held just long enough to copy the string, so callers work on their own copy and never on the
    // shared one.
    const juce::SpinLock::ScopedLockType scope (trainedModelFolderLock);
    return trainedModelFolderOverride;
}

void setModelsFolderOverride (const juce::String& folder)
{
    const juce::SpinLock::ScopedLockType scope (trainedModelFolderLock);
    trainedModelFolderOverride = folder;
}

// Asked again for each file name built, so a changed override takes effect from the next model
// opened. An empty override means the resources folder.
juce::File trainedModelsFolder()
{
    const auto folder = modelsFolderOverride();
    return folder.isNotEmpty() ? juce::File (folder) : resourcesFolder();
}

juce::String chordModelGenreName (int trainedGenre)
{
    // An unknown genre takes the name of genre 0, so the array index stays in range.
    if (! juce::isPositiveAndBelow (trainedGenre, Service::numBakedChordGenres))
        trainedGenre = 0;

    return Service::bakedChordGenreNames[(size_t) trainedGenre];
}

juce::File chordModelFile (int trainedGenre)
{
    // Must be refused here: chordModelGenreName would turn an unknown genre into 0, and the caller
    // would silently get that genre's file.
    if (! juce::isPositiveAndBelow (trainedGenre, Service::numBakedChordGenres))
        return {};

    return trainedModelNamed ("Chord-" + chordModelGenreName (trainedGenre) + ".bin");
}

juce::String melodicSlotLetter (int slot)
{
    // Slots count from 1: slot 1 is "A", slot 8 is "I" and slot 20 is "Z". Slot 0 has no letter;
    // sampleMelodicModel replaces it with a real slot first.
    if (slot < 1 || slot > (int) trainedModelSlotLetters.size())
        return {};

    return trainedModelSlotLetters[(size_t) (slot - 1)];
}

juce::File melodicModelFile (int slot)
{
    const auto letter = melodicSlotLetter (slot);
    return letter.isEmpty() ? juce::File() : trainedModelNamed (letter + ".bin");
}

bool readTrainedModelHeader (juce::InputStream& stream, TrainedModelHeader& header)
{
    std::uint8_t bytes[TrainedModelHeader::sizeInBytes] {};

    if (! trainedModelReadAt (stream, 0, bytes, TrainedModelHeader::sizeInBytes))
        return false;

    // Filled apart from the caller's header, which is assigned only once all checks have passed.
    TrainedModelHeader read;
    std::memcpy (read.magic, bytes, 4);
    read.version = trainedModelLittle16 (bytes + 4);
    read.contextLengthInFile = trainedModelLittle16 (bytes + 6);
    read.indexCount = trainedModelLittle32 (bytes + 8);
    read.startCount = trainedModelLittle32 (bytes + 12);
    read.successorBase = trainedModelLittle32 (bytes + 16);

    if (std::memcmp (read.magic, "QCLM", 4) != 0 || read.version != 1
        || read.contextLengthInFile != TrainedModelHeader::contextLength)
        return false;

    // The counts come from outside: the tables they promise must lie inside the file.
    const auto size = stream.getTotalLength();

    if (size < 0)
        return false;

    // Summed on 64 bits, since two counts near 2^32 would wrap a 32-bit sum to a small number and
    // pass the size check.
    const auto tablesEnd = (std::uint64_t) TrainedModelHeader::sizeInBytes
                         + (std::uint64_t) TrainedModelHeader::contextLength * read.startCount
                         + (std::uint64_t) TrainedModelHeader::indexEntryBytes * read.indexCount;

    // Successor offsets are not checked here; one that points past the end shows up later as a
    // list of 0 entries.
    if (tablesEnd > (std::uint64_t) size || read.successorBase > (std::uint64_t) size)
        return false;

    header = read;
    return true;
}

// Draws up to budget characters, one successor lookup a round. A context without usable successors
// costs a round too and starts again from a newly drawn start context. The start context itself is
// not written to the text. No starts, no budget or a failed first read gives an empty text.
std::string sampleModelText (juce::InputStream& stream, const TrainedModelHeader& header, int budget,
                             double temperature, juce::Random& random)
{
    std::string text;

    if (header.startCount == 0 || budget <= 0)
        return text;

    std::uint8_t context[TrainedModelHeader::contextLength] {};

    if (! trainedModelPickStart (stream, header, random, context))
        return text;

    // Zero, negative and non-finite temperatures count as 1, which leaves the weights as they are
    // and keeps the division below defined.
    if (! (std::isfinite (temperature) && temperature > 0.0))
        temperature = 1.0;

    const auto exponent = 1.0 / temperature;
    std::array<TrainedModelSuccessor, trainedModelMaxSuccessors> successors {};
    int restarts = 0;
    text.reserve ((size_t) budget + 1);

    for (int round = 0; round < budget; ++round)
    {
        std::uint32_t offset = 0;
        const auto count = trainedModelFindSuccessors (stream, header, context, offset)
                               ? trainedModelReadSuccessors (stream, header, offset, successors)
                               : 0;

        if (count > 0)
        {
            const auto character = trainedModelChoose (successors, count, exponent, random);

            // Character 0 marks the end of the text and is not written.
            if (character == 0)
                break;

            text.push_back ((char) character);
            // Slides the context along by one: "abcd" followed by "e" becomes "bcde". The ranges
            // overlap, hence memmove.
            std::memmove (context, context + 1, (size_t) TrainedModelHeader::contextLength - 1);
            context[TrainedModelHeader::contextLength - 1] = character;
            continue;
        }

        // Fifty restarts are allowed in the whole run and the next one ends it, so a file whose
        // lists cannot be read does not use up a large budget in failed searches.
        if (++restarts > trainedModelMaxRestarts || ! trainedModelPickStart (stream, header, random, context))
            break;

        // Ends the broken line, so characters from before and after a restart do not join into one
        // token.
        if (! text.empty() && text.back() != '\n')
            text.push_back ('\n');
    }

    return text;
}

// Reads root, interval letters, then ";!a$s#n" with one-character flags. "^dg;!1$0#1" gives root
// 48 ('^' is 94, less 46), intervals 4 and 7, accent on, slide off and not a rest. Bytes after the
// last flag are ignored.
std::optional<ChordToken> parseChordToken (std::string_view line)
{
    const auto length = line.size();

    if (length < 9)
        return std::nullopt;

    // The search starts at 1 because byte 0 is the root, whatever its value, even a ';'.
    const auto i = line.find (';', 1);

    if (i == std::string_view::npos || i + 7 > length || line[i + 1] != '!' || line[i + 3] != '$'
        || line[i + 5] != '#')
        return std::nullopt;

    ChordToken token;
    token.accent = line[i + 2] == '1';
    token.slide = line[i + 4] == '1';
    token.rest = line[i + 6] != '1';

    // A leading 'R' is a rest whatever the last flag says, with a fixed root and an empty shape;
    // accent and slide keep the values read above. Handled before the root is worked out, where
    // 'R' would otherwise read as 36.
    if (line[0] == 'R')
    {
        token.rest = true;
        token.root = 48;
        token.shape = {};
        return token;
    }

    // Bytes are unsigned: a root byte of 128 or more is a high note, never a negative one.
    const auto first = (int) (std::uint8_t) line[0];

    if (first < '.')
        return std::nullopt;

    token.root = first - '.';

    std::array<int, 7> intervals {};
    // There are i - 1 letters between root and ';'. Those past the seventh are dropped without
    // being checked.
    const auto letters = juce::jmin ((int) i - 1, (int) intervals.size());

    for (int k = 0; k < letters; ++k)
    {
        const auto letter = (int) (std::uint8_t) line[(size_t) k + 1];

        if (letter < 'a' || letter > 'u')
            return std::nullopt;

        // 'a' is 1 and 'u' is 21.
        intervals[(size_t) k] = letter - 96;
    }

    token.shape = ChordShape::fromIntervals (intervals.data(), letters);
    return token;
}

// One note byte, then three flags at fixed places: "j!1$0#0" is note 60 (106 less 46), accented,
// no slide, muted, since a last flag other than '1' mutes. The note can run from -46 to 209 and is
// passed on unclamped. Bytes after the seventh are ignored.
std::optional<MelodicToken> parseMelodicToken (std::string_view line)
{
    if (line.size() < 7 || line[1] != '!' || line[3] != '$' || line[5] != '#')
        return std::nullopt;

    MelodicToken token;
    token.note = (int) (std::uint8_t) line[0] - '.';
    token.accent = line[2] == '1' ? 1 : 0;
    token.slide = line[4] == '1' ? 1 : 0;
    token.mute = line[6] != '1' ? 1 : 0;
    return token;
}

// Answers true with fewer than count chords when the text runs out early, so callers must go by
// the size of tokens. On failure both outputs are left empty.
bool readChordModel (int trainedGenre, int count, double temperature, std::vector<ChordToken>& tokens,
                     juce::String& genreName)
{
    tokens.clear();
    genreName.clear();

    if (count < 1)
        return false;

    count = juce::jmin (count, trainedModelMaxChords);
    TrainedModelHeader header;
    const auto stream = trainedModelOpen (chordModelFile (trainedGenre), header);

    if (stream == nullptr)
        return false;

    // Eighteen characters are budgeted for a chord, line feed included: 4 chords allow 72 rounds.
    // The cap on count above keeps this product small.
    const auto text = sampleModelText (*stream, header, 18 * count, temperature, threadRandom());

    // Lines that do not parse are skipped and do not count, which also drops fragments left by a
    // restart or by the end of the budget if they are malformed.
    trainedModelForEachLine (text, [&] (std::string_view line)
    {
        if (const auto token = parseChordToken (line))
            tokens.push_back (*token);

        return (int) tokens.size() < count;
    });

    if (tokens.empty())
        return false;

    genreName = chordModelGenreName (trainedGenre);
    return true;
}

// A seed other than 0 repeats the same notes for the same file, count and temperature; 0 draws
// from the thread's shared generator. Like the chord reader, it may return fewer notes than asked.
bool readMelodicModel (const juce::File& file, int count, double temperature, std::int64_t seed,
                       std::vector<MelodicToken>& notes)
{
    notes.clear();

    if (count < 1)
        return false;

    count = juce::jmin (count, trainedModelMaxNotes);
    TrainedModelHeader header;
    const auto stream = trainedModelOpen (file, header);

    if (stream == nullptr)
        return false;

    juce::Random seeded (seed);
    auto& random = seed != 0 ? seeded : threadRandom();
    const auto text = sampleModelText (*stream, header, 11 * count, temperature, random);

    trainedModelForEachLine (text, [&] (std::string_view line)
    {
        if (const auto token = parseMelodicToken (line))
            notes.push_back (*token);

        return (int) notes.size() < count;
    });

    return ! notes.empty();
}

// Slot 0 means any of the first sixteen slots whose file exists and is not empty; other values
// name one slot. The letter is set only on success and tells the caller which slot was used.
bool sampleMelodicModel (int slot, int count, double temperature, std::vector<MelodicToken>& notes,
                         juce::String& letter, std::int64_t seed)
{
    notes.clear();
    letter.clear();

    if (slot == 0)
    {
        juce::Array<int> candidates;

        for (int s = 1; s <= trainedModelLastAnySlot; ++s)
            if (const auto file = melodicModelFile (s); file.existsAsFile() && file.getSize() > 0)
                candidates.add (s);

        if (candidates.isEmpty())
            return false;

        juce::Random seeded (seed);
        // The pick depends on the candidates as well as the seed, so adding or removing a model
        // file can change what a seed gives. readMelodicModel builds its own generator from the
        // same seed, so this draw does not shift the notes.
        auto& random = seed != 0 ? seeded : threadRandom();
        slot = candidates[random.nextInt (candidates.size())];
    }

    const auto file = melodicModelFile (slot);

    // An unknown slot gives an empty File and ends here. A picked file that cannot be used also
    // answers false; no other candidate is tried.
    if (file == juce::File() || ! readMelodicModel (file, count, temperature, seed, notes))
        return false;

    letter = melodicSlotLetter (slot);
    return true;
}
}
