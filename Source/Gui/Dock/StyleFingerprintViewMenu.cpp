/*
 * Builds the picture's context menu, carries out the chosen row and keeps the choices in the user
 * settings. Row ids are a base plus a position in a table, and showMenu and handleMenuResult read
 * the same tables, so the order of a table ties a row to its meaning. The shown kind picks the
 * table and the settings a row acts on. A figure or colour choice only lays the stored result out
 * again, while a sweep choice also asks for a new cook.
 */
#include "Gui/Dock/StyleFingerprintView.h"

#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEngine.h"
#include "Service/Fingerprint/ChordFingerprintDimensions.h"
#include "Service/Fingerprint/MelodicFingerprintDimensions.h"
#include "Service/Fingerprint/RhythmFingerprintDimensions.h"

#include <array>

namespace Gui
{
    namespace
    {
        // Ids start at 1 because a popup menu answers 0 when it is dismissed. Each group has its
        // own range, which its table must not outgrow: figures have 100 to 198 before "All" at
        // 199, and the nine rhythm figures use 100 to 108.
        constexpr int fingerprintMenuSave = 1;
        constexpr int fingerprintMenuCopy = 2;
        constexpr int fingerprintMenuFirstFigure = 100;
        constexpr int fingerprintMenuAllFigures = 199;
        constexpr int fingerprintMenuFirstColour = 200;
        constexpr int fingerprintMenuFirstSweep = 300;
        constexpr int fingerprintMenuSaveIcon = 16;     // "save" in the menu icon table
        constexpr int fingerprintMenuCopyIcon = 2;      // "copy"

        // A row's position gives its id, so 302 stands for 48 seeds.
        constexpr std::array<int, 4> fingerprintMenuSweeps { 16, 32, 48, 96 };

        // A name's index is also its bit in the figure mask: "Waves", at index 4, is bit 16 and
        // menu id 104. Reordering a list would change what stored masks mean, and adding a name
        // also calls for a higher limit in the matching setting key. The lists are static because
        // a reference to them is returned.
        const juce::StringArray& fingerprintMenuFigureNames (int kind)
        {
            static const juce::StringArray rhythm { "Beat blocks", "Horizon", "Triangles", "Gap arcs", "Waves", "Discs",
                                                    "Loose impulses", "Polymeter rings", "The surprise" };
            static const juce::StringArray chord { "Wheel rings", "Root moves", "Root discs", "Extension arcs", "Ribbon",
                                                   "Top voice", "Substitutions", "The surprise" };
            static const juce::StringArray melodic { "Field rails", "The cloud", "Phrase B", "The thread", "Attacks",
                                                     "Drum tether", "The surprise" };
            return kind == 1 ? chord : kind == 2 ? melodic : rhythm;
        }

        /** The dimensions one figure may be coloured by, in menu order. */
        const std::vector<int>& fingerprintMenuColourChoices (int kind)
        {
            // These are dimension numbers, not positions: id 202 picks the third entry, which is
            // dimension 3 for rhythm and 4 for chord.
            static const std::vector<int> rhythm { 1, 4, 3, 5, 6, 9 };
            static const std::vector<int> chord { 0, 1, 4, 2, 3, 5, 8 };
            static const std::vector<int> melodic { 0, 2, 5, 1, 4, 7, 9 };
            return kind == 1 ? chord : kind == 2 ? melodic : rhythm;
        }

        // For chord and melodic, 0 means no dimension and needs a wording of its own; the rhythm
        // choices have no 0.
        juce::String fingerprintMenuColourName (int kind, int dimension)
        {
            if (kind == 1)
                return dimension == 0 ? juce::String ("each chord's own") : Service::chordFingerprintDimensionName (dimension);
            if (kind == 2)
                return dimension == 0 ? juce::String ("neutral") : Service::melodicFingerprintDimensionName (dimension);
            return Service::rhythmDimensionName (dimension);
        }

        const char* fingerprintMenuColourTitle (int kind)
        {
            return kind == 1 ? "Ribbon colour" : kind == 2 ? "Rail colour" : "Triangle colour";
        }

        // One stored number: its name in the settings, the value used when it is absent, and the
        // inclusive range it is held to when read.
        struct FingerprintSettingKey
        {
            const char* key;
            int fallback, lowest, highest;
        };

