/*
 * Builds the musical items of the bottom row in layers: a base that reports fixed sizes and places
 * one control, a slider and a combo box layer that configure that control, and thin classes that
 * supply labels, ranges and texts. Each control is a member of the derived item and is handed to
 * the base through showControl, after which the toolbar's layout calls reach it through the base.
 * Engine values are read once for the sliders' starting positions, while the training index is
 * read on each request.
 */
#include "Gui/Toolbar/BottomToolbarMusicalItems.h"

#include "Gui/ToolbarFitting.h"
#include "SelkorEngine.h"

namespace Gui
{
    // The false tells JUCE that the item is a holder for another component and not itself a
    // button. Sizes are given as preferred, minimum, maximum, so { 90, 60, 110 } prefers 90 and
    // ranges from 60 to 110.
    FixedSizeToolbarItem::FixedSizeToolbarItem (int itemId, const juce::String& label, Sizes itemSizes)
        : juce::ToolbarItemComponent (itemId, label, false), sizes (itemSizes)
    {
    }

    // Keeps a plain pointer without ownership. The control is a member of the derived class and
    // does not exist yet while this base is being constructed, so the call belongs in the derived
    // constructor's body.
    void FixedSizeToolbarItem::showControl (juce::Component& newControl)
    {
        control = &newControl;
        addAndMakeVisible (newControl);
    }

    bool FixedSizeToolbarItem::getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum)
    {
        // Returning false tells the toolbar that the item cannot be shown in a vertical bar.
        if (vertical)
            return false;

        preferred = sizes.preferred;
        minimum = sizes.minimum;
        maximum = sizes.maximum;
        selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
        return true;
    }

    void FixedSizeToolbarItem::contentAreaChanged (const juce::Rectangle<int>& newArea)
    {
        // Leaves one pixel free on each side and caps the height at 22: an area of 90 by 30 gives
        // a control of 88 by 22, one of 90 by 20 gives 88 by 18. Without a control there is
        // nothing to place.
        if (control != nullptr)
            control->setBounds (newArea.withSizeKeepingCentre (juce::jmax (0, newArea.getWidth() - 2),
                                                          juce::jmin (newArea.getHeight() - 2, 22)));
    }

    //==============================================================================
    BottomToolbarItemFactory::TrainingToolbarButton::TrainingToolbarButton (int itemId, SelkorEngine& owner)
        : FixedSizeToolbarItem (itemId, "training", { 90, 60, 110 }), engine (owner)
    {
        showControl (button);
        button.setButtonText ("Training");
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    int BottomToolbarItemFactory::TrainingToolbarButton::selectedIndex() const
    {
        // Asks the engine each time, so no copy can go stale.
        return engine.training();
    }

    //==============================================================================
    SliderToolbarItem::SliderToolbarItem (int itemId, const juce::String& label, double minimum, double maximum,
                                          double interval, double value)
        : FixedSizeToolbarItem (itemId, label, { 90, 60, 120 })
    {
        showControl (slider);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // The range must be set before the value, because a slider limits its value to the current
        // range. With JUCE's default range of 0 to 10, a starting value of 64 steps would be cut
        // to 10.
        slider.setRange (minimum, maximum, interval);
        slider.setValue (value, juce::dontSendNotification);
    }

    // The interval of 1.0 keeps the slider on whole steps.
    BottomToolbarItemFactory::StepsToolbarSlider::StepsToolbarSlider (int itemId, SelkorEngine& engine)
        : SliderToolbarItem (itemId, "steps", 1.0, 128.0, 1.0, engine.steps())
    {
    }

    // An interval of 0.0 means no snapping, so values between whole numbers are possible.
    BottomToolbarItemFactory::TemperatureToolbarSlider::TemperatureToolbarSlider (int itemId, SelkorEngine& engine)
        : SliderToolbarItem (itemId, "temperature", 1.0, 5.0, 0.0, engine.temperature())
    {
    }

    BottomToolbarItemFactory::SwingToolbarSlider::SwingToolbarSlider (int itemId)
        : SliderToolbarItem (itemId, "swing", 0.0, 1.0, 0.0, 0.0)
    {
    }

    //==============================================================================
    ComboToolbarItem::ComboToolbarItem (int itemId, const juce::String& label, const juce::String& nothingSelectedText,
                                        const juce::String& title, const juce::String& tooltip)
        : FixedSizeToolbarItem (itemId, label, { 80, 60, 100 })
    {
        // The box gets no rows here, so it shows nothingSelectedText until rows are added and one
        // is selected.
        showControl (box);
        box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        box.setTextWhenNothingSelected (nothingSelectedText);
        box.setTitle (title);
        box.setTooltip (tooltip);
    }

    BottomToolbarItemFactory::ScaleModeToolbarComboBox::ScaleModeToolbarComboBox (int itemId)
        : ComboToolbarItem (itemId, "scale", "No Scale", "Scale", {})
    {
    }

    BottomToolbarItemFactory::ScaleKeyToolbarComboBox::ScaleKeyToolbarComboBox (int itemId)
        : ComboToolbarItem (itemId, "key", "No Key", "Key", {})
    {
    }

    BottomToolbarItemFactory::TransposeToolbarComboBox::TransposeToolbarComboBox (int itemId)
        : ComboToolbarItem (itemId, "transpose", "No Transpose", "Transpose",
                            "Transpose\nShift the notes up or down in semitones. Notes played on a MIDI keyboard "
                            "(all but the lowest octave) set it too.")
    {
    }

    BottomToolbarItemFactory::RootKeyToolbarComboBox::RootKeyToolbarComboBox (int itemId)
        : ComboToolbarItem (itemId, "root key", "No Root Key", "Root key",
                            "Root Key\nThe root key the phrase is transposed to.")
    {
    }

    BottomToolbarItemFactory::SpeedToolbarComboBox::SpeedToolbarComboBox (int itemId)
        : ComboToolbarItem (itemId, "speed", "No Speed", "Speed", "Speed\nSelect the playback speed.")
    {
    }

    // Eight banks of sixteen make 128 slots, as many as there are MIDI program numbers.
    BottomToolbarItemFactory::VariantToolbarComboBox::VariantToolbarComboBox (int itemId)
        : ComboToolbarItem (itemId, "pattern", "No Pattern", "Pattern",
                            "Pattern\nSelect a pattern slot: eight banks (A-H) of sixteen (A01-H16). The right panel's "
                            "marbles show them; drag a marble onto another to copy. A MIDI Program Change picks a "
                            "slot; notes in the lowest octave pick a pattern in the current bank.")
    {
    }
}
