/*
 * Shows a text pill over an area to say why a part cannot be heard, and briefly confirms when the
 * trouble is over. The owner calls refresh repeatedly; each call asks the provider for the current
 * situation and takes either the problem path or the resolved path. A signature string tells
 * whether the problem is still the one on show, and a second one remembers the message the user
 * clicked away. Fading and dimming are counted in refresh calls, not in time, so their speed
 * follows the caller's rate. Painting, hit testing and hovering all derive from the same pill
 * bounds.
 */
#include "Gui/Overlays/ReceivingVeil.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Selkor.h"

#include <cmath>

namespace Gui
{
namespace
{
    constexpr int veilPillHeight = 34;
    constexpr int veilPillTextMargin = 16;
    constexpr int veilResolvedRefreshes = 60;
    constexpr int veilFadeRefreshes = 10;
    constexpr int veilTicksBeforeDimming = 15;
    constexpr int veilLastCountedTick = 25;

    const juce::String veilFixTooltip { "Sound status\nOpen the panel that fixes it" };

    juce::Font veilPillFont()
    {
        return juce::Font (14.0f, juce::Font::bold);
    }

    // Two situations with equal signatures count as the same message. The part comes first, so the
    // same trouble in another part is a new one. The separators mean a built signature is never
    // empty, so a cleared one matches nothing.
    juce::String veilSignatureOf (const SoundSituation& s, int part)
    {
        return juce::String (part) + "|" + juce::String (s.silenceReason) + "|" + juce::String (s.code) + "|"
               + s.pluginName + "|" + s.deviceName + "|" + (s.castInBond ? "1" : "0");
    }

