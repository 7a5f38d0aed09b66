/*
 * Builds and runs the panel that rolls the dice of the melodic, rhythm and chord generators,
 * chooses their source and style, and holds eight knobs for each. The engine's cached values
 * decide the view; a timer polls them, rebuilds the body when its inputs have moved and lays the
 * panel out again when the view changes. The deviation, automation and trained flags choose which
 * rows applyModeVisibility shows, and resized then hands out the height from top to bottom.
 * Sliders borrow a look and attachments refer to sliders, so the destructor takes these apart in a
 * set order.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "SelkorPalette.h"
#include "Service/Styles/StyleLoader.h"

#include <cmath>

namespace Gui
{
    namespace
    {
        const juce::Colour generatorPanelMutedText { 0xff9a9a9a };
        const juce::Colour generatorPanelAmber { 0xffffb000 };

        constexpr int generatorPanelRowHeight = 26;
        // Counted in calls of bodyInputsChanged, not in time: at the timer's 20 ticks a second it
        // comes to about one second between forced rebuilds.
        constexpr int generatorPanelBodyTicks = 20;

        // A font height of 0 and a transparent colour mean "leave as it is", so the label keeps
        // its default font or colour. The minimum scale is how far a text may be squeezed sideways
        // before it is cut; 1.0 forbids squeezing.
        void generatorPanelLabel (juce::Label& label, juce::Justification justification, float fontHeight,
                                  juce::Colour colour, float minimumScale)
        {
            label.setJustificationType (justification);

            if (fontHeight > 0.0f)
                label.setFont (juce::Font (fontHeight));

            if (! colour.isTransparent())
                label.setColour (juce::Label::textColourId, colour);

            label.setMinimumHorizontalScale (minimumScale);
        }

        /** A knob's value line: the register's own text, the others as a whole percentage. */
        juce::StringArray generatorPanelKnobValueLines (juce::Slider* knob)
        {
            if (knob == nullptr)
                return {};

            if (knob->getName() == "CHORD:GEN:REGISTER")
                return juce::StringArray (knob->getTextFromValue (knob->getValue()).trim());

            return juce::StringArray (juce::String (juce::roundToInt (knob->getValue())) + "%");
        }
    }

    //==============================================================================
    AlgorithmicGeneratorPanel::View AlgorithmicGeneratorPanel::viewOfTarget (int targetView) noexcept
    {
        switch (targetView)
        {
            case GenerationTarget::chordView:  return View::Chord;
            case GenerationTarget::rhythmView: return View::Rhythm;
            default:                           return View::Melodic;
        }
    }

    int AlgorithmicGeneratorPanel::targetViewOf (View view) noexcept
    {
        switch (view)
        {
            case View::Chord:   return GenerationTarget::chordView;
            case View::Rhythm:  return GenerationTarget::rhythmView;
            case View::Melodic: break;
        }

        return GenerationTarget::melodicView;
    }

    const std::array<AlgorithmicGeneratorPanel::KnobRow, 8>& AlgorithmicGeneratorPanel::generatorKnobTable (View view)
    {
        // The tables are built on the first call and live until the program ends, so the reference
        // returned stays valid. layoutKnobs counts eight rows when it sizes the content, so a
        // change in the number of rows has to be made there too.
        static const std::array<KnobRow, 8> chord { {
            { "CHORD:GEN:FLOW", "flow", "Flow\nmovement vs pedal: low = vamps, high = walking changes" },
            { "CHORD:GEN:SURPRISE", "surprise", "Surprise\nsubstitutions: secondary dominants, tritone subs, modal interchange, borrowed chords" },
            { "CHORD:GEN:RICHNESS", "richness", "Richness\nstacks 7th/9th/11th/13th colour tones" },
            { "CHORD:GEN:SPARSENESS", "sparseness", "Sparseness\nthins voicings: bare fifths, drops the 5th, sheds colour tones, opens the third to a tenth" },
            { "CHORD:GEN:SUSPENSION", "suspension", "Suspension\ntrades the third for a 2nd/4th" },
            { "CHORD:GEN:SMOOTHNESS", "smoothness", "Smoothness - voice leading: how little the voices move from one chord to the next (the gate at playback is the chord length in the left panel)" },
            { "CHORD:GEN:NATURAL", "natural", "Natural\ndamps adventurous choices toward the diatonic field" },
            { "CHORD:GEN:REGISTER", "register", "Register\noctave shift of the root placement" },
        } };

        static const std::array<KnobRow, 8> rhythm { {
            { "RHYTHM:GEN:DENSITY", "density", "Density\nhow many hits per bar the style's rules place" },
            { "RHYTHM:GEN:SYNCOPATION", "syncopation", "Syncopation\npull toward the displaced positions" },
            { "RHYTHM:GEN:SURFACE", "surface", "Surface\nhat, ghost and percussion busyness" },
            { "RHYTHM:GEN:ACCENT", "accent", "Accent\nvelocity contrast and accent patterns" },
            { "RHYTHM:GEN:LOOSENESS", "looseness", "Looseness\ntiming spread (carried once per-voice timing exists)" },
            { "RHYTHM:GEN:POLYMETER", "polymeter", "Polymeter\nodd loop lengths on percussion voices" },
            { "RHYTHM:GEN:MUTATION", "mutation", "Mutation\nthe phrase's change budget (bars beyond the first)" },
            { "RHYTHM:GEN:FILL", "fill", "Fill\nphrase-end fills (bars beyond the first)" },
        } };

        static const std::array<KnobRow, 8> melodic { {
            { "MELODIC:GEN:DENSITY", "density", "Density\nhow many notes a bar the style's rules place" },
            { "MELODIC:GEN:SYNCOPATION", "syncopation", "Syncopation\npull toward the e and a sixteenths" },
            { "MELODIC:GEN:RANGE", "range", "Range\nthe register: narrow around the floor, as written, or with more headroom" },
            { "MELODIC:GEN:MOTION", "motion", "Motion\nroot pedal vs leaps: octaves, sevenths, jumps per bar" },
            { "MELODIC:GEN:REPETITION", "repetition", "Repetition\nhow faithfully bars 2 and on repeat bar 1" },
            { "MELODIC:GEN:SURPRISE", "surprise", "Surprise\nodds of the unexpected note or approach" },
            { "MELODIC:GEN:COUPLING", "coupling", "Coupling\nhow closely the bass sits on the kick" },
            { "MELODIC:GEN:GLIDE", "glide", "Glide\nportamento on leaps and scoops into a phrase (written as slide)" },
        } };

        switch (view)
        {
            case View::Chord:  return chord;
            case View::Rhythm: return rhythm;
            case View::Melodic: break;
        }

        return melodic;
    }

    //==============================================================================
    AlgorithmicGeneratorPanel::DieButton::DieButton (const juce::String& name)
        : juce::DrawableButton (name, juce::DrawableButton::ImageFitted)
    {
        setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
        setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00000000));
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setTitle (name);
    }

    AlgorithmicGeneratorPanel::DieButton::~DieButton()
    {
        onContextMenu = nullptr;
    }

    void AlgorithmicGeneratorPanel::DieButton::mouseDown (const juce::MouseEvent& e)
    {
        // The right press is kept from the base class, so the button never goes down and releasing
        // it does not roll the die. Without a handler the press takes the ordinary way.
        if (e.mods.isRightButtonDown() && onContextMenu)
        {
            onContextMenu();
            return;
        }

        juce::DrawableButton::mouseDown (e);
    }

    //==============================================================================
    AlgorithmicGeneratorPanel::AlgorithmicGeneratorPanel (SelkorEngine& engineToUse)
        : engine (engineToUse),
          fingerprint (engineToUse)
    {
        for (auto& flags : knobUsedFlags)
            flags.fill (true);

        valueDie.onClick = [this] { rollValueDie(); };
        valueDie.onContextMenu = [this] { showValueDieMenu(); };
        gateDie.onClick = [this] { rollGateDie(); };
        addAndMakeVisible (valueDie);
        // Added without being shown: resized turns it on only while two dice are in use and there
        // is room for them.
        addChildComponent (gateDie);

        for (auto* caption : { &valuesCaption, &gateCaption })
        {
            generatorPanelLabel (*caption, juce::Justification::centred, 11.0f, generatorPanelMutedText, 0.7f);
            addChildComponent (*caption);
        }

        generatorPanelLabel (dieTargetLine, juce::Justification::centred, 12.0f, generatorPanelMutedText, 0.7f);
        addChildComponent (dieTargetLine);

        for (auto* label : { &trainingLabel, &temperatureLabel, &sourceLabel, &styleLabel, &flavourLabel, &sectionLabel })
            generatorPanelLabel (*label, juce::Justification::centredLeft, 0.0f, {}, 0.7f);

        addChildComponent (trainingLabel);
        trainingButton.onClick = [this] { showTrainingMenu(); };
        addChildComponent (trainingButton);
        addChildComponent (temperatureLabel);
        temperatureSlider.setTitle ("Temperature");
        temperatureSlider.setLookAndFeel (&sliderLookAndFeel);
        temperatureSlider.setSliderStyle (juce::Slider::LinearBar);
        temperatureSlider.setRange (1.0, 5.0, 0.1);
        temperatureSlider.setNumDecimalPlacesToDisplay (1);
        // With velocity mode on and snapping off, a press does not jump the value to the mouse; a
        // drag changes it by how fast the mouse moves. The last two arguments below leave no
        // modifier key that swaps the mode.
        temperatureSlider.setVelocityBasedMode (true);
        temperatureSlider.setVelocityModeParameters (0.4, 1, 0.09, false, juce::ModifierKeys::noModifiers);
        temperatureSlider.setSliderSnapsToMousePosition (false);
        temperatureSlider.setTooltip ("Temperature\nhow much risk the trained model takes on the next throw. "
                                      "The bottom toolbar's slider is the same value.");
        // The engine's value goes in silently and before the callback is set, so building the
        // panel does not write a temperature back.
        temperatureSlider.setValue (engine.temperature(), juce::dontSendNotification);
        temperatureSlider.onValueChange = [this] { applyPanelTemperature(); };
        addChildComponent (temperatureSlider);

        generatorPanelLabel (automationLine, juce::Justification::centred, 12.0f, generatorPanelMutedText, 0.7f);
        addChildComponent (automationLine);

        generatorPanelLabel (deviationTitle, juce::Justification::centred, 12.0f, generatorPanelMutedText, 0.7f);
        addChildComponent (deviationTitle);

        for (auto& label : deviationLabels)
        {
            generatorPanelLabel (label, juce::Justification::centredRight, 12.0f, {}, 0.7f);
            addChildComponent (label);
        }

        addAndMakeVisible (sourceLabel);
        trainedButton.setTitle ("Trained engine");
        algorithmicButton.setTitle ("Algorithmic engine");

        for (auto* button : { &trainedButton, &algorithmicButton })
        {
            // A click must not flip the lit state by itself: it only asks setSource for a source,
            // 1 for trained and 0 for algorithmic.
            button->setClickingTogglesState (false);
            button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
            addAndMakeVisible (*button);
        }

        trainedButton.setConnectedEdges (juce::Button::ConnectedOnRight);
        algorithmicButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
        trainedButton.onClick = [this] { setSource (1); };
        algorithmicButton.onClick = [this] { setSource (0); };

        refreshDie();

        addAndMakeVisible (styleLabel);
        styleButton.setTitle ("Chord style");
        styleButton.onClick = [this]
        {
            // One button serves three views, so the menu is picked when it is clicked and not when
            // the panel is built.
            const auto view = currentView();
            view == View::Rhythm ? showRhythmStyleMenu() : view == View::Melodic ? showMelodicStyleMenu() : showStyleMenu();
        };
        addAndMakeVisible (styleButton);
        generatorPanelLabel (scaleLine, juce::Justification::centredRight, 0.0f, {}, 0.7f);
        scaleLine.setAlpha (0.6f);
        addChildComponent (scaleLine);
        generatorPanelLabel (storyLabel, juce::Justification::topLeft, 12.0f, generatorPanelMutedText, 1.0f);
        addAndMakeVisible (storyLabel);

        setUpStyleActionButton (saveIcon, "menu-save");
        setUpStyleActionButton (deleteIcon, "menu-remove");
        setUpStyleActionButton (resetIcon, "menu-reset");
        setUpStyleActionButton (reloadIcon, "menu-restore");
        saveIcon.onClick = [this] { showSaveDialog(); };
        deleteIcon.onClick = [this] { showDeleteDialog(); };
        resetIcon.onClick = [this] { resetToFactory(); };
        reloadIcon.onClick = [this] { reloadStyles(); };

        for (auto* icon : getStyleIcons())
            addAndMakeVisible (*icon);

        addChildComponent (flavourLabel);
        flavourButton.setTitle ("Chord style flavour");
        flavourButton.onClick = [this]
        {
            const auto view = currentView();
            view == View::Rhythm ? showRhythmFlavourMenu() : view == View::Melodic ? showMelodicFlavourMenu() : showFlavourMenu();
        };
        addChildComponent (flavourButton);
        addChildComponent (sectionLabel);
        sectionButton.setTitle ("Section");
        sectionButton.onClick = [this] { showSectionMenu(); };
        addChildComponent (sectionButton);

        fingerprint.setTooltip ("Abstract Impression\nWhat this style does, drawn from the generator itself; "
                                "context menu to save it as SVG.");
        addChildComponent (fingerprint);
        generatorPanelLabel (impressionLabel, juce::Justification::centredLeft, 0.0f, {}, 0.7f);
        addChildComponent (impressionLabel);

        knobsViewport.setScrollBarsShown (true, false);
        // False leaves ownership with the panel: the three contents are members, and the viewport
        // only points at one of them at a time.
        knobsViewport.setViewedComponent (&chordKnobs, false);
        addAndMakeVisible (knobsViewport);
        attachKnobs();

        refreshChordBody();
        startTimerHz (20);
    }

    AlgorithmicGeneratorPanel::~AlgorithmicGeneratorPanel()
    {
        stopTimer();

        // The knobs let go of their look before any member is destroyed, as a component must not
        // be left pointing at a look that has gone.
        for (auto* content : { &chordKnobs, &rhythmKnobs, &melodicKnobs })
            for (auto& knob : content->getKnobs())
                knob->setLookAndFeel (nullptr);

        // Attachments before their sliders: they talk to them while they go.
        for (auto& row : knobAttachments)
            for (auto& attachment : row)
                attachment.reset();

        for (size_t slot = 0; slot < deviationControls.size(); ++slot)
            clearDeviationSlot (slot);

        temperatureSlider.setLookAndFeel (nullptr);
        knobsViewport.setViewedComponent (nullptr, false);
    }

    AlgorithmicGeneratorPanel::KnobsContent& AlgorithmicGeneratorPanel::getKnobsContent (View view) noexcept
    {
        switch (view)
        {
            case View::Chord:  return chordKnobs;
            case View::Rhythm: return rhythmKnobs;
            case View::Melodic: break;
        }

        return melodicKnobs;
    }

    //==============================================================================
    AlgorithmicGeneratorPanel::View AlgorithmicGeneratorPanel::currentView() const
    {
        const auto& values = engine.cachedValues();

        // The chord flag is asked first and wins if the rhythm flag is set too; melodic is what
        // remains when both are 0.
        if (loadCached (values.showChord) != 0)
            return View::Chord;

        if (loadCached (values.showRhythm) != 0)
            return View::Rhythm;

        return View::Melodic;
    }

    bool AlgorithmicGeneratorPanel::isMelodicView() const
    {
        return currentView() == View::Melodic;
    }

    juce::Colour AlgorithmicGeneratorPanel::sequencerColour (View view) const
    {
        switch (view)
        {
            case View::Chord:  return selkor::palette::chord;
            case View::Rhythm: return selkor::palette::rhythm;
            case View::Melodic: break;
        }

        return juce::Colour (0xffff0000);
    }

    bool AlgorithmicGeneratorPanel::shownSourceIsTrained (View view) const
    {
        switch (view)
        {
            case View::Chord:  return engine.chordSourceIsTrained();
            case View::Rhythm: return engine.rhythmSourceIsTrained();
            case View::Melodic: break;
        }

        return engine.melodicSourceIsTrained();
    }

    //==============================================================================
    int AlgorithmicGeneratorPanel::dieSize (int f, int t, bool useGateDie) noexcept
    {
        // Three fifths of the width or a third of the height, whichever is less, up to 140, then
        // 65 percent of that: 200 wide and 600 high give min (120, 200) = 120 and so 78. With two
        // dice each is 72 percent of it, 56. The divisions cut fractions off, and no die exceeds
        // 91.
        auto side = juce::jmin (f * 3 / 5, t / 3);
        side = juce::jmin (side, 140) * 65 / 100;
        return side * (useGateDie ? 72 : 100) / 100;
    }

    int AlgorithmicGeneratorPanel::storyHeight (int textHeight, int lineHeight, int freeHeight) noexcept
    {
        // The text gets 6 px of air, at least one line and at most eight, and then no more than
        // half the free height unless a line is more. With lines of 14, a text of 30 wants 36:
        // with 200 free it gets 36, with 50 free 25. An empty text still asks for one line.
        const auto wanted = juce::jlimit (lineHeight, 8 * lineHeight, textHeight + 6);
        return juce::jmax (0, juce::jmin (freeHeight, wanted, juce::jmax (lineHeight, freeHeight / 2)));
    }

    int AlgorithmicGeneratorPanel::impressionHeight (int freeHeight) noexcept
    {
        // Too little room gives the picture up altogether, so the knobs and the story get it.
        // Above that it is a third, held between 64 and 150: 124 free gives 64, 300 gives 100 and
        // 600 gives 150.
        if (freeHeight <= 123)
            return 0;

        return juce::jmin (freeHeight, juce::jlimit (64, 150, freeHeight / 3));
    }

    int AlgorithmicGeneratorPanel::storyTextHeight() const
    {
        if (storyLabel.getText().isEmpty())
            return 0;

        juce::AttributedString text;
        text.append (storyLabel.getText(), storyLabel.getFont());
        juce::TextLayout layout;
        // The width is held at 40 or more, so that a narrow or not yet sized panel does not wrap
        // the text in a column of no width.
        layout.createLayout (text, (float) juce::jmax (40, getWidth() - 20));
        return juce::roundToInt (layout.getHeight());
    }

    //==============================================================================
    void AlgorithmicGeneratorPanel::applyModeVisibility()
    {
        const auto view = currentView();
        const auto algorithmicBody = ! deviationMode && ! trainedMode && ! automationMode;

        for (auto* c : std::initializer_list<juce::Component*> { &styleLabel, &styleButton })
            c->setVisible (algorithmicBody);

        scaleLine.setVisible (algorithmicBody && view == View::Chord);
        storyLabel.setVisible (! deviationMode && ! automationMode);
        knobsViewport.setVisible (algorithmicBody);

        for (auto* icon : getStyleIcons())
            icon->setVisible (algorithmicBody);

        // This only hides. When the algorithmic body is shown, the flavour and section rows keep
        // the visibility they already have, and resized decides over the picture and its caption
        // from the room left.
        if (! algorithmicBody)
        {
            for (auto* c : std::initializer_list<juce::Component*> { &flavourLabel, &flavourButton, &sectionLabel,
                                                                     &sectionButton, &fingerprint, &impressionLabel })
                c->setVisible (false);
        }

        // The viewport follows the view here, before layoutKnobs sizes the content of that same
        // view; otherwise the size would go to a content that is not shown.
        if (knobsViewport.getViewedComponent() != &getKnobsContent (view))
            knobsViewport.setViewedComponent (&getKnobsContent (view), false);

        const auto trainedRows = trainedMode && ! deviationMode;

        for (auto* c : std::initializer_list<juce::Component*> { &trainingLabel, &trainingButton,
                                                                 &temperatureLabel, &temperatureSlider })
            c->setVisible (trainedRows);

        automationLine.setVisible (automationMode && ! deviationMode);

        const auto sourceRow = ! deviationMode && ! automationMode;

        for (auto* c : std::initializer_list<juce::Component*> { &sourceLabel, &trainedButton, &algorithmicButton })
            c->setVisible (sourceRow);

        deviationTitle.setVisible (deviationMode);

        for (size_t i = 0; i < deviationControls.size(); ++i)
        {
            const auto shown = deviationMode && deviationSlotExists (i);

            if (auto* control = deviationControls[i].get())
                control->setVisible (shown);

            if (auto* canvas = deviationAlternatives[i].get())
                canvas->setVisible (shown);

            deviationLabels[i].setVisible (shown);
        }
    }

    void AlgorithmicGeneratorPanel::placeLabelledRow (juce::Label& label, juce::Component& control,
                                                      juce::Rectangle<int> row, int labelWidth)
    {
        label.setBounds (row.withWidth (labelWidth));
        // The control is 2 px shorter at the top and at the bottom: 22 in a full row of 26. A row
        // squeezed below 4 px gives height 0, not a negative one.
        control.setBounds (row.withTrimmedLeft (labelWidth).withTrimmedTop (2).withHeight (juce::jmax (0, row.getHeight() - 4)));
    }

    void AlgorithmicGeneratorPanel::layoutKnobs (juce::Rectangle<int> area)
    {
        knobsViewport.setBounds (area);
        auto& content = getKnobsContent (currentView());
        // Eight rows of 26 need 208 px, so from 208 up there is no scroll bar to leave room for.
        // An area 150 high scrolls a content of 208; one 300 high stretches the content to 300.
        const auto scrollBar = area.getHeight() > 207 ? 0 : knobsViewport.getScrollBarThickness();
        content.setSize (juce::jmax (0, area.getWidth() - scrollBar), juce::jmax (area.getHeight(), 8 * generatorPanelRowHeight));
    }

    void AlgorithmicGeneratorPanel::resized()
    {
        ++counts.layouts;
        // Visibility is settled before anything is placed, because steps below ask isVisible and
        // give no row to a hidden part.
        applyModeVisibility();

        const auto left = 6;
        // f is the width between margins of 6 px; y is the next free row and t the height still
        // free, with 4 px kept at the top and at the bottom.
        const auto f = juce::jmax (0, getWidth() - 12);
        auto y = 4;
        auto t = juce::jmax (0, getHeight() - 8);

        const auto take = [&y, &t] (int wanted)
        {
            // Never gives out more than is left: with 10 px free, a wish for 26 gets 10 and the
            // next gets 0. In a low panel the last rows shrink to nothing instead of running past
            // its edge.
            const auto height = juce::jlimit (0, t, wanted);
            const auto top = y;
            y += height;
            t -= height;
            return top;
        };

        const auto fullRow = [&] (int wanted)
        {
            const auto height = juce::jlimit (0, t, wanted);
            return juce::Rectangle<int> (left, take (height), f, height);
        };

        // The die, and the gate die beside it when it is in use.
        const auto side = dieSize (f, t, twoDice);
        // A die of 28 px or less is dropped and its height goes to the rows below. With enough
        // height and one die, 75 px of inner width give 29 and show it, 74 give 28 and hide it.
        const auto dieShown = side > 28;
        valueDie.setVisible (dieShown);
        const auto gateShown = twoDice && dieShown;

        for (auto* c : std::initializer_list<juce::Component*> { &gateDie, &valuesCaption, &gateCaption })
            c->setVisible (gateShown);

        if (dieShown)
        {
            const auto rowHeight = juce::jmin (t, side + 6);
            const auto rowTop = take (rowHeight);
            // The die sits 4 px below the middle of its row, so its foot reaches 1 px into the gap
            // taken after it: for a side of 78 the row is 84 high and the die runs from 7 to 85.
            const auto dieTop = rowTop + (rowHeight - side) / 2 + 4;

            if (gateShown)
            {
                // The two dice and the 10 px between them are centred as one block. With f = 200
                // and a side of 56 the block is 122 wide and starts at 45, which puts the gate die
                // at 111.
                const auto pairLeft = left + (f - (2 * side + 10)) / 2;
                valueDie.setBounds (pairLeft, dieTop, side, side);
                gateDie.setBounds (pairLeft + side + 10, dieTop, side, side);
                take (4);
                const auto captions = fullRow (14);
                valuesCaption.setBounds (pairLeft, captions.getY(), side, captions.getHeight());
                gateCaption.setBounds (pairLeft + side + 10, captions.getY(), side, captions.getHeight());
            }
            else
            {
                valueDie.setBounds (left + (f - side) / 2, dieTop, side, side);
            }

            take (4);
        }

        if (dieTargetLine.isVisible())
            dieTargetLine.setBounds (fullRow (16));

        // Deviation is tested here as well because it wins when both flags are set; the branch
        // below then lays out its rows.
        if (automationMode && ! deviationMode)
        {
            automationLine.setBounds (fullRow (18));
            repaint();
            return;
        }

        if (deviationMode)
        {
            deviationTitle.setBounds (fullRow (18));
            take (4);
            // The controls take two fifths of the width, but at least 38 px, and never more than
            // there is. With f = 188 that is 75: a control runs 73 px from 120, and the label is
            // 110 wide, ending 3 px short of the control column.
            const auto k = juce::roundToInt (juce::jmax (0.4 * f, 38.0));
            const auto c = juce::jmin (f, k);

            for (size_t i = 0; i < deviationControls.size(); ++i)
            {
                if (! deviationSlotExists (i))
                    continue;

                const auto row = fullRow (generatorPanelRowHeight);
                const juce::Rectangle<int> controlArea (left + f - c + 1, row.getY() + 2, juce::jmax (0, c - 2),
                                                        juce::jmax (0, row.getHeight() - 4));

                if (auto* control = deviationControls[i].get())
                    control->setBounds (controlArea);
                else if (auto* canvas = deviationAlternatives[i].get())
                    canvas->setBounds (controlArea);

                deviationLabels[i].setBounds (left, row.getY(), f - c - juce::jmin (f - c, 3), row.getHeight());
            }

            repaint();
            return;
        }

        // Source row: the label column, then the two buttons sharing the rest, overlapping by 1 px.
        const auto labelColumn = juce::jmin (f / 3, 52);
        {
            const auto row = fullRow (generatorPanelRowHeight);
            const auto rest = f - labelColumn;
            sourceLabel.setBounds (row.withWidth (labelColumn));
            const auto buttonTop = row.getY() + 2;
            const auto buttonHeight = juce::jmax (0, row.getHeight() - 4);
            trainedButton.setBounds (left + labelColumn, buttonTop, rest / 2, buttonHeight);
            // Moving 1 px left lets the two borders fall on each other, and the width is counted
            // from the right edge so that an odd pixel is not lost. With f = 188 the label has 52,
            // the trained button runs from 58 to 126 and the algorithmic one from 125 to 194.
            const auto algorithmicLeft = trainedButton.getRight() - 1;
            algorithmicButton.setBounds (algorithmicLeft, buttonTop, left + f - algorithmicLeft, buttonHeight);
        }

        if (trainedMode)
        {
            placeLabelledRow (trainingLabel, trainingButton, fullRow (generatorPanelRowHeight), labelColumn);
            placeLabelledRow (temperatureLabel, temperatureSlider, fullRow (generatorPanelRowHeight), labelColumn);
            // applyModeVisibility left the story shown, since it looks only at the deviation and
            // automation flags; the trained body has no place for it.
            storyLabel.setVisible (false);
            repaint();
            return;
        }

        placeLabelledRow (styleLabel, styleButton, fullRow (generatorPanelRowHeight), labelColumn);

        if (flavourButton.isVisible())
            placeLabelledRow (flavourLabel, flavourButton, fullRow (generatorPanelRowHeight), labelColumn);

        if (sectionButton.isVisible())
            placeLabelledRow (sectionLabel, sectionButton, fullRow (generatorPanelRowHeight), labelColumn);

        if (currentView() == View::Chord)
            scaleLine.setBounds (fullRow (18));

        {
            const auto row = fullRow (22);
            layoutStyleActions ({ left, row.getY() + 1, f, juce::jmax (0, row.getHeight() - 2) });
        }

        take (4);
        // From here the layout works upwards: y and t stay put while bottom moves up past the
        // picture, its caption and the story, and the knobs get what remains. With 300 free, a
        // picture of 100, a caption of 14 and 2, a story of 36 and a gap of 4 leave the knobs 144.
        const auto free = t;
        const auto knobsTop = y;
        auto bottom = y + t;

        const auto impression = impressionHeight (free);
        fingerprint.setVisible (impression > 0);
        impressionLabel.setVisible (impression > 0);

        if (impression > 0)
        {
            fingerprint.setBounds (left, bottom - impression, f, impression);
            bottom -= impression;
            const auto labelHeight = juce::jmin (bottom - knobsTop, 14);
            impressionLabel.setBounds (left, bottom - labelHeight, f, labelHeight);
            bottom -= labelHeight + juce::jmin (bottom - labelHeight - knobsTop, 2);
        }

        const auto line = juce::roundToInt (storyLabel.getFont().getHeight() * 1.2f);
        const auto story = juce::jmin (bottom - knobsTop, storyHeight (storyTextHeight(), line, free));
        storyLabel.setBounds (left, bottom - story, f, story);
        bottom -= story;
        bottom -= juce::jmin (bottom - knobsTop, 4);

        layoutKnobs ({ left, knobsTop, f, juce::jmax (0, bottom - knobsTop) });
        repaint();
    }

    void AlgorithmicGeneratorPanel::layOutAndRepaint()
    {
        // Called directly because a change of view or mode leaves the bounds as they are, and the
        // framework calls resized only when the size changes. It ends in a repaint on every path.
        resized();
    }

    void AlgorithmicGeneratorPanel::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff000000));
    }

    bool AlgorithmicGeneratorPanel::bodyInputsChanged()
    {
        const auto reloads = engine.styleLoader != nullptr ? engine.styleLoader->reloadGeneration() : 0u;
        const auto flag = [] (bool on) { return juce::String (on ? "a" : "t"); };
        const auto trained = [] (bool on) { return juce::String (on ? "1" : "0"); };

        juce::StringArray parts;
        parts.add (juce::String (engine.editCount().load()));
        parts.add (juce::String (reloads));
        parts.add (juce::String (engine.chordGenre()));
        parts.add (juce::String (engine.styleRegenerationCount()));
        parts.add (juce::String (engine.bulkChangeCount()));
        parts.add (flag (knobsLive (View::Chord)) + flag (knobsLive (View::Rhythm)) + flag (knobsLive (View::Melodic)));
        parts.add (trained (engine.rhythmSourceIsTrained()) + trained (engine.melodicSourceIsTrained())
                   + trained (engine.chordSourceIsTrained()));
        // The separator keeps neighbouring counts apart: 1 and 23 give "1|23", while 12 and 3 give
        // "12|3".
        const auto key = parts.joinIntoString ("|");

        ++ticksSinceRebuild;

        // The answer is used up by asking: the new key and a count of 0 are stored at once, so a
        // second call in the same tick would normally say no. The tick limit rebuilds now and then
        // even if no counter has moved.
        if (key != refreshKey || ticksSinceRebuild >= generatorPanelBodyTicks)
        {
            refreshKey = key;
            ticksSinceRebuild = 0;
            return true;
        }

        return false;
    }

    void AlgorithmicGeneratorPanel::refresh()
    {
        const auto view = currentView();
        // The flags are set here as well, so the next tick does not take this view for a change
        // and lay out again.
        shownChord = view == View::Chord;
        shownRhythm = view == View::Rhythm;
        shownMelodic = view == View::Melodic;
        bodyKey.clear();

        refreshSourceSwitch();
        refreshDie();

        if (view == View::Rhythm)
        {
            refreshRhythmBody();
        }
        else if (view == View::Melodic)
        {
            refreshMelodicBody();
        }
        else
        {
            refreshChordKnobs();
            refreshChordBody();
        }

        // Last, because resized measures the story text and asks which optional rows are visible,
        // and so must see them as the body refresh left them.
        layOutAndRepaint();
    }

    void AlgorithmicGeneratorPanel::timerCallback()
    {
        // Knob values are re-read only when one of the two counters differs from the one
        // remembered, not at every tick.
        if (engine.styleRegenerationCount() != cachedStyleRegenerations
            || engine.bulkChangeCount() != cachedUserVisibleChanges)
            rereadKnobValues();

        const auto view = currentView();
        const auto chord = view == View::Chord, rhythm = view == View::Rhythm, melodic = view == View::Melodic;

        if (chord != shownChord || rhythm != shownRhythm || melodic != shownMelodic)
        {
            shownChord = chord;
            shownRhythm = rhythm;
            shownMelodic = melodic;
            bodyKey.clear();
            // An emptied key can never equal a built one, which holds separators, so
            // bodyInputsChanged answers true in this same tick and the new view's body is filled
            // at once.
            refreshKey.clear();
            layOutAndRepaint();
        }

        refreshSourceSwitch();
        refreshDie();

        // The rhythm and melodic views leave by the return below. The chord view goes on instead:
        // it refreshes its knobs at each tick, before its body, and settles them at the end.
        if (rhythm || melodic)
        {
            if (bodyInputsChanged())
            {
                if (rhythm)
                    refreshRhythmBody();
                else
                    refreshMelodicBody();
            }

            fingerprint.poll();
            refreshKnobUse (view);
            return;
        }

        refreshChordKnobs();

        if (bodyInputsChanged())
            refreshChordBody();

        fingerprint.poll();
        settleKnobs (View::Chord);
    }

    //==============================================================================
    void AlgorithmicGeneratorPanel::registerHoverBubbles (HoverBubbleManager& manager)
    {
        // All three contents are registered, not just the shown one, so changing the view needs no
        // new registration.
        for (auto view : { View::Chord, View::Rhythm, View::Melodic })
        {
            auto& content = getKnobsContent (view);
            // The callbacks hold weak pointers, since the manager may keep them longer than the
            // panel lives; with the part gone they answer with empty info or no lines.
            juce::Component::SafePointer<KnobsContent> safeContent (&content);
            manager.registerComponent (content, [safeContent] (juce::Point<int> point)
            {
                return safeContent != nullptr ? safeContent->bubbleAt (point) : HoverBubbleManager::Info {};
            }, false);

            for (auto& knob : content.getKnobs())
            {
                juce::Component::SafePointer<MacroTarget> safeKnob (knob.get());
                manager.registerValue (*knob, [safeKnob] { return generatorPanelKnobValueLines (safeKnob.getComponent()); });
            }
        }

        juce::Component::SafePointer<juce::Slider> safeTemperature (&temperatureSlider);
        manager.registerValue (temperatureSlider, [safeTemperature]
        {
            return safeTemperature != nullptr ? juce::StringArray (juce::String (safeTemperature->getValue(), 1))
                                              : juce::StringArray();
        });

        for (auto* button : { &flavourButton, &sectionButton, &trainingButton })
        {
            juce::Component::SafePointer<juce::TextButton> safeButton (button);
            manager.registerValue (*button, [safeButton]
            {
                if (safeButton == nullptr || safeButton->getButtonText().isEmpty())
                    return juce::StringArray();

                return juce::StringArray (safeButton->getButtonText());
            });
        }
    }

    void AlgorithmicGeneratorPanel::parentHierarchyChanged()
    {
        // The panel has no parent while it is being built, so the editor and its bubble manager
        // can be looked up only once it has been put into one; without either, nothing is
        // registered.
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            if (auto* manager = hoverBubblesOf (*editor))
                registerHoverBubbles (*manager);
    }
}
