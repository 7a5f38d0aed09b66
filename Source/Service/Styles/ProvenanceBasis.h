#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The provenance record ("basis") that every writing call of an AI client declares: its kinds,
    the checks of the kinds that name something looked up, and the two process-wide records
    shared by all instances in the process. The records take one lock and are copied in and out;
    everything else is pure. Any thread. */
namespace Service
{
    /** The seven basis kinds; the index is the kind, 7 is none. */
    enum BasisKind
    {
        basisTraining = 0,
        basisRepo = 1,
        basisStyle = 2,
        basisMeasure = 3,
        basisTrained = 4,
        basisSupplied = 5,
        basisWorks = 6,
        basisKindCount = 7
    };

    /** The provenance of one writing call. */
    struct ProvenanceBasis
    {
        /** Kind ids, each at most once, in the order given. */
        juce::StringArray kinds;
        /** What the kinds name. */
        juce::String sources;
        /** A looked-up kind's source was found. */
        bool verified = false;
    };

    /** The tool that wrote last and the basis it wrote under. */
    struct WriteProvenance
    {
        juce::String toolName;
        ProvenanceBasis basis;
    };

    /** The kind's id ("training" ...); empty outside 0..6. */
    juce::String basisKindName (int kind);
    /** What the kind means, as a client is told; empty outside 0..6. */
    juce::String basisKindText (int kind);
    /** Whether the kind's sources are looked up ("repo", "style"). */
    bool basisKindIsChecked (int kind);
    /** Whether only the engine writes the kind ("trained"). */
    bool basisKindIsEngineOnly (int kind);
    /** Every kind but "training" and "trained" must say what it names. */
    bool basisKindNeedsSources (int kind);
    /** The kind whose id is the trimmed, lower-cased text; basisKindCount when none is. */
    int basisKindOf (const juce::String& text);
    /** The seven ids in kind order. */
    const juce::StringArray& basisKindNames();
    bool basisHasKind (const ProvenanceBasis& basis, int kind);

    /** "basis: " + the kinds + " (sources)", or " - no specific source" for "training" alone
        without sources; empty without kinds. */
    juce::String describeBasis (const ProvenanceBasis& basis);

    /** An array's trimmed, non-empty items joined with "; "; any other value's trimmed text. */
    juce::String sourcesText (const juce::var& value);

    /** Reads the arguments' "basis" and "sources". False with an empty error when the basis is
        missing; false with the message for the client when it is wrong. */
    bool parseBasis (const juce::var& arguments, ProvenanceBasis& basis, juce::String& error);

    /** Whether the style library holds a style id. */
    using StyleExists = std::function<bool (const juce::String& styleId)>;

    /** Looks up the sources of "repo" (paths inside the repository) and of "style" (ids the
        library holds, when styleExists is given). result is the basis with verified set when a
        source was found; false with the message when a looked-up kind names nothing found. */
    bool verifyBasisSources (const ProvenanceBasis& basis, const StyleExists& styleExists,
                             ProvenanceBasis& result, juce::String& error);

    /** The source repository's folder: "SELKOR_REPO_ROOT" when it names a folder, else the first
        folder up to twelve levels above the running module that holds this project's top-level
        "CMakeLists.txt" and a "Docs" folder; else none, and "repo" claims go unchecked. */
    juce::File findRepositoryRoot();

    /** Whether a "repo" claim names a file or folder inside root. Absolute paths and ".."
        segments are refused, so a claim can never test for files elsewhere. */
    bool repositoryPathExists (const juce::File& root, const juce::String& claim);

    ProvenanceBasis sessionBasis();
    void setSessionBasis (const ProvenanceBasis& basis);
    void clearSessionBasis();

    WriteProvenance lastWriteProvenance();
    void setLastWriteProvenance (const juce::String& toolName, const ProvenanceBasis& basis);
    void clearLastWriteProvenance();
}
