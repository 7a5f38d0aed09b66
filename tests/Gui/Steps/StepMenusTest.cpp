/*
 * Checks the step menus from both ends: the ids that a chosen row hands back and what the decoders
 * read from them, and the rows, titles and ticks the menus show for a given state. Menus are built
 * as usual, then shown through a capture that records their rows. Each kind of choice has an id
 * range of its own, so one id must mean the same thing whichever decoder is asked. The last two
 * tests cover the text labels and the small marks drawn on a step.
 */
#include "Gui/Steps/StepMenus.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
    using selkor::StepCondition;
    using Utility::Trig::Flavour;

    /** The rows the menu shows, through the capture seam, with nothing on screen. */
    struct CapturedMenu
    {
        selkor::test::MenuCapture capture;

        // The rows returned come from the capture, so this object has to stay alive while they are
        // read.
        selkor::test::ShownMenu& show (juce::PopupMenu& menu)
        {
            selkor::menu::show (menu, juce::PopupMenu::Options(), selkor::menu::Trigger::anchored, {});
            return capture.last();
        }
    };

    // Chance 100, kind 0 and ratio 1:1 without inversion together make the plain condition, the
    // one with nothing to show.
    StepCondition conditionOf (int prob, int kind, int a, int b, bool inverted)
    {
        StepCondition c;
        c.prob = prob;
        c.cnd = kind;
        c.ratA = a;
        c.ratB = b;
        c.ratNot = inverted;
        return c;
    }

    /** What every decoder makes of an id: the first that accepts it names the value. */
    struct Decoded
    {
        std::optional<StepCondition> condition;
        std::optional<selkor::SpiceChoice> spice;
        std::optional<std::pair<int, int>> aspect;
        std::optional<int> micro;
    };

    // Every decoder is asked, even after one has accepted, so an id that falls into two ranges
    // leaves two values set and the caller can count them. An output is kept only when its decoder
    // returns true.
    Decoded decodeAll (int id, const StepCondition& current, const std::vector<selkor::StepAspectItem>& items)
    {
        Decoded d;
        StepCondition c;
        if (selkor::decodeConditionChoice (id, current, c))
            d.condition = c;
        selkor::SpiceChoice s;
        if (selkor::decodeSpiceChoice (id, s))
            d.spice = s;
        int aspect = 0, value = 0;
        if (selkor::decodeStepAspectChoice (id, items, aspect, value))
            d.aspect = std::make_pair (aspect, value);
        int micro = 0;
        if (selkor::decodeMicroTimingChoice (id, micro))
            d.micro = micro;
        return d;
    }

    // The aspects' own numbers, 11 to 13, differ from their places in the list, 0 to 2. A decoder
    // that returned the place instead of the number would be caught.
    std::vector<selkor::StepAspectItem> threeAspects()
    {
        // Entry 0 an on/off aspect that is on, 1 one that is off, 2 a 40-choice aspect.
        return { { 11, "Accent", 1, 2, {}, -1 }, { 12, "Slide", 0, 2, {}, -1 }, { 13, "Octave", 3, 40, {}, 0 } };
    }
}

