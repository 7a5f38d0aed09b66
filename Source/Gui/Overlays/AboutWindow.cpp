/*
 * Builds the About content and lays it out by hand on a black 500 by 300 area. The content
 * component fills its texts and loads its pictures once, in its constructor, and then sizes
 * itself, which runs resized(). That call places the labels, the build line and the link as
 * children and stores the rectangles that paint() later draws the pictures and credits into. The
 * build line is a component of its own that switches between date and commit hash and keeps its
 * copy button beside the text. Sizes are clamped at zero and empty picture areas are skipped, so a
 * cramped layout drops parts instead of producing negative rectangles.
 */
#include "Gui/Overlays/AboutWindow.h"

#include "Engine/Core/BuildIdentity.h"
#include "Gui/Controls/FolderLauncher.h"
#include "SelkorEngine.h"
#include "Style/Icons.h"

#include "BinaryData.h"

#include <algorithm>

namespace
{
    const juce::Colour aboutWindowCreditsColour { 0xFF555555 };
    const juce::Colour aboutWindowCopyIconColour { 0xFF8B8B8B };
    const juce::Colour aboutWindowCopyHoverColour { 0xFFFFB000 };

    const char* const aboutWindowShowHashTooltip = "Version\nShow the commit hash";
    const char* const aboutWindowShowDateTooltip = "Version\nShow the build date";
    const char* const aboutWindowCopyTooltip = "Copy the commit hash";

    // Null when no resource has that name or its data cannot be read as an image. Callers store
    // the null as it is, because aboutWindowDraw skips a missing picture.
    std::unique_ptr<juce::Drawable> aboutWindowPicture (const char* resourceName)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceName, size);
        return data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;
    }

    void aboutWindowDraw (juce::Graphics& g, const std::unique_ptr<juce::Drawable>& picture, juce::Rectangle<float> area,
                          juce::RectanglePlacement placement)
    {
        if (picture != nullptr && ! area.isEmpty())
            picture->drawWithin (g, area, placement, 1.0f);
    }

    // Clamping lets callers subtract margins without checking first: a column 0 wide asks for 0 -
    // 16 and gets width 0, which aboutWindowDraw then leaves out.
    juce::Rectangle<float> aboutWindowArea (int x, int y, int w, int h)
    {
        return juce::Rectangle<int> (x, y, std::max (0, w), std::max (0, h)).toFloat();
    }
}

