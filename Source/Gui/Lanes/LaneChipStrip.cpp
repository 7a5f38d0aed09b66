/*
 * Turns the sequencer's lanes into three rows of chips and puts the one for the current view in a
 * band above the step grid. Each row is described by a model of callbacks that ask the engine and
 * its cached values at the moment they run, so the rows follow the engine without being told.
 * Selection clicks go out through the step grid's setters, while hiding goes straight to the
 * engine. Voices and rhythm deviation lanes share a row, so their chip ids are kept apart by an
 * offset that each rhythm callback has to undo. The hover texts are built from the same engine
 * state as the chips.
 */
#include "Gui/Lanes/LaneChipStrip.h"

#include "Gui/Lanes/LaneColours.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

#include <cmath>

juce::String fixedLaneName (int lane)
{
    // The index is the lane number, the same numbering as the colour tables use, so inserting a
    // name in the middle would shift every later lane.
    static const char* const names[] { "Mute", "Device", "Accent", "Slide", "Ratchet", "Length",
                                       "Octave", "Phrase", "Key", "Velocity", "Entropy" };
    return lane >= 0 && lane < (int) std::size (names) ? juce::String (names[lane]) : juce::String();
}

namespace
{
    // Rhythm deviation lane n has chip id 1000 + n, so 1002 is "Ratchet". This holds only while
    // voice ids stay below 1000.
    constexpr int laneChipDeviationBase = 1000;   // rhythm deviation chips follow the voices

    const char* const laneChipRhythmDeviationNames[] { "Trigger", "Accent", "Ratchet", "Humanise" };
    const char* const laneChipChordNames[] { "Bright", "Add7", "Drop5", "Invert", "Octave", "Retrig" };

    // Takes the lane number with the chip offset already removed. The empty result for other lanes
    // is what makes rhythmHover drop its bubble.
    juce::String laneChipRhythmDeviationName (int lane)
    {
        return lane >= 0 && lane < 4 ? juce::String (laneChipRhythmDeviationNames[lane]) : juce::String();
    }

    juce::String laneChipChordName (int lane)
    {
        return lane >= 0 && lane < 6 ? juce::String (laneChipChordNames[lane]) : juce::String();
    }

    // The table repeats the values laneColour gives lanes 0 to 10, so a change to one needs the
    // same change in the other to keep them equal. Other lanes look the same selected or not.
    juce::Colour laneChipDeviationSelection (int lane)
    {
        static constexpr juce::uint32 colours[] { 0xff4ade5f, 0xff5b7cff, 0xffff4fd8, 0xffff7a1f, 0xff22d39a, 0xff3ee8ff,
                                                  0xffb85cff, 0xffffb000, 0xffffe83d, 0xffa6f53d, 0xffff3b5c };
        return lane >= 0 && lane < (int) std::size (colours) ? juce::Colour (colours[lane]) : selkor::laneChipColour (lane);
    }

    // Keeps the order of the lanes, since that is the order of the chips: lanes 2, 0 with base
    // 1000 become 1002, 1000.
    juce::Array<int> laneChipIds (const std::vector<int>& lanes, int base = 0)
    {
        juce::Array<int> ids;
        for (const auto lane : lanes)
            ids.add (base + lane);
        return ids;
    }

    int laneChipView (const CachedInt& value) { return loadCached (value); }

    /** A bubble's state lines: "hidden", else for the selected chip "selected" and, while its
        editor is open, the open text. */
    void laneChipStateLines (juce::StringArray& lines, bool hidden, bool selected, bool open, const char* openText)
    {
        // Hidden wins over selected, so a hidden chip never reports its selection. openText is
        // read only for a selected chip with open set, which is why chordHover can pass a null
        // one.
        if (hidden)
            lines.add ("hidden");
        else if (selected)
        {
            lines.add ("selected");
            if (open)
                lines.add (openText);
        }
    }

    /** 14 px a chip, 12 px a change of group, then 4 px; 0 without chips. */
    int laneChipRowLength (const Gui::ChipStrip::Model& model)
    {
        const auto ids = model.chipIds != nullptr ? model.chipIds() : juce::Array<int>();
        if (ids.isEmpty())
            return 0;

        // Four voices followed by four deviation lanes need 8 x 14 + 12 + 4 = 128 px. The loop
        // starts at 1 because each chip is compared with the one before it.
        auto length = 14.0f * (float) ids.size();
        for (int i = 1; i < ids.size(); ++i)
            if (model.chipGroup != nullptr && model.chipGroup (ids[i]) != model.chipGroup (ids[i - 1]))
                length += 12.0f;
        return (int) std::ceil (length) + 4;
    }
}

