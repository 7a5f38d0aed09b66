#pragma once

#include "Gui/Toolbar/BottomToolbarItemFactory.h"

class SelkorEngine;

namespace Gui
{
    /** A toolbar item of fixed sizes (widened to its label) whose one control fills the content
        area: the shape every musical item of the bottom row shares. Message thread only. */
    class FixedSizeToolbarItem : public juce::ToolbarItemComponent
    {
    public:
        struct Sizes { int preferred, minimum, maximum; };

        FixedSizeToolbarItem (int itemId, const juce::String& label, Sizes sizes);

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>& newArea) override;

    protected:
        /** Makes the control the item's visible child; called once the control is built. */
        void showControl (juce::Component& newControl);

    private:
        Sizes sizes;
        juce::Component* control = nullptr;
    };

    /** The training or style chooser: shows the engine's training index; opens no menu. */
    class BottomToolbarItemFactory::TrainingToolbarButton : public FixedSizeToolbarItem
    {
    public:
        TrainingToolbarButton (int itemId, SelkorEngine& engine);

        /** The training index a roll uses: the engine's. */
        int selectedIndex() const;

        juce::TextButton button;

    private:
        SelkorEngine& engine;
    };

    /** A bar slider item: a horizontal slider without text box over a range. */
    class SliderToolbarItem : public FixedSizeToolbarItem
    {
    public:
        SliderToolbarItem (int itemId, const juce::String& label, double minimum, double maximum, double interval,
                           double value);

        juce::Slider slider;
    };

    /** The length of the next roll, 1 to 128 steps, starting at the engine's generator steps. */
    class BottomToolbarItemFactory::StepsToolbarSlider : public SliderToolbarItem
    {
    public:
        StepsToolbarSlider (int itemId, SelkorEngine& engine);
    };

    /** The temperature of trained rolls, 1 to 5, starting at the engine's. */
    class BottomToolbarItemFactory::TemperatureToolbarSlider : public SliderToolbarItem
    {
    public:
        TemperatureToolbarSlider (int itemId, SelkorEngine& engine);
    };

    /** The swing amount, 0 to 1. */
    class BottomToolbarItemFactory::SwingToolbarSlider : public SliderToolbarItem
    {
    public:
        explicit SwingToolbarSlider (int itemId);
    };

    /** A bar combo box item: the pointing-hand cursor, the text shown when nothing is chosen,
        an accessible title and an optional tooltip. No rows. */
    class ComboToolbarItem : public FixedSizeToolbarItem
    {
    public:
        ComboToolbarItem (int itemId, const juce::String& label, const juce::String& nothingSelectedText,
                          const juce::String& title, const juce::String& tooltip);

        juce::ComboBox box;
    };

    class BottomToolbarItemFactory::ScaleModeToolbarComboBox : public ComboToolbarItem
    {
    public:
        explicit ScaleModeToolbarComboBox (int itemId);
    };

    class BottomToolbarItemFactory::ScaleKeyToolbarComboBox : public ComboToolbarItem
    {
    public:
        explicit ScaleKeyToolbarComboBox (int itemId);
    };

    class BottomToolbarItemFactory::TransposeToolbarComboBox : public ComboToolbarItem
    {
    public:
        explicit TransposeToolbarComboBox (int itemId);
    };

    class BottomToolbarItemFactory::RootKeyToolbarComboBox : public ComboToolbarItem
    {
    public:
        explicit RootKeyToolbarComboBox (int itemId);
    };

    class BottomToolbarItemFactory::SpeedToolbarComboBox : public ComboToolbarItem
    {
    public:
        explicit SpeedToolbarComboBox (int itemId);
    };

    class BottomToolbarItemFactory::VariantToolbarComboBox : public ComboToolbarItem
    {
    public:
        explicit VariantToolbarComboBox (int itemId);
    };
}
