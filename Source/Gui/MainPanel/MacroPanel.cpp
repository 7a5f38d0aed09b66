/*
 * Runs the strip of macro knobs and puts into words what macros do to a parameter. The macro
 * records in the engine hold target, label, minimum and maximum; the user settings hold a second
 * set, which becomes the source when macros are global. syncFromState carries that state into
 * colours, labels and range sliders and ends in a new layout, while storeRanges carries slider
 * changes back. A knob reaches its parameter through an attachment and the owner through
 * onMacroTouched. After construction the owner still has to call attachDragContainer, set the
 * callbacks and call syncFromState; hover help registers once a SelkorEditor is a parent.
 */
#include "Gui/MainPanel/MacroPanel.h"

#include "Engine/Parameters/ParameterDeclaration.h"
#include "Gui/MainPanel/MacroTarget.h"
#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Style/SelkorLookAndFeel.h"

#include <cmath>

namespace ids = selkor::ids;

namespace
{
    const juce::Colour macroPanelAmber { 0xFFFFB000 };
    const juce::Colour macroPanelGrey { 0xFF808080 };
    const juce::Colour macroPanelWhite { 0xFFFFFFFF };

    // Turns index 0 into "Macro 1". macroPanelKnobBubble and knobHoverText recognise a knob
    // without a parameter by the opening "Macro ", so this wording and those tests have to change
    // together.
    juce::String macroPanelName (int macroIndex)
    {
        return "Macro " + juce::String (macroIndex + 1);
    }

    /** The signed whole percentage of a value, without the sign: "+40", "0", "-100". */
    juce::String macroPanelSignedPercent (double value)
    {
        // Rounding comes before the sign test, so 0.004 gives "0" and not "+0"; a negative number
        // brings its own minus sign.
        const auto percent = juce::roundToInt (value * 100.0);
        return (percent > 0 ? "+" : "") + juce::String (percent);
    }

    /** The automation lane 11..19 that a prefix of "AUTOMAT" and exactly one character names; -1
        for any other prefix. Longer prefixes ("AUTOMAT12") are not read as lanes here. */
    int macroPanelAutomationLane (const juce::String& target)
    {
        const auto prefix = target.upToFirstOccurrenceOf (":", false, false);

        // "AUTOMAT" has seven characters, so a length of eight leaves exactly one for the lane:
        // "AUTOMAT3:X" has the prefix "AUTOMAT3" and yields 10 + 3 = 13.
        if (prefix.length() != 8 || ! prefix.startsWith ("AUTOMAT"))
            return -1;

        return 10 + (int) (prefix.getLastCharacter() - '0');
    }

    // Tells whether an automation lane is set up, in a loose and a strict reading. Loose
    // (typeOrNumber true) accepts a type or a destination number alone; strict wants a type and,
    // except for types 4 to 7, a number as well. Type 1 with number -1 passes the loose reading
    // and fails the strict one; type 5 with number -1 passes both.
    bool macroPanelLaneSendsSomething (const AutomationLaneRecord& record, bool typeOrNumber)
    {
        const auto type = loadCached (record.numbers[(size_t) AutomationLaneRecord::typeNumber]);
        const auto number = loadCached (record.numbers[(size_t) AutomationLaneRecord::destinationNumber]);

        if (typeOrNumber)
            return type != 0 || number >= 0;

        return type != 0 && (number >= 0 || (type >= 4 && type <= 7));
    }

    // Null for an empty id as well as for one the parameter tree doesn't know, so callers use the
    // result to tell a real parameter target from anything else.
    juce::RangedAudioParameter* macroPanelParameter (SelkorEngine& engine, const juce::String& id)
    {
        return id.isEmpty() ? nullptr : engine.parameters.getParameter (id);
    }

    Gui::HoverBubbleManager::Info macroPanelKnobBubble (SelkorEngine&, MacroPanel& panel, int macroIndex)
    {
        Gui::HoverBubbleManager::Info info;
        const auto text = panel.describeKnob (macroIndex);
        info.title = text.title;
        // The hint about maximum and minimum only makes sense with a parameter behind the knob; a
        // title starting with "Macro " means describeKnob found none.
        if (! text.title.startsWith ("Macro "))
            info.title << "\nTurn up to push it toward its maximum, down toward its minimum.";
        info.lines.add (text.detail);
        return info;
    }

