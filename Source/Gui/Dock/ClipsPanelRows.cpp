/*
 * Draws a row chip for a clip and one chip that stands for all included clips, and hands their
 * files to other programs by drag or by copying them into a folder. The chips hold no clip data:
 * they ask the panel when they paint or are dragged, a row chip through its index. A drag needs a
 * press, a move past the threshold, an active panel and included files that still exist; startDrag
 * then turns the paths into URLs. Saving sends the same kind of file list through a folder choice
 * to saveFilesInto, which reports the outcome as a toast.
 */
#include "Gui/Dock/ClipsPanel.h"

#include "Selkor.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

#include <cmath>

namespace
{
    // Shared by both chips, so a row that cannot be dragged and a drag-all chip with nothing to
    // drag are faded alike.
    constexpr float clipsRowsDimmed = 0.45f;
    constexpr int clipsRowsDragThreshold = 6;
    // Used for a rhythm clip whose id carries no usable voice number.
    constexpr int clipsRowsFallbackRhythmHue = 125;
    // Highest voice number that clipColour passes on to the engine; a larger one takes the
    // fallback hue.
    constexpr int clipsRowsMaxVoice = 20;

    /** The press has moved far enough to be a drag: the distance truncated to whole pixels. */
    bool clipsRowsMovedFarEnough (juce::Point<int> from, juce::Point<int> to)
    {
        // The cast drops the fraction, so a move of 5.9 pixels counts as 5 and is still a click,
        // while 6.0 starts a drag.
        return (int) from.getDistanceFrom (to) >= clipsRowsDragThreshold;
    }

    void clipsRowsDrawIcon (juce::Graphics& g, const juce::Drawable* icon, int width, int height, float opacity)
    {
        if (icon == nullptr)
            return;

        // The box is 16 wide and ends 6 pixels before the right edge; its height stops at zero in
        // a chip lower than 4 pixels.
        const juce::Rectangle<float> box ((float) width - 22.0f, 2.0f, 16.0f, juce::jmax (0.0f, (float) height - 4.0f));
        icon->drawWithin (g, box, juce::RectanglePlacement::centred, opacity);
    }

    /** Draws the text in the area, cut with an ellipsis when it is too wide, and only then
        remembers the area and the whole text under the key. */
    void clipsRowsDrawTextWithHoverZone (juce::Graphics& g, Gui::HitZoneMap& zones, const juce::String& text,
                                         juce::Rectangle<int> area, juce::Justification justification, int key)
    {
        if (text.isEmpty() || area.isEmpty())
            return;

        g.drawText (text, area, justification, true);

        // Measures with the font set on the graphics context, so the caller has to set the font
        // before the call or the wrong width decides whether a zone is stored.
        if (g.getCurrentFont().getStringWidthFloat (text) > (float) area.getWidth())
            zones[key].push_back ({ area, text });
    }
}

namespace Gui
{
    //==============================================================================
    // What the rows show

    juce::Colour ClipsPanel::clipColour (const juce::String& clipId) const
    {
        // The exact ids are tested first, then the "rhythm" prefix; an id that fits none of them
        // gets the negative colour.
        if (clipId == "chord")
            return selkor::palette::chord;

        if (clipId == "melodicB")
            return selkor::palette::softBlue;

        if (! clipId.startsWith ("rhythm"))
            return selkor::palette::negative;

        auto hue = clipsRowsFallbackRhythmHue;

        if (clipId.startsWith ("rhythm:"))
        {
            const auto number = clipId.fromFirstOccurrenceOf (":", false, false);

            // At most three digits keeps getIntValue far from overflow, and digits alone rule out
            // a sign. "rhythm:7" asks the engine for voice 7, while "rhythm:", "rhythm:x" and
            // "rhythm:21" keep the fallback.
            if (number.isNotEmpty() && number.length() <= 3 && number.containsOnly ("0123456789")
                && number.getIntValue() <= clipsRowsMaxVoice)
                hue = ((engine.getVoiceHue (number.getIntValue()) % 360) + 360) % 360;
        }

        return juce::Colour::fromHSL ((float) hue / 360.0f, 1.0f, 0.5f, 1.0f);
    }

