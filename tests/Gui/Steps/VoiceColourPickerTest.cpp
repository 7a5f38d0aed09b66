/*
 * Checks how a rhythm voice or a single step gets its colour, through the hue menus and the picker
 * with its ring, swatches and colour bar. Menus are captured instead of being used on screen, and
 * rows are picked or mouse events sent straight to the components. The outcome is read from the
 * engine's hues, its toasts and undo actions, and from the painted pixels. Clicks and menu picks
 * take effect only once the message loop has run, while ring presses and drags act at once. Toasts
 * and undo history are emptied before the steps whose effects are counted.
 */
#include "Gui/Steps/VoiceColourPicker.h"

#include "Engine/Undo/TransactionName.h"
#include "Support/MessageLoop.h"
#include "Support/RhythmGridFixture.h"

#include <cmath>

namespace
{
    using Gui::RhythmPanel;
    using Gui::VoiceColourPicker;
    using selkor::test::MenuCapture;
    namespace mouse = selkor::test::mouse;

    /** The point at a hue on a ring around a centre. */
    juce::Point<float> onRing (juce::Point<float> centre, float radius, int hue)
    {
        // Hue 0 is at the top and hues run clockwise, as y grows downwards: hue 90 lies at
        // (radius, 0) from the centre, directly to the right.
        const auto angle = juce::degreesToRadians ((float) hue);
        return centre + juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle));
    }

    class VoiceColour : public selkor::test::RhythmGridFixture
    {
    protected:
        MenuCapture capture;

        void SetUp() override { makeGrid (3); }

        // Shows the menu through the application's own menu call, which the capture records, and
        // returns the record. Ticks belong to the menu as it was built, so the tests build a new
        // one after each colour change.
        selkor::test::ShownMenu& shownHueMenu (juce::PopupMenu menu)
        {
            selkor::menu::show (menu, {}, selkor::menu::Trigger::anchored, {});
            return capture.last();
        }

        /** The hue ring item of a captured hue menu at its ideal size. */
        juce::PopupMenu::CustomComponent& ringOf (selkor::test::ShownMenu& shown)
        {
            const auto* row = shown.row ("Hue ring");
            EXPECT_NE (row, nullptr);
            auto* ring = row->item->customComponent.get();
            int w = 0, h = 0;
            // The ring gets its ideal size by hand, because the tests work out click positions
            // from its bounds.
            ring->getIdealSize (w, h);
            ring->setSize (w, h);
            return *ring;
        }

        juce::Image shootPicker (VoiceColourPicker& picker, const juce::String& caseName)
        {
            const auto image = selkor::test::snapshotOf (picker);
            EXPECT_TRUE (selkor::test::writePng (image, selkor::test::artefactFileFor (caseName)));
            return image;
        }

        // Takes the waiting toasts as "kind title: message" and leaves none behind, so a second
        // call reports only what came after the first.
        juce::StringArray toastTitles()
        {
            juce::StringArray titles;
            for (const auto& toast : engine.takeToasts())
                titles.add (juce::String (toast.kind) + " " + toast.title + ": " + toast.message);
            return titles;
        }
    };
}

// The order counts as well as the values: the picker's swatches follow it, shifted by one for the
// family swatch in front.
TEST_F (VoiceColour, ThePresetsNameTheFamilyAndPartHues)
{
    struct Row { const char* name; int hue; };
    const Row expected[] { { "Kicks", 78 }, { "Snares", 96 }, { "Toms", 112 }, { "Percussion", 140 }, { "Hats", 158 },
                           { "Cymbals", 174 }, { "Rhythm green", 125 }, { "Rhythm, algorithmic", 60 },
                           { "Melodic A red", 0 }, { "Melodic A, algorithmic", 15 }, { "Melodic B blue", 240 },
                           { "Melodic B, algorithmic", 190 }, { "Chord violet", 268 }, { "Chord, algorithmic", 305 } };

    const auto& presets = Gui::familyColourPresets();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (presets[i].name, expected[i].name);
        EXPECT_EQ (presets[i].hue, expected[i].hue);
    }
}