        // 511 has the lowest nine bits set, one for each rhythm figure, and 255 does the same for
        // the eight chord figures. The lowest value of 1 rules out an empty mask.
        const FingerprintSettingKey fingerprintFiguresKey { "fingerprint/figures", 511, 1, 511 };
        // The range is wider than the menu's list, so a stored 2 is accepted although no colour
        // row is then marked.
        const FingerprintSettingKey fingerprintTriangleKey { "fingerprint/triangle-hue", 1, 0, 11 };
        const FingerprintSettingKey fingerprintChordFiguresKey { "fingerprint/chord-figures", 255, 1, 255 };
        const FingerprintSettingKey fingerprintRibbonKey { "fingerprint/chord-ribbon-hue", 0, 0, 8 };
        const FingerprintSettingKey fingerprintSeedsKey { "fingerprint/seeds", 32, 8, 256 };

        int fingerprintReadSetting (juce::PropertySet& settings, const FingerprintSettingKey& key)
        {
            // The fallback serves only a missing key. A stored value out of range is moved to the
            // nearest limit, so 600 seeds become 256 and 0 becomes 8.
            return juce::jlimit (key.lowest, key.highest, settings.getIntValue (key.key, key.fallback));
        }
    }

    //==============================================================================
    void StyleFingerprintView::readStoredSettings()
    {
        auto* settings = engine.getApplicationProperties().getUserSettings();
        // Without a settings store the fields keep the values they already have.
        if (settings == nullptr)
            return;
        rhythmSettings.figures = fingerprintReadSetting (*settings, fingerprintFiguresKey);
        rhythmSettings.triangleColourDimension = fingerprintReadSetting (*settings, fingerprintTriangleKey);
        chordSettings.figures = fingerprintReadSetting (*settings, fingerprintChordFiguresKey);
        chordSettings.ribbonColour = fingerprintReadSetting (*settings, fingerprintRibbonKey);
        seeds = fingerprintReadSetting (*settings, fingerprintSeedsKey);
    }

    // Values go out as they stand, since the ranges are applied on reading. The keys must stay the
    // same as in readStoredSettings.
    void StyleFingerprintView::writeStoredSettings()
    {
        auto* settings = engine.getApplicationProperties().getUserSettings();
        if (settings == nullptr)
            return;
        settings->setValue (fingerprintFiguresKey.key, (int) rhythmSettings.figures);
        settings->setValue (fingerprintTriangleKey.key, (int) rhythmSettings.triangleColourDimension);
        settings->setValue (fingerprintChordFiguresKey.key, (int) chordSettings.figures);
        settings->setValue (fingerprintRibbonKey.key, (int) chordSettings.ribbonColour);
        settings->setValue (fingerprintSeedsKey.key, seeds);
    }

    //==============================================================================
    void StyleFingerprintView::mouseDown (const juce::MouseEvent& event)
    {
        if (event.mods.isRightButtonDown() && isEnabled())
            showMenu (event.getScreenPosition());
    }

