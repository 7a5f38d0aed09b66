/*
 * Turns the current piece into MIDI clip files and shows them as rows. A press on Prepare starts a
 * job, the panel's timer advances it in short slices, and the finished result is written to a
 * temporary folder and turned into one chip per clip. Three flags, preparing, prepared and stale,
 * carry the state between these steps, and refreshState translates them into button text, colours
 * and messages. Option changes and new state revisions both end in pieceChanged, which cancels a
 * running job or marks existing rows out of date. Settings must be loaded before a change handler
 * runs, because the handlers write all options back.
 */
#include "Gui/Dock/ClipsPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/FittedText.h"
#include "Gui/Controls/LabelAbbreviation.h"
#include "Gui/Dock/MidiImportDialog.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "Service/Export/ClipFolders.h"
#include "Service/Export/MidiClipFile.h"
#include "Style/Icons.h"

namespace
{
    constexpr int clipsPanelMaxBars = 4096;
    constexpr int clipsPanelMaxTranspose = 24;
    // Works beside the bar limit, and the lower of the two decides. At 16 steps to a bar, 16384
    // steps are used up after 1024 bars, long before 4096 bars are reached.
    constexpr int clipsPanelMaxSteps = 16384;

    // A toggle's tick and its padding take this much of the toggle's width from the label.
    constexpr float clipsPanelToggleAllowance = 20.8f;

    const juce::String clipsPanelBarsKey ("clips/bars");
    const juce::String clipsPanelTransposeKey ("clips/transpose");
    const juce::String clipsPanelCombineMelodicKey ("clips/combineMelodic");
    const juce::String clipsPanelCombineRhythmKey ("clips/combineRhythm");
    // A prefix, not a whole key: the clip's id is appended, so the tick for id "chord" is stored
    // under "clips/include/chord".
    const juce::String clipsPanelIncludeKey ("clips/include/");

    // Used for measuring label widths. It is not set on the toggles themselves, so text drawn at
    // another size would make layoutCombineToggles misjudge what fits.
    juce::Font clipsPanelToggleFont() { return juce::Font (15.0f); }

    /** The shortest form a toggle's label can shed to. */
    juce::String clipsPanelShortestLabel (const juce::String& text)
    {
        // The last rung of the ladder is taken as the shortest form. An empty ladder means there
        // is nothing to shed, and the text itself is returned.
        const auto ladder = selkor::abbreviationLadder (text, selkor::AbbreviationMode::plain);
        return ladder.isEmpty() ? text : ladder[ladder.size() - 1];
    }

    void clipsPanelSetupSlider (juce::Slider& slider, double minimum, double maximum, const juce::String& tooltip)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // The interval of 1.0 snaps the slider to whole numbers, so the roundToInt calls elsewhere
        // convert the type without changing the chosen value.
        slider.setRange (minimum, maximum, 1.0);
        slider.setColour (juce::Slider::thumbColourId, selkor::palette::accent);
        slider.setColour (juce::Slider::trackColourId, selkor::palette::accent.withMultipliedAlpha (0.5f));
        slider.setColour (juce::Slider::backgroundColourId, selkor::palette::knobBody);
        slider.setTooltip (tooltip);
    }

    void clipsPanelSetupCaption (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, selkor::palette::accent);
    }

    void clipsPanelSetupValue (juce::Label& label)
    {
        label.setJustificationType (juce::Justification::centredRight);
        label.setColour (juce::Label::textColourId, selkor::palette::accent);
    }

    void clipsPanelHoldState (juce::ToggleButton& toggle)
    {
        selkor::setHolds (toggle, { toggle.getToggleState() ? "on" : "off" }, {});
    }
}

