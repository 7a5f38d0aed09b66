/*
 * Shows the chord held on the MIDI input and turns it into text that can be dragged. The timer
 * compares the engine's held input with the kept copy, and a difference makes updateHolds rebuild
 * the name, note text, hover lines and tint that paint draws from. The mouse handlers ask the
 * engine again instead of using that copy. They share one flag: a press clears it, a started drag
 * sets it, and the release reads it to tell a click from a drag. The functions that write and
 * parse the drag text are two ends of one format, so they must change together.
 */
#include "Gui/Steps/InputChordChip.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/PanelDrawing.h"
#include "Selkor.h"
#include "Service/Chords/ChordSymbols.h"
#include "Service/Patterns/ChordPattern.h"
#include "Style/Icons.h"

#include <algorithm>

namespace Gui
{
namespace
{
    // Written without its colon, because the writer joins its fields with colons while the parser
    // appends one before matching.
    const juce::String inputChordChipPrefix { "input-chord" };

    constexpr int inputChordChipLiveInputSource = 0;
    constexpr int inputChordChipLiveInputValue = 16;

    juce::String inputChordChipNoteName (int note)
    {
        // The last argument sets the octave number of middle C, so note 60 reads "C3".
        // dragDescriptionFor uses the same numbering: 60 / 12 - 2 is 3.
        return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
    }

    juce::String inputChordChipNoteNames (const SelkorEngine::HeldInput& held)
    {
        juce::StringArray names;

        for (int i = 0; i < std::min ((int) held.count, SelkorEngine::maxHeldInputNotes); ++i)
            names.add (inputChordChipNoteName (held.notes[(size_t) i]));

        return names.joinIntoString (" ");
    }

    // The count is clamped before it is used as a length, so the chord functions that take a
    // pointer and a count stay inside the notes array. A negative count becomes 0.
    int inputChordChipNoteCount (const SelkorEngine::HeldInput& held)
    {
        return juce::jlimit (0, SelkorEngine::maxHeldInputNotes, (int) held.count);
    }

    // Callers judge the result by its root: a negative root means that no chord was found.
    IdentifiedChord inputChordChipIdentify (const SelkorEngine::HeldInput& held)
    {
        const auto count = inputChordChipNoteCount (held);

        if (count == 0)
            return {};

        return identifyChord (held.notes.data(), count, recogniseChord (held.notes.data(), count));
    }