    // Builds the bubble from the slider's present thumbs, not from the record, so it follows a
    // drag at once: -0.4 and 1.0 read "-40% to +100%".
    Gui::HoverBubbleManager::Info macroPanelRangeBubble (SelkorEngine& engine, MacroPanel& panel, int macroIndex)
    {
        Gui::HoverBubbleManager::Info info;
        auto* parameter = macroPanelParameter (engine, panel.macroTarget (macroIndex));
        const auto& range = panel.getRange (macroIndex);
        info.title = (parameter != nullptr ? parameter->getName (64) : macroPanelName (macroIndex)) + " range";
        info.lines.add (macroPanelSignedPercent (range.getMinValue()) + "% to " + macroPanelSignedPercent (range.getMaxValue()) + "%");
        return info;
    }

    Gui::HoverBubbleManager::Info macroPanelHandleBubble (SelkorEngine& engine, MacroPanel& panel, int macroIndex)
    {
        Gui::HoverBubbleManager::Info info;
        auto* parameter = macroPanelParameter (engine, panel.macroTarget (macroIndex));
        info.title = macroPanelName (macroIndex) + " assign handle\n"
                   + (parameter != nullptr ? "drag onto a control to reassign" : "drag onto a control to assign");
        if (parameter != nullptr)
            info.lines.add ("assigned to " + parameter->getName (64));
        return info;
    }
}

//==============================================================================
juce::String describeMacroInfluence (SelkorEngine& engine, const juce::String& parameterId, const juce::String& title)
{
    // Both lookups must succeed: the parameter supplies range and text, the raw value supplies the
    // unmodulated base.
    auto* parameter = macroPanelParameter (engine, parameterId);
    auto* raw = parameterId.isEmpty() ? nullptr : engine.parameters.getRawParameterValue (parameterId);

    if (parameter == nullptr || raw == nullptr)
        return {};

    juce::Array<int> numbers;
    double sum = 0.0;

    for (int n = 1; n <= MacroRecords::numMacros; ++n)
    {
        // Compares through targetOf, so a macro that falls back to its default target is counted
        // here too.
        if (MacroRecords::targetOf (engine, MacroRecords::node (engine, n), n) != parameterId)
            continue;

        // A macro without a state adds neither a number nor an output, which keeps the divisor of
        // the average below equal to the count of summed outputs.
        if (const auto macro = engine.getMacroState (n))
        {
            numbers.add (n);
            sum += MacroRecords::output (macro->value, macro->minimum, macro->maximum);
        }
    }

    if (numbers.isEmpty())
        return {};

    // Several macros on one parameter are averaged, not added: outputs of 0.6 and 0.2 give 0.4,
    // worded as 40%. The division is safe from zero because an empty list has returned already.
    const auto amount = sum / numbers.size();
    const auto& range = parameter->getNormalisableRange();
    // A range of exactly 0 to 100 is worded as a percentage and in whole numbers, whatever its
    // interval; other ranges are whole only with an interval of 1 or more.
    const auto percent = range.start == 0.0f && range.end == 100.0f;
    const auto integer = percent || range.interval >= 1.0f;
    // Read once, so that the base in the text and the modulated value come from the same number
    // even if the parameter moves meanwhile.
    const auto rawBase = raw->load();
    auto base = (double) rawBase;
    // The result after the equals sign comes from the engine and isn't worked out from the average
    // above, so the text shows what the engine makes of this base.
    auto modulated = (double) engine.modulatedParameterValue (parameterId.toRawUTF8(), rawBase);

    if (integer)
    {
        base = std::round (base);
        modulated = std::round (modulated);
    }

    // Words one value. The two id endings win over the percent form, and whatever remains uses the
    // parameter's own text, which expects a 0..1 position and therefore the conversion. A rounded
    // value of 1 takes the singular: "1 pass", but "2 passes".
    const auto valueText = [&] (double value) -> juce::String
    {
        const auto number = (integer ? juce::String (juce::roundToInt (value)) : juce::String (value, 2))
                          + (percent ? "%" : "");
        const auto one = juce::roundToInt (value) == 1;

        if (parameterId.endsWith (":ITERATIONS"))
            return number + " " + (one ? "pass" : "passes");
        if (parameterId.endsWith (":REPEATS"))
            return number + " " + (one ? "repeat" : "repeats");
        if (percent)
            return number;
        return parameter->getText (parameter->convertTo0to1 ((float) value), 64);
    };

    juce::String who = title;

    if (who.isEmpty())
    {
        if (numbers.size() == 1)
        {
            who = "Macro " + juce::String (numbers[0]);
        }
        else
        {
            // The last number is held back for the "and": macros 1, 2 and 5 become "Macros 1, 2
            // and 5, averaged".
            juce::StringArray first;
            for (int i = 0; i < numbers.size() - 1; ++i)
                first.add (juce::String (numbers[i]));
            who = "Macros " + first.joinIntoString (", ") + " and " + juce::String (numbers.getLast()) + ", averaged";
        }
    }

    const auto tail = "   (" + who + ")";
    const auto q = juce::roundToInt (std::abs (amount) * 100.0);

    // An average under half a percent rounds to 0, and "plus 0%" would say nothing, so only the
    // base value and the source are given.
    if (q == 0)
        return valueText (base) + tail;

    // With the base already at the end the macros push toward, "% of the way" has no distance left
    // to describe. Ends are compared by whole part: base 100 in a 0 to 100 range with an average
    // of 0.4 counts as the top. A range that starts below zero never takes the bottom case.
    const auto atTop = amount > 0.0 && std::trunc (rawBase) == std::trunc (range.end);
    const auto atBottom = amount < 0.0 && range.start >= 0.0f && std::trunc (rawBase) == std::trunc (range.start);

    if (atTop || atBottom)
        return valueText (base) + ", so the knob sets it directly = " + valueText (modulated) + tail;

    // Direction goes into the words and the size into q, so the percentage is never negative: base
    // 50 with an average of 0.4 reads "50%, plus 40% of the way up = ", then the engine's value.
    return valueText (base) + (amount > 0.0 ? ", plus " : ", minus ") + juce::String (q)
         + (amount > 0.0 ? "% of the way up = " : "% of the way down = ") + valueText (modulated) + tail;
}