//==============================================================================
AboutBuildLine::AboutBuildLine (const juce::String& buildTextToShow, const juce::String& hash)
    : buildText (buildTextToShow), commitHash (hash)
{
    label.setText (buildText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    // The label covers the line, so without this it would take the clicks that mouseUp needs to
    // switch the text.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip (aboutWindowShowHashTooltip);

    // Without a hash no button is made and copyHash stays null, which resized() checks for and
    // mouseUp rules out by returning early on an empty hash.
    if (commitHash.isEmpty())
        return;

    copyHash = std::make_unique<juce::DrawableButton> ("copyHash", juce::DrawableButton::ImageFitted);
    const auto normal = selkor::tintedIcon ("menu-copy", aboutWindowCopyIconColour);
    const auto hover = selkor::tintedIcon ("menu-copy", aboutWindowCopyHoverColour);
    // DrawableButton keeps its own copies of the images, so the two local icons may go when the
    // constructor ends.
    copyHash->setImages (normal.get(), hover.get());
    copyHash->setEdgeIndent (2);
    copyHash->setTooltip (aboutWindowCopyTooltip);
    copyHash->onClick = [this]
    {
        juce::SystemClipboard::copyTextToClipboard (commitHash);
        // This text stays until the next switch between date and hash, when mouseUp puts the copy
        // tooltip back.
        copyHash->setTooltip ("Copied to clipboard");
    };
    // Added hidden, since the line starts on the date; mouseUp shows it together with the hash.
    addChildComponent (*copyHash);
}

// The day has no leading zero but hours and minutes do: the 5th at seven past nine ends up with
// "5" and "09:07".
juce::String AboutBuildLine::buildTextFor (juce::Time buildTime)
{
    return "Build: " + juce::String (buildTime.getDayOfMonth()) + " " + buildTime.getMonthName (true) + " "
         + juce::String (buildTime.getYear()) + " " + buildTime.formatted ("%H:%M");
}

// The trim comes before the comparison, so a stamp with a line break at its end is still
// recognised, and a real hash is shown and copied without stray spaces.
juce::String AboutBuildLine::shownCommitOf (const juce::String& commit)
{
    // A build that could not ask git stamps zeros: no hash to show.
    return commit.trim() == "00000000" ? juce::String() : commit.trim();
}

// Switches between date and hash. A drag or a right click leaves the line as it is, and a click on
// the copy button goes to that button, so copying does not switch the text back.
void AboutBuildLine::mouseUp (const juce::MouseEvent& event)
{
    if (commitHash.isEmpty() || event.mouseWasDraggedSinceMouseDown() || event.mods.isRightButtonDown())
        return;

    showingHash = ! showingHash;
    label.setText (showingHash ? "Commit hash: " + commitHash : buildText, juce::dontSendNotification);
    setTooltip (showingHash ? aboutWindowShowDateTooltip : aboutWindowShowHashTooltip);
    copyHash->setTooltip (aboutWindowCopyTooltip);
    copyHash->setVisible (showingHash);
    // The line's own size has not changed, so nothing else would trigger a new layout. It has to
    // follow setText and setVisible, because the layout measures the new text and checks whether
    // the button shows.
    resized();
}

void AboutBuildLine::resized()
{
    const auto bounds = getLocalBounds();

    if (copyHash == nullptr || ! copyHash->isVisible())
    {
        label.setBounds (bounds);
        return;
    }

    // The text is centred, so the icon needs its width plus a 4 px gap free on both sides: 2 * 18
    // + 8 = 44 px beyond the text when the line is 20 high.
    const auto iconSize = std::min (bounds.getHeight(), 18);
    const auto textWidth = juce::roundToInt (std::ceil (label.getFont().getStringWidthFloat (label.getText())));
    auto iconX = 0;

    // Too narrow for that: in a 200 px line, text of 160 px needs 204. The label then gives up 22
    // px on the right and the icon sits at the edge, at x = 182.
    if (bounds.getWidth() < 2 * iconSize + textWidth + 8)
    {
        label.setBounds (bounds.withTrimmedRight (std::min (bounds.getWidth(), iconSize + 4)));
        iconX = bounds.getWidth() - iconSize;
    }
    else
    {
        label.setBounds (bounds);
        // Centred text ends at half of text plus line width. With 150 px of text in 200 px that is
        // 175, so the icon starts at 179 and ends at 197, inside the line.
        iconX = (textWidth + bounds.getWidth()) / 2 + 4;
    }

    copyHash->setBounds (iconX, (bounds.getHeight() - iconSize) / 2, iconSize, iconSize);
}

//==============================================================================
void AboutWindowComponent::MakerLink::clicked()
{
    // Only web addresses, handed to the browser as one argument, never to a shell.
    const auto address = getURL().toString (false);

    if (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://"))
        Gui::openUrlInBrowser (address);
}

AboutWindowComponent::AboutWindowComponent (SelkorEngine& engineToDescribe)
    : engine (engineToDescribe),
      buildLine (AboutBuildLine::buildTextFor (selkor::buildTimestamp()), AboutBuildLine::shownCommitOf (selkor::buildCommit())),
      link ("About Ulmora", juce::URL (makerAddress))
{
    versionLabel.setText (engine.getBuildLine(), juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::centred);
    rightsLabel.setText (rightsLine (selkor::buildTimestamp().getYear()), juce::dontSendNotification);
    rightsLabel.setJustificationType (juce::Justification::centred);
    // HyperlinkButton makes its address its tooltip when it is constructed; this replaces it.
    link.setTooltip ({});

    for (auto* child : std::initializer_list<juce::Component*> { &versionLabel, &buildLine, &link, &rightsLabel })
        addAndMakeVisible (child);

    makerLogo = aboutWindowPicture ("ulmora_orange_png");
    product = aboutWindowPicture ("selkor_png");
    formatLogos = { aboutWindowPicture ("vst_png"), aboutWindowPicture ("clap_png"), aboutWindowPicture ("au_png") };
    // Kept last because it calls resized(), which places the children prepared above.
    setSize (width, height);
}

juce::String AboutWindowComponent::rightsLine (int year)
{
    // The sign is written as its two UTF-8 bytes, so it must go through fromUTF8; juce::String
    // expects plain ASCII from an ordinary literal.
    return juce::String::fromUTF8 ("\xc2\xa9 ") + juce::String (year) + " Ulmora. All rights reserved.";
}

juce::StringArray AboutWindowComponent::creditLines()
{
    // paint() gives each entry a row of 14 px in an area at most 28 high, so a further entry would
    // get no room unless resized() makes that area taller.
    return { "Device definitions and device pictures are used under the terms their sources published them with.",
             "The generator models were trained for Selkor on material used under its own terms." };
}

// At 500 by 300 the content runs from y = 20 to 280. The side columns are 150 wide each and the
// centre gets the remaining 200. The right column and the centre stop at y = 248, where the bottom
// strip begins.
void AboutWindowComponent::resized()
{
    const auto bounds = getLocalBounds();
    const auto x0 = bounds.getX(), y0 = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    // The content area: 20 px off the bottom, then 20 off the top.
    auto content = bounds;
    content.removeFromBottom (std::min (20, content.getHeight()));
    content.removeFromTop (std::min (20, content.getHeight()));
    const auto a = content.getHeight(), yT = content.getY();

    const auto lw = std::min (w, 150);
    const auto rw = std::max (0, std::min (w - lw, 150));
    const auto rx = x0 + w - rw;
    const auto cx = x0 + lw, cw = std::max (0, w - lw - rw);

    // The maker's logo overflows the top-left corner.
    makerLogoArea = aboutWindowArea (x0 - 75, yT - 75, lw + 100, std::min (a, 150) + 100);

    // The right column in thirds: VST, CLAP, AU.
    const auto rest = a - std::min (a, 32);
    // Integer division: 228 px give three cells of 76, while 230 would give the same cells and
    // leave 2 px unused below the last.
    const auto third = rest / 3;
    const auto first = std::min (rest, third);
    const auto second = std::max (0, std::min (rest - first, third));
    const auto last = std::max (0, std::min (rest - first - second, third));
    formatAreas[0] = aboutWindowArea (rx + 8, yT + 8, rw - 16, first - 16);
    formatAreas[1] = aboutWindowArea (rx, yT + first, rw, second);
    formatAreas[2] = aboutWindowArea (rx + 8, yT + first + second + 8, rw - 16, last - 16);

    // The centre column, from the top down.
    auto y = yT, left = rest;
    // Hands out rows from the top and returns each row's top and height. Once the space runs out,
    // rows shrink to height 0 and y stops moving, so later rows cannot reach into the bottom
    // strip.
    const auto take = [&y, &left] (int wanted)
    {
        const auto taken = std::max (0, std::min (left, wanted));
        const auto top = y;
        y += taken;
        left -= taken;
        return std::make_pair (top, taken);
    };

    // 140 is the sum of the rows and gaps below (40 + 10 + 40 + 20 + 10 + 20), so this centres
    // them: (228 - 140) / 2 = 44 px go first. Changing a row means changing this number too.
    take (std::max (0, (rest - 140) / 2));
    const auto [pictureTop, pictureHeight] = take (40);
    productArea = aboutWindowArea (cx + 8, pictureTop + 8, cw - 16, pictureHeight - 16);
    take (10);
    const auto [versionTop, versionHeight] = take (40);
    versionLabel.setBounds (cx, versionTop, cw, versionHeight);
    const auto [buildTop, buildHeight] = take (20);
    buildLine.setBounds (cx, buildTop, cw, buildHeight);
    take (10);
    const auto [linkTop, linkHeight] = take (20);
    link.setBounds (cx, linkTop, cw, linkHeight);

    // The bottom strip: the rights line, then the credits.
    const auto strip = std::min (h, 52);
    const auto stripTop = y0 + h - strip;
    const auto rightsHeight = std::min (strip, 20);
    rightsLabel.setBounds (x0, stripTop, w, rightsHeight);
    // With the full 52 px strip the rights line takes 20 and the credits 28, which leaves 4 px
    // free at the bottom edge.
    creditsArea = { x0 + 8, stripTop + rightsHeight, std::max (0, w - 16), std::max (0, std::min (strip - 20, 28)) };
}

void AboutWindowComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    const auto centred = juce::RectanglePlacement (juce::RectanglePlacement::centred);
    const auto bottomCentred = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yBottom);
    // The maker's logo goes first because its area reaches 25 px into the centre column; the other
    // pictures and the child components are painted over it.
    aboutWindowDraw (g, makerLogo, makerLogoArea, centred);
    aboutWindowDraw (g, product, productArea, centred);
    aboutWindowDraw (g, formatLogos[0], formatAreas[0], centred);
    aboutWindowDraw (g, formatLogos[1], formatAreas[1], bottomCentred);
    aboutWindowDraw (g, formatLogos[2], formatAreas[2], bottomCentred);

    if (creditsArea.isEmpty())
        return;

    g.setColour (aboutWindowCreditsColour);
    g.setFont (11.0f);
    auto area = creditsArea;

    // A line that is too long is squeezed to 90 % of its width at most before it is cut short,
    // since it may use one row only.
    for (const auto& line : creditLines())
        g.drawFittedText (line, area.removeFromTop (std::min (area.getHeight(), 14)), juce::Justification::centred, 1, 0.9f);
}

//==============================================================================
BandAboutWindow::BandAboutWindow()
    : juce::DialogWindow ("About Selkor", juce::Colours::black, true, true, 1.0f)
{
    setUsingNativeTitleBar (true);
}

// The window neither hides nor deletes itself here. With no onClose set, a press on the close
// button has no effect.
void BandAboutWindow::closeButtonPressed()
{
    if (onClose != nullptr)
        onClose();
}