namespace Gui
{
    ClipsPanel::ClipsPanel (SelkorEngine& engineToUse)
        : engine (engineToUse)
    {
        buildControls();

        dragIcon = selkor::iconDrawable ("panel-drag", [] (const juce::String& line)
                                         { SelkorEngine::logMessage ("%s", line.toRawUTF8()); });

        if (dragIcon != nullptr)
            selkor::recolourIcon (*dragIcon, selkor::palette::inactive);

        // The two change handlers below save every option, so they must follow loadSettings: run
        // earlier, they would overwrite the stored values with the controls' defaults.
        makeTempFolder();
        loadSettings();
        // loadSettings sets the toggles without notification, so onStateChange has not run for
        // them and their state is recorded by hand. For the same reason barsChanged and
        // transposeChanged are called to fill the value labels.
        clipsPanelHoldState (combineMelodic);
        clipsPanelHoldState (combineRhythm);
        barsChanged();
        transposeChanged();

        // The baseline for timerCallback, so that the first tick does not take the revision found
        // at start-up for an edit.
        preparedRevision = currentRevision();
        refreshState();
        startTimer (idleIntervalMs);
    }

    ClipsPanel::~ClipsPanel()
    {
        // Stopped first so that no further slice runs while the job, the chips and the files are
        // being taken down.
        stopTimer();
        barsSlider.setLookAndFeel (nullptr);
        transposeSlider.setLookAndFeel (nullptr);
        // Chips hold a reference to this panel and find their row by index, so they go before the
        // files and the job they depend on.
        chips.clear();
        removeTempFolders();
        statusHandle.finish();
        job.reset();
    }

    void ClipsPanel::buildControls()
    {
        clipsPanelSetupCaption (barsCaption, "bars");
        clipsPanelSetupSlider (barsSlider, 0.0, clipsPanelMaxBars,
                               "Clip length\nIn bars. Natural = each clip's own loop (deviations unrolled); a bar count makes every clip that long.");
        // Needs the range set just above. Half of the travel covers 0 to 64 bars and the other
        // half 64 to 4096; a length of 1 bar already sits a quarter of the way along, which keeps
        // short lengths easy to hit.
        barsSlider.setSkewFactorFromMidPoint (64.0);
        clipsPanelSetupValue (barsValue);

        clipsPanelSetupCaption (transposeCaption, "transpose");
        clipsPanelSetupSlider (transposeSlider, -clipsPanelMaxTranspose, clipsPanelMaxTranspose,
                               "Transpose\nSemitones on the melodic and chord clips (drums are instruments, not pitches).");
        clipsPanelSetupValue (transposeValue);

        for (auto* slider : { &barsSlider, &transposeSlider })
        {
            slider->setLookAndFeel (&sliderLook);
            // Set silently and before the handlers are attached, so building the controls cannot
            // save anything.
            slider->setValue (0.0, juce::dontSendNotification);
        }

        barsSlider.onValueChange = [this] { barsChanged(); };
        transposeSlider.onValueChange = [this] { transposeChanged(); };

        combineMelodic.setTooltip ("Combine Melodic\nOne Melodic clip carrying device A and device B, instead of a Melodic A and a Melodic B clip.");
        combineRhythm.setTooltip ("Combine Rhythm\nOne Rhythm clip with every voice at its own note, instead of one clip per voice.");

        for (auto* toggle : { &combineMelodic, &combineRhythm })
        {
            // The pointer is captured by value because the loop variable ends with each pass; the
            // toggle it points to is a member and owns the handler.
            toggle->onClick = [this, toggle] { toggleChanged (*toggle); };
            // Also fires on hover and press, where it merely records the same state again.
            toggle->onStateChange = [toggle] { clipsPanelHoldState (*toggle); };
            clipsPanelHoldState (*toggle);
        }

        prepareButton.setTooltip ("Prepare\nPrepare the clips from the piece as it is now. An edit afterwards dims the rows until you prepare them again.");
        importButton.setTooltip ("Import\nImport a MIDI file: chords land as a progression, a melodic line as the phrase Selkor keeps varying, a drum track as rhythm voices.");
        saveAllButton.setTooltip ("Save all\nWrite every included clip as a .mid file into a folder.");
        prepareButton.onClick = [this] { prepareClicked(); };
        importButton.onClick = [this] { importClicked(); };
        saveAllButton.onClick = [this] { saveAll(); };

        emptyMessage.setColour (juce::Label::textColourId, selkor::palette::textDim);
        emptyMessage.setJustificationType (juce::Justification::centred);
        emptyMessage.setFont (juce::Font (12.0f));
        // The message covers the same area as the list, so it must let clicks pass through.
        emptyMessage.setInterceptsMouseClicks (false, false);

        status.setColour (juce::Label::textColourId, selkor::palette::textDim);
        status.setJustificationType (juce::Justification::centredLeft);
        status.setFont (juce::Font (11.0f));

        // False leaves ownership with the panel: listContent is a member, and a viewport that
        // deleted it would destroy it twice.
        list.setViewedComponent (&listContent, false);
        list.setScrollBarsShown (true, false);

        // The element type is spelled out because the pointers have different types and could not
        // be deduced as one list.
        for (auto* child : std::initializer_list<juce::Component*> { &barsCaption, &barsSlider, &barsValue, &transposeCaption,
                                                                     &transposeSlider, &transposeValue, &combineMelodic,
                                                                     &combineRhythm, &dragAll, &list, &status,
                                                                     &prepareButton, &importButton, &saveAllButton })
            addAndMakeVisible (*child);

        // Added hidden; refreshState decides whether it shows.
        addChildComponent (emptyMessage);
    }

