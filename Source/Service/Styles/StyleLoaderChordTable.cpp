/*
 * Keeps the table of chord genre rows, with the baked rows first and user styles appended behind
 * them. rebuildBakedTable resets the table, then placeChordStyles lets factory styles overwrite
 * baked rows by genre index and fills each row through fillChordRow. These writers take no lock
 * here while the getters take the read lock, so a caller that shares the loader must hold the lock
 * for writing. Each row's settings.name points into that row's own name string, so it must be set
 * again whenever rows move.
 */
#include "Service/Styles/StyleLoader.h"

#include "Service/Chords/ChordStyleConversion.h"
#include "Service/Styles/StyleDocumentWalk.h"

namespace Service
{
void StyleLoader::rebuildBakedTable()
{
    chordGenres.assign ((size_t) numBakedChordGenres, ChordGenreRow {});

    for (int i = 0; i < numBakedChordGenres; ++i)
    {
        auto& row = chordGenres[(size_t) i];
        row.settings = bakedChordGenreSettings (i);
        row.name = bakedChordGenreNames[(size_t) i];
        row.info.displayName = bakedChordGenreNames[(size_t) i];
        row.info.trainedIndex = i;
    }

    refreshChordGenreNames (chordGenres);
    styles.clear();
    status = "baked style table (12 chord genres)";
}

void StyleLoader::refreshChordGenreNames (std::vector<ChordGenreRow>& rows)
{
    for (auto& row : rows)
        row.settings.name = row.name.c_str();
}

// Expects resolved styles and a freshly rebuilt table; a second run over the same table would
// append the user rows again.
StyleLoader::ChordTableCounts StyleLoader::placeChordStyles (juce::StringArray& problems)
{
    // Built on a copy of the baked rows; user rows are appended, so the vector may grow and
    // every name pointer is refreshed once the table is in place.
    auto table = chordGenres;

    for (auto& record : styles)
    {
        if (record.error.isNotEmpty())
        {
            problems.add (record.id + ": " + record.error);
            continue;
        }

        if (! record.isChord || record.isBase)
            continue;

        ChordGenreSettings settings;
        std::string genre;
        juce::String message;
        const auto genreIndex = genreRowOf (record.resolved, settings, genre, message);

        // Storing the message on the record also keeps the style out of the rhythm and melodic id
        // lists, which skip records with an error.
        if (genreIndex < 0)
        {
            record.error = message;
            problems.add (record.id + ": " + message);
            continue;
        }

        // A later factory style of the same genre replaces an earlier one.
        auto& row = record.isUser ? table.emplace_back() : table[(size_t) genreIndex];
        fillChordRow (row, record, settings, genre, genreIndex);
    }

    chordGenres = std::move (table);
    // Rows that no style filled were copied with pointers into the old vector's strings, which the
    // move has just released.
    refreshChordGenreNames (chordGenres);

    ChordTableCounts counts;

    for (size_t i = 0; i < chordGenres.size(); ++i)
    {
        const auto& info = chordGenres[i].info;

        if (i >= (size_t) numBakedChordGenres)
            ++counts.userAppended;
        else if (info.hasStyle)
            ++counts.factoryPlaced;

        if (info.userPatched)
            ++counts.userPatched;

        if (info.hasStyle && ! info.isUser && ! info.matchesBaked)
            ++counts.differFromBaked;
    }

    return counts;
}

void StyleLoader::fillChordRow (ChordGenreRow& row, const Loaded& record, const ChordGenreSettings& settings,
                                const std::string& genre, int genreIndex) const
{
    const auto* written = record.isUser ? childProperty (record.resolved, "name") : nullptr;
    const auto styleName = written != nullptr ? scalarText (*written) : juce::String();

    row.name = styleName.isNotEmpty() ? styleName.toStdString() : genre;
    row.settings = settings;
    row.settings.name = row.name.c_str();

    auto& info = row.info;
    // A factory row may hold the details of an earlier style of the same genre, so they are
    // cleared first.
    info = {};
    info.styleId = record.id;
    info.displayName = juce::String (row.name);
    info.description = styleDescription (record.id);
    info.hasStyle = true;
    info.isUser = record.isUser;
    info.trainedIndex = genreIndex;
    info.flavourIds = flavourIds (record.id);
    info.defaultFlavour = defaultFlavour (record.id);

    // The chain ends at a repeated id too: with A -> B -> A only B carries the loop's error.
    walkExtendsChain (record.id, [&info] (const Loaded& link)
    {
        // Stopping at the first patched link keeps its true from being overwritten by an unpatched
        // parent further up.
        info.userPatched = isObject (link.userPatch);
        return ! info.userPatched;
    });

    info.matchesBaked = ! record.isUser && info.defaultFlavour.isEmpty()
                     && settingsEqual (row.settings, bakedChordGenreSettings (genreIndex));
}

int StyleLoader::chordGenreCount() const
{
    const juce::ScopedReadLock readLock (lock);
    return (int) chordGenres.size();
}

const ChordGenreRow* StyleLoader::chordGenreRow (int index) const
{
    const juce::ScopedReadLock readLock (lock);

    if (chordGenres.empty())
        return nullptr;

    return &chordGenres[(size_t) juce::jlimit (0, (int) chordGenres.size() - 1, index)];
}

// The name is copied to nameOut and the pointer aimed there, so settingsOut.name lasts only as
// long as the caller keeps nameOut unchanged. On a bad index both outputs stay untouched.
bool StyleLoader::chordGenreSettings (int index, ChordGenreSettings& settingsOut, std::string& nameOut) const
{
    const juce::ScopedReadLock readLock (lock);

    if (index < 0 || index >= (int) chordGenres.size())
        return false;

    const auto& row = chordGenres[(size_t) index];
    nameOut = row.name;
    settingsOut = row.settings;
    settingsOut.name = nameOut.c_str();
    return true;
}

// An appended user row reports the genre it was built on: one made from genre 4 gives 4, not its
// own position.
int StyleLoader::trainedGenreIndex (int row) const
{
    const juce::ScopedReadLock readLock (lock);

    if (row < 0 || row >= (int) chordGenres.size())
        return -1;

    return chordGenres[(size_t) row].info.trainedIndex;
}

// Gives -1 for a factory style whose row was taken over by a later one of the same genre.
int StyleLoader::chordGenreIndex (const juce::String& styleId) const
{
    const juce::ScopedReadLock readLock (lock);

    for (size_t i = 0; i < chordGenres.size(); ++i)
        if (chordGenres[i].info.styleId == styleId)
            return (int) i;

    return -1;
}

// Out-of-range indexes are clamped: with 12 rows, 40 reads row 11 and -1 reads row 0.
ChordGenreInfo StyleLoader::chordGenreInfo (int index) const
{
    const juce::ScopedReadLock readLock (lock);

    if (chordGenres.empty())
        return {};

    return chordGenres[(size_t) juce::jlimit (0, (int) chordGenres.size() - 1, index)].info;
}
}
