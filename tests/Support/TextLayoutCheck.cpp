/*
 * Two checks walk a component tree and return one line of text for each fault they find. Both
 * first gather the visible text boxes below the root, with their areas in root coordinates, and
 * then judge them. One reports text that is cut by a parent, does not fit its label or overlaps
 * another text; the other reports labels that show a shortened text although the full one has
 * room. An empty list means that no fault was found.
 */
#include "Support/TextLayoutCheck.h"

#include "Gui/Controls/TextFitting.h"
#include "Style/SelkorLookAndFeel.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <vector>

namespace selkor::test
{
namespace
{
    /** A component that shows text, with the part of it that holds the text. */
    struct TextBox
    {
        juce::Component* component = nullptr;
        juce::Rectangle<int> textArea;       // in root coordinates
        juce::Rectangle<int> visibleArea;    // textArea as the parents leave it
    };

    // An empty combo box or text editor counts with its placeholder, since that is what the user
    // sees. Other kinds of component give an empty string, which keeps them out of the collected
    // boxes.
    juce::String shownTextOf (juce::Component& component)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&component))
            return label->getText();

        if (auto* button = dynamic_cast<juce::TextButton*> (&component))
            return button->getButtonText();

        if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
            return box->getText().isNotEmpty() ? box->getText() : box->getTextWhenNothingSelected();

        if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
            return editor->getText().isNotEmpty() ? editor->getText() : editor->getTextToShowWhenEmpty();

        return {};
    }

    /** The label of a combo box or a slider's text box belongs to its parent's box. */
    bool isPartOfAnotherBox (juce::Component& component)
    {
        auto* parent = component.getParentComponent();
        return dynamic_cast<juce::Label*> (&component) != nullptr
            && (dynamic_cast<juce::ComboBox*> (parent) != nullptr || dynamic_cast<juce::Slider*> (parent) != nullptr);
    }

    // A label's text area follows the border its look and feel gives it; the other kinds are taken
    // as their bounds less 2 px on each side.
    juce::Rectangle<int> textAreaOf (juce::Component& component)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&component))
            return label->getLookAndFeel().getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());

        return component.getLocalBounds().reduced (2);
    }

    /** The area as the parents up to root show it; empty when they hide it whole. cutter is the
        innermost parent that takes something off it. */
    juce::Rectangle<int> visiblePartOf (juce::Component& root, juce::Component& component, juce::Rectangle<int> area,
                                        juce::Component** cutter = nullptr)
    {
        auto visible = root.getLocalArea (&component, area);

        for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        {
            // Each parent can only shrink the area, and everything is compared in root
            // coordinates, so the result does not depend on how deep the component lies.
            const auto kept = visible.getIntersection (root.getLocalArea (parent, parent->getLocalBounds()));

            if (kept != visible && cutter != nullptr && *cutter == nullptr)
                *cutter = parent;

            visible = kept;

            if (parent == &root)
                break;
        }

        return visible;
    }

    /** Why a label's text cannot be read whole in its box; empty when it can. */
    juce::String labelTextFault (juce::Label& label)
    {
        auto& look = label.getLookAndFeel();
        const auto font = look.getLabelFont (label);
        const auto area = look.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        auto shown = label.getText();

        // This look and feel may pick a shorter text for the area, so the fit is judged on the
        // chosen text and not on the label's full one.
        if (dynamic_cast<selkor::LookAndFeel_V4*> (&look) != nullptr)
            shown = selkor::LookAndFeel_V4::chooseLabelText (label, font, area);

        // One pixel is allowed for rounding: with a 15.5 px font a label 15 px high passes and one
        // 14 px high is reported.
        if ((float) label.getHeight() + 1.0f < font.getHeight())
            return "is " + juce::String (label.getHeight()) + " px high for a " + juce::String (font.getHeight(), 1) + " px font";

        // The framework squeezes a text that is too wide down to this scale, then cuts it.
        const auto minimumScale = label.getMinimumHorizontalScale() > 0.0f ? label.getMinimumHorizontalScale()
                                                                            : juce::Font::getDefaultMinimumHorizontalScaleFactor();
        // Only whole lines count: an area 30 px high with a 14 px font holds 2. An area lower than
        // the font still counts as 1 line, so the width is checked in that case too.
        const auto lines = std::max (1, (int) ((float) area.getHeight() / font.getHeight()));

        if (! selkor::fitsInLines (font.withHorizontalScale (minimumScale), shown, (float) area.getWidth(), lines))
            return "does not fit " + juce::String (area.getWidth()) + " x " + juce::String (area.getHeight()) + " px in "
                 + juce::String (lines) + " line" + (lines == 1 ? "" : "s") + " as \"" + shown + "\"";

        return {};
    }

    // Adds parents before their children. A hidden or empty component ends the walk for its whole
    // subtree, and the root's own text is never collected, only that of its descendants.
    void collectTextBoxes (juce::Component& root, juce::Component& component, std::vector<TextBox>& boxes)
    {
        // The root may be off the desktop; what shows is judged from it down.
        if ((&component != &root && ! component.isVisible()) || component.getWidth() <= 0 || component.getHeight() <= 0)
            return;

        if (&component != &root && shownTextOf (component).trim().isNotEmpty())
        {
            TextBox box;
            box.component = &component;
            box.textArea = root.getLocalArea (&component, textAreaOf (component));
            box.visibleArea = visiblePartOf (root, component, textAreaOf (component));

            // Text that is hidden whole, such as a row scrolled out of view, is left out here, so
            // it is not reported as cut.
            if (! box.visibleArea.isEmpty())
                boxes.push_back (box);
        }

        for (auto* child : component.getChildren())
            collectTextBoxes (root, *child, boxes);
    }

    juce::String classNameOf (const juce::Component& component)
    {
        int status = 0;
        // The demangled name is allocated with malloc and belongs to the caller, so it is copied
        // into the string before it is freed. On failure the raw type name is used, and freeing a
        // null pointer does nothing.
        auto* demangled = abi::__cxa_demangle (typeid (component).name(), nullptr, nullptr, &status);
        const juce::String name (status == 0 && demangled != nullptr ? demangled : typeid (component).name());
        std::free (demangled);
        return name;
    }

    /** The parent that cuts a text: its class and, when it has one, its name; a viewport's
        scrolled view is named by its viewport's holder. */
    juce::String describeCutter (juce::Component& cutter)
    {
        auto* named = &cutter;

        if (auto* viewport = dynamic_cast<juce::Viewport*> (cutter.getParentComponent()))
            named = viewport->getParentComponent() != nullptr ? viewport->getParentComponent() : viewport;

        const auto name = named->getName().isNotEmpty() ? named->getName() : named->getTitle();
        return (named != &cutter ? "the scrolled view of " : "") + classNameOf (*named) + (name.isNotEmpty() ? " '" + name + "'" : juce::String());
    }

    // True for a component and itself or its ancestor: a combo box and the label inside it share
    // the same space by design and must not count as overlapping.
    bool holds (juce::Component& a, juce::Component& b)
    {
        return &a == &b || a.isParentOf (&b) || b.isParentOf (&a);
    }
}

