/*
 * Builds and lays out a column of threshold, pulses and rotation controls beside the step grid.
 * The constructor makes the triplets once; later view changes only move, show or hide them. Lane
 * and chord controls work through parameter attachments, while rhythm controls write to the engine
 * themselves and need refreshRhythmTargets to load the current voice's values. Rows have no height
 * until setRowGeometry supplies a pitch. resized takes captions and rows from the top of the area,
 * then the automation row, pattern bank and page LEDs from the bottom. Once an editor is among the
 * parents, parentHierarchyChanged registers the hover bubbles.
 */
#include "Gui/MainPanel/LaneParamsIoPanel.h"

#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Selkor.h"
#include "Gui/Controls/SliderSetUp.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Style/SliderLookAndFeel.h"

#include <cmath>

namespace
{
    // A thin space (U+2009) separates the number from the percent sign.
    const juce::String laneParamsPercent = juce::String::charToString ((juce::juce_wchar) 0x2009) + "%";
    // These three arrays run in parallel with the slider and attachment arrays of the two make
    // functions: index 0 is threshold, 1 pulses, 2 rotation. The words also go to the engine as
    // identifiers, so reordering or renaming one array alone would connect controls to the wrong
    // setting.
    const std::array<const char*, 3> laneParamsSettings { "threshold", "pulses", "rotation" };
    const std::array<const char*, 3> laneParamsTitleSuffixes { " Threshold", " Pulses", " Rotation" };
    const std::array<const char*, 3> laneParamsIdSuffixes { ":THRESHOLD", ":PULSES", ":ROTATION" };

