#pragma once

#include "Utility/BoundedXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <vector>

class SelkorEngine;
class SelkorEditor;

/** The editor's copy and paste through the system clipboard. A copy always puts the instance's
    whole preset on the clipboard as XML text; every paste picks what it needs out of the preset
    found there (the whole state, the current pattern, a phrase, or one slot, voice, lane or
    macro). Clipboard text is outside input: any process may have written it, so it is parsed
    only through the bounded reader and refused, with a log line (and a toast for the whole
    pastes), when it is not a preset this program can read.

    Message thread, except serialiseCopy, which runs on the copy's worker thread. */
class CopyPasteManager : private juce::Timer
{
public:
    /** The clipboard's text, read and written whole. The system clipboard in the editor; tests
        hand in a fake. A copy's posted result holds it, never the manager, so it must outlive
        any manager that uses it (the system one lives for the process). */
    struct TextClipboard
    {
        virtual ~TextClipboard() = default;
        virtual juce::String readText() const = 0;
        virtual void writeText (const juce::String& text) = 0;
    };

    /** The framework's system clipboard (X11 on Linux: the text is served by this process and
        goes when it exits, unless a clipboard manager keeps it). */
    static std::shared_ptr<TextClipboard> systemClipboard();

    CopyPasteManager (SelkorEngine& engineToUse, SelkorEditor& owner);
    CopyPasteManager (SelkorEngine& engineToUse, std::shared_ptr<TextClipboard> clipboardToUse);
    ~CopyPasteManager();

    /** Reads and writes another clipboard from now on (tests give the editor's manager a private
        one: the X clipboard is shared by every process on the display). */
    void useClipboard (std::shared_ptr<TextClipboard> clipboardToUse);

    //==============================================================================
    // Copy.

    /** Snapshots the whole preset and serialises it on a one-shot worker thread; the clipboard
        changes a little later, on the message thread, unless a newer copy (of any manager in
        this process) started meanwhile. The click takes the state but the stored slots; they
        are copied in slices of about defaultSliceBudgetMs on the following turns of the message loop,
        each as it stands when its turn comes, so that a preset of 128 full slots does not hold
        the window. A copy that needs slices says so in a toast, and again when it is ready. A
        manager that goes first copies its remaining slices at once: its copy still lands. */
    void copy();

    /** How long one slice of a copy may copy stored slots for (it copies at least one);
        tests take 0, a slot a slice. */
    static constexpr double defaultSliceBudgetMs = 8.0;
    void setSliceBudget (double milliseconds) noexcept { sliceBudgetMs = milliseconds; }

    /** True while a copy's stored slots are still being copied. */
    bool isCopyingSlots() const noexcept { return copyInSlices != nullptr; }

    /** What the worker receives: a private deep copy of the prepared state and the side trees
        ("rigs", "pluginStates") as children of a "carrier" element. While the stored slots are
        still being copied, the live slots still to copy, in the live order. */
    struct CopyJob
    {
        juce::ValueTree tree;
        std::shared_ptr<juce::XmlElement> carrier;
        int sequence = 0;
        double startMs = 0.0;

        /** A slot of the preset still to be put into tree's "variants": a live stored slot to
            copy, or the current slot already prepared from the live pattern. */
        struct PendingSlot
        {
            juce::ValueTree node;
            bool prepared = false;
        };

        std::vector<PendingSlot> pendingSlots;
        size_t slotsDone = 0;

        bool hasSlotsToCopy() const noexcept { return slotsDone < pendingSlots.size(); }
    };

    /** What the worker posts back; it refers to no manager. */
    struct ClipboardReady
    {
        juce::String text;
        int sequence = 0;
        double startMs = 0.0;
    };

    /** copy's message-thread half: the prepared snapshot with the next copy number, every
        stored slot copied (beginCopy, then copyStoredSlots until done). */
    CopyJob prepareCopy();

    /** The click's part of it: the state copied but for the stored slots, which the job lists,
        with the next copy number. A state of an older layout is copied whole at once, for the
        upgrade of the whole copy. */
    CopyJob beginCopy();

    /** Copies the job's stored slots into its tree in order, for at least one slot and then while
        budgetMs have not passed; true once none is left. Message thread (it reads the live
        slots). */
    static bool copyStoredSlots (CopyJob& job, double budgetMs);

    /** copy's worker half: the XML text, the side trees as the root's last children. Nothing
        when the tree gives no XML. documentOut, when given, receives the document the text was
        written from. */
    static std::optional<ClipboardReady> serialiseCopy (CopyJob job, std::unique_ptr<juce::XmlElement>* documentOut = nullptr);

    /** The tree a preset document reads as on the clipboard: without its "rigs" and
        "pluginStates", upgraded when it carries a layout version. Any thread: the tree is new. */
    static juce::ValueTree clipboardTreeOfDocument (const juce::XmlElement& document);

    /** Keeps tree (made from text's own document) as what the clipboard reads as, when text is
        still on it, so the first menu after a copy of this manager's needs no parse of its
        text. hash is text.hashCode64(). */
    void adoptCopiedTree (const juce::String& text, juce::ValueTree tree, juce::int64 hash);

    /** copy's landing: writes the text and logs the time taken when no newer copy started;
        false (and nothing written) otherwise. Message thread. */
    static bool landCopy (const ClipboardReady& ready, TextClipboard& clipboard);

    //==============================================================================
    // Reading the clipboard.

    /** True when the clipboard text contains "<Selkor". */
    bool clipboardHoldsPreset() const;

    /** Empty when clipboardHoldsPreset; else "The clipboard is empty." for blank text, or
        "The clipboard doesn't hold a Selkor " + kind + ".". */
    juce::String clipboardProblem (const juce::String& kind) const;

