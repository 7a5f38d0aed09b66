/*
 * Turns the shown picture into a captioned SVG document and hands it to a file or the clipboard.
 * Both routes start in svgText, which builds the document from the figures already laid out, so
 * exporting never starts a cook. An empty string from it means there is no picture, and both
 * callers then stop quietly. The save route fixes the document before its dialog opens and writes
 * it in the dialog's callback, which may run after the view is gone.
 */
#include "Gui/Dock/StyleFingerprintView.h"

#include "Gui/Fingerprint/FingerprintSvg.h"
#include "SelkorEngine.h"
#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleLoader.h"

#include <cmath>

namespace Gui
{
    namespace
    {
        constexpr float fingerprintExportSaveScale = 3.0f;

        /** "<flavour> - <kind> style", or "<kind> style" without a flavour. */
        juce::String fingerprintExportKindLine (const juce::String& flavourDisplayName, const char* kindName)
        {
            // The juce::String wrap is needed: two plain char pointers cannot be joined with +.
            const auto line = juce::String (kindName) + " style";
            return flavourDisplayName.isNotEmpty() ? flavourDisplayName + " - " + line : line;
        }
    }

    juce::String StyleFingerprintView::svgText (float scale)
    {
        if (shapes.empty())
            return {};

        auto caption = makeFingerprintCaption (fingerprintLogoPicture());
        if (cookedStyle.isNotEmpty())
            caption.title = Service::displayNameFromId (cookedStyle);

        // Without a style loader no flavour can be looked up, so the subtitle falls back to the
        // bare kind, such as "chord style".
        if (auto* styles = engine.styleLoader.get())
        {
            if (kind == 1)
            {
                // A chord genre carries its own style id and default flavour, while the other two
                // kinds go from the sequencer's current style id to its flavour. An empty flavour
                // is not looked up.
                const auto genre = styles->chordGenreInfo (engine.chordGenre());
                const auto flavour = genre.defaultFlavour;
                caption.subtitle = fingerprintExportKindLine (flavour.isNotEmpty() ? styles->flavourName (genre.styleId, flavour)
                                                                                    : juce::String(), "chord");
            }
            else
            {
                const auto id = kind == 2 ? engine.currentMelodicStyleId() : engine.currentRhythmStyleId();
                const auto flavour = styles->defaultFlavour (id);
                caption.subtitle = fingerprintExportKindLine (flavour.isNotEmpty() ? styles->flavourName (id, flavour) : juce::String(),
                                                              kind == 2 ? "melodic" : "rhythm");
            }
        }
        else
        {
            caption.subtitle = fingerprintExportKindLine ({}, kind == 1 ? "chord" : kind == 2 ? "melodic" : "rhythm");
        }

        // The band takes 13 % of the picture height but at least 14 units: a height of 150 gives
        // 19.5, a height of 100 would give 13 and is raised to 14. It is set before the total is
        // worked out from the caption.
        caption.bandHeight = std::max (0.13f * pictureHeight, 14.0f);
        const auto total = pictureHeight + fingerprintSvgBandHeight (&caption);
        // Above 1, the drawing keeps its own coordinates and only the stated outer size grows,
        // rounded to whole units: a width of 260 at scale 3 becomes 780. At 1 or below no outer
        // size is passed.
        if (scale > 1.0f)
            return writeFingerprintSvg (shapes, pictureWidth, pictureHeight, "#1a1a1a", &caption,
                                        std::nearbyint (scale * pictureWidth), std::nearbyint (scale * total));
        return writeFingerprintSvg (shapes, pictureWidth, pictureHeight, "#1a1a1a", &caption);
    }

    juce::File StyleFingerprintView::suggestedSvgFile() const
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (fingerprintSvgFileName (cookedStyle));
    }

    bool StyleFingerprintView::writeSvgFile (const juce::File& file, const juce::String& document)
    {
        // The writer answers with a text that is empty on success.
        if (writeFingerprintSvgFile (file, document).isEmpty())
            return true;
        // The path goes in as an argument to "%s", so a percent sign in a file name is not read as
        // a format.
        SelkorEngine::logMessage ("%s", ("StyleFingerprintView: could not write " + file.getFullPathName()).toRawUTF8());
        return false;
    }

    void StyleFingerprintView::saveSvg()
    {
        const auto document = svgText (fingerprintExportSaveScale);
        if (document.isEmpty())
            return;

        // Kept in a member because the chooser must outlive this function while its dialog is
        // open; a second save replaces the earlier chooser.
        fileChooser = std::make_unique<juce::FileChooser> ("Save the Abstract Impression", suggestedSvgFile(), "*.svg", true);
        const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting;
        // The document is captured by value, so a cook that finishes while the dialog is open does
        // not change what gets written.
        fileChooser->launchAsync (flags, [view = juce::Component::SafePointer<StyleFingerprintView> (this), document] (const juce::FileChooser& chooser)
        {
            const auto file = chooser.getResult();
            if (file == juce::File())
                return;   // cancelled
            if (view != nullptr)
                view->writeSvgFile (file, document);
            else
                writeFingerprintSvgFile (file, document);   // nobody is left to hear of a failure
        });
    }

    void StyleFingerprintView::copySvg()
    {
        const auto document = svgText (1.0f);
        if (document.isEmpty())
            return;
        if (copyToClipboard != nullptr)
            copyToClipboard (document);
        else
            juce::SystemClipboard::copyTextToClipboard (document);
    }
}