    void StyleFingerprintView::showMenu (juce::Point<int> screenPoint)
    {
        // The same test svgText makes, so the two export rows follow whether there is a picture to
        // export.
        const auto hasFigures = ! shapes.empty();
        juce::PopupMenu menu;
        selkor::menu::addItem (menu, fingerprintMenuSave, "Save SVG...", fingerprintMenuSaveIcon, hasFigures);
        selkor::menu::addItem (menu, fingerprintMenuCopy, "Copy SVG", fingerprintMenuCopyIcon, hasFigures);
        menu.addSeparator();

        const auto& names = fingerprintMenuFigureNames (kind);
        const auto mask = kind == 1 ? chordSettings.figures : kind == 2 ? melodicSettings.figures : rhythmSettings.figures;
        // One bit for each name: nine names give 511, seven give 127.
        const auto all = (1 << names.size()) - 1;
        juce::PopupMenu figureMenu;
        // Row i shows bit i, so a rhythm mask of 5 ticks "Beat blocks" (1) and "Triangles" (4).
        for (int i = 0; i < names.size(); ++i)
            selkor::menu::addTickItem (figureMenu, fingerprintMenuFirstFigure + i, names[i], true, (mask & (1 << i)) != 0, 0);
        figureMenu.addSeparator();
        // Only the bits that have a name count here; higher ones in the mask do not affect the
        // tick.
        selkor::menu::addTickItem (figureMenu, fingerprintMenuAllFigures, "All", true, (mask & all) == all, 0);
        selkor::menu::addSubMenu (menu, "Figures", figureMenu, 0, true, false);

        const auto& choices = fingerprintMenuColourChoices (kind);
        const auto colour = kind == 1 ? chordSettings.ribbonColour : kind == 2 ? melodicSettings.railColour
                                                                               : rhythmSettings.triangleColourDimension;
        juce::PopupMenu colourMenu;
        // The id carries the position, while the mark compares the dimension: a ribbon colour of 4
        // marks the third chord row, id 202.
        for (size_t i = 0; i < choices.size(); ++i)
            selkor::menu::addRadioItem (colourMenu, fingerprintMenuFirstColour + (int) i, fingerprintMenuColourName (kind, choices[i]),
                                        true, choices[i] == colour, juce::Colours::transparentBlack, 0, 0);
        selkor::menu::addSubMenu (menu, fingerprintMenuColourTitle (kind), colourMenu, 0, true, false);

        juce::PopupMenu sweepMenu;
        // A count that is not in the table, such as 64 from the settings, leaves every row
        // unmarked.
        for (size_t i = 0; i < fingerprintMenuSweeps.size(); ++i)
            selkor::menu::addRadioItem (sweepMenu, fingerprintMenuFirstSweep + (int) i, juce::String (fingerprintMenuSweeps[i]) + " seeds",
                                        true, fingerprintMenuSweeps[i] == seeds, juce::Colours::transparentBlack, 0, 0);
        selkor::menu::addSubMenu (menu, "Sweep", sweepMenu, 0, true, false);

        addTutorialItem (menu, *this, screenPoint);

        // A one by one area at the click makes the menu open there and not at the edge of the
        // component.
        const auto options = juce::PopupMenu::Options().withTargetComponent (this)
                                                       .withTargetScreenArea ({ screenPoint.x, screenPoint.y, 1, 1 });
        // The answer arrives later, when the view may already be deleted; the safe pointer is then
        // null and the answer is dropped.
        selkor::menu::show (menu, options, selkor::menu::Trigger::contextClick,
                            [view = juce::Component::SafePointer<StyleFingerprintView> (this)] (int itemId)
                            {
                                if (view != nullptr)
                                    view->handleMenuResult (itemId);
                            });
    }

    void StyleFingerprintView::handleMenuResult (int itemId)
    {
        // The menu was dismissed, so nothing is written or laid out again.
        if (itemId <= 0)
            return;
        if (itemId == fingerprintMenuSave)
        {
            // The export rows leave early because they change no setting.
            saveSvg();
            return;
        }
        if (itemId == fingerprintMenuCopy)
        {
            copySvg();
            return;
        }

        // A reference, so the changes below land directly in the settings of the shown kind.
        auto& mask = kind == 1 ? chordSettings.figures : kind == 2 ? melodicSettings.figures : rhythmSettings.figures;
        const auto figureCount = fingerprintMenuFigureNames (kind).size();
        const auto all = (1 << figureCount) - 1;
        const auto& choices = fingerprintMenuColourChoices (kind);

        if (itemId == fingerprintMenuAllFigures)
        {
            mask = all;
        }
        else if (itemId >= fingerprintMenuFirstFigure && itemId < fingerprintMenuFirstFigure + figureCount)
        {
            // With a mask of 5, id 102 gives bit 4 and leaves 1. Choosing id 100 next matches the
            // whole mask, so all figures come back.
            const auto bit = 1 << (itemId - fingerprintMenuFirstFigure);
            // Hiding the last figure shown would leave nothing to look at.
            mask = mask == bit ? all : mask ^ bit;
        }
        else if (itemId >= fingerprintMenuFirstColour && itemId < fingerprintMenuFirstColour + (int) choices.size())
        {
            const auto dimension = choices[(size_t) (itemId - fingerprintMenuFirstColour)];
            if (kind == 1)
                chordSettings.ribbonColour = dimension;
            else if (kind == 2)
                melodicSettings.railColour = dimension;
            else
                rhythmSettings.triangleColourDimension = dimension;
        }
        else if (itemId >= fingerprintMenuFirstSweep && itemId < fingerprintMenuFirstSweep + (int) fingerprintMenuSweeps.size())
        {
            seeds = fingerprintMenuSweeps[(size_t) (itemId - fingerprintMenuFirstSweep)];
            // The seeds are part of the cook key; cook again on the next poll.
            invalidate();
        }

        // Figure and colour changes show at once, from the result already cooked. After a sweep
        // change the old result stays in the picture until a new cook delivers. An id outside the
        // ranges above also arrives here, with no setting changed.
        writeStoredSettings();
        relayout();
    }
}
