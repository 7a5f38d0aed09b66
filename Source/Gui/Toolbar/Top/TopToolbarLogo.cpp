/*
 * Loads and tints the embedded logo picture, then runs the button that shows it, keeping the mark
 * sharp and laying the background job display over its lower edge. The base button fits its image
 * to the whole content area whenever size, enablement or button state changes, so each of those
 * overrides calls the base first and then fits the mark again. Everything else hangs on the
 * periodic call of applyMarkEdge, which polls the follower state, the scale and the activity
 * source. It writes the progress field that the bar reads by reference, and compares against
 * values kept from the previous call so that text and tooltips are rebuilt only on a change.
 */
#include "Gui/Toolbar/Top/TopToolbarLogo.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/TextFitting.h"
#include "Selkor.h"

#include "BinaryData.h"

#include <cmath>

namespace Gui
{
namespace
{
    constexpr juce::uint32 logoMarkFill = 0xFF1A1A1A;
    constexpr juce::uint32 logoBarBackground = 0x2EFFB000;
    constexpr int logoWidestItem = 150;

    // The activity record's job carries its progress flag as its first number and its
    // priority as its second.
    bool logoJobHasProgress (const ClipJob& job) noexcept { return job.kind != 0; }
    int logoJobPriority (const ClipJob& job) noexcept     { return job.extra; }

    // One hold line for a job: a progress of 0.426 gives "label (43%)", while a job without a
    // progress flag gives the bare label.
    juce::String logoJobLine (const ClipJob& job)
    {
        if (! logoJobHasProgress (job))
            return job.label;

        return job.label + " (" + juce::String (juce::roundToInt (job.progress * 100.0f)) + "%)";
    }
}

void forEachDrawablePath (juce::Drawable& drawable, const std::function<void (juce::DrawableShape&)>& visit)
{
    // A shape ends the descent, so its own children are not visited; any other drawable only
    // passes the visit on to its children.
    if (auto* shape = dynamic_cast<juce::DrawableShape*> (&drawable))
    {
        visit (*shape);
        return;
    }

    for (auto* child : drawable.getChildren())
        if (auto* childDrawable = dynamic_cast<juce::Drawable*> (child))
            forEachDrawablePath (*childDrawable, visit);
}

std::unique_ptr<juce::Drawable> makeLogoMark()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("selkor_svg", size);

    if (data == nullptr || size <= 0)
        return {};

    auto mark = selkor::makeTintedIconDrawable (juce::String::fromUTF8 (data, size), juce::Colours::white,
                                                juce::Colour (0x00000000));

    // Runs after the tinting, so these colours replace the tint on every path. The stroke starts
    // amber to match markOn, which starts false.
    if (mark != nullptr)
        forEachDrawablePath (*mark, [] (juce::DrawableShape& path)
        {
            path.setFill (juce::Colour (logoMarkFill));
            path.setStrokeFill (juce::Colour (TopToolbarItemFactory::LogoToolbarButton::amberStroke));
        });

    return mark;
}

//==============================================================================
TopToolbarItemFactory::LogoToolbarButton::LogoToolbarButton (int itemId, const juce::String& label,
                                                             std::unique_ptr<juce::Drawable> normalImage,
                                                             std::unique_ptr<juce::Drawable> toggledImage,
                                                             ActivitySource source)
    : juce::ToolbarButton (itemId, label, std::move (normalImage), std::move (toggledImage)),
      clock ([] { return juce::Time::getMillisecondCounter(); }),
      activitySource (std::move (source)),
      labelText (label)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    progressBar.setPercentageDisplay (false);
    // The bar and the label let clicks through, so a click on either still reaches the logo button
    // beneath.
    progressBar.setInterceptsMouseClicks (false, false);
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (logoBarBackground));
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (amberStroke));

    activityLabel.setJustificationType (juce::Justification::centred);
    activityLabel.setInterceptsMouseClicks (false, false);
    activityLabel.setColour (juce::Label::textColourId, juce::Colour (amberStroke));
    activityLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    activityLabel.setFont (juce::Font (11.0f));
    // A scale of 1 forbids squeezing the text horizontally; a label too long for the width is cut
    // short instead.
    activityLabel.setMinimumHorizontalScale (1.0f);

    // Both children start hidden; applyMarkEdge shows them once there is activity.
    addChildComponent (progressBar);
    addChildComponent (activityLabel);
}

