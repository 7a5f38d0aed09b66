#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class SelkorEngine;

/** The build date line of the About window: a click shows the commit hash instead, with a button
    that copies it; a build without a hash only shows its date. Message thread. */
class AboutBuildLine : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    AboutBuildLine (const juce::String& buildText, const juce::String& commitHash);

    /** "Build: " + day + " " + three-letter month + " " + year + " " + "%H:%M" of the time. */
    static juce::String buildTextFor (juce::Time buildTime);

    /** The hash of a stamp's commit; empty for none or the "00000000" of a build without git. */
    static juce::String shownCommitOf (const juce::String& commit);

    bool isShowingHash() const noexcept { return showingHash; }
    juce::Label& getLabel() noexcept { return label; }
    juce::DrawableButton* getCopyButton() noexcept { return copyHash.get(); }

    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

private:
    juce::String buildText, commitHash;
    bool showingHash = false;
    juce::Label label { "build" };
    std::unique_ptr<juce::DrawableButton> copyHash;

    JUCE_DECLARE_NON_COPYABLE (AboutBuildLine)
};

/** The About window's content at its fixed size: the maker's and the product's pictures, the
    format logos, the build line with its date and hash, the maker's link, the rights line and
    the credits. Message thread. */
class AboutWindowComponent : public juce::Component
{
public:
    static constexpr int width = 500;
    static constexpr int height = 300;

    /** The maker's site, opened in the system's browser by the link. */
    static constexpr const char* makerAddress = "https://ulmora.example/";

    explicit AboutWindowComponent (SelkorEngine& engineToDescribe);

    /** The rights line for a year. */
    static juce::String rightsLine (int year);

    /** The two credit lines drawn at the bottom. */
    static juce::StringArray creditLines();

    juce::Label& getVersionLabel() noexcept { return versionLabel; }
    juce::Label& getRightsLabel() noexcept { return rightsLabel; }
    AboutBuildLine& getBuildLine() noexcept { return buildLine; }
    juce::HyperlinkButton& getLink() noexcept { return link; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** A link that opens its address through the program's own browser launcher, never a shell. */
    struct MakerLink : juce::HyperlinkButton
    {
        using juce::HyperlinkButton::HyperlinkButton;
        void clicked() override;
    };

    SelkorEngine& engine;
    juce::Label versionLabel, rightsLabel;
    AboutBuildLine buildLine;
    MakerLink link;
    juce::Rectangle<float> makerLogoArea, productArea;
    std::array<juce::Rectangle<float>, 3> formatAreas;
    juce::Rectangle<int> creditsArea;
    std::unique_ptr<juce::Drawable> makerLogo, product;
    std::array<std::unique_ptr<juce::Drawable>, 3> formatLogos;   // VST, CLAP, AU

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindowComponent)
};

/** The About window as a small desktop dialog of its own, for the bond surface, which has no room
    for it inside. Its close button calls onClose; whoever keeps the window deletes it. */
class BandAboutWindow : public juce::DialogWindow
{
public:
    BandAboutWindow();

    std::function<void()> onClose;

    void closeButtonPressed() override;

    JUCE_DECLARE_NON_COPYABLE (BandAboutWindow)
};