//==============================================================================
LaneChipStrip::LaneChipStrip (SelkorEngine& owner) : engine (owner), steps (owner)
{
    // The models must be complete before the rows are made, because each row keeps its own copy.
    // Their order has to match the Row enum, which chipRow casts to an index.
    models[0] = makeDeviationChipModel();
    models[1] = makeRhythmChipModel();
    models[2] = makeChordChipModel();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i] = std::make_unique<Gui::ChipStrip> (models[i]);
        // Added without being made visible; resized() decides which row shows.
        addChildComponent (*rows[i]);
    }

    steps.setWantsKeyboardFocus (true);
    addAndMakeVisible (steps);
}

LaneChipStrip::~LaneChipStrip()
{
    // The rows go first, while the step grid and the engine that their callbacks reach are still
    // there.
    rows[2].reset();
    rows[1].reset();
    rows[0].reset();
}

bool LaneChipStrip::isBandShown (int editorPanels, int aspectMode, int monoLane) noexcept
{
    // With the panels off, aspect mode 1 needs a lane: mono lane -1 gives no band, mono lane 3
    // gives one. Mode 2 needs none.
    return editorPanels != 0 || aspectMode == 2 || (aspectMode == 1 && monoLane >= 0);
}

juce::String LaneChipStrip::rhythmVoiceChipLabel (const juce::String& displayName)
{
    if (displayName.isEmpty())
        return "None";
    // Shortens only a single digit: "AUX7" becomes "A7", but "AUX12" has five characters and stays
    // whole. The test is case-sensitive.
    if (displayName.length() == 4 && displayName.startsWith ("AUX") && juce::CharacterFunctions::isDigit (displayName[3]))
        return "A" + displayName.substring (3);
    return displayName;
}

juce::Colour LaneChipStrip::chordChipColour (int lane) noexcept
{
    static constexpr juce::uint32 colours[] { 0xffd07be0, 0xff4fc3a1, 0xffe0a04f, 0xff5f9de0, 0xff7ddc6a, 0xffe06a6a };
    // Clamping means a lane of 9 takes the colour of lane 5 instead of reading past the table.
    return juce::Colour (colours[juce::jlimit (0, 5, lane)]);
}

int LaneChipStrip::preferredLength() const
{
    int longest = 0;
    // Measures hidden rows too, so the result does not change when another view is chosen.
    for (const auto& model : models)
        longest = std::max (longest, laneChipRowLength (model));
    return longest;
}

//==============================================================================
void LaneChipStrip::resized()
{
    const auto& values = engine.cachedValues();
    const auto band = isBandShown (laneChipView (values.showEditor), laneChipView (values.showAspects), laneChipView (values.monoLane));
    const auto rhythmView = laneChipView (values.showRhythm) != 0;
    const auto chordView = laneChipView (values.showChord) != 0;

    // Visibility is settled here, so a change of view or aspect mode reaches the band only when
    // resized() runs again. The deviation row is the default, shown when neither other view is on.
    rows[0]->setVisible (band && ! rhythmView && ! chordView);
    rows[1]->setVisible (band && rhythmView);
    rows[2]->setVisible (band && chordView);

    auto area = getLocalBounds();
    if (band)
    {
        // Taking the band off the area leaves the rest for the grid. In a strip 12 px high the
        // band gets all 12 and the grid none.
        const auto bandArea = area.removeFromTop (std::min (getHeight(), 20));
        for (auto& row : rows)
            row->setBounds (bandArea);
    }

    steps.setBounds (area);
    // setBounds calls resized() only when the size changes, so this call makes the grid lay itself
    // out even if its bounds stayed the same.
    steps.resized();
}

// JUCE also calls this when the strip is detached; no editor is found above it then and the count
// stays as it was.
void LaneChipStrip::parentHierarchyChanged()
{
    // The editor's hover bubbles ask hoverInfoAt; handing the providers over again replaces them.
    if (findParentComponentOfClass<SelkorEditor>() != nullptr && rows[0] != nullptr && rows[1] != nullptr && rows[2] != nullptr)
        ++registrations;
}

