/*
 * Lays a child component over its parent and centres the owned content on it. Attaching it to a
 * parent makes it listen to that parent, so a later resize of the parent sets its bounds, which
 * lays out the content again. A press on the veil, Escape and a dialog's own buttons all end in
 * the same dismissal. The helper at the end attaches, sizes and raises the modal, then hands its
 * lifetime to the framework's modal manager.
 */
#include "Gui/Overlays/InScreenModal.h"

#include "SelkorPalette.h"

namespace Gui
{
InScreenModal::InScreenModal (std::unique_ptr<juce::Component> contentToOwn, int width, int height)
    : content (std::move (contentToOwn)), contentWidth (width), contentHeight (height)
{
    setOpaque (false);
    setWantsKeyboardFocus (true);

    if (content != nullptr)
        addAndMakeVisible (*content);
}

InScreenModal::~InScreenModal()
{
    // The parent can outlive the modal, so its listener list must not keep a pointer to it.
    watchParent (nullptr);
}

void InScreenModal::dismiss()
{
    if (isCurrentlyModal())
        exitModalState (0);
    else
        setVisible (false);
}

void InScreenModal::paint (juce::Graphics& g)
{
    g.fillAll (selkor::palette::black.withAlpha (0.55f));
}

void InScreenModal::paintOverChildren (juce::Graphics& g)
{
    if (content == nullptr)
        return;

    // Drawn after the children, so even an opaque content cannot cover the frame, which takes the
    // content's outermost pixel.
    g.setColour (selkor::palette::white);
    g.drawRect (content->getBounds(), 1);
}

void InScreenModal::resized()
{
    // Integer halves: a content larger than the modal gets negative offsets and is cut off evenly.
    if (content != nullptr)
        content->setBounds ((getWidth() - contentWidth) / 2, (getHeight() - contentHeight) / 2,
                            contentWidth, contentHeight);
}

void InScreenModal::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;

    // A content that lets clicks through must not close itself by being clicked.
    if (content != nullptr && content->getBounds().contains (event.getPosition()))
        return;

    dismiss();
}

bool InScreenModal::keyPressed (const juce::KeyPress& key)
{
    // An unhandled key must return false so that the framework can offer it further.
    if (key != juce::KeyPress::escapeKey)
        return false;

    dismiss();
    return true;
}

void InScreenModal::parentHierarchyChanged()
{
    watchParent (getParentComponent());
}

void InScreenModal::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Bounds are relative to the parent, so a mere move of the parent needs nothing.
    if (wasResized && &component == getParentComponent())
        setBounds (component.getLocalBounds());
}

void InScreenModal::watchParent (juce::Component* parent)
{
    // The hierarchy callback also comes when a more distant ancestor changes; the direct parent is
    // then the same and stays registered once.
    if (watchedParent == parent)
        return;

    if (watchedParent != nullptr)
        watchedParent->removeComponentListener (this);

    watchedParent = parent;

    if (parent != nullptr)
        parent->addComponentListener (this);
}
}

Gui::InScreenModal* showInScreenModal (juce::Component& parent, std::unique_ptr<juce::Component> content,
                                       int contentWidth, int contentHeight)
{
    auto* modal = new Gui::InScreenModal (std::move (content), contentWidth, contentHeight);
    parent.addAndMakeVisible (modal);
    // The listener reports only later resizes, so the first size is set here.
    modal->setBounds (parent.getLocalBounds());
    modal->toFront (true);
    // The last argument asks the modal manager to delete the modal when its modal state ends,
    // which is why the plain new above has no matching delete.
    modal->enterModalState (true, nullptr, true);
    return modal;
}

void dismissEnclosingModal (juce::Component* component)
{
    if (component == nullptr)
        return;

    if (auto* modal = component->findParentComponentOfClass<Gui::InScreenModal>())
        modal->dismiss();
}