juce::Rectangle<int> TopToolbarItemFactory::LogoToolbarButton::markArea() const
{
    const auto content = getContentArea();

    if (content.getWidth() <= 0 || content.getHeight() <= 0)
        return content;

    // At a height of 50 the edge is 4 and the mark at most 142 wide; from a height of 150 upwards
    // the edge stays at 12.
    const auto edge = std::min (12, juce::roundToInt (getHeight() * 0.08));
    const auto width = std::min (logoWidestItem - 2 * edge, content.getWidth());
    return { content.getX() + (content.getWidth() - width) / 2, content.getY(), width, content.getHeight() };
}

float TopToolbarItemFactory::LogoToolbarButton::markScale() const
{
    auto scale = 1.0f;

    // Off screen there is no display to ask, so the scale starts from 1.
    if (isShowing())
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            scale = (float) display->scale;

    scale *= juce::Component::getApproximateScaleFactorForComponent (this);
    return std::max (1.0f, scale);
}

void TopToolbarItemFactory::LogoToolbarButton::refitMark()
{
    const auto area = markArea();

    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const auto scale = markScale();
    // Remembered so that applyMarkEdge can tell when the scale has moved away from the one fitted
    // here.
    fittedMarkScale = scale;

    for (auto* child : getChildren())
    {
        // The progress bar and the label are children too; the cast leaves them out.
        auto* drawable = dynamic_cast<juce::Drawable*> (child);

        if (drawable == nullptr)
            continue;

        const auto bounds = drawable->getDrawableBounds();

        if (bounds.isEmpty())
        {
            drawable->setTransformToFit (area.toFloat(), juce::RectanglePlacement::centred);
            continue;
        }

        auto placed = juce::RectanglePlacement (juce::RectanglePlacement::centred).appliedTo (bounds, area.toFloat());
        // Snaps the top left corner to whole device pixels: at scale 1.5 an x of 3.3 is 4.95
        // device pixels, becomes 5 and returns as 3.33. The size is left as fitted, so stretching
        // into this rectangle keeps the proportions.
        placed.setPosition ((float) juce::roundToInt (placed.getX() * scale) / scale,
                            (float) juce::roundToInt (placed.getY() * scale) / scale);
        drawable->setTransformToFit (placed, juce::RectanglePlacement::stretchToFit);

        // Strokes one device pixel wide whatever the fitted size (0.9 on dense displays).
        const auto& t = drawable->getTransform();
        // The root of the determinant is the factor by which the fit scales the drawing. Strokes
        // are scaled with it, so the thickness is divided by it: at a factor of 0.25 and a display
        // scale of 1, a thickness of 4 is drawn 1 wide. The lower limit prevents a division by
        // zero.
        const auto determinant = std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10);
        const auto q = std::max (0.0001f, std::sqrt (determinant));
        const auto thickness = (scale < 1.5f ? 1.0f / scale : 0.9f) / q;
        forEachDrawablePath (*drawable, [thickness] (juce::DrawableShape& path) { path.setStrokeThickness (thickness); });
    }
}

void TopToolbarItemFactory::LogoToolbarButton::recolourStrokes (juce::Colour colour)
{
    for (auto* child : getChildren())
    {
        if (auto* drawable = dynamic_cast<juce::Drawable*> (child))
        {
            forEachDrawablePath (*drawable, [colour] (juce::DrawableShape& path) { path.setStrokeFill (colour); });
            drawable->repaint();
        }
    }
}