//==============================================================================
MacroPanel::MacroPanel (SelkorEngine& engineToUse, selkor::LookAndFeel_V4& lookAndFeelToUse)
    : engine (engineToUse), lookAndFeel (lookAndFeelToUse)
{
    for (int i = 0; i < numMacros; ++i)
    {
        const auto name = macroPanelName (i);
        auto& knob = knobs[(size_t) i];
        knob.setLookAndFeel (&lookAndFeel);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setRange (-1.0, 1.0, 0.0);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setTitle (name);
        knob.textFromValueFunction = [this, i] (double) { return knobHoverText (i); };
        // Reports a move as not pressed with a click count of 1; real presses come from
        // onLeftPress with their own count. The null check is needed during construction as well,
        // since the attachment made below can set the knob's value before an owner has supplied
        // the callback.
        knob.onValueChange = [this, i]
        {
            if (onMacroTouched != nullptr)
                onMacroTouched (i, false, 1);
        };
        knob.onLeftPress = [this, i] (int clicks)
        {
            if (onMacroTouched != nullptr)
                onMacroTouched (i, true, clicks);
        };
        knob.onRightPress = [this, i] { showMacroMenu (i, juce::Desktop::getMousePosition()); };
        addAndMakeVisible (knob);

        // A knob whose parameter doesn't exist stays unattached, but still works as a control. The
        // attachments are declared after the knobs in the class, so they are destroyed first and
        // can still unhook from living sliders.
        if (engine.parameters.getParameter (macroParameterId (i + 1)) != nullptr)
            attachments[(size_t) i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
                engine.parameters, macroParameterId (i + 1), knob);

        auto& handle = handles[(size_t) i];
        handle.setTitle (name + " assign handle");
        addAndMakeVisible (handle);

        auto& label = labels[(size_t) i];
        label.setFont (juce::Font (14.0f));
        label.setName ("MACRO:LABEL:" + juce::String (i + 1));
        label.setJustificationType (juce::Justification::centredTop);
        // A centred name takes the knob's whole width before it is shortened.
        label.setBorderSize (juce::BorderSize<int> (1));
        label.getProperties().set ("abbreviate", true);
        addAndMakeVisible (label);

        auto& range = ranges[(size_t) i];
        range.setSliderStyle (juce::Slider::TwoValueHorizontal);
        range.setRange (-1.0, 1.0, 0.01);
        range.setMinAndMaxValues (-1.0, 1.0, juce::sendNotificationAsync);
        // The value popup shows on drag and on hover, goes away after 2000 ms of hovering and
        // becomes a child of this panel; its text comes from percentText.
        range.setPopupDisplayEnabled (true, true, this, 2000);
        range.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        range.textFromValueFunction = [] (double value) { return percentText (value); };
        range.setColour (juce::Slider::thumbColourId, macroPanelAmber.darker (0.4f));
        range.onValueChange = [this] { storeRanges(); };
        // Opens a named undo action at the start of a drag, ahead of the record writes that
        // storeRanges makes through the same undo manager as the thumbs move.
        range.onDragStart = [this, name] { engine.undoManager.beginAction ("macro-range-change", name); };
        range.setTitle (name + " range");
        // Added hidden, because only resized knows whether there is room for a range row and
        // whether the step editor is shown.
        addChildComponent (range);
    }
}