    bool inputChordChipSameInput (const SelkorEngine::HeldInput& a, const SelkorEngine::HeldInput& b)
    {
        // The note arrays are compared whole, not just up to count, so a change in a slot past the
        // count also causes a refresh.
        return a.count == b.count && a.latched == b.latched && a.notes == b.notes;
    }
}

InputChordChip::InputChordChip (SelkorEngine& engineToUse) : engine (engineToUse)
{
    getProperties().set (selkor::componentProperties::selkorContextRoute, 1);
    setTitle ("Input chord");
    setTooltip ("Input chord\nThe chord you are playing on the MIDI input. While a chord - two or more notes - is held "
                "here, the chord sequencer plays YOUR chord in the phrase's own rhythm instead of the sequenced one, "
                "and the note input modes stand down; a single note keeps its input-mode meaning. Hold the sustain "
                "pedal and the chord stays put - notes only get added, never taken away - so you can lift your hand "
                "and drag it onto the chord lane, or keep overriding hands-free. Click the chip to let it go. With the "
                "transport stopped you simply hear what you play, through the chord sequencer's output.");
    icon = selkor::iconDrawable ("panel-drag", [] (const juce::String& message)
                                 { SelkorEngine::logMessage ("%s", message.toRawUTF8()); });
    startTimerHz (pollHz);
    // Fills the hover text and icon tint from the initial, still unread input, so the chip is
    // complete before the first timer tick.
    updateHolds();
}

InputChordChip::~InputChordChip()
{
    stopTimer();
    shownIcon.reset();
    icon.reset();
}

// A single note is reported as such and never given a chord name: note 60 alone gives "one note:
// C3, not a chord". The sustain line is separate and can follow any of the three cases, even "no
// chord held".
juce::StringArray InputChordChip::holdLinesFor (const SelkorEngine::HeldInput& held)
{
    juce::StringArray lines;
    const auto count = inputChordChipNoteCount (held);

    if (count == 0)
        lines.add ("no chord held");
    else if (count == 1)
        lines.add ("one note: " + inputChordChipNoteName (held.notes[0]) + ", not a chord");
    else
        lines.add (chordNameFromNotes (held.notes.data(), count) + " held: " + inputChordChipNoteNames (held));

    if (held.latched)
        lines.add ("sustain on: notes only get added");

    return lines;
}

juce::String InputChordChip::dragDescriptionFor (const SelkorEngine::HeldInput& held)
{
    const auto chord = inputChordChipIdentify (held);

    if (chord.root < 0)
        return {};

    // The root is a full note number, split into pitch class and octave by integer division. Root
    // 67 gives pitch class 7 and octave 3; roots from 120 up would give octave 8 and are held at
    // 7.
    const auto octave = juce::jlimit (-2, 7, chord.root / 12 - 2);
    return juce::StringArray { inputChordChipPrefix, juce::String (chord.root % 12), juce::String (octave),
                               juce::String (chord.inversion), formatIntervals (chord.shape) }
        .joinIntoString (":");
}

bool InputChordChip::parseDragDescription (const juce::var& description, DragChord& out)
{
    // Reset before any check, so each early return leaves the start values in out and not those of
    // an earlier call.
    out = DragChord();

    if (! description.isString())
        return false;

    const auto text = description.toString();
    const auto prefix = inputChordChipPrefix + ":";

    if (! text.startsWith (prefix))
        return false;

    const auto fields = text.substring (prefix.length());
    const auto rootText = fields.upToFirstOccurrenceOf (":", false, false);
    const auto afterRoot = fields.fromFirstOccurrenceOf (":", false, false);
    const auto octaveText = afterRoot.upToFirstOccurrenceOf (":", false, false);
    const auto remainder = afterRoot.fromFirstOccurrenceOf (":", false, false);
    auto inversionText = juce::String();
    auto intervalText = remainder;

    // Inversion is optional. With a colon left, the text before it is the inversion; without one,
    // the whole remainder is intervals and the empty inversion text reads as 0.
    if (remainder.containsChar (':'))
    {
        inversionText = remainder.upToFirstOccurrenceOf (":", false, false);
        intervalText = remainder.fromFirstOccurrenceOf (":", false, false);
    }

    // getIntValue turns empty text into 0, which is a valid root and octave, so empty fields have
    // to be refused here. Values out of range are clamped instead: root 14 becomes 11.
    if (rootText.isEmpty() || octaveText.isEmpty())
        return false;

    out.root = juce::jlimit (0, 11, rootText.getIntValue());
    out.octave = juce::jlimit (-2, 7, octaveText.getIntValue());
    out.inversion = juce::jlimit (0, 8, inversionText.getIntValue());
    out.intervals = parseIntervals (intervalText);
    return true;
}

// Works from the kept copy, so shown must be assigned before this runs.
void InputChordChip::updateHolds()
{
    // What paint shows is worked out here, once per change, so painting neither asks the
    // engine nor names the chord again.
    const auto count = inputChordChipNoteCount (shown);
    chordShown = inputChordChipIdentify (shown).root >= 0;
    shownName = count > 0 ? chordNameFromNotes (shown.notes.data(), count) : juce::String();
    shownNoteNames = inputChordChipNoteNames (shown);
    selkor::setHolds (*this, holdLinesFor (shown), {});

    // Recolouring replaces the icon's own colours, so each tint starts from the loaded icon.
    if (icon != nullptr && (shownIcon == nullptr || shown.latched != iconLatched))
    {
        // Remembers which tint was made, so a new icon copy is needed only when the latch flips,
        // not at each note change.
        iconLatched = shown.latched;
        shownIcon = icon->createCopy();
        selkor::recolourIcon (*shownIcon, juce::Colour (chipColour).brighter (iconLatched ? 0.5f : 0.2f));
    }
}

void InputChordChip::timerCallback()
{
    // A hidden chip keeps its old copy; the first tick after it becomes visible, at most about 50
    // ms later, catches up.
    if (! isVisible())
        return;

    const auto held = engine.readHeldInput();

    if (inputChordChipSameInput (held, shown))
        return;

    shown = held;
    updateHolds();
    repaint();
}

void InputChordChip::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void InputChordChip::mouseDrag (const juce::MouseEvent& event)
{
    if (dragStarted || ! event.mouseWasDraggedSinceMouseDown())
        return;

    // Read fresh, so the drag carries what is held now even if the last tick was earlier. With no
    // chord the flag stays false, and a later movement of the same press can still start the drag.
    const auto description = dragDescriptionFor (engine.readHeldInput());

    if (description.isEmpty())
        return;

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        dragStarted = true;
        container->startDragging (description, this,
                                  juce::ScaledImage (createComponentSnapshot (getLocalBounds(), true, 1.0f), 1.0),
                                  false);
    }
}

