#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selkor::test
{
    /** Looks over every showing component under root for text a person cannot read whole: a
        label, text button, combo box or text editor that its parents cut off in part (a row
        half inside its panel, at the scroll position it has), a label whose text does not fit
        its box at its font even squeezed as far as the label allows, and two such text boxes
        that overlap where neither holds the other. Each fault is one line that names the
        component (its class, its name or title, its path of parents) and its text. Components
        hidden whole, or cut off whole, are no fault. Message thread. */
    juce::StringArray findUnreadableText (juce::Component& root);

    /** Looks over every showing label under root that may shorten its text ("abbreviate") and
        shows a shorter form although its whole text would fit its box, less a margin of 2 px
        each side, at its font and number of lines. One line per such label. Message thread. */
    juce::StringArray findNeedlessShortening (juce::Component& root);

    /** The line findUnreadableText uses to name a component: class, name or title, text. */
    juce::String describeTextComponent (juce::Component& component);
}