MacroPanel::~MacroPanel()
{
    // The look and feel belongs to someone else and is only referenced here. JUCE wants it
    // released by its components before it goes, so the knobs let go of it while they still exist.
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
}

// Indices count from 0 in this panel and from 1 in the handles and records. The handle also
// receives the engine here, and without it assignTarget does nothing, so "Clear target" has no
// effect before this call.
void MacroPanel::attachDragContainer (juce::DragAndDropContainer* container)
{
    for (int i = 0; i < numMacros; ++i)
        handles[(size_t) i].attach (container, i + 1, &engine);
}

juce::Colour MacroPanel::laneColourFor (int lane) const
{
    return laneColour != nullptr ? laneColour (lane) : macroPanelWhite;
}

juce::String MacroPanel::macroTarget (int macroIndex) const
{
    return MacroRecords::targetOf (engine, MacroRecords::node (engine, macroIndex + 1), macroIndex + 1);
}

juce::String MacroPanel::percentText (double value)
{
    return macroPanelSignedPercent (value) + "%";
}

bool MacroPanel::isStepEditorShown() const
{
    return loadCached (engine.cachedValues().showEditor) != 0;
}

int MacroPanel::automationLaneOfPrefix (const juce::String& target) const
{
    return macroPanelAutomationLane (target);
}

//==============================================================================
bool MacroPanel::isMacroTargetHidden (const juce::String& target) const
{
    if (! target.containsChar (':') || target.startsWithChar (':'))
        return false;

    // Automation and rhythm targets have no melodic deviation lane, so they are answered before
    // the lane lookup and never count as hidden.
    if (automationLaneOfPrefix (target) >= 0 || target.startsWith ("RHYTHM:"))
        return false;

    const auto lane = engine.laneIndexOf (target.upToFirstOccurrenceOf (":", false, false).toLowerCase());
    return lane >= 0 && lane <= 10 && engine.isMelodicDeviationLaneHidden (lane);
}

// With the step editor shown all 16 macros are in, so each can be given a target. With it hidden a
// macro drops out when its target is empty or hidden, or when its automation lane has neither type
// nor destination. A macro without a valid record stays in.
MacroPanel::ShownMacros MacroPanel::shownMacros() const
{
    ShownMacros result;
    const auto editorShown = isStepEditorShown();

    for (int n = 1; n <= numMacros; ++n)
    {
        auto shown = true;

        if (! editorShown)
        {
            const auto record = MacroRecords::node (engine, n);

            if (record.isValid())
            {
                const auto target = MacroRecords::targetOf (engine, record, n);

                // A target outside the automation lanes gives -1 and no lane, which leaves the
                // macro shown. The loose reading is used, so a half set up lane keeps its knob
                // although applyTargetLook paints it grey.
                if (const auto* lane = engine.getAutomationLane (automationLaneOfPrefix (target)))
                    shown = macroPanelLaneSendsSomething (*lane, true);

                if (target.isEmpty() || isMacroTargetHidden (target))
                    shown = false;
            }
        }

        result.shown[(size_t) (n - 1)] = shown;
        result.count += shown ? 1 : 0;
    }

    return result;
}

int MacroPanel::preferredHeight (int width) const
{
    const auto count = shownMacros().count;

    if (count == 0)
        return 0;

    // The 54 is the 22 pixel label row plus the 32 pixel range row of resized, so these numbers
    // have to change together. At width 800, 16 macros give 50 + 54 = 104; four macros with the
    // editor hidden give 100 + 54 - 32 = 122.
    return std::min (width / count, 100) + 54 - (isStepEditorShown() ? 0 : 32);
}