    /** The clipboard's preset, parsed once per text (the same string, or hash and length in code
        points, decide; a copy of this manager's lands already read) and
        shared with the cache, without its "rigs" and "pluginStates"; callers only read it. An
        invalid tree for anything else, which is parsed again on the next call. */
    juce::ValueTree getClipboardTree();

    /** "variants"/"current" of a preset, "A01" when either is missing. */
    static juce::String currentVariantLabel (const juce::ValueTree& tree);

    /** The slots a preset offers as sources: its current label first, then every stored slot in
        slot order that holds at least one child. Empty for an invalid tree. */
    static juce::StringArray listVariantLabels (const juce::ValueTree& tree);

    /** The tree a slot label reads from: the preset itself for an empty or the current label, else
        its stored slot, invalid when that is missing or empty. */
    static juce::ValueTree variantSource (const juce::ValueTree& tree, const juce::String& label);

    /** The caps clipboard text must keep to before it is parsed. */
    static selkor::boundedxml::Limits defaultReadLimits();
    void setReadLimits (const selkor::boundedxml::Limits& limits) { readLimits = limits; }

    /** How many clipboard texts were parsed (by getClipboardTree and the whole pastes), how many
        copies' trees were kept without a parse, and why the last text was refused (empty when
        it was read). */
    int parseCount() const noexcept { return parses; }
    int adoptedCopyCount() const noexcept { return adoptedCopies; }
    const juce::String& lastRefusal() const noexcept { return refusal; }

    //==============================================================================
    // Whole-clipboard pastes.

    /** Replaces the whole state with the clipboard's preset ("paste-preset", labelled with its
        "presetName"), its side trees included. */
    void pastePreset();

    /** Loads the clipboard's preset as the live pattern, keeping this instance's slots, current
        slot and side trees ("paste-variant"). */
    void pasteCurrentPattern();

    /** Hands the clipboard's preset to the engine's pattern loader ("melodic-load"). */
    void pasteTargetPhrase();

    //==============================================================================
    // Piece pastes: source is the clipboard preset or one of its slots (variantSource). Each is
    // one named undo step, or nothing at all when the source or target lacks the piece.

    void pasteVariant (const juce::ValueTree& source, const juce::String& sourceLabel, const juce::String& targetLabel);
    void pasteVoice (const juce::ValueTree& source, int sourceVoice, int targetVoice);
    void pasteMelodicPhrase (const juce::ValueTree& source, bool sourceSide, bool targetSide);
    void pasteChord (const juce::ValueTree& source);
    void pasteAutomationLane (const juce::ValueTree& source, const juce::String& sourceLane, const juce::String& targetLane);
    void pasteMelodicDeviationLane (const juce::ValueTree& source, const juce::String& sourceLane, const juce::String& targetLane);
    void pasteChordDeviationLane (const juce::ValueTree& source, const juce::String& sourceLane, const juce::String& targetLane);
    void pasteRhythmDeviationLane (const juce::ValueTree& source, int sourceVoice, const juce::String& sourceLane,
                                   int targetVoice, const juce::String& targetLane);
    void pasteMacro (const juce::ValueTree& source, int sourceMacro, int targetMacro);

    /** "order", "hidden" and "iteration": a lane paste never changes them on the target. */
    static bool isLaneLocalProperty (const juce::Identifier& name);

    /** "RHYTHM:L" + (voice + 1) + ":" + the lane in capitals. */
    static juce::String rhythmLaneParameterPrefix (int voice, const juce::String& lane);

private:
    void timerCallback() override;

    /** Hands the job, every slot copied, to a one-shot worker that writes the text and lands it;
        announces its landing in a toast when announce is set. */
    void launchCopyWorker (CopyJob job, bool announce);

    /** Lists the slots of the copy's "variants" in the order a whole copy holds them: the live
        stored slots, then those the seeding of the copy made that the live state lacks, the
        first of the current label replaced by the live pattern (added last when none has it). */
    static void listSlotsToCopy (CopyJob& job, juce::ValueTree& snapshot, const juce::ValueTree& liveVariants);

    /** A copy whose stored slots are still being copied slice by slice; null for none. */
    std::unique_ptr<CopyJob> copyInSlices;
    double sliceBudgetMs = defaultSliceBudgetMs;

    /** The clipboard's text parsed afresh for a whole paste; invalid, with a log line and a
        toast, when it is refused. */
    juce::ValueTree readPresetForPaste (const char* what);

    /** A checked clipboard text as a state tree; invalid (reason in refusal) when refused. */
    juce::ValueTree parsePreset (const juce::String& text);

    void loadClipboardState (bool wholePreset);

    void copyParameterValue (const juce::ValueTree& source, const juce::String& sourceId, const juce::String& targetId);
    void copyDeviationParameters (const juce::ValueTree& source, const juce::String& sourcePrefix,
                                  const juce::String& targetPrefix, bool withBaseline);
    void copyLaneContent (const juce::ValueTree& sourceLane, juce::ValueTree targetLane);

    SelkorEngine& engine;
    std::shared_ptr<TextClipboard> clipboard;
    selkor::boundedxml::Limits readLimits = defaultReadLimits();

    /** The text the cached tree was read from: a text of hundreds of megabytes is compared by
        its storage first, before it is hashed. */
    void keepCachedTree (const juce::String& text, juce::ValueTree tree, juce::int64 hash);
    void forgetCachedTree();

    juce::String cachedText;
    juce::ValueTree cachedTree;
    juce::int64 cachedHash = 0;
    int cachedLength = -1;

    int parses = 0;
    int adoptedCopies = 0;
    juce::String refusal;
    juce::int64 lastLoggedRefusalHash = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CopyPasteManager)
    JUCE_DECLARE_NON_COPYABLE (CopyPasteManager)
};