    //==============================================================================
    // Options and settings

    void ClipsPanel::loadSettings()
    {
        // Stays raised until the function returns, early return included, so a handler that
        // reaches optionChanged meanwhile cannot write half-loaded options back.
        const juce::ScopedValueSetter<bool> loading (loadingSettings, true);
        auto* settings = engine.getApplicationProperties().getUserSettings();

        if (settings == nullptr)
            return;

        // Stored numbers are forced into the slider's range before use: 5000 becomes 4096 bars,
        // and -3 becomes 0, which means natural length.
        barsSlider.setValue (juce::jlimit (0, clipsPanelMaxBars, settings->getIntValue (clipsPanelBarsKey, 0)),
                             juce::dontSendNotification);
        transposeSlider.setValue (juce::jlimit (-clipsPanelMaxTranspose, clipsPanelMaxTranspose,
                                                settings->getIntValue (clipsPanelTransposeKey, 0)),
                                  juce::dontSendNotification);
        combineMelodic.setToggleState (settings->getBoolValue (clipsPanelCombineMelodicKey, false), juce::dontSendNotification);
        combineRhythm.setToggleState (settings->getBoolValue (clipsPanelCombineRhythmKey, false), juce::dontSendNotification);
    }

    void ClipsPanel::saveSettings()
    {
        auto* settings = engine.getApplicationProperties().getUserSettings();

        if (settings == nullptr)
            return;

        settings->setValue (clipsPanelBarsKey, juce::roundToInt (barsSlider.getValue()));
        settings->setValue (clipsPanelTransposeKey, juce::roundToInt (transposeSlider.getValue()));
        settings->setValue (clipsPanelCombineMelodicKey, combineMelodic.getToggleState());
        settings->setValue (clipsPanelCombineRhythmKey, combineRhythm.getToggleState());
    }

    juce::String ClipsPanel::barsText (int bars)
    {
        if (bars <= 0)
            return "natural";

        return juce::String (bars) + (bars == 1 ? " bar" : " bars");
    }

    juce::String ClipsPanel::transposeText (int semitones)
    {
        return semitones > 0 ? "+" + juce::String (semitones) : juce::String (semitones);
    }

    void ClipsPanel::barsChanged()
    {
        const auto bars = juce::roundToInt (barsSlider.getValue());
        barsValue.setText (barsText (bars), juce::dontSendNotification);
        // Zero gets a longer explanation here than in the narrow value label; other lengths reuse
        // the label's text, such as "5 bars".
        selkor::setHolds (barsSlider, { bars <= 0 ? juce::String ("natural: each clip's own loop") : barsValue.getText() }, {});
        optionChanged();
    }

    void ClipsPanel::transposeChanged()
    {
        const auto semitones = juce::roundToInt (transposeSlider.getValue());
        transposeValue.setText (transposeText (semitones), juce::dontSendNotification);
        // The unit follows the size without its sign: -1 gives "-1 semitone", 3 gives "+3
        // semitones".
        selkor::setHolds (transposeSlider,
                          { semitones == 0 ? juce::String ("no transpose")
                                           : transposeText (semitones) + (std::abs (semitones) == 1 ? " semitone" : " semitones") },
                          {});
        optionChanged();
    }