    juce::String ClipsPanel::clipSummary (const Row& row) const
    {
        // Length of a bar in quarter-note beats: 4/4 gives 4.0 and 6/8 gives 6 * 4.0 / 8 = 3.0.
        // The 4.0 keeps the division in floating point, and the lower limit of 1 on both numbers
        // prevents a division by zero.
        const auto beatsPerBar = juce::jmax (1, result.timeSigNumerator) * 4.0 / juce::jmax (1, result.timeSigDenominator);
        const auto bars = row.clip.lengthBeats / beatsPerBar;
        const auto whole = std::round (bars);

        // A length within 0.01 of a whole number of bars is shown without decimals. In 4/4, 8
        // beats give "2 bars", 4 beats "1 bar" and 6 beats "1.50 bars".
        juce::String text = std::abs (bars - whole) <= 0.01
                                ? juce::String ((juce::int64) whole) + (whole == 1.0 ? " bar" : " bars")
                                : juce::String (bars, 2) + " bars";

        return text + " / " + juce::String (row.clip.stepCount) + " steps / " + juce::String ((int) row.clip.notes.size()) + " notes";
    }

    bool ClipsPanel::isRowUsable (size_t rowIndex) const
    {
        // The bounds test must come first, as the later terms index rows. The file is looked up on
        // disk at each call that gets that far, so a clip deleted after preparing stops being
        // draggable and is dimmed at the next paint.
        return rowIndex < rows.size() && rows[rowIndex].included && isActive() && rows[rowIndex].file.existsAsFile();
    }

    juce::StringArray ClipsPanel::includedFiles() const
    {
        // Leaves out files that are gone from disk but does not ask isActive, so callers that need
        // current clips test that themselves, as saveAll and the drag-all chip do.
        juce::StringArray files;

        for (const auto& row : rows)
            if (row.included && row.file.existsAsFile())
                files.add (row.file.getFullPathName());

        return files;
    }

    //==============================================================================
    // Dragging and saving

    juce::StringArray ClipsPanel::dragItemsFor (const juce::StringArray& filePaths)
    {
        // The framework passes "scheme://" items through untouched but prefixes a plain path
        // with "file://" without encoding it, and a space would then split the list for hosts.
        juce::StringArray items;

        for (const auto& path : filePaths)
            items.add (juce::URL (juce::File (path)).toString (false));

        return items;
    }

    void ClipsPanel::startDrag (juce::Component& source, const juce::StringArray& filePaths)
    {
        if (filePaths.isEmpty())
            return;

        const auto items = dragItemsFor (filePaths);

        // A set externalDrag takes the place of the system drag and receives the same encoded
        // items. In the system call, false tells the target that it may not move the files, so the
        // panel's own copies stay where its rows expect them.
        if (externalDrag)
            externalDrag (source, items);
        else
            juce::DragAndDropContainer::performExternalDragDropOfFiles (items, false, &source, [] {});
    }