void TopToolbarItemFactory::LogoToolbarButton::applyMarkEdge()
{
    if (++predicateTicks >= 15)
    {
        predicateTicks = 0;
        // An unset predicate counts as not following. The strokes are touched only when the answer
        // changes.
        const auto on = markPredicate != nullptr && markPredicate();

        if (on != markOn)
        {
            markOn = on;
            recolourStrokes (juce::Colour (on ? followerStroke : amberStroke));
        }
    }

    if (++scaleTicks >= 30)
    {
        scaleTicks = 0;

        if (std::abs (markScale() - fittedMarkScale) > 0.01f)
            refitMark();
    }

    lastActivity = activitySource != nullptr ? activitySource() : ClipActivitySnapshot {};
    const auto& jobs = lastActivity.jobs;
    const auto idle = jobs.empty();
    const auto now = clock != nullptr ? clock() : juce::Time::getMillisecondCounter();
    // The unsigned difference survives the wrap of the millisecond counter: an end at 0xFFFFFF00
    // read at 0x10 is 272 ms ago and still lingers. A finish time of 0 counts as no finished job.
    const auto lingering = idle && lastActivity.finishedAt != 0 && (juce::uint32) (now - lastActivity.finishedAt) < (juce::uint32) lingerMs;
    const auto nowShowing = lingering || ! idle;
    const auto counterChanged = lastActivity.changeCount != shownCounter;
    shownCounter = lastActivity.changeCount;

    if (lingering)
    {
        const auto& last = lastActivity.lastFinished;
        // A negative progress makes the bar show its moving, indeterminate pattern.
        progress = logoJobHasProgress (last) ? (double) last.progress : -1.0;
        activityLabel.setText (last.label, juce::dontSendNotification);
    }

    if (! idle)
    {
        // The highest priority; of equal ones the job listed last.
        const ClipJob* shown = &jobs.front();

        for (const auto& job : jobs)
            if (logoJobPriority (job) >= logoJobPriority (*shown))
                shown = &job;

        progress = logoJobHasProgress (*shown) ? (double) shown->progress : -1.0;
        auto text = shown->label;

        // Three running jobs show the chosen label followed by "+2".
        if (jobs.size() > 1)
            text << "  +" << (int) jobs.size() - 1;

        activityLabel.setText (text, juce::dontSendNotification);
    }

    const auto showingChanged = nowShowing != showing;

    if (showingChanged)
    {
        progressBar.setVisible (nowShowing);
        activityLabel.setVisible (nowShowing);
        // The button's own text gives way to the activity label and returns when the display ends.
        setButtonText (nowShowing ? juce::String() : labelText);
    }

    // During the linger neither branch runs, so the last hold lines stay until the display closes.
    if (counterChanged || showingChanged)
    {
        if (idle && ! nowShowing)
        {
            setTooltip ("Show About");
            selkor::setHolds (*this, {}, {});
        }
        else if (! idle)
        {
            juce::StringArray lines;

            for (const auto& job : jobs)
                lines.add (logoJobLine (job));

            selkor::setHolds (*this, lines, {});
            setTooltip ("About");
        }
    }

    showing = nowShowing;
}

void TopToolbarItemFactory::LogoToolbarButton::enablementChanged()
{
    juce::ToolbarButton::enablementChanged();
    refitMark();
}

void TopToolbarItemFactory::LogoToolbarButton::buttonStateChanged()
{
    juce::ToolbarButton::buttonStateChanged();
    refitMark();
}

void TopToolbarItemFactory::LogoToolbarButton::resized()
{
    juce::ToolbarButton::resized();
    refitMark();
    layOutActivity();
}

// At a height of 40 the strip is 18 high from y 20: the label takes 20 to 31, then a gap of 2,
// then the bar from 33 to 38, leaving 2 below. Under a height of 5 everything collapses to zero
// height.
void TopToolbarItemFactory::LogoToolbarButton::layOutActivity()
{
    const auto x0 = std::max (0, getContentArea().getX());
    const auto width = std::max (0, getWidth() - 2 * x0);
    const auto c = getHeight() >= 5 ? getHeight() - 4 : 0;
    const auto m = std::min (c, 18);
    const auto barHeight = std::min (m, 5);
    const auto top = c - m + 2;

    progressBar.setBounds (x0, top + m - barHeight, width, barHeight);
    activityLabel.setBounds (x0, top, width, std::max (0, m - barHeight - 2));
}

bool TopToolbarItemFactory::LogoToolbarButton::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                    int& minimum, int& maximum)
{
    // Returning false keeps the logo out of a vertical toolbar.
    if (vertical)
        return false;

    // Equal sizes stop the toolbar from stretching or shrinking the logo; a long label can widen
    // it beyond 150, but the mark stays capped and centred.
    preferred = minimum = maximum = std::max (logoWidestItem, selkor::chipWidthFor (labelText, depth));
    return true;
}
}