//==============================================================================
Gui::ChipStrip::Model LaneChipStrip::makeDeviationChipModel()
{
    Gui::ChipStrip::Model model;
    // The callbacks capture the engine's own object through this reference, not a local copy, so
    // they see later changes and stay valid after this method returns, as long as the engine
    // lives.
    auto& values = engine.cachedValues();

    model.chipIds = [this] { return laneChipIds (engine.melodicDeviationLaneFullOrder()); };
    model.chipLabel = [] (int id) { return fixedLaneName (id); };
    model.isChipSelected = [&values] (int id) { return id == laneChipView (values.focusLane); };
    model.isChipHidden = [this] (int id) { return engine.isMelodicDeviationLaneHidden (id); };
    model.chipColour = [] (int id) { return selkor::laneChipColour (id); };
    model.chipSelectedColour = [] (int id) { return laneChipDeviationSelection (id); };
    model.onChipClicked = [this, &values] (int id)
    {
        // A click on the focused lane toggles the deviation editor. A click on another lane moves
        // focus lane and mono lane together and leaves the editor as it is.
        if (id == laneChipView (values.focusLane))
            steps.setShowDeviation (laneChipView (values.showDeviation) == 0, true);
        else
        {
            steps.setFocusLane (id, true);
            steps.setMonoLane (id, true);
        }
        engine.markStepsViewDirty();
    };
    // Names what the next click on the selected chip would do, the opposite of the present state,
    // so it has to stay in step with onChipClicked.
    model.selectedChipMenuText = [&values] (int)
    {
        return juce::String (laneChipView (values.showDeviation) != 0 ? "Hide the deviation editor" : "Show the deviation editor");
    };
    model.onChipHiddenToggled = [this] (int id, bool)
    {
        // The flag handed in is ignored; the new state is the reverse of what the engine holds
        // now.
        engine.setMelodicDeviationLaneHidden (id, ! engine.isMelodicDeviationLaneHidden (id));
        engine.markStepsViewDirty();
    };
    model.isChipExpanded = [&values] (int) { return laneChipView (values.showDeviation) != 0; };
    // With focus on lane 3, the editor open and lanes 0 and 3 shown, this gives "3D:0:3". Hiding a
    // lane changes the text because the lane leaves the shown list. State that is not written here
    // cannot change the signature.
    model.stateSignature = [this, &values]
    {
        juce::String text (laneChipView (values.focusLane));
        text << (laneChipView (values.showDeviation) != 0 ? "D" : "-");
        for (const auto lane : engine.shownMelodicDeviationLanes())
            text << ":" << lane;
        return text;
    };
    return model;
}