    void ClipsPanel::saveAll()
    {
        // Two different states end here: clips that were prepared but no longer match, and clips
        // never prepared. The toast's text tells them apart.
        if (! isActive())
        {
            engine.postToast (Toast::warning, "Nothing to save",
                              prepared ? "The clips are out of date: press Prepare." : "Press Prepare first.");
            return;
        }

        // The list is taken now and copied into the callback, so toggling a clip while the folder
        // dialog is open does not change what is saved.
        const auto files = includedFiles();

        if (files.isEmpty())
        {
            engine.postToast (Toast::warning, "Nothing to save", "No clip is included.");
            return;
        }

        // The answer can arrive after the panel has been deleted; the safe pointer is then null
        // and nothing is done. An empty file means that the dialog was cancelled.
        juce::Component::SafePointer<ClipsPanel> self (this);
        auto answer = [self, files] (const juce::File& folder)
        {
            if (self != nullptr && folder != juce::File())
                self->saveFilesInto (folder, files);
        };

        // A set chooseSaveFolder replaces the dialog. The answer may be moved from here because
        // this branch returns before the later use.
        if (chooseSaveFolder)
        {
            chooseSaveFolder (std::move (answer));
            return;
        }

        // Kept in a member because launchAsync returns at once and the chooser must live until its
        // callback has run; a local one would be destroyed while the dialog is open.
        saveChooser = std::make_unique<juce::FileChooser> ("Save the clips into a folder",
                                                           juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                           juce::String(), true, false, nullptr);
        saveChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories,
                                  [answer] (const juce::FileChooser& chooser) { answer (chooser.getResult()); });
    }

    void ClipsPanel::saveFilesInto (const juce::File& folder, const juce::StringArray& files)
    {
        // Creates the folder when it is missing and then looks again, so copying starts only when
        // a directory is really there.
        if (! folder.isDirectory() && (! folder.createDirectory().wasOk() || ! folder.isDirectory()))
        {
            engine.postToast (Toast::error, "Save failed", "Cannot create " + folder.getFullPathName());
            return;
        }

        int copied = 0;

        for (const auto& path : files)
        {
            const juce::File source (path);

            // A file that fails to copy is left out of the count and the loop goes on, so the
            // toast can read "3 of 4 clips written to" with a warning. An existing file of the
            // same name in the folder is replaced.
            if (source.copyFileTo (folder.getChildFile (source.getFileName())))
                ++copied;
        }

        engine.postToast (copied == files.size() ? Toast::success : Toast::warning, "Clips saved",
                          juce::String (copied) + " of " + juce::String (files.size()) + " clips written to "
                              + folder.getFullPathName());
    }

    //==============================================================================
    // Chip

    ClipsPanel::Chip::Chip (ClipsPanel& owner, size_t rowIndex)
        : panel (owner), index (rowIndex)
    {
        addAndMakeVisible (includeToggle);

        // The state is set without a notification, so that showing what the row already holds does
        // not come back as a change through setIncluded. The index is tested because the rows
        // belong to the panel and can be fewer than the chips expect.
        if (index < panel.rows.size())
            includeToggle.setToggleState (panel.rows[index].included, juce::dontSendNotification);

        includeToggle.onClick = [this] { panel.setIncluded (index, includeToggle.getToggleState()); };
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    void ClipsPanel::Chip::refresh()
    {
        if (index < panel.rows.size())
            includeToggle.setToggleState (panel.rows[index].included, juce::dontSendNotification);

        // The cursor follows the whole panel's state, while the opacity also depends on this row
        // being included and its file existing.
        setMouseCursor (panel.isActive() ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }

    float ClipsPanel::Chip::drawOpacity() const
    {
        return panel.isRowUsable (index) ? 1.0f : clipsRowsDimmed;
    }

    void ClipsPanel::Chip::resized()
    {
        // Covers x from 4 to 26, left of the colour bar at 30 and the text at 42 that paint draws;
        // these numbers have to be changed together.
        includeToggle.setBounds (4, 0, 22, getHeight());
    }

    void ClipsPanel::Chip::paint (juce::Graphics& g)
    {
        if (index >= panel.rows.size())
            return;

        const auto& row = panel.rows[index];
        const auto opacity = drawOpacity();
        const auto w = getWidth();
        const auto h = getHeight();

        g.setColour (selkor::palette::surfaceChip.withMultipliedAlpha (opacity));
        g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2), 4.0f);

        g.setColour (panel.clipColour (row.clip.id).withMultipliedAlpha (opacity));
        g.fillRoundedRectangle (30.0f, 6.0f, 6.0f, (float) juce::jmax (0, h - 12), 2.0f);

        // Comes before the texts are drawn, since they add their zones to the same map under -1,
        // the key that hoverInfoAt searches.
        hitZonesFor (hoverZones, -1);

        // Width shared by name and summary: 42 pixels are taken on the left and 26 on the right
        // for the icon. The name gets half, but at least 40 while there is room. A chip 268 wide
        // gives 200, split 100 and 100; one 128 wide gives 60, split 40 and 20. With 40 or less
        // the summary's area has no width and is not drawn.
        const auto gap = w - 68;
        const auto nameWidth = juce::jmin (gap, juce::jmax (40, gap / 2));

        g.setColour (juce::Colours::white.withMultipliedAlpha (opacity));
        g.setFont (juce::Font (13.0f));
        clipsRowsDrawTextWithHoverZone (g, hoverZones, row.clip.name, { 42, 0, nameWidth, h },
                                        juce::Justification::centredLeft, -1);

        g.setColour (selkor::palette::textDim.withMultipliedAlpha (opacity));
        g.setFont (juce::Font (11.0f));
        clipsRowsDrawTextWithHoverZone (g, hoverZones, panel.clipSummary (row), { 42 + nameWidth, 0, gap - nameWidth, h },
                                        juce::Justification::centredRight, -1);

        clipsRowsDrawIcon (g, panel.getDragIcon(), w, h, opacity);
    }

    HoverBubbleManager::Info ClipsPanel::Chip::hoverInfoAt (juce::Point<int> point) const
    {
        HoverBubbleManager::Info info;

        // Zones exist just for texts that were cut, so a text that fits yields an empty Info.
        if (const auto* zone = findHitZone (hoverZones, point, -1))
        {
            info.area = zone->area;
            info.lines.add (zone->text);
        }

        return info;
    }

    void ClipsPanel::Chip::parentHierarchyChanged()
    {
        // Registration waits for this callback because the editor cannot be found until the chip
        // has been placed somewhere below it.
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            editor->hoverBubbleManager().registerComponent (*this, [this] (juce::Point<int> point) { return hoverInfoAt (point); },
                                                            false);
    }

    void ClipsPanel::Chip::mouseDown (const juce::MouseEvent& event)
    {
        downPosition = event.getPosition();
        dragStarted = false;
    }

    void ClipsPanel::Chip::mouseDrag (const juce::MouseEvent& event)
    {
        if (dragStarted || ! clipsRowsMovedFarEnough (downPosition, event.getPosition()))
            return;

        // Returns without setting dragStarted, so a later move of the same press can still start
        // the drag. It also guards the indexing of rows below.
        if (! panel.isRowUsable (index))
            return;

        // Set before the drag begins, so further move events of this press do not start another
        // one.
        dragStarted = true;
        panel.startDrag (*this, { panel.rows[index].file.getFullPathName() });
    }

    void ClipsPanel::Chip::mouseUp (const juce::MouseEvent&)
    {
        dragStarted = false;
    }

    //==============================================================================
    // DragAllChip

    juce::String ClipsPanel::DragAllChip::text() const
    {
        // Counts files that can be dragged, not rows: three included clips of which one has lost
        // its file give "Drag all (2)".
        const auto count = panel.includedFiles().size();
        return count > 0 ? "Drag all (" + juce::String (count) + ")" : juce::String ("Drag all");
    }

    float ClipsPanel::DragAllChip::drawOpacity() const
    {
        // The same two conditions that mouseDrag tests, so the chip looks solid exactly when a
        // drag would start.
        return panel.isActive() && ! panel.includedFiles().isEmpty() ? 1.0f : clipsRowsDimmed;
    }

    void ClipsPanel::DragAllChip::paint (juce::Graphics& g)
    {
        const auto opacity = drawOpacity();
        const juce::Rectangle<float> box (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2), (float) juce::jmax (0, getHeight() - 2));

        g.setColour (selkor::palette::surfaceDark.withMultipliedAlpha (opacity));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (selkor::palette::outline.withMultipliedAlpha (opacity));
        g.drawRoundedRectangle (box, 4.0f, 1.0f);

        g.setColour (juce::Colours::white.withMultipliedAlpha (opacity));
        g.setFont (juce::Font (13.0f));
        g.drawFittedText (text(), { 10, 0, juce::jmax (0, getWidth() - 20), getHeight() }, juce::Justification::centredLeft, 1);

        clipsRowsDrawIcon (g, panel.getDragIcon(), getWidth(), getHeight(), opacity);
    }

    void ClipsPanel::DragAllChip::mouseDown (const juce::MouseEvent& event)
    {
        downPosition = event.getPosition();
        dragStarted = false;
    }

    void ClipsPanel::DragAllChip::mouseDrag (const juce::MouseEvent& event)
    {
        if (dragStarted || ! clipsRowsMovedFarEnough (downPosition, event.getPosition()))
            return;

        // Fetched once, so the list that is tested for being empty is also the one that is
        // dragged.
        const auto files = panel.includedFiles();

        if (! panel.isActive() || files.isEmpty())
            return;

        dragStarted = true;
        panel.startDrag (*this, files);
    }

    void ClipsPanel::DragAllChip::mouseUp (const juce::MouseEvent&)
    {
        dragStarted = false;
    }
}
