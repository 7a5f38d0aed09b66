/*
 * Gives the bottom toolbar tests a complete row whose generators record their arguments instead of
 * producing music. The constructor swaps the generators in, then lets the factory fill the
 * toolbar. A test picks a view, sets the sliders, triggers the factory and reads the recorded
 * calls back in order.
 */
#pragma once

#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"
#include "Gui/Toolbar/Bottom/PhraseToolbarItems.h"
#include "SelkorEngine.h"
#include "Style/SelkorLookAndFeel.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"

#include <vector>

namespace selkor::test
{
    /** An engine, its bottom row factory with recording generators, and a toolbar that laid out
        the default items, on the house look. */
    struct BottomToolbarFixture : EngineFixture
    {
        /* One recorded generator call. The callbacks fill it by position, so the order of the
           fields must match their brace lists. A seed or training of -1 means that the generator
           was not handed one. */
        struct Roll
        {
            juce::String kind;
            int genre = 0;
            std::int64_t seed = -1;
            int steps = 0;
            int rootKey = 0, source = 0;
            float temperature = 0.0f;
            juce::String side;
            int training = -1;
        };

        BottomToolbarFixture()
        {
            /* The callbacks are replaced before the toolbar gets its items, so a roll started from
               the row lands in the record. */
            factory.generators.chords = [this] (int genre, std::int64_t seed, int steps, int rootKey, int source)
            {
                rolls.push_back ({ "chords", genre, seed, steps, rootKey, source });
            };
            factory.generators.rhythmTrained = [this] (int steps, float temperature)
            {
                rolls.push_back ({ "rhythmTrained", 0, -1, steps, 0, 0, temperature });
            };
            factory.generators.rhythmGrammar = [this] (std::uint64_t seed, int steps)
            {
                rolls.push_back ({ "rhythmGrammar", 0, (std::int64_t) seed, steps });
            };
            factory.generators.melodic = [this] (int training, int steps, float temperature, const juce::String& side)
            {
                Roll roll { "melodic", 0, -1, steps, 0, 0, temperature, side };
                roll.training = training;
                rolls.push_back (roll);
            };
            factory.generators.automationLanes = [this] { rolls.push_back ({ "automation" }); };

            toolbar.setLookAndFeel (&lookAndFeel);
            toolbar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff1a1a1a));
            /* JUCE hides toolbar items that do not fit, hence the generous width. */
            toolbar.setBounds (0, 0, 1700, 44);
            toolbar.addDefaultItems (factory);
            toolbar.resized();
        }

        /** Every case keeps a picture of the row as it left it. */
        ~BottomToolbarFixture() override
        {
            /* The picture comes first because clear() deletes the items. They go while the factory
               that made them is still alive. */
            saveSnapshot (toolbar);
            toolbar.clear();
            toolbar.setLookAndFeel (nullptr);
        }

        /** Shows a view: 0 melodic, 1 rhythm, 2 chord. */
        void showView (int view)
        {
            /* Melodic has no flag of its own: it is the view left when both flags are 0.
               Automation and deviation flags are not touched here. */
            bind (engine.cachedValues().showRhythm, view == 1 ? 1 : 0);
            bind (engine.cachedValues().showChord, view == 2 ? 1 : 0);
        }

        /* Turns the normalised 0 to 1 value back into the parameter's own range and rounds it to a
           choice index. An unknown id gives -1, which is no valid index. */
        int choiceOf (const juce::String& parameterId)
        {
            auto* parameter = engine.parameters.getParameter (parameterId);
            return parameter != nullptr ? juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())) : -1;
        }

        /* The reference is good as long as the toolbar keeps its items, which lasts until the
           destructor clears it. */
        Gui::BottomToolbarItemFactory::StepsToolbarSlider& stepsSlider()
        {
            return *factory.itemAs<Gui::BottomToolbarItemFactory::StepsToolbarSlider> (2);
        }

        Gui::BottomToolbarItemFactory::TemperatureToolbarSlider& temperatureSlider()
        {
            return *factory.itemAs<Gui::BottomToolbarItemFactory::TemperatureToolbarSlider> (3);
        }

        /* Members are destroyed in reverse, so the toolbar goes before the factory and the look it
           was using. */
        selkor::LookAndFeel_V4 lookAndFeel;
        Gui::BottomToolbarItemFactory factory { engine, nullptr };
        juce::Toolbar toolbar;
        std::vector<Roll> rolls;
    };

    /** Holds modifier keys as the framework's current ones until it goes. */
    struct HeldModifiers
    {
        explicit HeldModifiers (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
        /* Resets to no modifiers rather than to the earlier state, so holders should not be
           nested. */
        ~HeldModifiers() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
    };
}