Gui::ChipStrip::Model LaneChipStrip::makeRhythmChipModel()
{
    Gui::ChipStrip::Model model;
    auto& values = engine.cachedValues();
    const auto isDeviation = [] (int id) { return id >= laneChipDeviationBase; };

    model.chipIds = [this]
    {
        // All voices come before all deviation lanes, so the group changes at most once along the
        // row.
        auto ids = laneChipIds (engine.rhythmVoiceOrder());
        ids.addArray (laneChipIds (engine.rhythmDeviationLaneOrder(), laneChipDeviationBase));
        return ids;
    };
    model.chipGroup = [isDeviation] (int id) { return isDeviation (id) ? 1 : 0; };
    model.chipLabel = [this, isDeviation] (int id)
    {
        return isDeviation (id) ? laneChipRhythmDeviationName (id - laneChipDeviationBase)
                                : rhythmVoiceChipLabel (engine.getVoiceDisplayName (id));
    };
    // Voice and deviation lane are selected independently, so one chip of each group can be
    // selected at the same time.
    model.isChipSelected = [&values, isDeviation] (int id)
    {
        return isDeviation (id) ? id - laneChipDeviationBase == laneChipView (values.currentRhythmDeviation)
                                : id == laneChipView (values.currentRhythmVoice);
    };
    model.isChipHidden = [this, isDeviation] (int id)
    {
        return isDeviation (id) ? engine.isRhythmDeviationLaneHidden (id - laneChipDeviationBase) : engine.isRhythmVoiceHidden (id);
    };
    model.isChipDimmed = [this, isDeviation] (int id)
    {
        return ! isDeviation (id) && ! engine.isInstrumentTrained (engine.getVoiceInstrument (id));
    };
    model.chipColour = [this, isDeviation] (int id)
    {
        if (! isDeviation (id))
        {
            // The double remainder brings negative hues into range as well: -30 becomes 330 and
            // 390 becomes 30. fromHSL then wants it as a fraction of 1.
            const auto hue = ((engine.getVoiceHue (id) % 360) + 360) % 360;
            return juce::Colour::fromHSL ((float) hue / 360.0f, 1.0f, 0.5f, 1.0f);
        }
        switch (id - laneChipDeviationBase)
        {
            case 0:  return juce::Colour (0xff008000);
            case 1:  return juce::Colour (0xffffff00);
            case 2:  return juce::Colour (0xff00ffff);
            default: return juce::Colour (0xffee82ee);
        }
    };
    model.onChipClicked = [this, &values, isDeviation] (int id)
    {
        // A second click opens a different thing for each group: the deviation editor for a
        // deviation lane, the automation lanes for a voice.
        if (isDeviation (id))
        {
            const auto lane = id - laneChipDeviationBase;
            if (lane == laneChipView (values.currentRhythmDeviation))
                steps.setShowDeviation (laneChipView (values.showDeviation) == 0, true);
            else
                steps.setCurrentRhythmDeviation (lane, true);
        }
        else if (id == laneChipView (values.currentRhythmVoice))
            steps.setShowAutomation (laneChipView (values.showAutomation) == 0, true);
        else
            steps.setCurrentRhythmVoice (id, true);

        engine.markStepsViewDirty();
    };
    model.selectedChipMenuText = [&values, isDeviation] (int id)
    {
        if (isDeviation (id))
            return juce::String (laneChipView (values.showDeviation) != 0 ? "Hide the deviation editor" : "Show the deviation editor");
        return juce::String (laneChipView (values.showAutomation) != 0 ? "Hide the automation lanes" : "Show the automation lanes");
    };
    model.onChipHiddenToggled = [this, isDeviation] (int id, bool)
    {
        if (isDeviation (id))
        {
            const auto lane = id - laneChipDeviationBase;
            engine.setRhythmDeviationLaneHidden (lane, ! engine.isRhythmDeviationLaneHidden (lane));
        }
        else
            engine.setRhythmVoiceHidden (id, ! engine.isRhythmVoiceHidden (id));

        engine.markStepsViewDirty();
    };
    model.isChipExpanded = [&values, isDeviation] (int id)
    {
        return laneChipView (isDeviation (id) ? values.showDeviation : values.showAutomation) != 0;
    };
    // Hidden voices and lanes stay listed, marked "h" or "v", so both a toggle and a reordering
    // alter the text. Instruments are included because a voice's dimming depends on its
    // instrument.
    model.stateSignature = [this, &values]
    {
        juce::String text;
        text << laneChipView (values.currentRhythmVoice) << "/" << laneChipView (values.currentRhythmDeviation) << "|"
             << engine.getRhythmTrainingSet() << (laneChipView (values.showDeviation) != 0 ? "D" : "-")
             << (laneChipView (values.showAutomation) != 0 ? "A" : "-");
        for (const auto voice : engine.rhythmVoiceOrder())
            text << ":" << voice << (engine.isRhythmVoiceHidden (voice) ? "h" : "v") << engine.getVoiceInstrument (voice);
        for (const auto lane : engine.rhythmDeviationLaneOrder())
            text << ";" << lane << (engine.isRhythmDeviationLaneHidden (lane) ? "h" : "v");
        return text;
    };
    return model;
}

Gui::ChipStrip::Model LaneChipStrip::makeChordChipModel()
{
    // This row has nothing to expand, so the model sets no expanded state, menu text or selected
    // colour, and a click on the selected chip simply selects it again.
    Gui::ChipStrip::Model model;
    auto& values = engine.cachedValues();

    model.chipIds = [this] { return laneChipIds (engine.chordDeviationLaneFullOrder()); };
    model.chipLabel = [] (int id) { return laneChipChordName (id); };
    model.isChipSelected = [&values] (int id) { return id == laneChipView (values.currentChordDeviation); };
    model.isChipHidden = [this] (int id) { return engine.isChordDeviationLaneHidden (id); };
    model.chipColour = [] (int id) { return chordChipColour (id); };
    model.onChipClicked = [this] (int id) { steps.setCurrentChordDeviation (id, true); };
    model.onChipHiddenToggled = [this] (int id, bool)
    {
        engine.setChordDeviationLaneHidden (id, ! engine.isChordDeviationLaneHidden (id));
        engine.markStepsViewDirty();
        // The grid is laid out again at once, after the engine has taken the new hidden state.
        steps.resized();
    };
    model.stateSignature = [this, &values]
    {
        juce::String text (laneChipView (values.currentChordDeviation));
        for (const auto lane : engine.shownChordDeviationLanes())
            text << ":" << lane;
        return text;
    };
    return model;
}

