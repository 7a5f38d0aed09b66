/*
 * Stores annotations in a component's property set, where other code can read them without knowing
 * the control's class. Texts pass through setOrRemove, which leaves an unchanged property alone;
 * functions are wrapped in reference-counted holders and unwrapped again by the matching getter.
 * The toolbar helpers work on a child drawable that they recognise by its component ID.
 */
#include "Gui/Controls/ComponentAnnotations.h"

#include "Selkor.h"

#include <algorithm>

namespace selkor
{
namespace
{
    namespace props = componentProperties;

    const juce::String buttonImageId { "selkorButtonImage" };

    void setOrRemove (juce::Component& component, const juce::Identifier& name, const juce::String& value)
    {
        // An empty text and a missing property mean the same to readers, so no empty value is
        // stored.
        auto& properties = component.getProperties();

        if (value.isEmpty())
            properties.remove (name);
        else if (! properties.contains (name) || properties[name].toString() != value)
            properties.set (name, value);
    }

    juce::Drawable* placedButtonImage (juce::ToolbarItemComponent& button)
    {
        // The ID keeps the button's own drawables out of reach; only direct children are searched.
        for (auto* child : button.getChildren())
            if (child->getComponentID() == buttonImageId)
                if (auto* image = dynamic_cast<juce::Drawable*> (child))
                    return image;

        return nullptr;
    }
}

void setContextOpener (juce::Component& component, std::function<void()> opener)
{
    // Functions cannot be compared, so unlike the texts a non-empty opener is written on each
    // call. The property's var shares ownership of the holder, which goes when the last reference
    // does.
    if (opener == nullptr)
        component.getProperties().remove (props::selkorContextOpener);
    else
        component.getProperties().set (props::selkorContextOpener,
                                       juce::var (new detail::ContextOpenerHolder (std::move (opener))));
}

std::function<void()> contextOpenerOf (const juce::Component& component)
{
    // A missing property or an object of another type gives null here. The caller gets a copy of
    // the function, which stays valid if the property is replaced while it runs.
    if (auto* holder = dynamic_cast<detail::ContextOpenerHolder*> (
            component.getProperties()[props::selkorContextOpener].getObject()))
        return holder->opener;

    return {};
}

void setContextItems (juce::Component& component, std::function<void (juce::PopupMenu&)> adder)
{
    if (adder == nullptr)
        component.getProperties().remove (props::selkorContextItems);
    else
        component.getProperties().set (props::selkorContextItems,
                                       juce::var (new detail::ContextItemsHolder (std::move (adder))));
}

std::function<void (juce::PopupMenu&)> contextItemsOf (const juce::Component& component)
{
    if (auto* holder = dynamic_cast<detail::ContextItemsHolder*> (
            component.getProperties()[props::selkorContextItems].getObject()))
        return holder->addItems;

    return {};
}

void setLongForm (juce::Component& component, const juce::String& longForm)
{
    setOrRemove (component, props::selkorLongForm, longForm);
}

void setHolds (juce::Component& component, const juce::StringArray& lines, const juce::Array<int>& severities)
{
    juce::StringArray kept;
    juce::String digits;
    bool anySevere = false;

    for (int i = 0; i < lines.size(); ++i)
    {
        if (lines[i].isEmpty())
            continue;

        // Severities follow the lines given, empty ones included, so index by the line.
        const auto severity = std::clamp (severities[i], 0, 9);
        kept.add (lines[i]);
        digits << severity;
        anySevere = anySevere || severity != 0;
    }

    setOrRemove (component, props::selkorHolds, kept.joinIntoString ("\n"));
    setOrRemove (component, props::selkorHoldsSeverity, anySevere ? digits : juce::String());
}

void setGestures (juce::Component& component, const juce::StringArray& lines)
{
    setOrRemove (component, props::selkorGestures, lines.joinIntoString ("\n"));
}

void setButtonImage (juce::ToolbarItemComponent& button, const juce::Drawable* drawable)
{
    // The old image is deleted before the copy is made, so drawable must not point to it. Removing
    // a child only detaches it, hence the delete.
    while (auto* old = placedButtonImage (button))
    {
        button.removeChildComponent (old);
        delete old;
    }

    if (drawable == nullptr)
        return;

    auto image = drawable->createCopy();
    image->setComponentID (buttonImageId);
    // Clicks on the image have to reach the button beneath it.
    image->setInterceptsMouseClicks (false, false);

    // A button not laid out yet has an empty area; its image is added unfitted and waits for
    // fitButtonImage.
    if (const auto area = button.getContentArea(); ! area.isEmpty())
        image->setTransformToFit (area.toFloat(), juce::RectanglePlacement::centred);

    button.addAndMakeVisible (image.release());
}

void fitButtonImage (juce::ToolbarItemComponent& button)
{
    const auto area = button.getContentArea();

    // The new transform replaces the former one, so repeated calls do not add up.
    if (auto* image = placedButtonImage (button); image != nullptr && ! area.isEmpty())
        image->setTransformToFit (area.toFloat(), juce::RectanglePlacement::centred);
}

bool isModalDialogOpen()
{
    // Counts modal components of any kind, not just dialogs.
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}
}