    juce::String veilOrDefault (const juce::String& text, const char* fallback)
    {
        return text.isNotEmpty() ? text : juce::String (fallback);
    }
}

ReceivingVeil::ReceivingVeil()
{
    setVisible (false);
    // The veil takes clicks itself, but hitTest narrows them to the pill.
    setInterceptsMouseClicks (true, false);
    setTitle ("Nothing is receiving");
}

//==============================================================================
bool ReceivingVeil::isSilentCode (int code) noexcept
{
    return code == SoundSituation::pluginNotLoaded || code == SoundSituation::deviceWithoutPort
           || code == SoundSituation::nothingReceiving || code == SoundSituation::nothingPlays;
}

bool ReceivingVeil::isFixable (const SoundSituation& s) noexcept
{
    const auto reason = s.silenceReason;

    // These two reasons are fixable whatever the code says. A stopped transport and an unwritten
    // part never are, even with a silent code; for other reasons the code decides.
    if (reason == SoundSituation::partMuted || reason == SoundSituation::nothingSent)
        return true;

    return reason != SoundSituation::transportStopped && reason != SoundSituation::nothingWritten
           && isSilentCode (s.code);
}

juce::String ReceivingVeil::partName (int part)
{
    switch (part)
    {
        case 0:  return "The melodic part";
        case 1:  return "The rhythm part";
        default: return "The chord part";
    }
}

juce::String ReceivingVeil::diagnosisText (const SoundSituation& s, int part)
{
    const auto name = partName (part);

    // The silence reason is looked at before the code: a muted part whose plugin is also not
    // loaded is reported as muted. Only reasons without a case here fall through to the code.
    switch (s.silenceReason)
    {
        case SoundSituation::transportStopped:
            return s.code == SoundSituation::hostPlays
                       ? "Selkor follows your DAW's transport - press play there to hear it."
                       : "Press play to hear it - the parts run with the transport.";

        case SoundSituation::partMuted:
            return name + " is muted.";

        case SoundSituation::nothingWritten:
            return name + " has nothing written yet - throw the die.";

        case SoundSituation::nothingSent:
        {
            // The bond is settled first, so the device checks below apply only to an unbonded
            // track.
            if (s.bonded)
                return s.castInBond ? "Nobody in the bond plays " + name.toLowerCase() + "."
                                    : "This track is cast as no part of the bond, so none of its notes leave here.";

            if (part == 0 && s.melodicDeviceMismatch == SoundSituation::noStepOnDeviceB)
                return name + " has no step on device B, and this track only sends device B's channels.";

            if (part == 0 && s.melodicDeviceMismatch == SoundSituation::everyStepOnDeviceB)
                return name + " has every step on device B, and this track only sends device A's channels.";

            return name + " has sent nothing for two bars - look at its mute lane.";
        }

        default:
            break;
    }

    switch (s.code)
    {
        case SoundSituation::pluginNotLoaded:
            return name + " goes to " + veilOrDefault (s.pluginName, "a plugin")
                   + ", which is not loaded. Load it or pick another target.";

        case SoundSituation::deviceWithoutPort:
            return name + " goes to " + veilOrDefault (s.deviceName, "a device")
                   + ", which has no MIDI port yet. Give it one in the rig.";

        case SoundSituation::nothingReceiving:
            return "Nothing is receiving Selkor's notes yet. Pick a MIDI output or add a plugin.";

        case SoundSituation::nothingPlays:
            return "Nothing plays these notes here. Switch the demo on to hear them, or bond this app with Selkor in your DAW.";

        default:
            return {};
    }
}

juce::String ReceivingVeil::resolvedText (const SoundSituation& s, int part)
{
    const auto name = partName (part);

    switch (s.code)
    {
        case SoundSituation::loadedPlugin:
            return name + " goes to " + veilOrDefault (s.pluginName, "the plugin") + ".";

        case SoundSituation::deviceWithPort:
            // The port is named only when there is one, so the sentence ends cleanly without it.
            return name + " goes to " + veilOrDefault (s.deviceName, "the device")
                   + (s.portName.isNotEmpty() ? " on " + s.portName : juce::String()) + ".";

        case SoundSituation::midiPort:
            return name + " goes to " + s.portName + ".";

        case SoundSituation::virtualMidiPort:
            return name + " goes to the virtual MIDI port.";

        default:
            return name + " is receiving.";
    }
}

//==============================================================================
void ReceivingVeil::refresh (juce::Rectangle<int> area, bool allowed, int part)
{
    // The shown text may stay as it is: with the signature cleared, the next problem counts as new
    // and sets its own.
    if (! allowed || area.isEmpty())
    {
        // Forgetting the signature here too lets a dismissed message come back afterwards.
        hideVeil();
        signature.clear();
        fadeCountdown = 0;
        shownTicks = 0;
        dismissedSignature.clear();
        updateHovered();
        return;
    }

    // Hiding before the new part is examined matters: the resolved path needs a visible pill, so
    // the old part's problem is not announced as solved for the new part.
    if (part != currentPart)
    {
        currentPart = part;
        fadeCountdown = 0;
        hideVeil();
        signature.clear();
        setShownText ({});
    }

    const auto now = situationProvider != nullptr ? situationProvider (part) : SoundSituation {};

    // Either signal is enough for a problem: a silent code, or a reason even when the code itself
    // is fine.
    if (isSilentCode (now.code) || now.silenceReason != SoundSituation::notSilent)
        showProblem (now, area, part);
    else
        showResolvedOrHide (now, area, part);

    // The pill may have appeared, changed width or gone under a pointer that did not move, so no
    // mouse event would correct the hover state.
    updateHovered();
}

void ReceivingVeil::showProblem (const SoundSituation& now, juce::Rectangle<int> area, int part)
{
    // A problem that returns during the confirmation cuts it short.
    fadeCountdown = 0;
    const auto newSignature = veilSignatureOf (now, part);

    // The signature is cleared as well, so that the message is built afresh once it is no longer
    // held back.
    if (newSignature == dismissedSignature)
    {
        hideVeil();
        signature.clear();
        setShownText ({});
        return;
    }

    // A different problem ends the dismissal: dismiss A, see B, and A shows again when it comes
    // back.
    dismissedSignature.clear();

    // Work for a new message only. While the signature stays the same, the text, the tooltip and
    // the stored situation remain and just the tick count moves on.
    if (newSignature != signature)
    {
        signature = newSignature;
        shownTicks = 0;
        situation = now;
        // True only when the code alone caused the message. A muted part or a stopped transport
        // therefore vanishes without a confirmation when it ends.
        wasSilent = now.silenceReason == SoundSituation::notSilent && isSilentCode (now.code);
        setShownText (diagnosisText (now, part));
        // Must follow setShownText, because the hint is built from the shown text.
        showFixHint (shownText.isNotEmpty() && isFixable (now));
        repaint();
    }

    setBoundsIfChanged (area);
    setVisible (true);

    // The count stops at 26, one past the last tick that changes the dimming, so a message left
    // standing no longer asks for repaints.
    if (shownTicks <= veilLastCountedTick)
    {
        ++shownTicks;
        repaint();
    }
}

void ReceivingVeil::showResolvedOrHide (const SoundSituation& now, juce::Rectangle<int> area, int part)
{
    // Starts the confirmation once, from a visible problem. On later calls the countdown is above
    // zero, so both branches are skipped and the text stays as first written.
    if (isVisible() && fadeCountdown == 0 && shownText.isNotEmpty() && wasSilent)
    {
        fadeCountdown = veilResolvedRefreshes;
        shownTicks = 0;
        signature.clear();
        setShownText (resolvedText (now, part));
        showFixHint (false);
        repaint();
    }
    else if (fadeCountdown == 0)
    {
        hideVeil();
        signature.clear();
        setShownText ({});
    }

    if (fadeCountdown > 0)
    {
        // The call that starts the countdown also takes the first step, from 60 to 59, so the pill
        // shows for 59 refreshes and is hidden by the 60th.
        if (--fadeCountdown == 0)
        {
            hideVeil();
            setShownText ({});
        }
        else
        {
            setBoundsIfChanged (area);
            setVisible (true);
            repaint();
        }
    }

    // With the problem gone the dismissal lapses, and the same problem will be shown if it happens
    // again.
    dismissedSignature.clear();
}

void ReceivingVeil::setBoundsIfChanged (juce::Rectangle<int> area)
{
    if (getBounds() != area)
        setBounds (area);
}

void ReceivingVeil::hideVeil()
{
    if (isVisible())
        setVisible (false);
}

void ReceivingVeil::setShownText (const juce::String& text)
{
    if (text == shownText)
        return;

    shownText = text;
    // Measured once per text, because the pill bounds are needed at each paint, hit test and
    // pointer move.
    shownTextWidth = text.isEmpty() ? 0.0f : veilPillFont().getStringWidthFloat (text);
    repaint();
}

void ReceivingVeil::showFixHint (bool fixable)
{
    setTooltip (fixable ? veilFixTooltip : juce::String());
    selkor::setHolds (*this, fixable ? juce::StringArray::fromLines (shownText) : juce::StringArray(), {});
}

//==============================================================================
juce::Rectangle<int> ReceivingVeil::pillBounds() const
{
    if (shownText.isEmpty())
        return {};

    // A text 300.2 px wide gives 301 + 32 = 333 px. A narrow veil limits the pill to 4 px from
    // either side, and below 8 px the width becomes 0 instead of negative.
    const auto width = juce::jmax (0, juce::jmin ((int) std::ceil (shownTextWidth) + 2 * veilPillTextMargin,
                                                  getWidth() - 8));
    return { (getWidth() - width) / 2, getHeight() / 2 - veilPillHeight / 2, width, veilPillHeight };
}

float ReceivingVeil::pillStrength() const noexcept
{
    // The limit holds the fade at 1 until the countdown drops below 10; at 5 it is 0.5.
    const auto fade = fadeCountdown > 0 ? juce::jlimit (0.0f, 1.0f, (float) fadeCountdown / (float) veilFadeRefreshes)
                                        : 1.0f;
    auto dim = 1.0f;

    // Dimming loses 0.05 per tick after the 15th: 0.75 at tick 20, and 0.5 from tick 25 on.
    // Hovering restores full strength without resetting the count.
    if (! hovered && shownTicks > veilTicksBeforeDimming)
        dim = juce::jmax (0.5f, 1.0f - 0.05f * (float) (shownTicks - veilTicksBeforeDimming));

    return fade * dim;
}

void ReceivingVeil::paint (juce::Graphics& g)
{
    const auto pill = pillBounds();

    if (pill.isEmpty())
        return;

    const auto strength = pillStrength();
    const auto area = pill.toFloat();
    const auto radius = area.getHeight() * 0.5f;

    juce::Path shape;
    shape.addRoundedRectangle (area, radius);

    // The shadow goes first so that the pill covers its middle.
    drawPillShadow (g, pill, 0.45f * strength);

    g.setColour (selkor::palette::surfaceRaised.withMultipliedAlpha (strength));
    g.fillPath (shape);

    g.setColour (selkor::palette::white.withAlpha ((hovered ? 0.35f : 0.18f) * strength));
    // Half a pixel inwards puts the one-pixel line fully inside the pill's edge, and the smaller
    // radius keeps its ends parallel to the outline.
    g.drawRoundedRectangle (area.reduced (0.5f), radius - 0.5f, 1.0f);

    g.setColour (selkor::palette::white.withAlpha ((hovered ? 1.0f : 0.9f) * strength));
    g.setFont (veilPillFont());
    // The last argument shortens a text with an ellipsis when the pill had to be narrower than it.
    g.drawText (shownText, pill.reduced (veilPillTextMargin, 0), juce::Justification::centred, true);
}

void ReceivingVeil::drawPillShadow (juce::Graphics& g, juce::Rectangle<int> pill, float alpha)
{
    // Blurring takes a millisecond; the pill keeps its size for as long as its text lasts.
    constexpr int shadowRadius = 12;
    // Room around the pill for the 12 px blur and its shift of 2 px downwards, so the image does
    // not cut the shadow off.
    constexpr int margin = shadowRadius + 4;

    // Only the size is compared, so moving the veil reuses the image.
    if (shadowImage.isNull() || shadowPillSize != pill.withZeroOrigin())
    {
        shadowImage = juce::Image (juce::Image::ARGB, pill.getWidth() + 2 * margin, pill.getHeight() + 2 * margin, true);
        juce::Graphics shadowGraphics (shadowImage);
        juce::Path shape;
        shape.addRoundedRectangle (juce::Rectangle<float> ((float) margin, (float) margin, (float) pill.getWidth(),
                                                           (float) pill.getHeight()),
                                   (float) pill.getHeight() * 0.5f);
        // Rendered at full strength and weakened only when drawn, so fading and dimming do not
        // need a new blur.
        juce::DropShadow (selkor::palette::black, shadowRadius, { 0, 2 }).drawForPath (shadowGraphics, shape);
        shadowPillSize = pill.withZeroOrigin();
    }

    g.setOpacity (alpha);
    g.drawImageAt (shadowImage, pill.getX() - margin, pill.getY() - margin);
}

//==============================================================================
bool ReceivingVeil::hitTest (int x, int y)
{
    // Outside the pill, and during the whole confirmation, clicks go to whatever lies beneath the
    // veil.
    return fadeCountdown == 0 && pillBounds().contains (x, y);
}

void ReceivingVeil::mouseEnter (const juce::MouseEvent& e)
{
    followPointer (e.getPosition());
}

void ReceivingVeil::mouseMove (const juce::MouseEvent& e)
{
    followPointer (e.getPosition());
}

void ReceivingVeil::mouseExit (const juce::MouseEvent&)
{
    pointerInside = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    updateHovered();
}

void ReceivingVeil::followPointer (juce::Point<int> position)
{
    pointerInside = true;
    // Kept so that a refresh can test the hover state again without a mouse event.
    pointerPosition = position;
    setMouseCursor (pillBounds().contains (position) ? juce::MouseCursor::PointingHandCursor
                                                     : juce::MouseCursor::NormalCursor);
    updateHovered();
}

void ReceivingVeil::updateHovered()
{
    const auto nowHovered = isVisible() && fadeCountdown == 0 && pointerInside && pillBounds().contains (pointerPosition);

    if (nowHovered != hovered)
    {
        hovered = nowHovered;
        repaint();
    }
}

void ReceivingVeil::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || ! hitTest (e.x, e.y))
        return;

    // This is the situation stored with the shown message, so the click acts on what the user has
    // read.
    if (isFixable (situation))
    {
        // The pill stays up after the call; a later refresh removes it once the situation has
        // changed.
        if (onFix != nullptr)
            onFix (situation);

        return;
    }

    // Nothing here fixes it: keep the same message away until the situation changes.
    dismissedSignature = signature;
    // The signature has been copied by now and may be cleared; the next refresh with the same
    // problem matches the copy and keeps the veil hidden.
    hideVeil();
    signature.clear();
    setShownText ({});
}
}