//==============================================================================
void MacroPanel::resized()
{
    const auto shown = shownMacros();
    const auto editorShown = isStepEditorShown();
    const auto width = getWidth();
    const auto height = getHeight();
    // At least 1 as divisor, because no macro may be shown at all. The result is both the column
    // width and the height wanted for the knob row.
    const auto kw = std::min (width / std::max (shown.count, 1), 100);

    auto area = getLocalBounds();
    auto labelRow = area.removeFromTop (std::min (height, 22));
    const auto knobRow = area.removeFromTop (std::min (area.getHeight(), kw));
    // The range row appears only with some height to spare: a column width of 50 needs a height of
    // at least 88. Below that the sliders are hidden rather than squeezed.
    const auto hasRangeRow = editorShown && kw + 37 < height;
    const auto rangeRow = hasRangeRow ? area.removeFromTop (std::min (area.getHeight(), 32)) : juce::Rectangle<int>();

    // When the columns don't fill the strip, the names start 4 pixels lower and lose that height.
    // 16 macros in 808 pixels get 50 each, so 800 < 808 and the names move; in exactly 800 they
    // stay.
    if (kw * shown.count < width)
    {
        labelRow = { labelRow.getX(), labelRow.getY() + 4, labelRow.getWidth(), std::max (0, labelRow.getHeight() - 4) };
    }

    juce::FlexBox labelBox, knobBox, rangeBox;

    for (auto* box : { &labelBox, &knobBox, &rangeBox })
    {
        box->flexDirection = juce::FlexBox::Direction::row;
        box->flexWrap = juce::FlexBox::Wrap::noWrap;
        box->alignItems = juce::FlexBox::AlignItems::stretch;
        box->justifyContent = juce::FlexBox::JustifyContent::center;
    }

    for (int i = 0; i < numMacros; ++i)
    {
        const auto isShown = shown.shown[(size_t) i];
        // Being enabled is separate from being shown: with the step editor open, a macro aimed at
        // a hidden lane keeps its place but can't be operated.
        const auto enabled = ! isMacroTargetHidden (macroTarget (i));
        auto& knob = knobs[(size_t) i];
        auto& label = labels[(size_t) i];
        auto& handle = handles[(size_t) i];
        auto& range = ranges[(size_t) i];

        knob.setVisible (isShown);
        label.setVisible (isShown);
        handle.setVisible (isShown && editorShown);
        range.setVisible (isShown && hasRangeRow);

        for (juce::Component* part : { (juce::Component*) &knob, (juce::Component*) &label, (juce::Component*) &handle,
                                       (juce::Component*) &range })
            part->setEnabled (enabled);

        if (! isShown)
            continue;

        // Width plus side margins comes to kw in all three rows (kw - 4 + 2 + 2, kw - 8 + 4 + 4).
        // That keeps label, knob and range of one macro in the same column; change a margin only
        // together with its width.
        labelBox.items.add (juce::FlexItem (label).withWidth ((float) kw));
        knobBox.items.add (juce::FlexItem (knob).withWidth ((float) (kw - 4)).withMargin ({ 0.0f, 2.0f, 0.0f, 2.0f }));
        rangeBox.items.add (juce::FlexItem (range).withWidth ((float) (kw - 8)).withMargin ({ 0.0f, 4.0f, 0.0f, 4.0f }));
    }

    labelBox.performLayout (labelRow);
    knobBox.performLayout (knobRow);

    if (hasRangeRow)
        rangeBox.performLayout (rangeRow);

    // A second pass, since the handles are placed from the bounds the knobs have only after
    // performLayout. Each covers the lower part of its knob: height 96 gives trunc (67.2) = 67,
    // leaving a handle of 29 pixels.
    for (int i = 0; i < numMacros; ++i)
    {
        if (! shown.shown[(size_t) i])
            continue;

        const auto knobBounds = knobs[(size_t) i].getBounds();
        const auto h = knobBounds.getHeight();
        const auto top = knobBounds.getY() + std::min (h, (int) std::trunc (h * 0.7));
        handles[(size_t) i].setBounds (knobBounds.withTop (top));
    }
}

void MacroPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF555555).darker (0.9f));

    for (auto& knob : knobs)
    {
        if (! knob.isVisible() || knob.getWidth() < 1 || knob.getHeight() < 1)
            continue;

        // The frame starts 2 pixels above the knob and runs to 2 pixels above the panel's bottom,
        // so it takes in the range slider and leaves most of the label outside. A knob at y 22 in
        // a panel of height 104 gets a frame from 20 with height 82.
        const auto y = std::max (knob.getY() - 2, 2);
        const auto height = std::max (0, getHeight() - y - 2);

        if (height > 0)
            g.drawRoundedRectangle ((float) knob.getX(), (float) y, (float) knob.getWidth(), (float) height, 2.0f, 2.1f);
    }
}

