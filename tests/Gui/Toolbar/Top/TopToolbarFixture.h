#pragma once

#include "Gui/Toolbar/BarIconButton.h"
#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"
#include "SelkorEngine.h"
#include "Style/SelkorLookAndFeel.h"
#include "Support/DarkSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

namespace selkor::test
{
    /** The paths of a captured menu's ticked or selected rows, in order. */
    inline juce::StringArray tickedRowPaths (const ShownMenu& shown)
    {
        juce::StringArray paths;

        for (const auto& row : shown.rows)
            if (row.ticked)
                paths.add (row.path);

        return paths;
    }

    /** An engine of the wrapper, its top row factory owned by a plain component (no editor), the
        bond facts the test sets, and a toolbar on the house look that lays out an item set. */
    struct TopToolbarRig
    {
        explicit TopToolbarRig (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone)
            : processor (makeProcessor (wrapper)), engine (processor->getEngine())
        {
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            factory.facts.demoSoundAvailable = [this] { return demo; };
            factory.facts.bonded = [this] { return bonded; };
            factory.facts.lead = [this] { return lead; };
            factory.facts.passiveMember = [this] { return passive; };
            factory.facts.canDriveHost = [this] { return canDrive; };
            factory.facts.playsAnyPart = [this] { return playsPart; };
            factory.facts.syncSource = [this] { return syncSource; };
            factory.facts.electLead = [this] { return election; };
            factory.facts.bondTransport = [this] { return bondTransport; };

            toolbar.setLookAndFeel (&lookAndFeel);
            toolbar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff1a1a1a));
            toolbar.setStyle (juce::Toolbar::iconsWithText);
        }

        ~TopToolbarRig()
        {
            factory.forgetItems();
            toolbar.clear();
            toolbar.setLookAndFeel (nullptr);
        }

        /** Lays out the default set (or the given ids) in a bar of that size. */
        void build (int width = 1700, int depth = 40, juce::Array<int> ids = {})
        {
            if (ids.isEmpty())
                factory.getDefaultItemSet (ids);

            factory.forgetItems();
            toolbar.clear();

            for (auto itemId : ids)
                toolbar.addItem (factory, itemId);

            toolbar.setBounds (0, 0, width, depth);
            toolbar.resized();
        }

        void relayout (int width)
        {
            toolbar.setSize (width, toolbar.getHeight());
            toolbar.resized();
        }

        /** The first item of the row with that id (the factory remembers only some). */
        juce::ToolbarItemComponent* rowItem (int itemId)
        {
            for (int i = 0; i < toolbar.getNumItems(); ++i)
                if (auto* shown = toolbar.getItemComponent (i); shown != nullptr && shown->getItemId() == itemId)
                    return shown;

            return nullptr;
        }

        BarIconButton* button (int itemId) { return dynamic_cast<BarIconButton*> (rowItem (itemId)); }

        /** Whether the item takes room in the row as laid out. */
        bool takesRoom (int itemId)
        {
            auto* shown = rowItem (itemId);
            return shown != nullptr && shown->isVisible() && shown->getWidth() > 0;
        }

        std::unique_ptr<SelkorProcessor> processor;
        SelkorEngine& engine;
        juce::Component owner;
        Gui::TopToolbarItemFactory factory { engine, owner };
        selkor::LookAndFeel_V4 lookAndFeel;
        juce::Toolbar toolbar;

        bool demo = true, bonded = false, lead = false, passive = false, canDrive = false, playsPart = true;
        int syncSource = 0;
        LeadElection election;
        BondTransport bondTransport;
    };
}
