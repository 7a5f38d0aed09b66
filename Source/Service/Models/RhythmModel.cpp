#include "Service/Models/RhythmModel.h"

#include "SelkorEngine.h"
#include "Service/Models/TrainedModelFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr char rhythmModelMagic[4] { 'Q', 'R', 'I', 'P' };
    constexpr int rhythmModelOutcomeBytes = 5;

    /** Reads little-endian values from a byte range; every read is checked by its caller with
        has() first, so nothing is read past the end. */
    struct RhythmModelBytes
    {
        const std::uint8_t* data = nullptr;
        std::uint64_t size = 0;

        bool has (std::uint64_t position, std::uint64_t count) const noexcept
        {
            return position <= size && count <= size - position;
        }

        std::uint32_t u32 (std::uint64_t position) const noexcept
        {
            const auto* p = data + position;
            return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16)
                 | ((std::uint32_t) p[3] << 24);
        }

        // Copied from four little-endian bytes: the file's floats need not be aligned.
        float f32 (std::uint64_t position) const noexcept
        {
            const auto bits = u32 (position);
            float value;
            static_assert (sizeof (value) == sizeof (bits), "32-bit IEEE floats");
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        /** A length byte and that many bytes of UTF-8 at position, which moves past them. */
        bool readName (std::uint64_t& position, juce::StringArray& names) const
        {
            if (! has (position, 1))
                return false;

            const auto length = (std::uint64_t) data[position];

            if (! has (position + 1, length))
                return false;

            names.add (juce::String::fromUTF8 (reinterpret_cast<const char*> (data + position + 1), (int) length));
            position += 1 + length;
            return true;
        }

        /** M and M outcomes at position, which moves past them; false when one does not fit.
            M is at most 255, and the bytes are checked before the list grows. */
        bool readOutcomes (std::uint64_t& position, selkor::RhythmModel::Outcomes& outcomes) const
        {
            if (! has (position, 1))
                return false;

            const auto count = (std::uint64_t) data[position++];

            if (! has (position, count * rhythmModelOutcomeBytes))
                return false;

            outcomes.reserve ((size_t) count);

            for (std::uint64_t i = 0; i < count; ++i, position += rhythmModelOutcomeBytes)
                outcomes.push_back ({ data[position], f32 (position + 1) });

            return true;
        }
    };

    bool rhythmModelTemperatureIsUsable (float temperature) noexcept
    {
        return std::isfinite (temperature) && temperature > 0.0f;
    }

    float rhythmModelRaisedWeight (float weight, float exponent) noexcept
    {
        return std::pow (weight, exponent);
    }
}

namespace selkor
{
juce::File rhythmModelFile (const juce::String& trainingSet)
{
    auto letter = trainingSet.trim().toUpperCase();

    if (! juce::StringArray { "A", "B", "C", "D", "X" }.contains (letter))
        letter = "X";

    return trainedModelsFolder().getChildFile ("Rhythm-" + letter + ".bin");
}

void RhythmModel::clear()
{
    styleNames.clear();
    columnNames.clear();
    tables.clear();
    longestKey = 0;
    columnCount = 0;
    version = 0;
    loaded = false;
}

bool RhythmModel::loadFromFile (const juce::File& file)
{
    clear();

    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return false;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || (std::int64_t) bytes.getSize() != file.getSize())
        return false;

    juce::String problem;
    const auto parsed = parse (bytes.getData(), bytes.getSize(), &problem);

    if (problem.isNotEmpty())
        SelkorEngine::logMessage ("%s not read: %s", file.getFullPathName().toRawUTF8(), problem.toRawUTF8());

    return parsed;
}

