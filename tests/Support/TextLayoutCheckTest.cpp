/*
 * Lays out two labels in a panel and checks what the text layout checks report about them. The
 * fixture starts from a layout without faults, and each case builds a fresh one, changes one thing
 * and runs the check from the root component. The first test moves, resizes or hides the second
 * label and looks for a part of the fault line. The second varies the border and width of the
 * first label and counts the lines.
 */
#include "Support/TextLayoutCheck.h"

#include "Style/SelkorLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    /** A panel of labels on the house look, laid out by each case. */
    struct TextLayoutPanel
    {
        TextLayoutPanel()
        {
            root.setLookAndFeel (&look);
            root.setSize (400, 200);
            root.addAndMakeVisible (panel);
            // The panel covers the upper half of the root, so a label below y = 100 is cut by the
            // panel although the root still has room for it.
            panel.setBounds (0, 0, 400, 100);

            for (auto* label : { &first, &second })
            {
                label->setFont (juce::Font (15.0f));
                panel.addAndMakeVisible (*label);
            }

            // The labels span y 10..34 and 40..64, so they start without an overlap.
            first.setBounds (10, 10, 150, 24);
            second.setBounds (10, 40, 150, 24);
        }

        // The look is detached while it still exists; it is declared first and so destroyed after
        // the components.
        ~TextLayoutPanel() { root.setLookAndFeel (nullptr); }

        selkor::LookAndFeel_V4 look;
        juce::Component root, panel;
        juce::Label first { "first", "velocity" }, second { "second", "input chord" };
    };
}

TEST (TextLayoutCheck, NamesCutTooSmallAndOverlappingTextAndPassesWholeOrWhollyHiddenText)
{
    struct Case
    {
        const char* name;
        std::function<void (TextLayoutPanel&)> arrange;
        const char* expected;   // part of the one fault line; empty: no fault
    };

    // The second label is 24 px high: at y = 88 it reaches 112 and loses its lower 12 px at the
    // panel's edge, at 120 nothing of it shows, and at 20 it shares y 20..34 with the first.
    for (const auto& c : { Case { "laid out whole", [] (TextLayoutPanel&) {}, "" },
                           Case { "cut in half by its panel", [] (TextLayoutPanel& p) { p.second.setTopLeftPosition (10, 88); },
                                  "label 'second'" },
                           Case { "cut off whole by its panel", [] (TextLayoutPanel& p) { p.second.setTopLeftPosition (10, 120); }, "" },
                           Case { "hidden", [] (TextLayoutPanel& p) { p.second.setVisible (false); }, "" },
                           Case { "too narrow for its text", [] (TextLayoutPanel& p) { p.second.setSize (20, 24); },
                                  "does not fit" },
                           Case { "too low for its font", [] (TextLayoutPanel& p) { p.second.setSize (150, 9); },
                                  "px high for a 15.0 px font" },
                           Case { "over another", [] (TextLayoutPanel& p) { p.second.setTopLeftPosition (10, 20); },
                                  "overlaps label 'second'" } })
    {
        SCOPED_TRACE (c.name);
        TextLayoutPanel panel;
        c.arrange (panel);
        const auto faults = selkor::test::findUnreadableText (panel.root);

        if (juce::String (c.expected).isEmpty())
        {
            EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
        }
        else
        {
            // Exactly one line is required, so an overlapping pair must be reported once, not once
            // per label.
            ASSERT_EQ (faults.size(), 1) << faults.joinIntoString ("\n");
            EXPECT_TRUE (faults[0].contains (c.expected)) << faults[0];
        }
    }
}

TEST (TextLayoutCheck, NamesALabelShortenedAlthoughItsWholeTextFitsItsBox)
{
    struct Case { const char* name; int borderSide, width; bool needless; };

    // "velocity" at 15 px is about 52 px wide.
    for (const auto& c : { Case { "fits only without the framework's border", 5, 58, true },
                           Case { "fits in the box it has", 1, 58, false },
                           Case { "does not fit the box at all", 1, 40, false } })
    {
        SCOPED_TRACE (c.name);
        TextLayoutPanel panel;
        panel.first.getProperties().set ("abbreviate", true);
        // With 58 px, side borders of 5 leave 48, too few for 52, while the check's 2 px margins
        // leave 54, so shortening is needless. Borders of 1 leave 56 and the text fits. A width of
        // 40 is too small either way.
        panel.first.setBorderSize (juce::BorderSize<int> (1, c.borderSide, 1, c.borderSide));
        panel.first.setSize (c.width, 24);
        const auto faults = selkor::test::findNeedlessShortening (panel.root);
        EXPECT_EQ (faults.size(), c.needless ? 1 : 0) << faults.joinIntoString ("\n");
    }
}