    void ClipsPanel::toggleChanged (juce::ToggleButton& toggle)
    {
        clipsPanelHoldState (toggle);
        optionChanged();
    }

    // The shared end of each option handler. During a slider drag it runs for each new value, but
    // after the first one the rows are already stale and pieceChanged has nothing left to do
    // except when a job is running.
    void ClipsPanel::optionChanged()
    {
        if (loadingSettings)
            return;

        saveSettings();
        pieceChanged();
    }

    void ClipsPanel::importClicked()
    {
        if (selkor::isModalDialogOpen())
            return;

        // The dialog needs an open editor to be launched on; without one the click has no effect.
        if (auto* editor = engine.parameters.processor.getActiveEditor())
            MidiImportDialog::launchWithChooser (*editor, engine);
    }

    //==============================================================================
    // Preparing

    std::int64_t ClipsPanel::currentRevision() const
    {
        // Both the stored revision and the one compared with it come from here. Replacing
        // stateRevision during a job can therefore look like an edit and cancel it.
        return stateRevision ? stateRevision() : engine.sharedChangeCount();
    }

    void ClipsPanel::prepareClicked()
    {
        if (preparing)
            cancelPrepare ("Cancelled.");
        else
            startPrepare();
    }

    void ClipsPanel::startPrepare()
    {
        // Taken before the job is created, so an edit made at any time during the render shows up
        // as a difference on a later tick.
        preparedRevision = currentRevision();
        preparing = true;

        ClipRenderOptions options;
        options.bars = juce::roundToInt (barsSlider.getValue());
        options.transpose = juce::roundToInt (transposeSlider.getValue());
        options.combineMelodic = combineMelodic.getToggleState();
        options.combineRhythm = combineRhythm.getToggleState();
        // Every kind of clip is rendered whatever the rows' ticks say. The ticks are applied
        // afterwards, so changing one does not call for a new preparation.
        options.includeMelodic = options.includeRhythm = options.includeChord = true;
        options.maxSteps = clipsPanelMaxSteps;
        options.maxBars = clipsPanelMaxBars;

        job = std::make_unique<ClipPrepareJob> (engine, options, jobClock);
        statusHandle = engine.clipRenderStatus.beginJob ("Preparing clips", 1, 1);
        engine.clipRenderStatus.setProgress (statusHandle.getId(), 0.0f);

        // Written directly because refreshState leaves the status label alone while preparing is
        // set.
        status.setText ("preparing...", juce::dontSendNotification);
        refreshState();
        // Restarting replaces the idle interval of 100 ms. With a tick every 16 ms and a slice
        // budget of 8 ms, roughly half of the message thread's time remains for the interface.
        startTimer (preparingIntervalMs);
    }

    // Drops the job and its partial result, then returns the timer to its idle pace. Rows from an
    // earlier preparation remain listed but unusable.
    void ClipsPanel::cancelPrepare (const juce::String& message)
    {
        job.reset();
        statusHandle.finish();
        preparing = false;

        // startPrepare has overwritten preparedRevision, so it is no longer known whether the
        // earlier rows still match the piece. They are treated as out of date, even if nothing was
        // edited.
        if (prepared)
            stale = true;

        statusText = message;
        // Makes refreshState show this message in place of the general out-of-date text. It holds
        // until a preparation finishes.
        statusIsNotice = true;
        refreshState();
        startTimer (idleIntervalMs);
    }

    void ClipsPanel::pieceChanged()
    {
        // The running job is checked first: its result would mix two states of the piece, so it is
        // abandoned, and cancelPrepare marks any earlier rows stale itself.
        if (job != nullptr)
        {
            cancelPrepare ("The piece changed while preparing. Press Prepare again.");
            return;
        }

        // The stale check makes repeated edits cheap: the first one dims the rows, and later ones
        // skip the refresh.
        if (prepared && ! stale)
        {
            stale = true;
            refreshState();
        }
    }