bool RhythmModel::parse (const void* data, std::size_t size, juce::String* problem)
{
    clear();

    const auto refuse = [problem] (const char* why)
    {
        if (problem != nullptr)
            *problem = why;

        return false;
    };

    const RhythmModelBytes in { static_cast<const std::uint8_t*> (data), data != nullptr ? (std::uint64_t) size : 0 };

    // The order of the checks is part of the format's contract: a short file fails at the first
    // field it lacks.
    if (! in.has (0, 4) || std::memcmp (in.data, rhythmModelMagic, 4) != 0)
        return false;

    if (! in.has (0, 6) || ! in.has (0, 7) || ! in.has (0, 8))
        return false;

    const auto fileVersion = (int) (in.data[4] | (in.data[5] << 8));

    if (fileVersion < 1 || fileVersion > 3)
        return false;

    const auto styleCount = (int) in.data[6];
    const auto columns = (int) in.data[7];

    if (styleCount == 0 || columns == 0)
        return false;

    std::uint64_t keyWidth = 0;
    std::uint64_t position = 8;

    if (fileVersion == 3)
    {
        if (! in.has (0, 9) || in.data[8] == 0)
            return false;

        keyWidth = in.data[8];
        position = 9;
    }

    juce::StringArray styles, names;

    for (int s = 0; s < styleCount; ++s)
        if (! in.readName (position, styles))
            return false;

    if (fileVersion >= 2)
        for (int c = 0; c < columns; ++c)
            if (! in.readName (position, names))
                return false;

    // At most 255 x 255 tables: the counts are single bytes.
    std::vector<Table> parsed ((size_t) (styleCount * columns));

    // Every outcome takes five bytes of the file: lists that several keys share (version 3
    // points at them) could otherwise make a small file build gigabytes of copies.
    auto outcomeBudget = in.size / rhythmModelOutcomeBytes;

    if (fileVersion < 3)
    {
        for (auto& table : parsed)
        {
            if (! in.has (position, 4))
                return false;

            const auto entries = in.u32 (position);
            position += 4;

            // Every entry takes at least two bytes, so a false count runs out of bytes quickly;
            // nothing is reserved by it.
            for (std::uint32_t e = 0; e < entries; ++e)
            {
                if (! in.has (position, 1))
                    return false;

                const auto keyLength = (std::uint64_t) in.data[position];

                if (! in.has (position + 1, keyLength + 1))
                    return false;

                std::string key (reinterpret_cast<const char*> (in.data + position + 1), (size_t) keyLength);
                position += 1 + keyLength;

                Outcomes outcomes;

                if (! in.readOutcomes (position, outcomes))
                    return false;

                if (outcomes.size() > outcomeBudget)
                    return refuse ("its keys claim more outcomes than the file holds");

                outcomeBudget -= outcomes.size();

                table.add (key, outcomes);
            }
        }
    }
    else
    {
        const auto directory = position;
        const auto recordBytes = keyWidth + 4;

        // All tables are measured before any is read: each one's records must lie in the file,
        // and together they may claim no more records than the file's bytes hold, so tables
        // that all point at one large block are refused before anything is sized by them.
        std::uint64_t claimedBytes = 0;

        for (size_t t = 0; t < parsed.size(); ++t)
        {
            const auto offsetPosition = directory + 4 * (std::uint64_t) t;

            if (! in.has (offsetPosition, 4))
                return false;

            const auto tableOffset = (std::uint64_t) in.u32 (offsetPosition);

            if (! in.has (tableOffset, 4))
                return false;

            const auto entries = (std::uint64_t) in.u32 (tableOffset);

            // At most 2^32 x 259 bytes: no overflow in 64 bits, and a directory that does not fit
            // is refused before a single entry is read.
            if (! in.has (tableOffset + 4, entries * recordBytes))
                return false;

            claimedBytes += 4 + entries * recordBytes;

            if (claimedBytes > in.size)
                return refuse ("its tables claim more entries than the file holds");
        }

        for (size_t t = 0; t < parsed.size(); ++t)
        {
            const auto tableOffset = (std::uint64_t) in.u32 (directory + 4 * (std::uint64_t) t);
            const auto entries = (std::uint64_t) in.u32 (tableOffset);
            const auto blobBase = tableOffset + 4 + entries * recordBytes;

            auto& table = parsed[t];
            // Measured above: the counts of all tables together are bounded by the file's size.
            table.reserve ((size_t) entries);

            for (std::uint64_t e = 0; e < entries; ++e)
            {
                const auto record = tableOffset + 4 + e * recordBytes;

                if (! in.has (record, recordBytes))
                    return false;

                const auto* keyBytes = reinterpret_cast<const char*> (in.data + record);
                const auto* keyEnd = static_cast<const char*> (std::memchr (keyBytes, 0, (size_t) keyWidth));
                std::string key (keyBytes, keyEnd != nullptr ? (size_t) (keyEnd - keyBytes) : (size_t) keyWidth);

                auto blob = blobBase + (std::uint64_t) in.u32 (record + keyWidth);

                if (blob >= in.size)
                    return false;

                Outcomes outcomes;

                if (! in.readOutcomes (blob, outcomes))
                    return false;

                if (outcomes.size() > outcomeBudget)
                    return refuse ("its keys claim more outcomes than the file holds");

                outcomeBudget -= outcomes.size();

                table.add (key, outcomes);
            }
        }
    }

    styleNames = std::move (styles);
    columnNames = std::move (names);
    tables = std::move (parsed);
    longestKey = 0;

    for (const auto& table : tables)
        longestKey = std::max (longestKey, table.longestKeyLength());
    columnCount = columns;
    version = fileVersion;
    loaded = true;
    return true;
}

