#pragma once

#include "Gui/Fingerprint/ChordFigures.h"
#include "Gui/Fingerprint/FingerprintWorker.h"
#include "Gui/Fingerprint/MelodicFigures.h"
#include "Gui/Fingerprint/RhythmFigures.h"
#include "Service/Fingerprint/ChordFingerprint.h"
#include "Service/Fingerprint/MelodicFingerprint.h"
#include "Service/Fingerprint/RhythmFingerprint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class SelkorEngine;

namespace Gui
{
    /** What a cook job hands back: the result of its kind (the other two stay empty), the
        figures laid out for the size at cook time and the summary line. */
    struct FingerprintCookResult
    {
        Service::RhythmFingerprint rhythm;
        Service::ChordFingerprint chord;
        Service::MelodicFingerprint melodic;
        std::vector<FingerprintShape> figures;
        juce::String key, summary, styleId;
        int kind = 0;       // 0 rhythm, 1 chord, 2 melodic
        int ticket = 0;
        bool partial = false;
    };

    /** The Abstract Impression: a picture of what the shown sequencer's style does, measured by
        running that sequencer's own generator over the style with many seeds. Each poll works
        out a cook key; a new key starts a quick cook (at most 32 seeds), and a key that holds
        for seven more polls a full one. Cooks run one at a time on the "fingerprint" worker,
        on copies only; results come back to the message thread through a weak reference, and
        the newest replaces the picture. Message thread. */
    class StyleFingerprintView : public juce::Component,
                                 public juce::SettableTooltipClient,
                                 private juce::ValueTree::Listener
    {
    public:
        explicit StyleFingerprintView (SelkorEngine& engine);
        ~StyleFingerprintView() override;

        /** Forgets the last cooked and the pending key so that the next poll cooks again. */
        void invalidate();

        /** Called on every tick of the owning panel: follows the shown sequencer and the key,
            starts the quick and the full cooks. */
        void poll();

        /** What the picture depends on, as one text; empty when nothing can be cooked. */
        juce::String cookKey();

        /** The harmony and drums the melodic style plays against over count steps. */
        Service::MelodicCookContext buildMelodicCookContext (int count);

        /** Takes a job's result: a result of an older ticket or of another sequencer is dropped. */
        void handleCookResult (FingerprintCookResult result);

        /** Lays the stored result of the shown kind out again for the current size. */
        void relayout();

        /** A job as the worker runs it. */
        using Job = FingerprintWorker::Job;

        /** Where jobs run: the view's own worker when empty. */
        std::function<void (Job)> jobRunner;

        /** How a finished job's delivery reaches the message thread: posted when empty. */
        std::function<void (std::function<void()>)> resultPoster;

        /** The seeds of a full cook, 1..4096. */
        void setSeeds (int count) noexcept { seeds = juce::jlimit (1, 4096, count); }
        int seedCount() const noexcept { return seeds; }

        //==============================================================================
        // Export and the context menu.

        /** The picture as an SVG document with its caption band, shown scale times as large;
            empty without figures. */
        juce::String svgText (float scale);

        /** Asks for a file (its own dialog, asynchronously) and writes the picture at three
            times its size there; nothing without figures. */
        void saveSvg();

        /** Puts the picture, at its own size, on the clipboard as text. */
        void copySvg();

        /** Writes the document to the file, replacing it only once written whole; a failure is
            logged with the file's path. True when written. */
        bool writeSvgFile (const juce::File& file, const juce::String& document);

        /** The file the save dialog suggests, in the user's documents folder. */
        juce::File suggestedSvgFile() const;

        /** Builds the context menu and shows it at the screen point; the answer reaches
            handleMenuResult while the view exists. */
        void showMenu (juce::Point<int> screenPoint);

        /** Does what the menu row of that id asks, for the sequencer shown now. */
        void handleMenuResult (int itemId);

        /** Where "Copy SVG" puts its text: the system clipboard when empty. */
        std::function<void (const juce::String&)> copyToClipboard;

        RhythmPictureSettings rhythmSettings;
        ChordPictureSettings chordSettings;
        MelodicPictureSettings melodicSettings;

        //==============================================================================
        // What the view holds, for its owner and tests.
        int shownKind() const noexcept { return kind; }
        const std::vector<FingerprintShape>& figures() const noexcept { return shapes; }
        const juce::String& statusText() const noexcept { return status; }
        const juce::String& cookedStyleId() const noexcept { return cookedStyle; }
        bool isCooking() const noexcept { return cooking; }
        int currentTicket() const noexcept { return ticket; }
        const juce::String& pendingCookKey() const noexcept { return pendingKey; }
        bool isCookPartial() const noexcept { return inFlightPartial; }
        const juce::String& lastCookKey() const noexcept { return lastCookedKey; }
        std::int64_t contextRevisionNow() const noexcept { return contextRevision.load(); }
        const Service::RhythmFingerprint& rhythmResult() const noexcept { return rhythmCooked; }
        const Service::ChordFingerprint& chordResult() const noexcept { return chordCooked; }
        const Service::MelodicFingerprint& melodicResult() const noexcept { return melodicCooked; }

        /** The decimal signed 64-bit hash (x 101 + code point, wrapping) of a text. */
        static juce::String patchHashText (const juce::String& text);

        /** The knobs' part of a cook key: "|" and the value of each knob (prefix + name) in the
            order named; a knob whose parameter is missing (no value) adds nothing, its "|"
            included. */
        static juce::String knobKeyText (const char* prefix, std::initializer_list<const char*> names,
                                         const std::function<std::optional<int> (const juce::String& id)>& valueOf);

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        SelkorEngine& engine;
        int kind = 0;
        Service::RhythmFingerprint rhythmCooked;
        Service::ChordFingerprint chordCooked;
        Service::MelodicFingerprint melodicCooked;
        std::vector<FingerprintShape> shapes;
        float pictureWidth = 260.0f, pictureHeight = 150.0f;
        juce::String cookedStyle;
        juce::ValueTree chordPattern, rhythmNode;
        std::atomic<std::int64_t> contextRevision { 0 };
        juce::String lastCookedKey, pendingKey, inFlightKey;
        bool inFlightPartial = false;
        int settleCount = 0;
        int ticket = 0;
        bool cooking = false;
        juce::String status { "no style" };
        int seeds = 32;
        std::shared_ptr<int> aliveToken = std::make_shared<int> (0);
        FingerprintWorker worker;
        std::unique_ptr<juce::FileChooser> fileChooser;

        void startCook (bool quick);
        void followTrees();
        void holdTree (juce::ValueTree& held, juce::ValueTree next);
        juce::String knobValues (const char* prefix, std::initializer_list<const char*> names);
        std::map<juce::String, int> knobMacros (const char* prefix, std::initializer_list<const char*> names);
        juce::String patchMark (const juce::String& styleId);
        void runJob (Job job);
        void clearPicture();
        void readStoredSettings();
        void writeStoredSettings();

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++contextRevision; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++contextRevision; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++contextRevision; }
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { ++contextRevision; }
        void valueTreeRedirected (juce::ValueTree&) override { ++contextRevision; }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleFingerprintView)
    };
}