    void ClipsPanel::timerCallback()
    {
        // Comes before the slice so that a job does not advance on a piece already known to have
        // changed. When pieceChanged cancels the job, the null check below ends the tick.
        if (const auto revision = currentRevision(); revision != preparedRevision)
        {
            // Stored at once so that one edit is reported once, not on each following tick.
            preparedRevision = revision;
            pieceChanged();
        }

        if (job == nullptr)
            return;

        // A job works only for a visible panel. Hiding it or shrinking it to nothing abandons the
        // render on the next tick, and it does not resume when the panel reappears.
        if (! isShowing() || getWidth() <= 0 || getHeight() <= 0)
        {
            cancelPrepare ("Cancelled: the panel was closed.");
            return;
        }

        // finishPrepare takes its argument by value, so the result has left the job before
        // finishPrepare destroys that job.
        if (job->step (sliceBudgetMs))
            finishPrepare (std::move (job->result()));
        else
            engine.clipRenderStatus.setProgress (statusHandle.getId(), (float) job->progress());
    }

    void ClipsPanel::finishPrepare (ClipRenderResult finished)
    {
        job.reset();
        statusHandle.finish();
        startTimer (idleIntervalMs);

        // The clips are lifted out because each one ends up in its row; result keeps the remaining
        // data, such as tempo, meter and notes. The clear puts the moved-from vector into a
        // definite empty state.
        auto clips = std::move (finished.clips);
        finished.clips.clear();
        result = std::move (finished);

        // Each render gets its own folder, render-1, then render-2 and so on. Files of earlier
        // renders are not overwritten, and their folders stay until the panel is destroyed, so
        // paths already handed to a host keep working until then.
        ++renderCount;
        const auto renderFolder = tempFolder.getChildFile ("render-" + juce::String (renderCount));
        auto* settings = engine.getApplicationProperties().getUserSettings();
        const TempoAndMeter tempoAndMeter { result.bpm, result.timeSigNumerator, result.timeSigDenominator };
        juce::StringArray namesInUse;
        std::vector<Row> made;

        for (auto& clip : clips)
        {
            Row row;
            // Ticks are looked up by clip id, so a choice carries over from one preparation to the
            // next. A clip without a stored choice starts ticked.
            row.included = settings == nullptr || settings->getBoolValue (clipsPanelIncludeKey + clip.id, true);

            const auto name = uniqueClipFileName (result.baseName, clip, namesInUse);
            // Recorded so that the next clip in this render cannot be given the same name and
            // overwrite this file.
            namesInUse.add (name);
            // Without a temporary folder the target is an empty File. The row is still made and
            // listed, but its file stays empty.
            const auto target = tempFolder == juce::File() ? juce::File() : renderFolder.getChildFile (name);

            juce::String error;

            // A failed write costs just this clip its file: the error is logged, the row is kept
            // and the loop goes on.
            if (writeMidiFile (midiFileForClip (clip, tempoAndMeter), 0, target, error))
                row.file = target;
            else
                SelkorEngine::logMessage ("%s", ("ClipsPanel: " + error).toRawUTF8());

            // Moved last, because the settings key, the file name and the MIDI data above are all
            // read from clip.
            row.clip = std::move (clip);
            made.push_back (std::move (row));
        }

        // Records the folder only if it exists by now, so removeTempFolders is not given folders
        // that were never created.
        if (tempFolder != juce::File() && renderFolder.isDirectory())
            renderFolders.push_back (renderFolder);

        rows = std::move (made);
        stale = false;
        preparing = false;
        prepared = true;

        // Clears the tooltip and annotation that an earlier, shortened preparation may have left
        // behind.
        status.setTooltip ({});
        selkor::setHolds (status, {}, {});
        statusIsNotice = false;
        // With no rows the status stays blank, as emptyMessage explains the result in the list's
        // place. Three clips give "3 clips", or "3 clips, shortened to fit" when some were cut.
        statusText = rows.empty() ? juce::String()
                                  : juce::String ((int) rows.size()) + (rows.size() == 1 ? " clip" : " clips");

        if (! result.shortened.isEmpty())
        {
            statusText << ", shortened to fit";
            status.setTooltip ("Clips status\nA clip holds up to " + juce::String (clipsPanelMaxBars) + " bars or "
                               + juce::String (clipsPanelMaxSteps) + " steps, whichever comes first.");
            selkor::setHolds (status, { "shortened: " + result.shortened.joinIntoString (", ") }, {});
        }

        // Must precede refreshState, which refreshes every chip: the old chips carry indices into
        // the previous rows, and the new list may be shorter.
        rebuildChips();
        refreshState();
    }