TEST_F (VoiceColour, TheHueMenuAndThePickerBarNameTheVoicesColour)
{
    // Without a hue of its own the voice takes its family's colour, so the Family row is the
    // ticked one.
    ASSERT_FALSE (engine.voiceHasOwnHue (0));
    auto& family = shownHueMenu (RhythmPanel::buildColourMenu (engine, 0, {}));
    shootMenu (family, "family");
    EXPECT_TRUE (family.row ("Family")->ticked);
    EXPECT_FALSE (family.row ("Hats")->ticked);

    VoiceColourPicker picker (engine, 0, {});
    EXPECT_EQ (Gui::hueDisplayName (engine, 0), "Family");
    auto image = shootPicker (picker, "picker-family");
    const auto marker = onRing (picker.ringCentre(), VoiceColourPicker::markerRadius, engine.getVoiceHue (0));
    // For a family colour the marker is only an outline: its middle is not white, but some
    // near-white pixels must lie in the 24 pixel square around it.
    EXPECT_NE (selkor::test::pixelAt (image, (int) marker.x, (int) marker.y).getARGB(), 0xffffffff) << "an outlined marker";
    EXPECT_GT (selkor::test::countPixelsNear (image, juce::Rectangle<int> (24, 24).withCentre (marker.toInt()), juce::Colours::white, 20), 4);

    // 158 is the hue of the Hats preset, so the voice is now named after the preset and the marker
    // is filled white.
    ASSERT_TRUE (engine.setVoiceHue (0, 158));
    auto& hats = shownHueMenu (RhythmPanel::buildColourMenu (engine, 0, {}));
    EXPECT_FALSE (hats.row ("Family")->ticked);
    EXPECT_TRUE (hats.row ("Hats")->ticked);
    EXPECT_EQ (Gui::hueDisplayName (engine, 0), "Hats");
    // The same picker as before the change, which shows that it keeps up with the engine.
    image = shootPicker (picker, "picker-hats");
    const auto filled = onRing (picker.ringCentre(), VoiceColourPicker::markerRadius, 158);
    EXPECT_EQ (selkor::test::pixelAt (image, (int) filled.x, (int) filled.y).getARGB(), 0xffffffff) << "a filled marker";

    // No preset has hue 201, so the name falls back to the number.
    ASSERT_TRUE (engine.setVoiceHue (0, 201));
    EXPECT_EQ (Gui::hueDisplayName (engine, 0), "Hue 201");
}

TEST_F (VoiceColour, ThePickerLaysOutItsFifteenSwatchesAndColourBar)
{
    VoiceColourPicker picker (engine, 1, {});
    picker.resized();
    // The family swatch and the 14 presets. Fifteen swatches of 22 pixels take 330, which with 8
    // at either side gives the width of 346. The colour bar ends at 246 + 26 = 272, leaving the
    // same 8 below.
    EXPECT_EQ (picker.swatchCount(), 15);
    EXPECT_EQ (picker.getWidth(), 346);
    EXPECT_EQ (picker.getHeight(), 280);
    EXPECT_EQ (picker.swatch (0).getBounds(), juce::Rectangle<int> (8, 8, 22, 22));
    EXPECT_EQ (picker.swatch (14).getRight(), 346 - 8) << "the row is centred";
    EXPECT_EQ (picker.colourBarArea(), juce::Rectangle<int> (8, 246, 330, 26));
    EXPECT_EQ (picker.getTitle(), "Voice colour");
    EXPECT_EQ ((int) picker.getProperties()["selkorContextRoute"], 1);

    // The swatches apply their hues; the family swatch gives the voice its family colour back.
    picker.swatch (5).triggerClick();
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (engine.getVoiceHue (1), 158);
    picker.swatch (0).triggerClick();
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_FALSE (engine.voiceHasOwnHue (1));
    shootPicker (picker, "swatches");
}

// Hue 40 lies in a band that the engine refuses for voices. On both rings a press there is ignored
// without even a toast, unlike applyHue() called with notice.
TEST_F (VoiceColour, TheAccentBandOnEitherRingDoesNothing)
{
    VoiceColourPicker picker (engine, 0, {});
    auto& shown = shownHueMenu (RhythmPanel::buildColourMenu (engine, 0, {}));
    auto& ring = ringOf (shown);
    const auto ringCentre = ring.getLocalBounds().toFloat().getCentre();
    // About 62.4 pixels from the centre, which is on the coloured band of the menu's ring; the
    // click at hue 200 below shows that this radius does choose a hue.
    const auto ringMiddle = 0.79f * (85.0f - 6.0f);
    engine.takeToasts();
    engine.undoManager.clearUndoHistory();

    // The menu's ring acts when the button is released, the picker when it is pressed.
    ring.mouseUp (mouse::eventAt (ring, onRing (ringCentre, ringMiddle, 40)));
    picker.mouseDown (mouse::eventAt (picker, onRing (picker.ringCentre(), VoiceColourPicker::markerRadius, 40)));
    EXPECT_FALSE (engine.voiceHasOwnHue (0));
    EXPECT_TRUE (toastTitles().isEmpty());
    EXPECT_TRUE (undoActions().isEmpty());

    // Elsewhere on the menu's ring a click applies the hue under it.
    ring.mouseUp (mouse::eventAt (ring, onRing (ringCentre, ringMiddle, 200)));
    EXPECT_EQ (engine.getVoiceHue (0), 200);
    EXPECT_TRUE (engine.voiceHasOwnHue (0));

    // Inside the hole and outside the ring nothing is chosen.
    ring.mouseUp (mouse::eventAt (ring, ringCentre));
    // The corner of the component lies beyond the ring's outer edge.
    ring.mouseUp (mouse::eventAt (ring, { 1.0f, 1.0f }));
    EXPECT_EQ (engine.getVoiceHue (0), 200);
    selkor::test::saveSnapshot (ring, "menu-ring");
}