//==============================================================================
LaneChipStrip::HoverInfo LaneChipStrip::hoverInfoAt (Row row, juce::Point<int> position)
{
    // Only x is used, so a point above or below the row still finds the chip in that column.
    int id = 0;
    juce::Rectangle<int> bounds;
    if (! chipRow (row).chipAtX (position.x, id, bounds))
        return {};

    // The three builders leave the area empty; it is filled in here, and only for a bubble that
    // has a title.
    auto info = row == Row::deviation ? deviationHover (id) : row == Row::rhythm ? rhythmHover (id) : chordHover (id);
    if (! info.isEmpty())
        info.area = bounds;
    return info;
}

LaneChipStrip::HoverInfo LaneChipStrip::deviationHover (int id)
{
    if (fixedLaneName (id).isEmpty())
        return {};

    const auto& values = engine.cachedValues();
    HoverInfo info { {}, fixedLaneName (id) + " lane", {} };
    laneChipStateLines (info.lines, engine.isMelodicDeviationLaneHidden (id), id == laneChipView (values.focusLane),
                        laneChipView (values.showDeviation) != 0, "editor open");
    return info;
}

LaneChipStrip::HoverInfo LaneChipStrip::rhythmHover (int id)
{
    const auto& values = engine.cachedValues();

    if (id >= laneChipDeviationBase)
    {
        const auto lane = id - laneChipDeviationBase;
        if (laneChipRhythmDeviationName (lane).isEmpty())
            return {};

        HoverInfo info { {}, laneChipRhythmDeviationName (lane) + " deviation", {} };
        laneChipStateLines (info.lines, engine.isRhythmDeviationLaneHidden (lane),
                            lane == laneChipView (values.currentRhythmDeviation), laneChipView (values.showDeviation) != 0,
                            "editor open");
        return info;
    }

    // Voices have bubbles for ids 0 to 20 only. Deviation ids were dealt with above, so they never
    // reach this test.
    if (id < 0 || id > 20)
        return {};

    // The title keeps the full name where the chip is shortened: "AUX7" reads "A7" on the chip and
    // "AUX7 voice" here. A voice without a name becomes "None voice".
    const auto name = rhythmVoiceChipLabel (engine.getVoiceDisplayName (id));
    HoverInfo info { {}, (name == "None" ? name : engine.getVoiceDisplayName (id)) + " voice", {} };
    if (name == "MONO")
        info.lines.add ("Mono part (one note per step)");
    else if (name == "POLY")
        info.lines.add ("Poly part (a chord per step)");

    laneChipStateLines (info.lines, engine.isRhythmVoiceHidden (id), id == laneChipView (values.currentRhythmVoice),
                        laneChipView (values.showAutomation) != 0, "automation open");

    // A voice with no instrument gets no such line, since there is nothing to be unavailable.
    const auto instrument = engine.getVoiceInstrument (id);
    if (instrument.isNotEmpty() && ! engine.isInstrumentTrained (instrument))
        info.lines.add ("instrument unavailable");
    return info;
}

LaneChipStrip::HoverInfo LaneChipStrip::chordHover (int id)
{
    const auto label = laneChipChordName (id);
    if (label.isEmpty())
        return {};

    HoverInfo info { {}, label + " lane", {} };
    // Only the shortened labels are spelled out; the others explain themselves in the title.
    if (label.equalsIgnoreCase ("Add7"))
        info.lines.add ("Add seventh");
    else if (label.equalsIgnoreCase ("Drop5"))
        info.lines.add ("Drop fifth");
    else if (label.equalsIgnoreCase ("Retrig"))
        info.lines.add ("Retrigger");

    laneChipStateLines (info.lines, engine.isChordDeviationLaneHidden (id),
                        id == laneChipView (engine.cachedValues().currentChordDeviation), false, {});
    return info;
}