int RhythmModel::styleIndex (const juce::String& name) const
{
    return styleNames.indexOf (name, false);
}

int RhythmModel::columnIndex (const juce::String& name) const
{
    return name.isEmpty() ? -1 : columnNames.indexOf (name, false);
}

const RhythmModel::Table* RhythmModel::tableAt (int style, int column) const
{
    if (style < 0 || column < 0 || column >= columnCount)
        return nullptr;

    const auto index = (std::int64_t) style * columnCount + column;
    return index < (std::int64_t) tables.size() ? &tables[(size_t) index] : nullptr;
}

std::optional<RhythmModel::OutcomeList> RhythmModel::lookupBackoff (int style, int column, std::string_view context) const
{
    const auto* table = tableAt (style, column);

    if (table == nullptr)
        return std::nullopt;

    // Suffixes longer than every key cannot match; the longest that can is tried first, as ever.
    for (auto start = context.size() > longestKey ? context.size() - longestKey : (size_t) 0;; ++start)
    {
        if (const auto found = table->find (context.substr (start)))
            return found;

        if (start >= context.size())
            return std::nullopt;
    }
}

std::uint8_t RhythmModel::sampleOutcome (OutcomeList outcomes, float temperature, juce::Random& random)
{
    if (outcomes.empty())
        return 0;

    if (outcomes.size() == 1)
        return outcomes.front().symbol;

    const auto exponent = 1.0f / (rhythmModelTemperatureIsUsable (temperature) ? temperature : 1.0f);
    auto sum = 0.0f;

    for (const auto& outcome : outcomes)
        sum += rhythmModelRaisedWeight (outcome.weight, exponent);

    // The raised weights are computed again while walking: the same float operations give the
    // same values, and the draw needs no list of its own.
    auto u = (float) random.nextDouble() * sum;

    for (const auto& outcome : outcomes)
    {
        u -= rhythmModelRaisedWeight (outcome.weight, exponent);

        if (u <= 0.0f)
            return outcome.symbol;
    }

    return outcomes.back().symbol;
}

std::uint8_t RhythmModel::sampleNext (int style, int column, const std::string& context, float temperature,
                                      juce::Random& random) const
{
    const auto outcomes = lookupBackoff (style, column, context);
    return outcomes.has_value() ? sampleOutcome (*outcomes, temperature, random) : 0;
}

std::vector<int> RhythmModel::generateSequence (int style, int column, int count, int contextLength, float temperature,
                                                juce::Random& random, const std::string& startHistory) const
{
    std::vector<int> values;

    if (count <= 0 || ! loaded || tableAt (style, column) == nullptr)
        return values;

    auto history = startHistory;
    const auto keep = (size_t) juce::jmax (0, contextLength);
    const auto rounds = (std::int64_t) count * 8 + 64;

    for (std::int64_t round = 0; round < rounds && (int) values.size() < count; ++round)
    {
        if (! history.empty() && history.size() % 5 == 0)
        {
            history += '-';
            continue;
        }

        // A view of the history's tail: no copy of it each round.
        const std::string_view whole (history);
        const auto outcomes = lookupBackoff (style, column, whole.size() > keep ? whole.substr (whole.size() - keep) : whole);

        if (! outcomes.has_value() || outcomes->empty())
            break;

        const auto symbol = sampleOutcome (*outcomes, temperature, random);

        if (symbol == 0)
            break;

        history += (char) symbol;
        values.push_back ((int) symbol - '0');
    }

    return values;
}
}