TEST_F (VoiceColour, ARefusedHueToastsTheEnginesReason)
{
    juce::String reason;
    // Asks the engine directly for its reason, so the expected toast follows the engine's wording.
    ASSERT_FALSE (engine.setVoiceHue (0, 40, &reason));
    ASSERT_TRUE (reason.isNotEmpty());
    // Drops whatever is waiting, so the next list holds only the picker's toast.
    engine.takeToasts();

    VoiceColourPicker picker (engine, 0, {});
    EXPECT_FALSE (picker.applyHue (40, true));
    EXPECT_EQ (toastTitles(), juce::StringArray ({ "2 Colour not changed: " + reason }));
    EXPECT_FALSE (picker.applyHue (40, false));
    EXPECT_TRUE (toastTitles().isEmpty()) << "without notice no toast";

    // A step the pattern does not have: the step menu's colour rows toast the refusal.
    juce::String stepReason;
    // Hue 158 is one the engine accepts, so the refusal comes from step 20 and not from the hue.
    // Picking Hats below asks for the same hue and must give the same reason.
    ASSERT_FALSE (engine.setStepHue (0, 20, 158, &stepReason));
    auto& shown = shownHueMenu (RhythmPanel::buildHitColourMenu (engine, 0, 20, {}));
    ASSERT_TRUE (capture.pick (shown, "Hats"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (toastTitles(), juce::StringArray ({ "2 Colour not changed: " + stepReason }));
}

TEST_F (VoiceColour, ADragAlongThePickerRingChangesTheHueStepByStep)
{
    // Declared before the picker, whose callback refers to it, so it outlives the picker.
    int changes = 0;
    VoiceColourPicker picker (engine, 2, [&changes] { ++changes; });
    const auto centre = picker.ringCentre();
    const auto r = VoiceColourPicker::markerRadius;
    engine.takeToasts();
    engine.undoManager.clearUndoHistory();

    const auto down = onRing (centre, r, 100);
    picker.mouseDown (mouse::eventAt (picker, down));
    // The press applies 100 and the drags 110, 120 and 130; the repeated 120 changes nothing. With
    // the 140 below that makes five changes, each with its own callback and undo action.
    for (const auto hue : { 110, 120, 120, 130 })
        picker.mouseDrag (mouse::eventAt (picker, onRing (centre, r, hue), juce::ModifierKeys::leftButtonModifier, 1, down, true));
    // Past the ring's edge the direction still picks the hue.
    picker.mouseDrag (mouse::eventAt (picker, onRing (centre, 130.0f, 140), juce::ModifierKeys::leftButtonModifier, 1, down, true));

    EXPECT_EQ (engine.getVoiceHue (2), 140);
    EXPECT_EQ (changes, 5);
    EXPECT_TRUE (toastTitles().isEmpty());
    EXPECT_EQ (undoActions(), juce::StringArray ({ "rhythm-voice-hue", "rhythm-voice-hue", "rhythm-voice-hue",
                                                   "rhythm-voice-hue", "rhythm-voice-hue" }));
    shootPicker (picker, "dragged-to-140");

    // A press off the ring, then a drag across it: nothing.
    engine.undoManager.clearUndoHistory();
    // Whether a drag may choose hues is settled by where it began. This one starts in the hole, so
    // crossing the ring at 250 has no effect.
    const auto off = centre;
    picker.mouseDown (mouse::eventAt (picker, off));
    picker.mouseDrag (mouse::eventAt (picker, onRing (centre, r, 250), juce::ModifierKeys::leftButtonModifier, 1, off, true));
    EXPECT_EQ (engine.getVoiceHue (2), 140);
    EXPECT_TRUE (undoActions().isEmpty());
}

TEST_F (VoiceColour, AStepBackOnItsVoiceColourPaintsAsBefore)
{
    // Set before the first picture, so that the step's colour is all that changes between the
    // pictures.
    engine.setRhythmStepTrig (0, 2, true);
    const auto before = shoot ("voice-hue");

    ASSERT_TRUE (capture.pick (shownHueMenu (RhythmPanel::buildHitColourMenu (engine, 0, 2, {})), "Melodic B blue"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (engine.getStepHue (0, 2), 240);
    // A new menu, since the one just used still carries the ticks from before the pick.
    auto& own = shownHueMenu (RhythmPanel::buildHitColourMenu (engine, 0, 2, {}));
    EXPECT_TRUE (own.row ("Melodic B blue")->ticked);
    EXPECT_FALSE (own.row ("Voice")->ticked);
    const auto blue = shoot ("step-blue");
    EXPECT_GT (selkor::test::countDifferingPixels (before, blue), 50);

    ASSERT_TRUE (capture.pick (shownHueMenu (RhythmPanel::buildHitColourMenu (engine, 0, 2, {})), "Voice"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    // -1 means the step has no hue of its own and follows its voice.
    EXPECT_EQ (engine.getStepHue (0, 2), -1);
    // Not one pixel may differ, so nothing of the blue is left behind.
    EXPECT_EQ (selkor::test::countDifferingPixels (before, shoot ("back-to-voice")), 0);
}