//==============================================================================
juce::Colour MacroPanel::colourForTargetId (const juce::String& target)
{
    juce::StringArray tokens;
    tokens.addTokens (target.toLowerCase(), ":", {});

    // Transparent stands for "no colour of its own"; applyTargetLook tests for it and keeps its
    // default.
    if (tokens.size() < 2)
        return juce::Colours::transparentBlack;

    if (tokens[0] == "chord")
    {
        static const std::pair<const char*, juce::uint32> chordColours[] {
            { "bright", 0xFFD07BE0 }, { "add7", 0xFF4FC3A1 },   { "drop5", 0xFFE0A04F },
            { "invert", 0xFF5F9DE0 }, { "octave", 0xFF7DDC6A }, { "retrig", 0xFFE06A6A },
        };

        for (const auto& [name, argb] : chordColours)
            if (tokens[1] == name)
                return juce::Colour (argb);

        if (tokens[1] == "gen")
            return juce::Colour::fromHSL (305.0f / 360.0f, 1.0f, 0.55f, 1.0f);

        return juce::Colour (0xFFA563F0);
    }

    if (tokens[0] == "rhythm")
    {
        static const std::pair<const char*, juce::uint32> rhythmColours[] {
            { "trigger", 0xFF008000 }, { "accent", 0xFFFFFF00 }, { "ratchet", 0xFF00FFFF }, { "humanize", 0xFFEE82EE },
        };

        // The part that picks the colour is the third one here, as the second names the voice:
        // "RHYTHM:L3:ACCENT" matches "accent" and gives yellow. Shorter or unmatched rhythm
        // targets get the green below.
        if (tokens.size() >= 3)
            for (const auto& [name, argb] : rhythmColours)
                if (tokens[2] == name)
                    return juce::Colour (argb);

        return juce::Colour::fromHSL (125.0f / 360.0f, 1.0f, 0.5f, 1.0f);
    }

    if (tokens[0] == "melodic")
        return juce::Colour (0xFFFF0000);

    return juce::Colours::transparentBlack;
}

// Picks one base colour and derives the shades for the label, the range thumb and the handle from
// it. It starts as white with a target and grey without; a target with a colon may then take its
// lane's colour, or one from colourForTargetId when it names no lane.
void MacroPanel::applyTargetLook (int macroIndex, const juce::String& target)
{
    auto colour = target.isNotEmpty() ? macroPanelWhite : macroPanelGrey;

    if (target.containsChar (':'))
    {
        auto setUp = true;

        // The strict reading applies here: a lane with a type but no destination number fails
        // unless the type is 4 to 7, and the macro turns grey below.
        if (const auto* lane = engine.getAutomationLane (automationLaneOfPrefix (target)))
            setUp = macroPanelLaneSendsSomething (*lane, false);

        const auto lane = engine.laneIndexOf (target.upToFirstOccurrenceOf (":", false, false).toLowerCase());

        if (lane < 0)
        {
            const auto own = colourForTargetId (target);
            if (! own.isTransparent())
                colour = own;
        }
        else if (setUp && ! (lane <= 10 && engine.isMelodicDeviationLaneHidden (lane)))
        {
            colour = laneColourFor (lane);
        }
        else
        {
            colour = macroPanelGrey;
        }

        // Comes after the colour is settled, so a baseline target gets a lighter shade of
        // whichever colour was chosen, grey included.
        if (target.fromFirstOccurrenceOf (":", false, false).toLowerCase() == "baseline")
            colour = colour.brighter (0.4f);
    }

    knobs[(size_t) macroIndex].colour = colour;
    knobs[(size_t) macroIndex].repaint();
    labels[(size_t) macroIndex].setColour (juce::Label::textColourId, colour.brighter (0.4f));
    ranges[(size_t) macroIndex].setColour (juce::Slider::thumbColourId, colour.darker (0.4f));
    handles[(size_t) macroIndex].setColour (colour);
}

//==============================================================================
void MacroPanel::storeRanges()
{
    auto* file = engine.getApplicationProperties().getUserSettings();

    for (int n = 1; n <= numMacros; ++n)
    {
        auto record = MacroRecords::node (engine, n);

        if (! record.isValid())
            continue;

        const auto& range = ranges[(size_t) (n - 1)];
        record.setProperty (ids::min, range.getMinValue(), &engine.undoManager);
        record.setProperty (ids::max, range.getMaxValue(), &engine.undoManager);

        if (file != nullptr)
        {
            file->setValue (macroSettingsKey (n, "/min"), range.getMinValue());
            file->setValue (macroSettingsKey (n, "/max"), range.getMaxValue());
        }

        // Called for each macro with a valid record, not just the one that moved, so a single
        // thumb movement can call the owner up to 16 times.
        if (onMacroTouched != nullptr)
            onMacroTouched (n - 1, false, 1);
    }
}