// The ids are a base plus an offset. Chance is 256 + percent, so 306 is 50 %. Ratios start at 768
// and fit b(b - 1)/2 + a - 1: 3:3 gives 3 + 2 = 5 and 8:8 gives 28 + 7 = 35. Lists of aspect
// choices start at 2816 with 32 ids for each entry, so entry 2 at value 5 is 2816 + 64 + 5.
TEST (StepMenus, EachIdDecodesInExactlyOneRangeOrNowhere)
{
    const auto items = threeAspects();
    const auto plain = conditionOf (100, 0, 1, 1, false);
    // An inverted 3:4 as the starting point shows which fields a choice leaves alone: picking 1:1
    // also clears the inversion, while the invert row keeps the ratio.
    const auto invertedThreeFour = conditionOf (100, 0, 3, 4, true);

    struct Case { int id; StepCondition current; std::function<void (const Decoded&)> check; };
    const Case cases[] {
        { 256, plain, [] (const Decoded& d) { ASSERT_TRUE (d.condition); EXPECT_EQ (d.condition->prob, 0); } },
        { 306, plain, [] (const Decoded& d) { ASSERT_TRUE (d.condition); EXPECT_EQ (d.condition->prob, 50); } },
        { 356, conditionOf (20, 0, 1, 1, false), [] (const Decoded& d) { ASSERT_TRUE (d.condition); EXPECT_EQ (d.condition->prob, 100); } },
        { 512 + 7, plain, [] (const Decoded& d) { ASSERT_TRUE (d.condition); EXPECT_EQ (d.condition->cnd, 7); } },
        { 768 + 1, plain, [] (const Decoded& d) { ASSERT_TRUE (d.condition); EXPECT_EQ (d.condition->ratA, 1); EXPECT_EQ (d.condition->ratB, 2); } },
        { 768 + 5, plain, [] (const Decoded& d) { ASSERT_TRUE (d.condition); EXPECT_EQ (d.condition->ratA, 3); EXPECT_EQ (d.condition->ratB, 3); } },
        { 768 + 35, plain, [] (const Decoded& d) { ASSERT_TRUE (d.condition); EXPECT_EQ (d.condition->ratA, 8); EXPECT_EQ (d.condition->ratB, 8); } },
        { 768, invertedThreeFour, [] (const Decoded& d)
          { ASSERT_TRUE (d.condition); EXPECT_EQ (d.condition->ratA, 1); EXPECT_EQ (d.condition->ratB, 1); EXPECT_FALSE (d.condition->ratNot); } },
        { 896, invertedThreeFour, [] (const Decoded& d)
          { ASSERT_TRUE (d.condition); EXPECT_FALSE (d.condition->ratNot); EXPECT_EQ (d.condition->ratB, 4) << "only the flag changes"; } },
        { 896, plain, [] (const Decoded& d) { ASSERT_TRUE (d.condition); EXPECT_TRUE (d.condition->ratNot); } },
        { 2304, plain, [] (const Decoded& d) { ASSERT_TRUE (d.spice); EXPECT_EQ (d.spice->action, 1); EXPECT_EQ (d.spice->flavour, Flavour::breathe); } },
        { 2305, plain, [] (const Decoded& d) { ASSERT_TRUE (d.spice); EXPECT_EQ (d.spice->action, 2); EXPECT_EQ (d.spice->flavour, Flavour::breathe); } },
        { 2308, plain, [] (const Decoded& d) { ASSERT_TRUE (d.spice); EXPECT_EQ (d.spice->action, 5); EXPECT_EQ (d.spice->flavour, Flavour::breathe); } },
        { 2309, plain, [] (const Decoded& d) { ASSERT_TRUE (d.spice); EXPECT_EQ (d.spice->action, 6); } },
        { 2322, plain, [] (const Decoded& d) { ASSERT_TRUE (d.spice); EXPECT_EQ (d.spice->action, 1); EXPECT_EQ (d.spice->flavour, Flavour::longForm); } },
        { 2560 + 0, plain, [] (const Decoded& d) { ASSERT_TRUE (d.aspect); EXPECT_EQ (*d.aspect, std::make_pair (11, 0)) << "on turns off"; } },
        { 2560 + 1, plain, [] (const Decoded& d) { ASSERT_TRUE (d.aspect); EXPECT_EQ (*d.aspect, std::make_pair (12, 1)) << "off turns on"; } },
        { 2816 + 32 * 2 + 5, plain, [] (const Decoded& d) { ASSERT_TRUE (d.aspect); EXPECT_EQ (*d.aspect, std::make_pair (13, 5)); } },
        { 5132, plain, [] (const Decoded& d) { ASSERT_TRUE (d.micro); EXPECT_EQ (*d.micro, 0); } },
        { 5120, plain, [] (const Decoded& d) { ASSERT_TRUE (d.micro); EXPECT_EQ (*d.micro, -192); } },
        { 5144, plain, [] (const Decoded& d) { ASSERT_TRUE (d.micro); EXPECT_EQ (*d.micro, 191); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto d = decodeAll (c.id, c.current, items);
        // Exactly one decoder may accept the id; the check below then looks at the value.
        EXPECT_EQ ((int) d.condition.has_value() + (int) d.spice.has_value() + (int) d.aspect.has_value() + (int) d.micro.has_value(), 1);
        // An ASSERT in a check leaves only that lambda, which keeps it from reading an empty
        // optional, and the loop goes on to the next case.
        c.check (d);
    }

    // Outside every range, and an entry index past the list.
    for (const auto id : { 0, 255, 357, 897, 2310, 2325, 4864, 5145, 2560 + 3, 2816 + 32 * 3 })
    {
        SCOPED_TRACE (id);
        const auto d = decodeAll (id, plain, items);
        EXPECT_FALSE (d.condition || d.spice || d.aspect || d.micro);
    }
}

TEST (StepMenus, TheAspectSectionTogglesAndListsAtMostThirtyTwoChoicesFromTheTop)
{
    CapturedMenu capture;
    juce::PopupMenu menu;
    selkor::addStepAspectItems (menu, threeAspects());
    auto& shown = capture.show (menu);

    ASSERT_NE (shown.row ("Accent"), nullptr);
    EXPECT_TRUE (shown.row ("Accent")->ticked);
    EXPECT_FALSE (shown.row ("Slide")->ticked);
    EXPECT_EQ (shown.row ("Slide")->id, 2561);

    // The 40-choice aspect: the sub-menu titled with its value, ticked off its default, 31 down to 0.
    const auto* opener = shown.row ("3");
    ASSERT_NE (opener, nullptr);
    EXPECT_TRUE (opener->opensSubMenu);
    EXPECT_TRUE (opener->ticked);

    juce::Array<int> ids;
    for (const auto& row : shown.rows)
        if (row.depth == 1 && ! row.isSeparator && ! row.isSectionHeader)
            ids.add (row.id);
    // Each entry has only 32 ids, so a 33rd choice of entry 2 would get 2816 + 96, the first id of
    // entry 3. The 40 choices are therefore cut to 0 to 31.
    ASSERT_EQ (ids.size(), 32);
    EXPECT_EQ (ids.getFirst(), 2816 + 64 + 31);
    EXPECT_EQ (ids.getLast(), 2816 + 64);
    EXPECT_TRUE (shown.row ("3 > 3")->ticked);

    // Never more than 64 entries.
    std::vector<selkor::StepAspectItem> many (70, { 1, "On", 0, 2, {}, -1 });
    juce::PopupMenu big;
    selkor::addStepAspectItems (big, many);
    EXPECT_EQ (capture.show (big).choicePaths().size(), 64);
}

TEST (StepMenus, TheMicroTimingMenuSelectsTheNearestPresetLowerIndexFirst)
{
    struct Case { int micro; int selectedId; juce::String title; };
    const Case cases[] {
        { 200, 5120 + 24, "+1/2 step" },   // treated as 191
        { 5, 5120 + 13, "+5/384" },        // 4 and 6 are as near: the lower index
        { 7, 5120 + 14, "+7/384" },        // 6 and 8 are as near: the lower index
        { 0, 5120 + 12, "On the grid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.micro);
        CapturedMenu capture;
        juce::PopupMenu menu;
        selkor::addMicroTimingMenu (menu, c.micro, 0.0);
        auto& shown = capture.show (menu);

        const auto* title = shown.row (c.title);
        ASSERT_NE (title, nullptr);
        // Only an offset other than 0 ticks the title, whereas the preset for 0 is ticked in the
        // long list all the same.
        EXPECT_EQ (title->ticked, c.micro != 0);

        int selected = 0;
        for (const auto& row : shown.rows)
            if (row.ticked && row.id >= 5120 && row.path.contains ("More..."))
                selected = row.id;
        EXPECT_EQ (selected, c.selectedId);
    }

    // The short list: the grid, four early and four late presets, then the long list.
    CapturedMenu capture;
    juce::PopupMenu menu;
    selkor::addMicroTimingMenu (menu, 0, 0.0);
    juce::Array<int> shortIds;
    for (const auto& row : capture.show (menu).rows)
        if (row.depth == 1 && row.id >= 5120)
            shortIds.add (row.id);
    // Index 12 is the grid. The others are taken evenly from both sides of it, 4, 6, 8 and 10
    // places away: 2, 4, 6, 8 and 16, 18, 20, 22.
    EXPECT_EQ (shortIds, juce::Array<int> ({ 5132, 5122, 5124, 5126, 5128, 5136, 5138, 5140, 5142 }));
}

TEST (StepMenus, TheConditionMenuOffersKindsInTableOrderAndNeighboursOnlyToTheRhythmGrid)
{
    const auto kindsOffered = [] (bool allowNei)
    {
        CapturedMenu capture;
        juce::PopupMenu menu;
        selkor::addConditionMenus (menu, conditionOf (50, 2, 3, 4, true), true, allowNei);
        auto& shown = capture.show (menu);

        // EXPECT and not ASSERT here: the lambda returns a value, and a fatal assertion can only
        // be used where nothing is returned.
        EXPECT_NE (shown.row ("50%"), nullptr);
        EXPECT_NE (shown.row ("not FILL"), nullptr);
        EXPECT_NE (shown.row ("not 3:4"), nullptr);
        EXPECT_TRUE (shown.rowWithId (896)->ticked);

        juce::Array<int> kinds;
        // Kind ids run from 512 up to the ratios at 768, so taking 512 off gives the kind's
        // number.
        for (const auto& row : shown.rows)
            if (row.id >= 512 && row.id < 768)
                kinds.add (row.id - 512);
        return kinds;
    };

    // The order shown is not that of the numbers: kinds 7 to 10 stand between 2 and 3. Kinds 5 and
    // 6 depend on a neighbour and drop out when allowNei is false.
    EXPECT_EQ (kindsOffered (true), juce::Array<int> ({ 0, 1, 2, 7, 8, 9, 10, 3, 4, 5, 6 }));
    EXPECT_EQ (kindsOffered (false), juce::Array<int> ({ 0, 1, 2, 7, 8, 9, 10, 3, 4 }));

    // A plain step: generic titles, the invert row disabled.
    CapturedMenu capture;
    juce::PopupMenu menu;
    selkor::addConditionMenus (menu, StepCondition(), true, true);
    auto& shown = capture.show (menu);
    for (const auto* title : { "Chance", "Logic", "A:B" })
        EXPECT_NE (shown.row (title), nullptr) << title;
    // The decoder would still accept 896 for a plain step, so it is the menu that keeps the choice
    // from being made.
    EXPECT_FALSE (shown.rowWithId (896)->enabled);
}

TEST (StepMenus, TheSpiceMenuNamesTheVoiceOrThePhrase)
{
    for (const auto forVoice : { true, false })
    {
        const juce::String w = forVoice ? "voice" : "phrase";
        CapturedMenu capture;
        juce::PopupMenu menu;
        selkor::addSpiceMenu (menu, forVoice);

        const juce::String expected[] { "Spice " + w + " (Breathe)", "Spice " + w + " 5% (Breathe)", "Spice with flavour",
                                        "Spice with flavour > Breathe", "Spice with flavour > Ghost humanise",
                                        "Spice with flavour > Long-form", "Spice with flavour > Elektron classic",
                                        "Spice with flavour > Call & response (exotic)",
                                        "Re-roll dice (new outcome, same layout)", "Clear conditions (this " + w + ")",
                                        "Spice all voices + phrase", "Clear all conditions" };
        // Compares the full paths in order, so a row that is moved, renamed or put into another
        // sub-menu fails here.
        EXPECT_EQ (capture.show (menu).choicePaths(), juce::StringArray (expected, 12));
    }
}

TEST (StepMenus, LabelsSpellTheOffsetAndTheCondition)
{
    struct Case { int micro; double stepMs; const char* text; };
    // Without a step length, 0.0, the label is a fraction of the step; with one it is a time. At
    // 125 ms, 96/384 of a step is 31.25 ms, shown as 31, and 4/384 is 1.3 ms. The fraction follows
    // in brackets for 96 and 4 but not for 5.
    const Case cases[] {
        { -192, 0.0, "-1/2 step" }, { 5, 0.0, "+5/384" }, { 0, 0.0, "" }, { 0, 125.0, "" },
        { 96, 125.0, "31 ms late  (1/4)" }, { 4, 125.0, "1.3 ms late  (1/96)" }, { -4, 125.0, "1.3 ms early  (1/96)" },
        { 5, 125.0, "1.6 ms late" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (selkor::microTimingLabel (c.micro, c.stepMs), juce::String (c.text)) << c.micro << " " << c.stepMs;

    EXPECT_EQ (selkor::conditionSummary (conditionOf (50, 2, 3, 4, true)), "50% !FILL !3:4");
    // Parts at their plain value are left out, so a chance of 100 and kind 0 leave only the ratio.
    EXPECT_EQ (selkor::conditionSummary (conditionOf (100, 0, 1, 2, false)), "1:2");
    EXPECT_EQ (selkor::conditionSummary (StepCondition()), "");
    EXPECT_EQ (selkor::conditionShortName (6), "!NEI");
    // Kinds end at 10, so 11 has no name and gives an empty text instead of failing.
    EXPECT_EQ (selkor::conditionShortName (11), "");
}

TEST (StepMenus, TheMarksDrawOnlyWhereTheyAreLegible)
{
    // Returns how many pixels were touched: the image starts fully transparent, and all that is no
    // longer exactly so counts. The copy written to disk is four times the size and only there to
    // be looked at.
    const auto drawn = [] (const juce::String& name, std::function<void (juce::Graphics&)> draw, int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            // The block ends the context before the image is read.
            juce::Graphics g (image);
            draw (g);
        }
        selkor::test::writePng (image.rescaled (w * 4, h * 4, juce::Graphics::lowResamplingQuality),
                                selkor::test::artefactFileFor (name));
        return image.getWidth() * image.getHeight()
               - selkor::test::countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0);
    };

    const auto badges = [] (juce::Rectangle<float> r)
    {
        // Captures the rectangle by value, since the lambda returned outlives the parameter.
        return [r] (juce::Graphics& g)
        { selkor::drawConditionBadges (g, r, 50, 2, 3, 4, true, juce::Colours::white); };
    };

    EXPECT_EQ (drawn ("badges-40x12", badges ({ 0, 0, 40, 12 }), 40, 12), 0) << "f = 6.4 is below 7";
    EXPECT_GT (drawn ("badges-60x40", badges ({ 0, 0, 60, 40 }), 60, 40), 0);
    // Large enough to draw on, so it is the plain condition alone that leaves it empty.
    EXPECT_EQ (drawn ("badges-plain", [] (juce::Graphics& g)
                      { selkor::drawConditionBadges (g, { 0, 0, 60, 40 }, 100, 0, 1, 1, false, juce::Colours::white); }, 60, 40), 0);

    const auto mark = [] (juce::Rectangle<float> r, int micro)
    {
        return [r, micro] (juce::Graphics& g) { selkor::drawMicroTimingMark (g, r, micro, juce::Colours::white); };
    };
    // Each of these two is too small in one direction, 5 px wide or 3 px high. The image is larger
    // than the rectangle, so a mark that spilled over its edge would be counted too.
    EXPECT_EQ (drawn ("micro-5x4", mark ({ 0, 0, 5, 4 }, 96), 6, 4), 0);
    EXPECT_EQ (drawn ("micro-6x3", mark ({ 0, 0, 6, 3 }, 96), 6, 4), 0);
    EXPECT_EQ (drawn ("micro-zero", mark ({ 0, 0, 30, 20 }, 0), 30, 20), 0);

    // Late points right, early left.
    juce::Image late (juce::Image::ARGB, 30, 20, true), early (juce::Image::ARGB, 30, 20, true);
    {
        juce::Graphics g (late);
        selkor::drawMicroTimingMark (g, { 0, 0, 30, 20 }, 96, juce::Colours::white);
        juce::Graphics h (early);
        selkor::drawMicroTimingMark (h, { 0, 0, 30, 20 }, -96, juce::Colours::white);
    }
    // Counts untouched pixels in one half of 15 × 20 = 300. Some but not all may be left in the
    // right half of the late mark, so it is drawn there without filling it; its left half and the
    // right half of the early mark must keep all 300.
    EXPECT_GT (selkor::test::countPixelsNear (late, { 15, 0, 15, 20 }, juce::Colours::transparentBlack, 0), 0);
    EXPECT_LT (selkor::test::countPixelsNear (late, { 15, 0, 15, 20 }, juce::Colours::transparentBlack, 0), 15 * 20);
    EXPECT_EQ (selkor::test::countPixelsNear (late, { 0, 0, 15, 20 }, juce::Colours::transparentBlack, 0), 15 * 20);
    EXPECT_EQ (selkor::test::countPixelsNear (early, { 15, 0, 15, 20 }, juce::Colours::transparentBlack, 0), 15 * 20);
}
