#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
    /** A style id with the flavour an alias carries and whether an alias was used; all empty and
        false when nothing matched. */
    struct ResolvedStyleId
    {
        juce::String id;
        juce::String flavour;
        bool viaAlias = false;
    };

    /** The library of music styles: factory styles shipped read-only with the program, user styles
        and user patches in the user folder, and the chord genre table.

        For now it reads nothing: it knows no style and no trained chord genre, and its status
        says so. Message thread and the fingerprint worker. */
    class StyleLoader
    {
    public:
        /** Stores the two folders without reading them; the user folder may be an empty File. */
        StyleLoader (const juce::File& factoryFolder, const juce::File& userFolder);

        /** (Re)loads the library; returns the number of factory chord styles in the chord table. */
        int loadStyleLibrary();

        /** One line on the last load. */
        juce::String statusText() const;

        /** The style an id or alias names; the empty value when the library does not know it. */
        ResolvedStyleId resolve (const juce::String& idOrAlias) const;

        /** The trained model genre of a chord genre row, or -1. */
        int trainedGenreIndex (int row) const;

    private:
        juce::File factoryFolder;
        juce::File userFolder;
        juce::String status;

        JUCE_DECLARE_NON_COPYABLE (StyleLoader)
    };
}