void MacroPanel::syncFromState()
{
    auto* file = engine.getApplicationProperties().getUserSettings();

    if (file == nullptr)
        return;

    for (int n = 1; n <= numMacros; ++n)
    {
        const auto index = n - 1;
        auto& range = ranges[(size_t) index];
        const auto defaultTarget = MacroRecords::defaultTarget (engine, n);
        juce::String target, label;

        if (engine.globalMacros())
        {
            // The notification must stay asynchronous here and in the other branch. It ends in
            // storeRanges, which writes the ranges of all macros; run inside this loop, it would
            // store sliders not yet loaded over their records.
            range.setMinAndMaxValues (file->getDoubleValue (macroSettingsKey (n, "/min"), -1.0),
                                      file->getDoubleValue (macroSettingsKey (n, "/max"), 1.0), juce::sendNotificationAsync);
            target = file->getValue (macroSettingsKey (n, "/target"), defaultTarget);
            applyTargetLook (index, target);
            label = file->getValue (macroSettingsKey (n, "/label"), {});
        }
        else
        {
            const auto record = MacroRecords::node (engine, n);

            // Without a record this macro keeps its former look, label and range, and its settings
            // are left alone.
            if (! record.isValid())
                continue;

            const auto minimum = (double) record.getProperty (ids::min, -1.0);
            const auto maximum = (double) record.getProperty (ids::max, 1.0);
            range.setMinAndMaxValues (minimum, maximum, juce::sendNotificationAsync);
            // With macros kept in the records, the settings are brought up to date from them, so
            // value, range and target are there when global macros read them.
            file->setValue (macroSettingsKey (n, "/value"), record.getProperty (ids::value, 0.0));
            file->setValue (macroSettingsKey (n, "/min"), minimum);
            file->setValue (macroSettingsKey (n, "/max"), maximum);
            target = MacroRecords::targetOf (engine, record, n);
            applyTargetLook (index, target);
            label = record.getProperty (ids::label, juce::String()).toString();
            file->setValue (macroSettingsKey (n, "/target"), target);
        }

        setDerivedLabel (index, target, label);
    }

    // The targets decide which macros are shown and enabled, so the layout has to follow them;
    // paint draws its frames around the visible knobs.
    resized();
    repaint();
}

// The declared name of the target replaces the stored label; the stored one survives only when no
// declaration has that id. An instrument or lane name then takes the place of the generic opening.
void MacroPanel::setDerivedLabel (int macroIndex, const juce::String& target, const juce::String& stored)
{
    auto label = stored;

    for (const auto& declaration : engine.declarations())
    {
        if (declaration.id != target || target.isEmpty())
            continue;

        label = declaration.name;

        if (const auto* lane = engine.getAutomationLane (automationLaneOfPrefix (target)))
        {
            const auto laneName = lane->texts[(size_t) AutomationLaneRecord::nameText].get();
            // Swaps the first 13 characters of the declared name for the lane's own name, so this
            // depends on automation names keeping an opening of exactly that length.
            if (laneName.isNotEmpty())
                label = laneName + " " + declaration.name.substring (13);
        }
        break;
    }

    if (target.startsWith ("RHYTHM:L"))
    {
        const auto digits = target.fromFirstOccurrenceOf ("RHYTHM:L", false, false).upToFirstOccurrenceOf (":", false, false);
        const auto voice = digits.getIntValue();
        const auto prefix = "L" + juce::String (voice) + " ";

        // The digit check is needed because getIntValue would also read "3x" as 3. For voice 3 the
        // label must start with "L3 ": "L3 Accent" with an instrument called "Kick" becomes "Kick
        // Accent". Voices count from 1 in the id and from 0 in the engine, hence voice - 1.
        if (digits.isNotEmpty() && digits.containsOnly ("0123456789") && voice >= 1 && voice <= 21 && label.startsWith (prefix))
        {
            const auto instrument = engine.getVoiceInstrument (voice - 1);
            if (instrument.isNotEmpty())
                label = instrument + " " + label.substring (prefix.length());
        }
    }

    labels[(size_t) macroIndex].setText (label, juce::dontSendNotification);
}

//==============================================================================
MacroPanel::KnobText MacroPanel::describeKnob (int macroIndex) const
{
    const auto target = macroTarget (macroIndex);
    const auto percent = percentText (knobs[(size_t) macroIndex].getValue());

    if (auto* parameter = macroPanelParameter (engine, target))
    {
        const auto title = parameter->getName (64);
        // Passing the title makes the influence text end in the parameter's name instead of a list
        // of macros. If no macro state backs the target the text is empty, and the knob's own
        // percentage is used.
        const auto influence = describeMacroInfluence (engine, target, title);
        return { title, influence.isNotEmpty() ? influence : percent };
    }

    return { macroPanelName (macroIndex), (target.isNotEmpty() ? target : juce::String ("No target")) + "  " + percent };
}

juce::String MacroPanel::knobHoverText (int macroIndex) const
{
    const auto text = describeKnob (macroIndex);
    // The influence text already carries the title in brackets, so the title is put in front only
    // for a macro without a parameter, as in "Macro 3  No target  +40%".
    return text.title.startsWith ("Macro ") ? text.title + "  " + text.detail : text.detail;
}

