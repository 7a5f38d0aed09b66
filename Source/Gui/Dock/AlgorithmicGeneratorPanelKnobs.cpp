/*
 * Builds the knobs for the three generator views, ties them to engine parameters and decides which
 * ones are live. The parameter id stored as each knob's name links construction to attachKnobs, so
 * it must not be changed in between. The refresh methods then store live and used flags, which
 * paint reads to dim names. For rhythm and melodic, each refresh also compares the knob values
 * with a cache and rolls the view again once a change has been followed by enough still ticks.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "SelkorEngine.h"
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/StyleLoader.h"

// The generator panel's 24 knobs: their set-up, the names column, which knobs a style reads,
// and the rule that re-rolls a sequencer once the knobs have rested.
namespace Gui
{
    namespace
    {
        const juce::Colour generatorKnobsAmber { 0xffffb000 };
        // Layout, painting and the hover test all use this height, so a name, its knob and its
        // bubble stay on the same row.
        constexpr int generatorKnobsRowHeight = 26;
        // The seventh quiet tick at 20 Hz: 350 ms after the last turn.
        constexpr int generatorKnobsQuietTicks = 6;

        size_t generatorKnobsIndex (AlgorithmicGeneratorPanel::View view) noexcept
        {
            // The enumerator's number is used directly as an array index, so the views must keep
            // values that fit the per-view arrays.
            return (size_t) view;
        }

        juce::String generatorKnobsTitlePrefix (AlgorithmicGeneratorPanel::View view)
        {
            switch (view)
            {
                case AlgorithmicGeneratorPanel::View::Chord:  return "Chord generator ";
                case AlgorithmicGeneratorPanel::View::Rhythm: return "Rhythm generator ";
                case AlgorithmicGeneratorPanel::View::Melodic: break;
            }

            return "Melodic generator ";
        }

        // Painting and abbreviation share this font; measuring with another would cut names at the
        // wrong width.
        const juce::Font& generatorKnobsNameFont()
        {
            static const juce::Font font (14.0f);
            return font;
        }
    }

    //==============================================================================
    AlgorithmicGeneratorPanel::KnobsContent::KnobsContent (AlgorithmicGeneratorPanel& ownerPanel, View viewShown)
        : owner (ownerPanel), view (viewShown)
    {
        const auto& table = generatorKnobTable (view);
        const auto prefix = generatorKnobsTitlePrefix (view);

        for (size_t i = 0; i < knobs.size(); ++i)
        {
            const juce::String id (table[i].parameterId);
            // The id is split at its last colon: "CHORD:GEN:REGISTER" becomes "CHORD:GEN" and
            // "REGISTER".
            auto knob = std::make_unique<MacroTarget> (owner.engine, id.upToLastOccurrenceOf (":", false, false),
                                                       id.fromLastOccurrenceOf (":", false, false));
            // attachKnobs uses this name as the parameter id, so it has to be the full id and not
            // a display name.
            knob->setName (id);
            // The look-and-feel is a member of the owner panel and must outlive the knobs that
            // point to it.
            knob->setLookAndFeel (&owner.sliderLookAndFeel);
            knob->setSliderStyle (juce::Slider::LinearBarVertical);
            knob->setVelocityBasedMode (true);
            knob->setVelocityModeParameters (0.4, 1, 0.09, false, juce::ModifierKeys::noModifiers);
            knob->setSliderSnapsToMousePosition (false);
            knob->setMouseDragSensitivity (450);

            // The register knob shows a plain number; the others get a thin space and a percent
            // sign.
            if (id != "CHORD:GEN:REGISTER")
                knob->setTextValueSuffix (juce::String::charToString ((juce::juce_wchar) 0x2009) + "%");

            knob->setTitle (prefix + table[i].shortName);
            knob->setTooltip (table[i].tooltip);
            addAndMakeVisible (*knob);
            knobs[i] = std::move (knob);
        }
    }

    AlgorithmicGeneratorPanel::KnobsContent::~KnobsContent() = default;

    void AlgorithmicGeneratorPanel::KnobsContent::layoutKnobRows()
    {
        const auto c = getWidth();
        // Knobs take 40% of the width, at least 38 pixels but no more than there is. A width of
        // 200 gives k = 80, so x = 121 and a knob 78 wide; a width of 60 gives k = 38.
        const auto k = juce::jmin (c, juce::jmax (juce::roundToInt (0.4 * c), 38));

        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i]->setBounds (c - k + 1, generatorKnobsRowHeight * (int) i + 2, juce::jmax (k - 2, 0), 22);
    }

    // What is left of the knob column less a gap of 3: 200 gives 117. A narrow panel goes
    // negative, as 30 gives -11, and callers take zero or less as no room for names.
    int AlgorithmicGeneratorPanel::KnobsContent::namesWidth() const noexcept
    {
        const auto w = getWidth();
        return w - juce::roundToInt (juce::jmax (0.4 * w, 38.0)) - 3;
    }

    // Both paint and bubbleAt get the name from here, so the bubble's test sees exactly the text
    // that was drawn.
    juce::String AlgorithmicGeneratorPanel::KnobsContent::drawnName (size_t row)
    {
        return selkor::abbreviateToWidth (owner.abbreviations, generatorKnobsNameFont(),
                                          generatorKnobTable (view)[row].shortName, (float) namesWidth(),
                                          selkor::AbbreviationMode::plain);
    }

    HoverBubbleManager::Info AlgorithmicGeneratorPanel::KnobsContent::bubbleAt (juce::Point<int> point)
    {
        HoverBubbleManager::Info info;
        const auto names = namesWidth();

        // When the names width is negative, points inside the component also come here, so knob
        // tooltips still work in a narrow panel.
        if (point.x >= names)
        {
            // The knob itself, not the value label inside it.
            for (auto* child : getChildren())
                if (child->isVisible() && child->getBounds().contains (point))
                    if (auto* client = dynamic_cast<juce::TooltipClient*> (child))
                        info.title = client->getTooltip();

            return info;
        }

        // Integer division picks the row: y = 60 gives row 2. A small negative y would also give
        // row 0, hence the separate test below.
        const auto row = point.y / generatorKnobsRowHeight;

        if (names <= 0 || point.y < 0 || row >= (int) knobs.size())
            return info;

        const juce::String full (generatorKnobTable (view)[(size_t) row].shortName);

        // The bubble appears only when the drawn name was shortened, as it would add nothing to a
        // full one.
        if (drawnName ((size_t) row) != full)
        {
            info.area = { 0, generatorKnobsRowHeight * row, names, generatorKnobsRowHeight };
            info.lines.add (full);
        }

        return info;
    }

    void AlgorithmicGeneratorPanel::KnobsContent::paint (juce::Graphics& g)
    {
        const auto names = namesWidth();

        if (names <= 0)
            return;

        g.setFont (generatorKnobsNameFont());

        for (size_t i = 0; i < knobs.size(); ++i)
        {
            // A name is drawn at full strength only when its view is live and the style reads that
            // knob; otherwise it fades to 30%.
            const auto canAct = owner.knobsLive (view) && owner.knobUsed (view, i);
            g.setColour (generatorKnobsAmber.withAlpha (canAct ? 1.0f : 0.3f));
            selkor::drawTextFitted (g, drawnName (i), { 0, generatorKnobsRowHeight * (int) i, names, generatorKnobsRowHeight },
                                    juce::Justification::centredRight);
        }
    }

    //==============================================================================
    void AlgorithmicGeneratorPanel::attachKnobs()
    {
        for (auto view : { View::Chord, View::Rhythm, View::Melodic })
        {
            auto& content = getKnobsContent (view);
            auto& attachments = knobAttachments[generatorKnobsIndex (view)];

            for (size_t i = 0; i < attachments.size(); ++i)
            {
                auto& knob = content.getKnob (i);

                // A knob whose id has no parameter stays unattached. An attachment refers to its
                // knob, so it has to be destroyed first.
                if (engine.parameters.getParameter (knob.getName()) != nullptr)
                    attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
                        engine.parameters, knob.getName(), knob);
            }
        }
    }

    bool AlgorithmicGeneratorPanel::knobsLive (View view) const noexcept
    {
        return knobsLiveFlags[generatorKnobsIndex (view)];
    }

    bool AlgorithmicGeneratorPanel::knobUsed (View view, size_t row) const noexcept
    {
        // Chord knobs always count as used, because refreshKnobUse returns early for that view and
        // sets no flags for it.
        return view == View::Chord || knobUsedFlags[generatorKnobsIndex (view)][row];
    }

    // Starts from the fallback, so a missing parameter keeps its earlier value and does not look
    // like a move. Values include modulation and are rounded, so 41.6 reads as 42 and shifts
    // within one whole number go unnoticed.
    std::array<int, 8> AlgorithmicGeneratorPanel::readKnobValues (View view, const std::array<int, 8>& fallback) const
    {
        auto values = fallback;
        const auto& table = generatorKnobTable (view);

        for (size_t i = 0; i < table.size(); ++i)
            if (const auto* raw = engine.parameters.getRawParameterValue (table[i].parameterId))
                values[i] = juce::roundToInt (engine.modulatedParameterValue (table[i].parameterId, raw->load()));

        return values;
    }

    // Takes the present values as the new baseline and drops any pending roll, so changes made up
    // to this point are not treated as turns.
    void AlgorithmicGeneratorPanel::rereadKnobValues()
    {
        ++counts.knobRereads;
        cachedStyleRegenerations = engine.styleRegenerationCount();
        cachedUserVisibleChanges = engine.bulkChangeCount();

        for (auto view : { View::Chord, View::Rhythm, View::Melodic })
        {
            const auto index = generatorKnobsIndex (view);
            knobCaches[index] = readKnobValues (view, knobCaches[index]);
            settlePending[index] = false;
            settleCounts[index] = 0;
        }
    }

    void AlgorithmicGeneratorPanel::refreshChordKnobs()
    {
        const auto* raw = engine.parameters.getRawParameterValue ("CHORD:SOURCE");
        const auto source = raw != nullptr ? juce::roundToInt (raw->load()) : 0;
        const auto genre = juce::jlimit (0, 99, (int) engine.chordGenre());
        const auto mainLine = engine.generationTarget().kind == GenerationTarget::mainLine;
        // The genre is held to 0-99 so that it cannot run into the source's hundreds. Genre 12
        // with source 1 on the main line gives (12 + 100) * 2 + 1 = 225.
        const auto key = (genre + 100 * source) * 2 + (mainLine ? 1 : 0);

        if (key == chordKey)
            return;

        chordKey = key;
        const auto live = mainLine && ! engine.chordSourceIsTrained();
        auto& flag = knobsLiveFlags[generatorKnobsIndex (View::Chord)];

        // A genre change alone leaves the knobs as they are, but the chord body is still refreshed
        // below.
        if (live != flag)
        {
            flag = live;

            for (auto& knob : chordKnobs.getKnobs())
                knob->setEnabled (live);

            chordKnobs.repaint();
        }

        refreshChordBody();
    }

    // Works out which knobs the current style reads, then lets settleKnobs look for turns. That
    // last call is made even when the key is unchanged, because it counts ticks.
    void AlgorithmicGeneratorPanel::refreshKnobUse (View view)
    {
        if (view == View::Chord)
            return;

        const auto index = generatorKnobsIndex (view);
        const auto live = ! shownSourceIsTrained (view) && engine.generationTarget().kind == GenerationTarget::mainLine;
        const auto styleId = view == View::Rhythm ? engine.currentRhythmStyleId() : engine.currentMelodicStyleId();
        const auto flavour = engine.styleLoader != nullptr ? engine.styleLoader->defaultFlavour (styleId) : juce::String();
        // The flavour is part of the key, so a new default flavour has the style's knob names read
        // again even if the style id stays the same.
        const auto key = styleId + "|" + flavour + "|" + (live ? "a" : "t");
        auto& storedKey = view == View::Rhythm ? rhythmKnobKey : melodicKnobKey;

        if (key != storedKey || live != knobsLiveFlags[index])
        {
            storedKey = key;
            knobsLiveFlags[index] = live;

            const auto style = engine.styleLoader != nullptr ? engine.styleLoader->resolvedDocument (styleId) : juce::var();
            const auto read = view == View::Rhythm ? Service::RhythmGrammar::rhythmMacroNames (style)
                                                   : Service::MelodicGrammar::usedMelodicMacros (style);
            auto& content = getKnobsContent (view);
            const auto& table = generatorKnobTable (view);

            for (size_t i = 0; i < table.size(); ++i)
            {
                // Knobs are matched by their short name, so the table's names must agree with
                // those the grammar returns.
                const auto used = read.contains (table[i].shortName);
                knobUsedFlags[index][i] = used;
                auto& knob = content.getKnob (i);
                knob.setEnabled (live && used);
                knob.setTooltip (table[i].tooltip);
                selkor::setHolds (knob, used ? juce::StringArray() : juce::StringArray ("not used by this style"), {});
            }

            content.repaint();
        }

        settleKnobs (view);
    }

    // A turn from 40 to 55 sets the pending flag and a count of 0. Six calls with steady values
    // raise the count to 6 and return; the next makes it 7 and rolls. Another move before then
    // starts the count again.
    void AlgorithmicGeneratorPanel::settleKnobs (View view)
    {
        const auto index = generatorKnobsIndex (view);
        const auto values = readKnobValues (view, knobCaches[index]);
        const auto moved = values != knobCaches[index];
        // The cache is updated before the early returns, so changes made during quiet periods are
        // absorbed and not seen as turns later.
        knobCaches[index] = values;

        if (! knobsInitialised[index])
        {
            // The first call has no earlier reading to compare with, so it only sets the baseline.
            knobsInitialised[index] = true;
            return;
        }

        // Values that a variant switch, the editor's build or a parameter refresh set are not turns.
        if (engine.quietDepth() > 0)
        {
            settlePending[index] = false;
            settleCounts[index] = 0;
            return;
        }

        if (moved)
        {
            settlePending[index] = true;
            settleCounts[index] = 0;
            return;
        }

        // The pending test comes first, so the count does not grow while no turn is waiting.
        if (! settlePending[index] || ++settleCounts[index] <= generatorKnobsQuietTicks)
            return;

        // Cleared before the roll, so one settled turn leads to one roll even if the engine call
        // brings about another refresh.
        settlePending[index] = false;
        settleCounts[index] = 0;
        engine.rerollViewFromStoredSeed (targetViewOf (view));
    }
}