    // The name is the key that caption() searches for and may differ from the visible text: the
    // label named "variants" reads "patterns".
    void laneParamsSetUpCaption (juce::Component& owner, juce::Label& caption, const char* name, const char* text)
    {
        caption.setName (name);
        caption.setText (text, juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
        caption.setFont (juce::Font (11.0f));
        // Lets a caption squeeze to 70 % of its width before its text is cut, since three of them
        // share a narrow column.
        caption.setMinimumHorizontalScale (0.7f);
        caption.setBorderSize (juce::BorderSize<int> (0));
        caption.setColour (juce::Label::textColourId, selkor::palette::textDim);
        // Presses on a caption fall through to whatever lies behind it.
        caption.setInterceptsMouseClicks (false, false);
        owner.addAndMakeVisible (caption);
    }
}

// The order is the lane index used by rhythmControls and by the engine's visible rhythm lanes. The
// lower-case word goes to the engine as it stands; the upper-case form goes into target names.
const std::array<const char*, LaneParamsIoPanel::numRhythmLanes> LaneParamsIoPanel::rhythmLaneWords {
    "trigger", "accent", "ratchet", "humanize"
};

// The order is the lane index used by chordControls. Each word, in upper case, forms part of a
// parameter id, such as "CHORD:ADD7:PULSES", so changing one detaches its controls unless the
// parameter changes too.
const std::array<const char*, LaneParamsIoPanel::numChordLanes> LaneParamsIoPanel::chordLaneWords {
    "bright", "add7", "drop5", "invert", "octave", "retrig"
};

//==============================================================================
LaneParamsIoPanel::LaneParamsIoPanel (SelkorEngine& engineToUse, selkor::SliderLookAndFeel_V4& lookAndFeel)
    : engine (engineToUse), sliderLookAndFeel (lookAndFeel), variants (engineToUse)
{
    const auto& names = LaneDefinitions::names();
    const auto& prefixes = LaneDefinitions::prefixes();

    // One lane number indexes the names, the prefixes and the display names, so both tables need
    // entries for 0 to 42 in the engine's lane order.
    for (int lane = 0; lane < numLanes; ++lane)
        laneControls[(size_t) lane] = makeAttachedTriplet (names[(size_t) lane], prefixes[(size_t) lane], engine.laneDisplayName (lane));

    for (int lane = 0; lane < numRhythmLanes; ++lane)
        rhythmControls[(size_t) lane] = makeRhythmTriplet (rhythmLaneWords[(size_t) lane]);

    for (int lane = 0; lane < numChordLanes; ++lane)
    {
        const juce::String word (chordLaneWords[(size_t) lane]);
        chordControls[(size_t) lane] = makeAttachedTriplet ("CHORD:" + word, "CHORD:" + word.toUpperCase(), word);

        // setUpControl has just made the control visible; it stays hidden until placeRows gives it
        // a row.
        for (auto* control : chordControls[(size_t) lane].controls())
            control->setVisible (false);
    }

    laneParamsSetUpCaption (*this, thresholdCaption, "threshold", "threshold");
    laneParamsSetUpCaption (*this, pulsesCaption, "pulses", "pulses");
    laneParamsSetUpCaption (*this, rotateCaption, "rotate", "rotate");
    laneParamsSetUpCaption (*this, variantsCaption, "variants", "patterns");
    laneParamsSetUpCaption (*this, pagesCaption, "pages", "pages");

    addAndMakeVisible (variants);
    addAndMakeVisible (pageLeds);
}

// The members go in reverse: captions, page LEDs, pattern bank, then the chord, rhythm and lane
// controls, each triplet's attachments before its sliders. The look-and-feel is the owner's and
// outlives them all.
LaneParamsIoPanel::~LaneParamsIoPanel() = default;

// Shared set-up for every triplet control. The name has to be the key the engine knows the value
// by, because countBubble passes it to the engine to get the modulated value; the title becomes
// that bubble's heading.
void LaneParamsIoPanel::setUpControl (MacroTarget& control, const juce::String& name, const juce::String& title)
{
    // Made without a text box: it gets the box once, after the changes that would rebuild it.
    control.setLookAndFeel (&sliderLookAndFeel);
    control.setSliderStyle (juce::Slider::LinearBarVertical);
    control.setColour (juce::Slider::textBoxTextColourId, selkor::palette::grey.brighter (0.4f));
    selkor::giveSliderTheDefaultTextBox (control);
    control.setVelocityBasedMode (true);
    // The false argument stops a modifier key from switching the drag out of velocity mode.
    control.setVelocityModeParameters (0.4, 1, 0.09, false,
                                       (juce::ModifierKeys::Flags) (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    control.setTextValueSuffix (laneParamsPercent);
    control.setName (name);
    control.setTitle (title);
    control.setTooltip (title);
    addAndMakeVisible (control);
}

// Makes three controls whose values live in engine parameters. The id is the prefix plus a suffix,
// so "CHORD:BRIGHT" gives "CHORD:BRIGHT:THRESHOLD", and it serves as both parameter id and control
// name.
LaneParamsIoPanel::ControlTriplet LaneParamsIoPanel::makeAttachedTriplet (const juce::String& group, const juce::String& namePrefix,
                                                                          const juce::String& titleStem)
{
    ControlTriplet triplet;
    // Pointers to the triplet's own members let one loop fill all three pairs; they are valid only
    // while this local triplet is in place.
    std::array<std::unique_ptr<MacroTarget>*, 3> sliders { &triplet.threshold, &triplet.pulses, &triplet.rotation };
    std::array<std::unique_ptr<SliderAttachment>*, 3> attachments { &triplet.thresholdAttachment, &triplet.pulsesAttachment,
                                                                    &triplet.rotationAttachment };

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        auto& slider = *sliders[i];
        const auto id = namePrefix + laneParamsIdSuffixes[i];
        slider = std::make_unique<MacroTarget> (engine, group, laneParamsSettings[i], juce::Slider::NoTextBox);
        // Runs before the attachment is made, so the attachment puts the parameter's range and
        // value on a finished slider.
        setUpControl (*slider, id, titleStem + laneParamsTitleSuffixes[i]);

        // An id the parameter set lacks leaves the control unattached rather than asserting.
        if (engine.parameters.getParameter (id) != nullptr)
            *attachments[i] = std::make_unique<SliderAttachment> (engine.parameters, id, *slider);
    }

    // Moving the triplet is harmless to the attachments: each refers to its slider, which stays at
    // the same heap address while only the unique_ptr moves.
    return triplet;
}

// Makes three controls without attachments, because the same sliders serve whichever rhythm voice
// is current. Range and write-back are therefore set here, and refreshRhythmTargets supplies the
// values.
LaneParamsIoPanel::ControlTriplet LaneParamsIoPanel::makeRhythmTriplet (const juce::String& word)
{
    ControlTriplet triplet;
    std::array<std::unique_ptr<MacroTarget>*, 3> sliders { &triplet.threshold, &triplet.pulses, &triplet.rotation };

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        auto& slider = *sliders[i];
        const juce::String setting (laneParamsSettings[i]);
        slider = std::make_unique<MacroTarget> (engine, word, setting, juce::Slider::NoTextBox);
        // This name, such as "TRIGGER:RHYTHM:PULSES", carries no voice and holds only until
        // refreshRhythmTargets replaces it with the target key.
        setUpControl (*slider, word.toUpperCase() + ":RHYTHM" + laneParamsIdSuffixes[i], word + laneParamsTitleSuffixes[i]);
        // Whole percentages; only rotation is signed, so it can turn the lane either way.
        slider->setRange (setting == "rotation" ? -100.0 : 0.0, 100.0, 1.0);

        auto* control = slider.get();
        // The control owns this callback, so the raw pointer cannot outlive it. The voice is read
        // at each change rather than captured, which sends an edit to the voice current at that
        // moment.
        control->onValueChange = [this, control, word, setting]
        {
            engine.setRhythmDeviationParameter (loadCached (engine.cachedValues().currentRhythmVoice), word,
                                                juce::Identifier (setting), juce::roundToInt (control->getValue()));
        };
    }

    return triplet;
}

//==============================================================================
void LaneParamsIoPanel::setRowGeometry (double pitch, double offset, double unit)
{
    // Skips the layout when nothing moved, so the grid can pass its geometry repeatedly at little
    // cost. The tolerance absorbs floating-point noise.
    if (std::abs (pitch - rowPitch) <= 1e-9 && std::abs (offset - rowOffset) <= 1e-9 && std::abs (unit - rowUnit) <= 1e-9)
        return;

    rowPitch = pitch;
    rowOffset = offset;
    rowUnit = unit;
    resized();
}

// Has to run after the current rhythm voice or its stored values change, since no attachment keeps
// these sliders up to date.
void LaneParamsIoPanel::refreshRhythmTargets()
{
    const auto& values = engine.cachedValues();
    const auto voice = loadCached (values.currentRhythmVoice);
    const bool hasVoice = voice >= 0 && voice < SelkorEngine::numRhythmVoices;
    // Voices count from 0 but their keys from 1: voice 2 gives "RHYTHM:L3:", and its trigger lane
    // the group "RHYTHM:L3:TRIGGER". A voice outside the range leaves the group empty.
    const auto prefix = hasVoice ? "RHYTHM:L" + juce::String (voice + 1) + ":" : juce::String();

    for (size_t lane = 0; lane < rhythmControls.size(); ++lane)
    {
        const juce::String word (rhythmLaneWords[lane]);
        const auto group = hasVoice ? prefix + word.toUpperCase() : juce::String();

        for (auto* control : rhythmControls[lane].controls())
        {
            control->setGroup (group);
            // The name follows the new target because countBubble looks up the modulated value by
            // name.
            control->setName (control->targetKey());
            // Without dontSendNotification, loading a value would fire onValueChange and write it
            // straight back to the engine.
            control->setValue (engine.getRhythmDeviationParameter (voice, word, juce::Identifier (control->getSetting())),
                               juce::dontSendNotification);
        }
    }

    // Rhythm rows are placed only while the rhythm view is on, so other views need no new layout.
    if (loadCached (values.showRhythm) != 0)
        resized();
}

juce::Label* LaneParamsIoPanel::caption (const juce::String& name)
{
    for (auto* label : { &thresholdCaption, &pulsesCaption, &rotateCaption, &variantsCaption, &pagesCaption })
        if (label->getName() == name)
            return label;

    return nullptr;
}

//==============================================================================
std::vector<Gui::TutorialOverlay::Step> LaneParamsIoPanel::tutorialSteps()
{
    struct StepText
    {
        juce::Component* target;
        const char* title;
        const char* body;
    };

    // The focus lane is clamped because it indexes laneControls directly; a focus beyond
    // entropyLane explains that lane's controls instead.
    const auto focused = juce::jlimit (0, (int) entropyLane, (int) loadCached (engine.cachedValues().focusLane));
    const auto& lane = laneControls[(size_t) focused];

    const StepText texts[] = {
        { lane.threshold.get(), "Threshold",
          "How eagerly this lane deviates. Low and it stays rare and special; high and it is constantly shaking things up." },
        { lane.pulses.get(), "Pulses",
          "How many hits the lane spreads across the steps, Euclidean-style - evenly, the way drummers actually do it." },
        { lane.rotation.get(), "Rotate",
          "Slide the whole lane around the loop, left or right, without changing what it plays." },
        { &pageLeds, "Pages",
          "One LED per page of the phrase, like a box's page LEDs: the lit one is the page you are looking at, the flashing one "
          "is playing. Click an LED to jump there - while playing that takes over from follow until the next start. A page is "
          "16 steps by default; widen it on the pager under the grid and the block shrinks with it (32 steps a page leaves "
          "four LEDs)." },
        { &variants, "Patterns",
          "Eight banks (A to H) of sixteen patterns, A01 to H16 - each an independent snapshot of the whole preset. The top row "
          "picks the bank to show; click a pattern to switch, or drag a marble onto another to copy. A switch while playing "
          "politely queues to the next pass." },
    };

    std::vector<Gui::TutorialOverlay::Step> steps;

    for (const auto& text : texts)
    {
        if (text.target == nullptr)
            continue;

        Gui::TutorialOverlay::Step step;
        step.target = text.target;
        step.title = text.title;
        step.body = text.body;
        steps.push_back (std::move (step));
    }

    return steps;
}

//==============================================================================
Gui::HoverBubbleManager::Info LaneParamsIoPanel::pageLedBubble (juce::Point<int> point) const
{
    const auto led = pageLeds.ledAt (point);

    if (led < 0)
        return {};

    const auto page = juce::String (led + 1);
    const auto pageCount = pageLeds.getPageCount();

    Gui::HoverBubbleManager::Info info;
    info.area = pageLeds.ledBounds (led).getSmallestIntegerContainer();
    info.title = "Page " + page;
    // Added before the early return below, so LEDs past the end offer it too: that is how the
    // phrase can be made longer.
    info.gestures.add ("shift-click: end the phrase on this page");

    if (led >= pageCount)
    {
        info.lines.add ("past the end");
        return info;
    }

    // The page already on show gets no offer to turn to it.
    if (led != pageLeds.getShownPage())
        info.title << "\nTurn to page " << page;

    info.lines.add (page + " of " + juce::String (pageCount));

    if (led == pageLeds.getPlayingPage())
        info.lines.add ("playing");

    if (led == pageLeds.getShownPage())
        info.lines.add ("shown");

    return info;
}

//==============================================================================
int LaneParamsIoPanel::stepCountOf (Seq seq) const
{
    switch (seq)
    {
        case Seq::rhythm: return juce::jmax (1, engine.getRhythmPatternLength());
        case Seq::chord:  return juce::jmax (1, engine.chordStepCount());
        case Seq::lanes:  break;
    }

    return engine.getPatternStepsAtLeastOne();
}

Gui::HoverBubbleManager::Info LaneParamsIoPanel::countBubble (const MacroTarget& control, Seq seq, Resolved resolved) const
{
    const auto steps = stepCountOf (seq);
    const auto value = control.getValue();
    const auto name = control.getName();
    // The count uses the modulated value while the text shows the slider's own, so a slider at 25
    // % that is moved to 50 % reads "25 % = 8 of 16 pulses".
    const auto modulated = (double) engine.modulatedParameterValue (name.toRawUTF8(), (float) value);
    // m * S / 100 rather than m / 100 * S: exact for whole percentages, so 75 % of 16 stays 12.
    const auto share = modulated * steps / 100.0;
    // For 16 steps, 30 % is a share of 4.8 and gives 5 either way, but 1 % is 0.16 and gives 1
    // pulse or 0 steps. lround takes halves away from zero, so rotations of 10 % and -10 % over 5
    // steps come to 1 and -1.
    const auto count = resolved == Resolved::pulses ? (int) std::ceil (share) : (int) std::lround (share);

    Gui::HoverBubbleManager::Info info;
    info.title = control.getTitle();
    info.lines.add (juce::String (juce::roundToInt (value)) + " % = " + juce::String (count) + " of " + juce::String (steps)
                    + (resolved == Resolved::pulses ? " pulses" : " steps"));
    return info;
}

// JUCE calls this whenever the panel or one of its parents changes place in the component tree, so
// it can run before an editor is above the panel, and more than once.
void LaneParamsIoPanel::parentHierarchyChanged()
{
    auto* editor = findParentComponentOfClass<SelkorEditor>();

    if (editor == nullptr)
        return;

    auto& bubbles = editor->hoverBubbleManager();
    bubbles.registerComponent (pageLeds, [this] (juce::Point<int> point) { return pageLedBubble (point); }, false);

    // This helper and registerCount capture bubbles by reference, which is fine because both end
    // with this call. The callbacks handed over hold only this and control pointers, which stay
    // valid as long as the panel, since the triplets are never rebuilt.
    const auto registerTriplet = [this, &bubbles] (const ControlTriplet& triplet, Seq seq)
    {
        auto* threshold = triplet.threshold.get();
        bubbles.registerValue (*threshold, [threshold]
        {
            return juce::StringArray { juce::String (juce::roundToInt (threshold->getValue())) + "%" };
        });

        const auto registerCount = [this, &bubbles, seq] (MacroTarget* control, Resolved resolved)
        {
            bubbles.registerComponent (*control, [this, control, seq, resolved] (juce::Point<int>)
            {
                return countBubble (*control, seq, resolved);
            }, true);
        };

        registerCount (triplet.pulses.get(), Resolved::pulses);
        registerCount (triplet.rotation.get(), Resolved::steps);
    };

    for (const auto& triplet : laneControls)
        registerTriplet (triplet, Seq::lanes);

    for (const auto& triplet : rhythmControls)
        registerTriplet (triplet, Seq::rhythm);

    for (const auto& triplet : chordControls)
        registerTriplet (triplet, Seq::chord);
}

//==============================================================================
void LaneParamsIoPanel::placeTriplet (juce::Rectangle<int> area, const ControlTriplet& triplet) const
{
    placeTriplet (area, { triplet.threshold.get(), triplet.pulses.get(), triplet.rotation.get() });
}

// Columns are a third of the panel's width, not of the area's, so a narrower area still lines up
// with the captions. In a panel 122 wide a column is 40; an automation row of 118 gets 40, 40 and
// 38. Each control then loses 2 pixels on every side.
void LaneParamsIoPanel::placeTriplet (juce::Rectangle<int> area, const std::array<juce::Component*, 3>& controls) const
{
    const auto columnWidth = getWidth() / 3;

    for (auto* control : controls)
        control->setBounds (area.removeFromLeft (juce::jmin (columnWidth, area.getWidth())).reduced (2));
}

// Chooses the lanes for the current view, stacks them from the top of area and moves that top
// below the last row, so the caller goes on with what is left.
void LaneParamsIoPanel::placeRows (juce::Rectangle<int>& area)
{
    const auto& values = engine.cachedValues();
    const bool rhythmView = loadCached (values.showRhythm) != 0;
    const bool chordView = loadCached (values.showChord) != 0;

    for (const auto& triplet : rhythmControls)
        for (auto* control : triplet.controls())
            control->setVisible (rhythmView);

    for (const auto& triplet : chordControls)
        for (auto* control : triplet.controls())
            control->setVisible (false);

    // This also hides the automation lane's controls, so resized has to show them after calling
    // placeRows.
    for (const auto& triplet : laneControls)
        for (auto* control : triplet.controls())
            control->setVisible (false);

    std::vector<const ControlTriplet*> rows;

    // The chord view wins over the rhythm view, and both win over the melodic editor. With none of
    // them on, no row is placed and area keeps its top.
    if (chordView)
    {
        // The engine's list sets both which lanes appear and their order; indices outside the
        // array are skipped.
        for (auto lane : engine.visibleChordDeviationLanes())
            if (lane >= 0 && lane < numChordLanes)
                rows.push_back (&chordControls[(size_t) lane]);
    }
    else if (rhythmView)
    {
        // Start with all rhythm controls hidden, so that lanes the engine does not list stay
        // hidden.
        for (const auto& triplet : rhythmControls)
            for (auto* control : triplet.controls())
                control->setVisible (false);

        for (auto lane : engine.visibleRhythmDeviationLanes())
            if (lane >= 0 && lane < numRhythmLanes)
                rows.push_back (&rhythmControls[(size_t) lane]);
    }
    else if (loadCached (values.showEditor) != 0)
    {
        for (auto lane : engine.visibleMelodicDeviationLanes())
            if (lane >= 0 && lane < numLanes)
                rows.push_back (&laneControls[(size_t) lane]);
    }

    // Each row is rounded on its own from the running top, so the rows never drift from the grid's.
    auto y = (double) area.getY();

    for (const auto* triplet : rows)
    {
        // With a pitch of 20.4 from y = 24 the edges fall at 24, 44, 65 and 85, giving heights of
        // 20, 21 and 20 without gaps. Capping top at the area's bottom keeps the limits of jlimit
        // in order, and rows that no longer fit get no height.
        const auto top = juce::jmin (area.getBottom(), juce::roundToInt (y));
        const auto bottom = juce::jlimit (top, area.getBottom(), juce::roundToInt (y + rowPitch));
        placeTriplet ({ area.getX(), top, area.getWidth(), bottom - top }, *triplet);

        for (auto* control : triplet->controls())
            control->setVisible (true);

        y += rowPitch;
    }

    area.setTop (juce::jlimit (area.getY(), area.getBottom(), juce::roundToInt (y)));
}

// Shares the remaining height between the pattern bank and the page LEDs, stacking from the
// bottom: bank, its caption, a gap, LEDs, their caption. When height runs short the captions go
// first, then LED height, then the bank's.
void LaneParamsIoPanel::placeBottomBlock (juce::Rectangle<int> area)
{
    const auto width = getWidth();
    const auto available = juce::jmax (0, area.getHeight());
    // The unit for the bank's height, which is at most 6q + 2 and at least 2q while there is room.
    // A width of 122 gives q = 30 and so a range of 60 to 182.
    const auto q = (width - 2) / 4;
    const auto ledRows = pageLeds.rowCount();
    const auto ledCap = ledRows == 1 ? 20 : 40;
    auto ledHeight = juce::jmin (15 * ledRows, ledCap);
    // The limit is the sum of the smallest full layout: 35 for captions, the LED cap of 20 or 40,
    // 16 for spacing and 2q for the bank. Change any of these and 71 and 91 have to change with
    // it.
    const bool showCaptions = available >= (ledRows == 1 ? 71 : 91) + 2 * q;
    const auto captionSpace = showCaptions ? 35 : 0;
    // With q = 30, one LED row and 250 available, the captions show and the bank gets min (182,
    // 250 - 35 - 20 - 16) = 179.
    auto variantsHeight = juce::jmin (6 * q + 2, juce::jmax (0, available - captionSpace - ledCap - 16));

    // Reached only without captions, as their limit already guarantees the bank 2q. With q = 30
    // and one LED row, 92 available leaves 16 for the LEDs beside a bank of 60.
    if (variantsHeight < 2 * q)
    {
        variantsHeight = 2 * q;
        const auto spare = juce::jmax (0, available - 2 * q - captionSpace - 16);

        if (spare < ledHeight)
        {
            // Too little even for the LEDs' 15 per row, so the bank gives way. With 80 available,
            // 64 is shared: the LEDs keep 15 and the bank gets 49. Below 30 shared, the LEDs take
            // half.
            const auto shared = juce::jmax (0, available - captionSpace - 16);
            ledHeight = juce::jmin (ledHeight, shared / 2);
            variantsHeight = shared - ledHeight;
        }
        else
        {
            ledHeight = spare;
        }
    }
    else
    {
        ledHeight = ledCap;
    }

    variants.setBounds (area.removeFromBottom (variantsHeight));

    // The 3 + 14 here and the 2 + 16 above the LEDs add up to the 35 reserved as captionSpace.
    if (showCaptions)
    {
        area.removeFromBottom (3);
        variantsCaption.setBounds (area.removeFromBottom (14));
    }

    area.removeFromBottom (8);
    pageLeds.setBounds (area.removeFromBottom (ledHeight));

    if (showCaptions)
    {
        area.removeFromBottom (2);
        pagesCaption.setBounds (area.removeFromBottom (16));
    }

    variantsCaption.setVisible (showCaptions);
    pageLeds.setVisible (pageLeds.getHeight() > 0);
    pagesCaption.setVisible (showCaptions && pagesCaption.getHeight() > 0);
}

// The order matters: rows are placed before the bottom parts, so they get height first, and the
// bank and LEDs divide what remains.
void LaneParamsIoPanel::resized()
{
    const auto& values = engine.cachedValues();
    auto area = getLocalBounds();

    // The captions use the same column split as the rows, which keeps each one centred over its
    // controls.
    placeTriplet (area.removeFromTop (juce::jmin (area.getHeight(), 20)), { &thresholdCaption, &pulsesCaption, &rotateCaption });
    area.removeFromTop (4);
    placeRows (area);
    area.removeFromTop (8);

    // The automation row sits at the very bottom, below the page LEDs and the pattern bank.
    if (loadCached (values.showAutomation) != 0)
    {
        // The row's height is taken even when the shown lane is not an automation lane, so the
        // parts above it do not jump.
        const auto row = area.removeFromBottom (juce::roundToInt (rowPitch));
        const auto lane = loadCached (values.shownAutomationLane);

        if (lane >= firstAutomationLane && lane <= lastAutomationLane)
        {
            const auto& triplet = laneControls[(size_t) lane];
            // The row is inset by 2 and each control by another 2, so a pitch of 24 leaves
            // controls 16 high.
            placeTriplet (row.reduced (2), triplet);

            for (auto* control : triplet.controls())
                control->setVisible (true);
        }

        area.removeFromBottom (8);
    }

    area.removeFromBottom (6);
    placeBottomBlock (area);
}