//==============================================================================
void MacroPanel::showMacroMenu (int macroIndex, juce::Point<int> screenPoint)
{
    const auto index = juce::jlimit (0, numMacros - 1, macroIndex);
    juce::PopupMenu menu;
    // The menu item's action may run after the panel is gone, so it holds a safe pointer and
    // checks it before touching the handle.
    juce::Component::SafePointer<MacroPanel> safe (this);

    selkor::menu::addActionItem (menu, "Clear target", 72, [safe, index]
    {
        if (safe != nullptr)
            safe->handles[(size_t) index].assignTarget ({}, {});
    }, macroTarget (index).isNotEmpty());

    auto pasteMenu = Gui::PasteMenus::macroMenu (engine, *this, index + 1);
    if (pasteMenu.getNumItems() > 0)
        selkor::menu::addSubMenu (menu, "Paste macro", pasteMenu, 4, true, false);

    Gui::addTutorialItem (menu, knobs[(size_t) index], screenPoint);
    selkor::menu::show (menu, selkor::menuOptionsAt (screenPoint), selkor::menu::Trigger::contextClick, [] (int) {});
}

void MacroPanel::showMacroMenuAtKnob (int macroIndex)
{
    // Clamped here as well as in showMacroMenu, because the index is used on the knobs array
    // before that call.
    const auto index = juce::jlimit (0, numMacros - 1, macroIndex);
    showMacroMenu (index, knobs[(size_t) index].getScreenBounds().getCentre());
}

//==============================================================================
std::vector<Gui::TutorialOverlay::Step> MacroPanel::tutorialSteps (std::function<void()> onAction)
{
    std::vector<Gui::TutorialOverlay::Step> steps;

    for (int i = 0; i < numMacros; ++i)
    {
        if (! knobs[(size_t) i].isVisible())
            continue;

        auto* parameter = macroPanelParameter (engine, macroTarget (i));
        const auto name = parameter != nullptr ? parameter->getName (64) : juce::String ("a parameter");

        Gui::TutorialOverlay::Step knobStep;
        knobStep.target = &knobs[(size_t) i];
        knobStep.title = "The macro knob";
        knobStep.body = "Turn this to sweep " + name
                      + " live. One knob can ride any parameter - ideal for a build-up or a filter sweep while you play.";
        steps.push_back (std::move (knobStep));

        Gui::TutorialOverlay::Step handleStep;
        handleStep.target = &handles[(size_t) i];
        handleStep.title = "Assign a target";
        handleStep.body = "Drag this handle onto any control in the app to make the macro drive it. Drop it on a "
                          "different control at any time to re-assign.";
        handleStep.onShow = onAction;
        steps.push_back (std::move (handleStep));

        Gui::TutorialOverlay::Step rangeStep;
        rangeStep.target = &ranges[(size_t) i];
        rangeStep.title = "The range";
        rangeStep.body = "The two handles set how far the knob pushes the control it is assigned to, at each end. "
                         "Narrow them for subtle moves, widen them for dramatic ones.";
        rangeStep.onShow = onAction;
        steps.push_back (std::move (rangeStep));
        // One visible macro is enough for the tour; the others work the same way.
        break;
    }

    return steps;
}

//==============================================================================
void MacroPanel::parentHierarchyChanged()
{
    registerHoverHelp();
}

void MacroPanel::registerHoverHelp()
{
    auto* editor = findParentComponentOfClass<SelkorEditor>();

    if (editor == nullptr)
        return;

    auto& bubbles = editor->hoverBubbleManager();
    const juce::Component::SafePointer<MacroPanel> safe (this);
    using Info = Gui::HoverBubbleManager::Info;
    using Bubble = Info (*) (SelkorEngine&, MacroPanel&, int);
    // Binds one of the three bubble builders to a knob index. The manager belongs to the editor
    // and may ask after the panel has gone, in which case the safe pointer yields an empty Info;
    // the engine is held by reference and must outlive the registrations.
    const auto provider = [safe, &owner = engine] (Bubble bubble, int i)
    {
        return [safe, &owner, bubble, i] (juce::Point<int>) { return safe != nullptr ? bubble (owner, *safe, i) : Info(); };
    };

    for (int i = 0; i < numMacros; ++i)
    {
        bubbles.registerComponent (knobs[(size_t) i], provider (macroPanelKnobBubble, i), true);
        bubbles.registerComponent (ranges[(size_t) i], provider (macroPanelRangeBubble, i), false);
        bubbles.registerComponent (handles[(size_t) i], provider (macroPanelHandleBubble, i), false);
    }
}
