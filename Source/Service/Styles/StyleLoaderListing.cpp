/*
 * Turns the loaded records into a list of property objects for the style tools, one entry per
 * record in load order, with bases and failed styles included. Chord styles get extra keys from
 * the genre table through chordGenreIndex and chordGenreInfo. Those take the read lock again while
 * listStyles holds it, which juce::ReadWriteLock allows on one thread.
 */
#include "Service/Styles/StyleLoader.h"

#include "Service/Styles/StyleDocumentWalk.h"

namespace Service
{
namespace
{
    juce::String kindOf (const StyleLoader::Loaded& record)
    {
        juce::String kind;

        // The base test comes first, so a base is listed as such whatever parts it has. A user
        // record with rhythm and melodic parts but no chord part ends as "user rhythm + melodic
        // style".
        if (record.isBase)
            kind = "base";
        else if (record.isChord)
            kind = record.hasRhythm ? "style" : "chord genre";
        else if (record.hasRhythm && record.hasMelodic)
            kind = "rhythm + melodic style";
        else if (record.hasRhythm)
            kind = "rhythm style";
        else if (record.hasMelodic)
            kind = "melodic style";
        else
            kind = "document";

        return record.isUser ? "user " + kind : kind;
    }
}

juce::var StyleLoader::listStyles() const
{
    const juce::ScopedReadLock readLock (lock);
    juce::Array<juce::var> list;

    for (const auto& record : styles)
    {
        auto* entry = new juce::DynamicObject();
        // The var takes a counted reference, so list keeps the object alive while entry goes on
        // filling it.
        list.add (juce::var (entry));

        // Keys are set in a fixed order: the style tools show them as listed.
        const auto* name = childProperty (record.document, "name");
        entry->setProperty ("id", record.id);
        entry->setProperty ("name", name != nullptr ? scalarText (*name) : record.id);
        entry->setProperty ("kind", kindOf (record));

        const auto change = userChangeKind (record.id);

        if (change == userChangePatch || change == userChangeStyle)
            entry->setProperty ("userChange", change == userChangePatch ? "patch" : "style");

        entry->setProperty ("rhythm", record.hasRhythm);
        entry->setProperty ("melodic", record.hasMelodic);

        if (record.extends.isNotEmpty())
            entry->setProperty ("extends", record.extends);

        if (record.isChord && ! record.isBase)
        {
            const auto genreIndex = chordGenreIndex (record.id);
            entry->setProperty ("genreIndex", genreIndex);

            // chordGenreInfo clamps its index, so without this check -1 would report row 0's
            // details for a style that has no row.
            if (genreIndex >= 0)
            {
                const auto info = chordGenreInfo (genreIndex);
                entry->setProperty ("trainedIndex", info.trainedIndex);
                entry->setProperty ("equalsBaked", info.matchesBaked);

                if (! info.flavourIds.isEmpty())
                {
                    juce::StringArray names;

                    for (const auto& flavour : info.flavourIds)
                        names.add (flavourName (record.id, flavour));

                    entry->setProperty ("flavours", textArray (info.flavourIds));
                    entry->setProperty ("flavourNames", textArray (names));
                    entry->setProperty ("flavour", info.defaultFlavour);
                }
            }
        }

        // Covers this record's own patch only; a genre row's info.userPatched also counts patches
        // on the parents.
        entry->setProperty ("userPatched", isObject (record.userPatch));

        if (record.error.isNotEmpty())
            entry->setProperty ("problem", record.error);
    }

    return list;
}
}