    void ClipsPanel::refreshState()
    {
        prepareButton.setButtonText (preparing ? "Cancel" : "Prepare");
        // True before the first preparation and again once the rows are stale; the button then
        // takes the accent colour. While a job runs it is false, and the same button reads
        // "Cancel".
        const bool asksForPrepare = ! preparing && (! prepared || stale);
        prepareButton.setColour (juce::TextButton::buttonColourId, asksForPrepare ? selkor::palette::accent : selkor::palette::surfaceChip);
        const auto text = asksForPrepare ? selkor::palette::surface : juce::Colours::white;
        prepareButton.setColour (juce::TextButton::textColourOffId, text);
        prepareButton.setColour (juce::TextButton::textColourOnId, text);

        if (! preparing)
            status.setText (stale && ! statusIsNotice ? juce::String ("Out of date: press Prepare.") : statusText,
                            juce::dontSendNotification);

        // Looks at whether rows exist, not at whether any is ticked or has a file.
        saveAllButton.setEnabled (isActive() && ! rows.empty());

        for (auto& chip : chips)
            chip->refresh();

        emptyMessage.setVisible (rows.empty());
        // The order of the tests matters: a running job wins over an earlier empty result, and the
        // result's notes, when there are any, replace the general "Nothing is sounding."
        emptyMessage.setText (preparing ? juce::String ("Preparing...")
                              : prepared ? (result.notes.isEmpty() ? juce::String ("Nothing is sounding.")
                                                                   : result.notes.joinIntoString (" "))
                                         : juce::String ("Press Prepare to make the clips."),
                              juce::dontSendNotification);
        dragAll.repaint();
    }

    void ClipsPanel::visibilityChanged()
    {
        refreshState();
    }

    //==============================================================================
    // Rows

    void ClipsPanel::setIncluded (size_t rowIndex, bool included)
    {
        if (rowIndex >= rows.size())
            return;

        // Changes which files are taken, not the clips themselves, so the rows do not become stale
        // and one chip plus the drag-all chip are enough to redraw.
        rows[rowIndex].included = included;

        if (auto* settings = engine.getApplicationProperties().getUserSettings())
            settings->setValue (clipsPanelIncludeKey + rows[rowIndex].clip.id, included);

        if (auto* chip = chipAt (rowIndex))
            chip->refresh();

        dragAll.repaint();
    }

    void ClipsPanel::rebuildChips()
    {
        // A destroyed component removes itself from its parent, so this also empties listContent.
        // Chips are rebuilt rather than reused because their index is fixed at construction.
        chips.clear();

        for (size_t i = 0; i < rows.size(); ++i)
        {
            chips.push_back (std::make_unique<Chip> (*this, i));
            listContent.addAndMakeVisible (*chips.back());
        }

        layoutChips();
    }

    void ClipsPanel::layoutChips()
    {
        auto width = list.getWidth();

        // Makes room for the scroll bar when the rows are too tall. In a list 200 high, six rows
        // take 192 and fit, while seven take 224 and get narrower chips.
        if ((int) rows.size() * rowPitch > list.getHeight())
            width -= list.getScrollBarThickness();

        width = juce::jmax (0, width);

        for (size_t i = 0; i < chips.size(); ++i)
            chips[i]->setBounds (0, rowPitch * (int) i, width, rowPitch - 2);

        listContent.setSize (width, juce::jmax (1, rowPitch * (int) rows.size()));
        // Lines up the right edge of the drag-all chip with the rows below. With the list at x 8,
        // a row width of 200 and the chip at x 98, its width becomes 110. It reads the chip's
        // current position, so resized must place it first.
        dragAll.setBounds (dragAll.getX(), dragAll.getY(), juce::jmax (0, list.getX() + width - dragAll.getX()), rowPitch - 2);
    }