void InputChordChip::mouseUp (const juce::MouseEvent& event)
{
    // Both tests are needed: a drag that found no chord or no container leaves the flag false, yet
    // must not let the chord go. JUCE also counts a long press as dragged.
    if (! dragStarted && ! event.mouseWasDraggedSinceMouseDown())
        releaseHeldChord();

    dragStarted = false;
}

void InputChordChip::releaseHeldChord()
{
    const auto held = engine.readHeldInput();

    // A latched chord is let go by asking the engine for a reset, with no note-offs sent from
    // here. This comes before the count test, so it applies even when no note is counted.
    if (held.latched)
    {
        engine.requestInputChordReset();
        repaint();
        return;
    }

    if (held.count <= 0)
        return;

    // The note-offs are built from the engine's key list, each on its key's own channel, so the
    // list is cleared only after the loop.
    for (const auto& key : engine.liveInputKeysDown())
        engine.scheduleNoteEvent (inputChordChipLiveInputSource, inputChordChipLiveInputValue,
                                  juce::MidiMessage::noteOff (key.channel, key.note, (juce::uint8) 0),
                                  SelkorEngine::VisualKeyFrom::immediate, 0);

    engine.clearLiveInputKeys();
    repaint();
}

void InputChordChip::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const juce::Rectangle<float> frame { bounds.getX() + 2.0f, bounds.getY() + 1.0f,
                                         std::max (bounds.getWidth() - 4.0f, 0.0f),
                                         std::max (bounds.getHeight() - 2.0f, 0.0f) };

    if (frame.getWidth() <= 4.0f || frame.getHeight() <= 4.0f)
        return;

    const auto amber = juce::Colour (chipColour);
    const auto chord = chordShown;
    // Sustain without a chord is drawn like the idle chip, so the strong colours and the badge
    // need both.
    const auto latched = chord && shown.latched;

    g.setColour (amber.withAlpha (latched ? 0.22f : (chord ? 0.14f : 0.06f)));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (amber.withAlpha (latched ? 0.9f : (chord ? 0.5f : 0.25f)));
    g.drawRoundedRectangle (frame, 4.0f, latched ? 1.6f : 1.0f);

    auto content = juce::Rectangle<float> (frame.getX() + 6.0f, frame.getY() + 3.0f,
                                           std::max (frame.getWidth() - 12.0f, 0.0f),
                                           std::max (frame.getHeight() - 6.0f, 0.0f));

    if (! chord)
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.setFont (juce::Font (11.0f));
        g.drawText ("play a chord", content, juce::Justification::centredLeft, false);
        return;
    }

    const auto fullHeight = content;

    if (shownIcon != nullptr)
    {
        // The icon is a square of at most 14 pixels that shrinks with a low or narrow chip. Icon,
        // gap and badge are cut from the right first, and the name gets the width left over.
        const auto side = std::min (std::min (content.getHeight(), 14.0f), content.getWidth());
        const juce::Rectangle<float> iconBox { content.getRight() - side, content.getCentreY() - side / 2.0f, side, side };
        shownIcon->drawWithin (g, iconBox, juce::RectanglePlacement::centred, latched ? 0.95f : 0.6f);
        content.removeFromRight (side);
    }

    content.removeFromRight (std::min (4.0f, content.getWidth()));

    if (latched)
    {
        // The badge takes 35 percent of the width up to 30 pixels: 60 pixels of content give it
        // 21.
        const auto badgeWidth = std::min (0.35f * content.getWidth(), 30.0f);
        const auto badge = content.removeFromRight (badgeWidth).withY (fullHeight.getY()).withHeight (fullHeight.getHeight());
        g.setColour (amber.brighter (0.4f));
        g.setFont (juce::Font (9.0f));
        g.drawText ("HOLD", badge, juce::Justification::centredRight, false);
    }

    g.setColour (amber.brighter (latched ? 0.6f : 0.3f));

    // The frame and padding take 8 pixels of height, so a chip under 34 pixels tall shows the name
    // alone. At exactly 34 the name gets about 15 pixels and the notes about 11.
    if (content.getHeight() < 26.0f)
    {
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        drawTextShrinkingToFit (g, shownName, content, juce::Justification::centredLeft);
        return;
    }

    const auto nameArea = content.removeFromTop (content.getHeight() * 0.58f);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    drawTextShrinkingToFit (g, shownName, nameArea, juce::Justification::centredLeft);

    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.setFont (juce::Font (10.0f));
    drawTextShrinkingToFit (g, shownNoteNames, content, juce::Justification::centredLeft);
}
}
