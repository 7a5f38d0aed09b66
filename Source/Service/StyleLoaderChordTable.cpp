#include "StyleLoader.h"

namespace Service
{
void StyleLoader::rebuildBakedTable()
{
    // The genres' own settings are not filled in yet: every row starts from zero.
    chordGenres.assign (bakedChordGenreNames.size(), ChordGenreRow {});

    for (size_t i = 0; i < bakedChordGenreNames.size(); ++i)
    {
        auto& row = chordGenres[i];
        row.name = bakedChordGenreNames[i];
        row.info.displayName = bakedChordGenreNames[i];
        row.info.trainedIndex = (int) i;
    }

    refreshChordGenreNames();
    styles.clear();
    status = "baked style table (12 chord genres)";
}

void StyleLoader::refreshChordGenreNames()
{
    for (auto& row : chordGenres)
        row.settings.name = row.name.c_str();
}

StyleLoader::ChordTableCounts StyleLoader::placeChordStyles (juce::StringArray& problems)
{
    // Chord styles are not converted into rows yet; styles that failed to resolve are still
    // named in the status line.
    for (const auto& record : styles)
        if (record.error.isNotEmpty())
            problems.add (record.id + ": " + record.error);

    return {};
}

int StyleLoader::trainedGenreIndex (int row) const
{
    const juce::ScopedReadLock readLock (lock);

    if (row < 0 || row >= (int) chordGenres.size())
        return -1;

    return chordGenres[(size_t) row].info.trainedIndex;
}

int StyleLoader::chordGenreIndex (const juce::String& styleId) const
{
    const juce::ScopedReadLock readLock (lock);

    for (size_t i = 0; i < chordGenres.size(); ++i)
        if (chordGenres[i].info.styleId == styleId)
            return (int) i;

    return -1;
}

ChordGenreInfo StyleLoader::chordGenreInfo (int index) const
{
    const juce::ScopedReadLock readLock (lock);

    if (chordGenres.empty())
        return {};

    return chordGenres[(size_t) juce::jlimit (0, (int) chordGenres.size() - 1, index)].info;
}
}