    //==============================================================================
    // Layout and painting

    void ClipsPanel::paint (juce::Graphics& g)
    {
        g.fillAll (selkor::palette::surface);
    }

    // Cuts the space it uses from the caller's area, one row of 26 or two, so whatever is laid out
    // next moves down accordingly.
    void ClipsPanel::layoutCombineToggles (juce::Rectangle<int>& area)
    {
        const auto font = clipsPanelToggleFont();
        const auto half = area.getWidth() / 2;
        bool shareRow = true;

        // Tests the shortest label, since a longer one can still be abbreviated. With a half of
        // 100 wide, 79.2 remains for text; if either toggle does not fit, both get a row of their
        // own.
        for (auto* toggle : { &combineMelodic, &combineRhythm })
            if ((float) half < font.getStringWidthFloat (clipsPanelShortestLabel (toggle->getName())) + clipsPanelToggleAllowance)
                shareRow = false;

        if (shareRow)
        {
            auto row = area.removeFromTop (juce::jmin (26, area.getHeight()));
            combineMelodic.setBounds (row.removeFromLeft (half));
            combineRhythm.setBounds (row);
        }
        else
        {
            combineMelodic.setBounds (area.removeFromTop (juce::jmin (26, area.getHeight())));
            combineRhythm.setBounds (area.removeFromTop (juce::jmin (26, area.getHeight())));
        }

        // Starts from the component's name, which keeps the full wording, not from the button
        // text, which may already be shortened. This lets labels grow back when the panel widens.
        for (auto* toggle : { &combineMelodic, &combineRhythm })
            toggle->setButtonText (selkor::abbreviateToWidth (font, toggle->getName(),
                                                              (float) toggle->getWidth() - clipsPanelToggleAllowance,
                                                              selkor::AbbreviationMode::plain));
    }

    // Cuts fixed bands from the top and bottom and leaves the rest to the list. With both toggles
    // on one row the bands take 172 and the margins 16, so a panel 400 high leaves 212 for the
    // list, or 186 when the toggles are stacked.
    void ClipsPanel::resized()
    {
        auto area = getLocalBounds().reduced (8);
        const auto take = [&area] (int height) { return area.removeFromTop (juce::jmin (height, area.getHeight())); };
        const auto takeBottom = [&area] (int height) { return area.removeFromBottom (juce::jmin (height, area.getHeight())); };

        const auto layoutValueRow = [] (juce::Rectangle<int> row, juce::Label& caption, juce::Slider& slider, juce::Label& value)
        {
            caption.setBounds (row.removeFromLeft (juce::jmin (64, row.getWidth())));
            value.setBounds (row.removeFromRight (juce::jmin (64, row.getWidth())));
            slider.setBounds (row);
        };

        layoutValueRow (take (26), barsCaption, barsSlider, barsValue);
        take (2);
        layoutValueRow (take (26), transposeCaption, transposeSlider, transposeValue);
        take (2);
        layoutCombineToggles (area);
        take (6);

        auto buttons = takeBottom (26);
        takeBottom (4);
        status.setBounds (takeBottom (16));
        takeBottom (4);
        // Taken after the bottom bands, so in a very short panel the buttons and the status line
        // get their height before this row does.
        auto prepareRow = take (30);
        take (4);
        list.setBounds (area);
        emptyMessage.setBounds (area);

        saveAllButton.setBounds (buttons.removeFromRight (juce::jmin (110, buttons.getWidth())));
        buttons.removeFromRight (juce::jmin (6, buttons.getWidth()));
        importButton.setBounds (buttons.removeFromRight (juce::jmin (90, buttons.getWidth())));

        // At most 84 wide, and half the row when that is less: a row of 200 gives 84, a row of 120
        // gives 60.
        const auto prepareWidth = juce::jmin (prepareRow.getWidth() / 2, 84, prepareRow.getWidth());
        prepareButton.setBounds (prepareRow.removeFromLeft (prepareWidth).withTrimmedTop (1).withHeight (juce::jmax (0, prepareRow.getHeight() - 2)));
        prepareRow.removeFromLeft (juce::jmin (6, prepareRow.getWidth()));
        dragAll.setBounds (prepareRow);

        // Comes last because it reads the list's size and the drag-all chip's position set above,
        // then corrects that chip's width.
        layoutChips();
    }