// Names the component by its kind, its own name, its shown text and up to three of its nearest
// named ancestors, outermost first. Ancestors without name or title are skipped and do not use up
// one of the three.
juce::String describeTextComponent (juce::Component& component)
{
    juce::StringArray path;

    for (auto* c = component.getParentComponent(); c != nullptr && path.size() < 3; c = c->getParentComponent())
        if (c->getName().isNotEmpty() || c->getTitle().isNotEmpty())
            path.insert (0, c->getName().isNotEmpty() ? c->getName() : c->getTitle());

    // The last case is not tested for, so the function relies on getting one of the four kinds
    // that shownTextOf reads.
    const auto* kind = dynamic_cast<juce::Label*> (&component) != nullptr      ? "label"
                     : dynamic_cast<juce::TextButton*> (&component) != nullptr ? "button"
                     : dynamic_cast<juce::ComboBox*> (&component) != nullptr   ? "combo box"
                                                                                 : "text editor";
    const auto name = component.getName().isNotEmpty() ? component.getName() : component.getTitle();
    return juce::String (kind) + " '" + name + "' in [" + path.joinIntoString (" / ") + "] showing \""
           + shownTextOf (component) + "\"";
}

// Looks only at labels whose "abbreviate" property is set. A label is reported when the chosen
// text differs from the full one and the full one would fit at the font's normal width, without
// squeezing.
juce::StringArray findNeedlessShortening (juce::Component& root)
{
    std::vector<TextBox> boxes;
    collectTextBoxes (root, root, boxes);
    juce::StringArray faults;

    for (const auto& box : boxes)
    {
        auto* label = dynamic_cast<juce::Label*> (box.component);

        if (label == nullptr || ! (bool) label->getProperties()["abbreviate"])
            continue;

        auto& look = label->getLookAndFeel();
        const auto font = look.getLabelFont (*label);
        const auto area = look.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());
        const auto shown = selkor::LookAndFeel_V4::chooseLabelText (*label, font, area);
        // The room is the label's width less 2 px at each side, whatever its border size: a label
        // 100 px wide offers 96 px.
        const auto room = label->getLocalBounds().reduced (2, 0);
        const auto lines = std::max (1, (int) ((float) area.getHeight() / font.getHeight()));

        if (shown != label->getText() && selkor::fitsInLines (font, label->getText(), (float) room.getWidth(), lines))
            faults.add (describeTextComponent (*label) + ": shown as \"" + shown + "\" although it fits its "
                        + juce::String (room.getWidth()) + " px");
    }

    return faults;
}

juce::StringArray findUnreadableText (juce::Component& root)
{
    std::vector<TextBox> boxes;
    collectTextBoxes (root, root, boxes);
    juce::StringArray faults;

    for (const auto& box : boxes)
    {
        // A pixel of rounding at an edge cuts nothing a reader sees.
        if (box.visibleArea.getWidth() + 1 < box.textArea.getWidth() || box.visibleArea.getHeight() + 1 < box.textArea.getHeight())
        {
            // The area is worked out again only to learn which parent cuts it. A text area 80 px
            // wide gets here when 78 px are visible, but not when 79 are.
            juce::Component* cutter = nullptr;
            visiblePartOf (root, *box.component, textAreaOf (*box.component), &cutter);
            faults.add (describeTextComponent (*box.component) + ": cut to " + box.visibleArea.toString() + " of "
                        + box.textArea.toString() + " by " + (cutter != nullptr ? describeCutter (*cutter) : juce::String ("?")));
        }

        // A label inside a combo box or slider skips only this fit check; cuts and overlaps are
        // still reported for it.
        if (auto* label = dynamic_cast<juce::Label*> (box.component); label != nullptr && ! isPartOfAnotherBox (*label))
            if (const auto fault = labelTextFault (*label); fault.isNotEmpty())
                faults.add (describeTextComponent (*label) + ": " + fault);
    }

    // Starting j after i reports each pair once. The visible areas are compared, so parts that a
    // parent clips away cannot overlap anything.
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (! holds (*boxes[i].component, *boxes[j].component)
                && boxes[i].visibleArea.intersects (boxes[j].visibleArea))
                faults.add (describeTextComponent (*boxes[i].component) + " overlaps "
                            + describeTextComponent (*boxes[j].component) + " at "
                            + boxes[i].visibleArea.getIntersection (boxes[j].visibleArea).toString());

    return faults;
}
}
