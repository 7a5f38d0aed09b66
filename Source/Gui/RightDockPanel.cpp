#include "Gui/RightDockPanel.h"

#include "Gui/StepsPanel.h"
#include "Gui/VariantsPanel.h"
#include "SelkorEngine.h"
#include "SelkorPalette.h"

namespace
{
    /** An area that paints its panel background; holds no controls. */
    class RightDockPanelArea : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override
        {
            g.setColour (selkor::palette::surfaceRaised);
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
        }
    };
}

RightDockPanel::RightDockPanel (SelkorEngine& engineToUse, juce::LookAndFeel& sliderLookAndFeel)
    : engine (engineToUse),
      steps (std::make_unique<Gui::StepsPanel> (engineToUse)),
      variants (std::make_unique<Gui::VariantsPanel>()),
      editorColumn (std::make_unique<RightDockPanelArea>()),
      sideArea (std::make_unique<RightDockPanelArea>())
{
    editorColumn->setLookAndFeel (&sliderLookAndFeel);
    addAndMakeVisible (*steps);
    addChildComponent (*variants);
    addChildComponent (*editorColumn);
    addChildComponent (*sideArea);
}

RightDockPanel::~RightDockPanel()
{
    editorColumn->setLookAndFeel (nullptr);
}

bool RightDockPanel::hasSidePanel() const
{
    const auto& v = engine.cachedValues();

    for (const auto* shown : { &v.showPlugins, &v.showHardware, &v.showAlgorithmicGenerator, &v.showClips,
                               &v.showHistory, &v.showManual, &v.showOrigin })
        if (loadCached (*shown) != 0)
            return true;

    return false;
}

int RightDockPanel::sideWidthFor (int totalWidth) const
{
    return totalWidth > 0 ? sidePanelWidth : 0;
}

std::vector<int> RightDockPanel::widthSteps (int bodyWidth) const
{
    if (! hasSidePanel())
        return {};

    const auto excess = std::max (0, sideWidthFor (std::max (1, bodyWidth)) - sidePanelMinimumWidth);
    std::vector<int> result;
    result.reserve (33);

    for (int k = 0; k < 32; ++k)
        result.push_back (excess * (k + 1) / 32 - excess * k / 32);

    result.push_back (sidePanelMinimumWidth + sideBarWidth);
    return result;
}

void RightDockPanel::setLayoutState (bool hidden, bool shed, int shrink)
{
    sideHidden = hidden;
    editorShed = shed;
    sideShrink = std::max (0, shrink);
    resized();
}

void RightDockPanel::resized()
{
    auto area = getLocalBounds();
    const auto sideShown = hasSidePanel() && ! sideHidden;

    if (sideShown)
    {
        const auto width = std::max (sidePanelMinimumWidth, sideWidthFor (getWidth()) - sideShrink);
        sideArea->setBounds (area.removeFromRight (width));
        area.removeFromRight (sideBarWidth);
    }

    sideArea->setVisible (sideShown);

    const auto columnShown = loadCached (engine.cachedValues().showEditor) != 0 && ! editorShed;

    if (columnShown)
        editorColumn->setBounds (area.removeFromLeft (editorPanelsWidth));

    editorColumn->setVisible (columnShown);
    steps->setBounds (area);
}