    //==============================================================================
    // Tour

    std::vector<TutorialOverlay::Step> ClipsPanel::tutorialSteps()
    {
        const auto step = [] (juce::Component* target, const juce::String& title, const juce::String& body)
        {
            TutorialOverlay::Step s;
            s.target = target;
            s.title = title;
            s.body = body;
            return s;
        };

        std::vector<TutorialOverlay::Step> steps;
        steps.push_back (step (&barsSlider, "Bars", "How long each clip is: the phrase's natural length (as long as a clip can hold), or a fixed bar count so every clip lines up in the DAW."));
        steps.push_back (step (&transposeSlider, "Transpose", "Shift the notes in semitones - the grid stays as it is, only the files move."));
        steps.push_back (step (&combineMelodic, "Combine Melodic", "One clip for both melodic devices instead of one per device."));
        steps.push_back (step (&combineRhythm, "Combine Rhythm", "One clip for every rhythm voice instead of one per voice."));
        steps.push_back (step (&prepareButton, "Prepare", "Make the clips from the piece as it is now. Edit afterwards and the rows dim until you prepare them again, so a drag is always what you hear."));
        steps.push_back (step (&dragAll, "Drag all", "Drag every ticked clip in one go - drop it on a DAW track and each clip lands on its own track."));

        // The list's step and the first row's step take turns: each finds its target only while
        // the list is empty or has rows, and the tour passes over the one without a target.
        juce::Component::SafePointer<ClipsPanel> self (this);
        auto listStep = step (chips.empty() ? &list : nullptr, "The clips", "Press Prepare and each player that has something to play appears here as a row you can drag into your DAW.");
        // The finder may run after the panel is gone; the SafePointer is null by then, and the
        // finder returns no target instead of touching a destroyed object.
        listStep.findTarget = [self]() -> juce::Component* { return self != nullptr && self->chips.empty() ? &self->list : nullptr; };
        steps.push_back (std::move (listStep));

        auto rowStep = step (chips.empty() ? nullptr : chips.front().get(), "A clip", "One prepared player: tick it to include it in Drag all and Save all, or drag this row alone. The colour is the player's own.");
        // Looks up the first chip on each call, because rebuildChips replaces the chip objects
        // with every finished preparation.
        rowStep.findTarget = [self]() -> juce::Component* { return self != nullptr && ! self->chips.empty() ? self->chips.front().get() : nullptr; };
        steps.push_back (std::move (rowStep));

        steps.push_back (step (&importButton, "Import", "The mirror: bring a MIDI file in and it lands as a live phrase on the grid - notes, hits or chords - not a frozen recording."));
        steps.push_back (step (&saveAllButton, "Save all", "Write every ticked clip to a folder as MIDI files."));
        return steps;
    }

    //==============================================================================
    // Folders

    void ClipsPanel::makeTempFolder()
    {
        juce::String note;
        tempRoot = clipsParentFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), note);

        if (note.isNotEmpty())
            SelkorEngine::logMessage ("%s", ("ClipsPanel: " + note).toRawUTF8());

        // Failure is not fatal: tempFolder stays an empty File, which finishPrepare and
        // removeTempFolders both test for, and clips can still be prepared and listed without
        // files.
        tempFolder = createPrivateClipFolder (tempRoot);

        if (tempFolder == juce::File())
            SelkorEngine::logMessage ("%s", ("ClipsPanel: cannot create a private folder in " + tempRoot.getFullPathName()).toRawUTF8());
    }

    void ClipsPanel::removeTempFolders()
    {
        if (tempFolder == juce::File())
            return;

        // Render folders go first and the folder that holds them last. The child test keeps the
        // deletion inside this panel's own folder.
        for (const auto& folder : renderFolders)
            if (folder.isAChildOf (tempFolder))
                deleteClipFolderInside (folder, tempFolder);

        deleteClipFolderInside (tempFolder, tempFolder);
    }
}
