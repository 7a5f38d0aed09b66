/*
 * Builds the popup menus of a step (on/off and choice rows, micro timing, probability, condition,
 * ratio, spice) and turns a chosen id back into a value. A row's meaning lives wholly in its id: a
 * builder adds an index to a fixed base, and the matching decoder subtracts the same base, so the
 * two must change together. Nothing is stored between the calls, so a decoder that takes the item
 * list or the current condition needs the one the menu was built from. The label functions feed
 * both the menu rows and the badges, and two drawing functions paint the same values onto a step.
 */
#include "Gui/Steps/StepMenus.h"

#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEngine.h"

#include <cmath>
#include <utility>

namespace selkor
{
    // Sorted by value, with 0 at index 12, which onTheGridPreset relies on. The fraction is 384
    // divided by the distance, so 96 is 1/4 of a step. The last entry is 191 because the range
    // ends there, yet it still counts as 1/2. The index is also the menu id offset.
    const std::array<MicroTimingPreset, 25> microTimingPresets { {
        { -192, 2, false }, { -128, 3, false }, { -96, 4, true }, { -64, 6, false }, { -48, 8, true },
        { -32, 12, false }, { -24, 16, true }, { -16, 24, false }, { -12, 32, true }, { -8, 48, false },
        { -6, 64, false }, { -4, 96, false }, { 0, 0, true }, { 4, 96, false }, { 6, 64, false },
        { 8, 48, false }, { 12, 32, true }, { 16, 24, false }, { 24, 16, true }, { 32, 12, false },
        { 48, 8, true }, { 64, 6, false }, { 96, 4, true }, { 128, 3, false }, { 191, 2, false } } };

    namespace
    {
        // The ranges must not overlap, since the decoders are told apart by id alone. Each of 64
        // aspects owns a block of 32 choice ids, which gives the end 2816 + 64 * 32 - 1 = 4863.
        // The 36 ratio ids are "Off" plus the 35 pairs from 1:2 to 8:8.
        constexpr int stepMenuProbabilityBase = 256, stepMenuKindBase = 512, stepMenuRatioBase = 768,
                      stepMenuInvertId = 896, stepMenuSpiceBase = 2304, stepMenuFlavourBase = 2320,
                      stepMenuToggleBase = 2560, stepMenuChoiceBase = 2816, stepMenuChoiceEnd = 4863,
                      stepMenuMicroBase = 5120, stepMenuMaxAspects = 64, stepMenuMaxChoices = 32,
                      stepMenuRatioCount = 36;

        // Menu order of the condition kinds; PRE and NEI come last and only when allowed.
        constexpr int stepMenuKindOrder[] { 0, 1, 2, 7, 8, 9, 10, 3, 4, 5, 6 };

        // Linear search by text; an unknown name gives 0, the value rows without an icon pass.
        int stepMenuIcon (const char* name)
        {
            for (const auto& entry : menu::menuIconTable)
                if (juce::String (entry.name) == name)
                    return entry.id;
            return 0;
        }

        /** A:B of ratio index 1..35: B runs 2..8 and, for each, A runs 1..B. */
        bool stepMenuRatioOf (int index, int& a, int& b) noexcept
        {
            // Index 0 is the "Off" row and has no ratio; a and b stay untouched when this returns
            // false.
            if (index < 1 || index >= stepMenuRatioCount)
                return false;

            // Here first is the index of 1:B for the current denominator. Index 8, for example,
            // passes B = 2 (1..2) and B = 3 (3..5), then lands in B = 4, which starts at 6, and
            // gives 3:4.
            for (int denominator = 2, first = 1; denominator <= 8; first += denominator, ++denominator)
                if (index < first + denominator)
                {
                    a = index - first + 1;
                    b = denominator;
                    return true;
                }
            return false;
        }

        // Kinds 3 and 4 look at the previous conditional step, 5 and 6 at the neighbouring lane,
        // so each pair depends on its own flag. Kind 0, no condition, is offered regardless of the
        // flags.
        bool stepMenuKindOffered (int kind, bool allowPre, bool allowNei) noexcept
        {
            if (kind == 3 || kind == 4)
                return allowPre;
            if (kind == 5 || kind == 6)
                return allowNei;
            return kind >= 0 && kind <= 10;
        }

        // The prefix differs by place: menus pass "not ", badges and summaries pass "!".
        juce::String stepMenuRatioText (int a, int b, const char* invertedPrefix, bool inverted)
        {
            return (inverted ? juce::String (invertedPrefix) : juce::String()) + juce::String (a) + ":" + juce::String (b);
        }
    }

    int nearestMicroTimingPreset (int micro) noexcept
    {
        micro = juce::jlimit (microTimingMin, microTimingMax, micro);
        int best = 0;
        // The strict comparison keeps the earlier entry on a tie, which makes ties lean towards
        // early: 20 lies midway between 16 and 24 and gives 16, while -20 gives -24.
        for (int i = 1; i < (int) microTimingPresets.size(); ++i)
            if (std::abs (microTimingPresets[(size_t) i].value - micro) < std::abs (microTimingPresets[(size_t) best].value - micro))
                best = i;
        return best;
    }

    //==============================================================================
    void addSpiceMenu (juce::PopupMenu& m, bool forVoice)
    {
        const juce::String what = forVoice ? "voice" : "phrase";
        const auto mutate = stepMenuIcon ("mutate");

        // The offset from the spice base is the action number minus one, which decodeSpiceChoice
        // relies on. Rows may move within the menu, but their offsets may not.
        menu::addItem (m, stepMenuSpiceBase, "Spice " + what + " (Breathe)", mutate, true);
        menu::addItem (m, stepMenuSpiceBase + 1, "Spice " + what + " 5% (Breathe)", mutate, true);

        juce::PopupMenu flavours;
        // The loop index is cast straight to the flavour and is also its id offset, so the decoder
        // can cast it back.
        for (int f = 0; f < 5; ++f)
            menu::addItem (flavours, stepMenuFlavourBase + f, spiceFlavourName ((Utility::Trig::Flavour) f), 0, true);
        menu::addSubMenu (m, "Spice with flavour", flavours, mutate, true, false);

        m.addSeparator();
        menu::addItem (m, stepMenuSpiceBase + 2, "Re-roll dice (new outcome, same layout)", stepMenuIcon ("dice"), true);
        menu::addItem (m, stepMenuSpiceBase + 3, "Clear conditions (this " + what + ")", stepMenuIcon ("clear"), true);
        m.addSeparator();
        menu::addItem (m, stepMenuSpiceBase + 4, "Spice all voices + phrase", mutate, true);
        menu::addItem (m, stepMenuSpiceBase + 5, "Clear all conditions", stepMenuIcon ("clear"), true);
    }

    bool decodeSpiceChoice (int id, SpiceChoice& out)
    {
        // A flavour row is plain spicing, action 1, with the flavour taken from the id: 2322 gives
        // the flavour numbered 2.
        if (id >= stepMenuFlavourBase && id < stepMenuFlavourBase + 5)
        {
            out = { 1, (Utility::Trig::Flavour) (id - stepMenuFlavourBase) };
            return true;
        }
        // Also turns away the unused ids 2310 to 2319 between the two ranges.
        if (id < stepMenuSpiceBase || id > stepMenuSpiceBase + 5)
            return false;

        // Id 2308, "Spice all voices + phrase", becomes action 5. These rows have no flavour of
        // their own, so they carry breathe.
        out = { id - stepMenuSpiceBase + 1, Utility::Trig::Flavour::breathe };
        return true;
    }

    bool applyEveryPartSpice (SelkorEngine& engine, const SpiceChoice& choice)
    {
        // Actions 1 to 4 concern a single voice or phrase, which this function is not told about,
        // so the caller has to handle them when it gets false.
        if (choice.action != 5 && choice.action != 6)
            return false;

        const auto voices = engine.countRhythmVoices();

        for (int voice = 0; voice < voices; ++voice)
        {
            if (choice.action == 5)
                engine.spiceRhythmVoice (voice, false, choice.flavour);
            else
                engine.clearRhythmTrigConditions (voice);
        }

        if (choice.action == 5)
            engine.spiceMelodicPattern (false, choice.flavour);
        else
            engine.clearMelodicTrigConditions();

        return true;
    }

    //==============================================================================
    void addStepAspectItems (juce::PopupMenu& m, const std::vector<StepAspectItem>& items)
    {
        // Items past the 64th get no row, because their choice ids would run past the end of the
        // range.
        const auto count = juce::jmin ((int) items.size(), stepMenuMaxAspects);
        // The heading waits for the first on/off row, so a list with none gets no empty "Step"
        // section.
        bool headerShown = false;

        for (int i = 0; i < count; ++i)
        {
            const auto& item = items[(size_t) i];
            if (item.choiceCount > 2)
                continue;
            if (! std::exchange (headerShown, true))
                m.addSectionHeader ("Step");
            // The id uses the position in the whole list, not the count of rows shown, so the
            // decoder can index the list directly even when choice items lie in between.
            menu::addTickItem (m, stepMenuToggleBase + i, item.name, true, item.value != 0, 0);
        }

        // A second pass puts the items with more than two choices below all the on/off rows, each
        // under its own heading.
        for (int i = 0; i < count; ++i)
        {
            const auto& item = items[(size_t) i];
            if (item.choiceCount <= 2)
                continue;

            // A choice without a label shows its number, since the label list may be shorter than
            // the choice count.
            const auto labelOf = [&item] (int j)
            { return j >= 0 && j < item.labels.size() ? item.labels[j] : juce::String (j); };

            juce::PopupMenu choices;
            // Runs downwards so that the highest value is at the top. The cap of 32 keeps an
            // item's ids out of the next item's block.
            for (int j = juce::jmin (item.choiceCount, stepMenuMaxChoices) - 1; j >= 0; --j)
                menu::addRadioItem (choices, stepMenuChoiceBase + stepMenuMaxChoices * i + j, labelOf (j), true,
                                    j == item.value, juce::Colours::transparentBlack, 0, 0);

            m.addSectionHeader (item.name);
            // A value outside the choices is shown as a bare number, and then no row is ticked.
            const auto inRange = item.value >= 0 && item.value < item.choiceCount;
            // The last argument marks a value that differs from its default; with a default of -1
            // it stays false.
            menu::addSubMenu (m, inRange ? labelOf (item.value) : juce::String (item.value), choices, 0, true,
                              item.defaultValue >= 0 && item.value != item.defaultValue);
        }
    }

    // Expects the same items in the same order as the menu was built from, because the id holds
    // only a list position. The returned aspect is the grid's own id, not that position.
    bool decodeStepAspectChoice (int id, const std::vector<StepAspectItem>& items, int& aspect, int& value)
    {
        const auto count = juce::jmin ((int) items.size(), stepMenuMaxAspects);

        if (id >= stepMenuToggleBase && id < stepMenuToggleBase + count)
        {
            const auto& item = items[(size_t) (id - stepMenuToggleBase)];
            aspect = item.aspect;
            // Switches relative to the value in the list: any non-zero value becomes 0, and 0
            // becomes 1.
            value = item.value == 0 ? 1 : 0;
            return true;
        }

        if (id >= stepMenuChoiceBase && id <= stepMenuChoiceEnd)
        {
            // The quotient is the item and the remainder its choice: id 2885 is offset 69, so item
            // 2, choice 5.
            const auto entry = (id - stepMenuChoiceBase) / stepMenuMaxChoices;
            // The range covers all 64 blocks, so an id beyond the given list must be refused
            // before it is used as an index.
            if (entry >= count)
                return false;
            aspect = items[(size_t) entry].aspect;
            value = (id - stepMenuChoiceBase) % stepMenuMaxChoices;
            return true;
        }
        return false;
    }

    //==============================================================================
    void addMicroTimingMenu (juce::PopupMenu& m, int currentMicro, double stepLengthMs)
    {
        currentMicro = juce::jlimit (microTimingMin, microTimingMax, currentMicro);
        // An offset between presets ticks the nearest one, while the submenu's title keeps the
        // exact value. For 5 the row for 4 is ticked, and as that is not on the short list, the
        // tick appears only under "More...".
        const auto selected = currentMicro != 0 ? nearestMicroTimingPreset (currentMicro) : onTheGridPreset;

        const auto addPreset = [&] (juce::PopupMenu& target, int index)
        {
            const auto value = microTimingPresets[(size_t) index].value;
            // The label function returns an empty string for 0, so the on-the-grid row needs its
            // own text.
            menu::addRadioItem (target, stepMenuMicroBase + index,
                                value == 0 ? juce::String ("On the grid") : microTimingLabel (value, stepLengthMs), true,
                                index == selected, juce::Colours::transparentBlack, 0, 0);
        };

        // The full list, in table order, with the on-the-grid row set off by separators. Presets
        // on the short list appear in both menus under the same id, so decoding does not depend on
        // which one was used.
        juce::PopupMenu more;
        for (int i = 0; i < (int) microTimingPresets.size(); ++i)
        {
            if (i == onTheGridPreset)
                more.addSeparator();
            addPreset (more, i);
            if (i == onTheGridPreset)
                more.addSeparator();
        }

        // Order here is on the grid, then early presets, then late ones, then the full list.
        juce::PopupMenu shortList;
        addPreset (shortList, onTheGridPreset);
        shortList.addSeparator();
        for (int i = 0; i < onTheGridPreset; ++i)
            if (microTimingPresets[(size_t) i].shortList)
                addPreset (shortList, i);
        shortList.addSeparator();
        for (int i = onTheGridPreset + 1; i < (int) microTimingPresets.size(); ++i)
            if (microTimingPresets[(size_t) i].shortList)
                addPreset (shortList, i);
        shortList.addSeparator();
        menu::addSubMenu (shortList, "More...", more, 0, true, false);

        m.addSectionHeader ("Micro timing");
        menu::addSubMenu (m, currentMicro == 0 ? juce::String ("On the grid") : microTimingLabel (currentMicro, stepLengthMs),
                          shortList, 0, true, currentMicro != 0);
    }

    bool decodeMicroTimingChoice (int id, int& micro)
    {
        // Takes exactly one id per table entry, 5120 to 5144; micro is left alone for any other.
        if (id < stepMenuMicroBase || id >= stepMenuMicroBase + (int) microTimingPresets.size())
            return false;
        micro = microTimingPresets[(size_t) (id - stepMenuMicroBase)].value;
        return true;
    }

    //==============================================================================
    void addConditionMenus (juce::PopupMenu& m, const StepCondition& current, bool allowPre, bool allowNei)
    {
        juce::PopupMenu chances;
        // The percentage itself is the id offset, so 50% is id 306. All 101 values from 100 down
        // to 0 are offered.
        for (int p = 100; p >= 0; --p)
            menu::addRadioItem (chances, stepMenuProbabilityBase + p, juce::String (p) + "%", true, p == current.prob,
                                juce::Colours::transparentBlack, 0, 0);
        m.addSectionHeader ("Probability");
        menu::addSubMenu (m, current.prob < 100 ? juce::String (current.prob) + "%" : juce::String ("Chance"), chances, 0,
                          true, current.prob < 100);

        juce::PopupMenu kinds;
        for (const auto kind : stepMenuKindOrder)
            if (stepMenuKindOffered (kind, allowPre, allowNei))
                menu::addRadioItem (kinds, stepMenuKindBase + kind, conditionMenuText (kind), true, kind == current.cnd,
                                    juce::Colours::transparentBlack, 0, 0);
        // A step may hold a kind that is not offered here. The title then falls back to "Logic"
        // and no row is ticked, but the last argument below still reports a condition as set.
        const auto kindShown = current.cnd != 0 && stepMenuKindOffered (current.cnd, allowPre, allowNei);
        m.addSectionHeader ("Condition");
        menu::addSubMenu (m, kindShown ? conditionMenuText (current.cnd) : juce::String ("Logic"), kinds, 0, true,
                          current.cnd != 0);

        // A denominator below 2 means no ratio, the same test the summary and the badges use.
        const auto hasRatio = current.ratB >= 2;
        juce::PopupMenu ratios;
        menu::addRadioItem (ratios, stepMenuRatioBase, "Off", true, ! hasRatio, juce::Colours::transparentBlack, 0, 0);
        for (int i = 1; i < stepMenuRatioCount; ++i)
        {
            int a = 1, b = 1;
            stepMenuRatioOf (i, a, b);
            // The tick compares only A and B, so an inverted 3:4 still ticks "3:4"; the inversion
            // shows in the title and in the row below.
            menu::addRadioItem (ratios, stepMenuRatioBase + i, stepMenuRatioText (a, b, "", false), true,
                                hasRatio && a == current.ratA && b == current.ratB, juce::Colours::transparentBlack, 0, 0);
        }
        m.addSectionHeader ("Ratio");
        menu::addSubMenu (m, hasRatio ? stepMenuRatioText (current.ratA, current.ratB, "not ", current.ratNot) : juce::String ("A:B"),
                          ratios, 0, true, hasRatio);

        // Enabled only with a ratio, since there is nothing to invert otherwise.
        menu::addTickItem (m, stepMenuInvertId, "Invert (not A:B)", hasRatio, current.ratNot, 0);
    }

    bool decodeConditionChoice (int id, const StepCondition& current, StepCondition& out)
    {
        // Starts from the current condition so that a choice changes only its own part: picking a
        // chance keeps the kind and the ratio, and picking a ratio keeps its inversion.
        auto result = current;

        if (id >= stepMenuProbabilityBase && id <= stepMenuProbabilityBase + 100)
            result.prob = id - stepMenuProbabilityBase;
        else if (id >= stepMenuKindBase && id < stepMenuRatioBase)
            result.cnd = id - stepMenuKindBase;
        else if (id == stepMenuRatioBase)
        {
            // Turning the ratio off also drops the inversion, so a ratio chosen later starts out
            // plain.
            result.ratA = 1;
            result.ratB = 1;
            result.ratNot = false;
        }
        else if (id > stepMenuRatioBase && id < stepMenuRatioBase + stepMenuRatioCount)
            stepMenuRatioOf (id - stepMenuRatioBase, result.ratA, result.ratB);
        else if (id == stepMenuInvertId)
            result.ratNot = ! result.ratNot;
        else
            return false;

        // Written only on success and after the last read of current, so out may be the same
        // object as current.
        out = result;
        return true;
    }

    //==============================================================================
    juce::String microTimingLabel (int micro, double stepLengthMs)
    {
        if (micro == 0)
            return {};

        // Only an exact match in size gets a fraction, whatever its sign: -191 finds the 191 entry
        // and counts as 1/2, while 5 finds none and leaves 0.
        int fraction = 0;
        for (const auto& preset : microTimingPresets)
            if (std::abs (preset.value) == std::abs (micro))
                fraction = preset.fraction;

        if (stepLengthMs > 0.0)
        {
            // With a 125 ms step, 96 is 31.25 ms and reads "31 ms late  (1/4)". Below 10 ms one
            // decimal is kept, so -12 reads "3.9 ms early  (1/32)".
            const auto ms = std::abs ((double) micro / 384.0 * stepLengthMs);
            auto text = (ms < 10.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms))) + " ms "
                        + (micro > 0 ? "late" : "early");
            if (fraction > 0)
                text << "  (1/" << fraction << ")";
            return text;
        }

        // Reached when the step length is zero or negative, so the offset is given relative to the
        // step instead of in milliseconds.
        return juce::String (micro > 0 ? "+" : "-")
               + (fraction > 0 ? "1/" + juce::String (fraction) + " step" : juce::String (std::abs (micro)) + "/384");
    }

    juce::String conditionExplanation (int kind)
    {
        // Ordered by kind, starting at kind 1; a text moved here would describe the wrong
        // condition.
        static const char* const texts[] {
            "Fill: plays only while Fill is on",
            "Not fill: plays only while Fill is off",
            "Previous: plays if the previous conditional step fired",
            "Not previous: plays if the previous conditional step did not fire",
            "Neighbour: plays if the lane below fired on this step",
            "Not neighbour: plays if the lane below did not fire on this step",
            "First: plays on the first loop only",
            "Not first: every loop but the first",
            "Last: plays on the last loop before a queued pattern change",
            "Not last: plays on every other loop"
        };
        return kind >= 1 && kind <= 10 ? juce::String (texts[kind - 1]) : juce::String();
    }

    juce::String conditionSummary (const StepCondition& condition)
    {
        juce::StringArray words;
        if (condition.prob < 100)
            words.add (juce::String (condition.prob) + "%");
        if (condition.cnd != 0)
            words.add (conditionShortName (condition.cnd));
        if (condition.ratB >= 2)
            words.add (stepMenuRatioText (condition.ratA, condition.ratB, "!", condition.ratNot));
        // A kind with an empty badge would otherwise leave a double space between its neighbours.
        words.removeEmptyStrings();
        return words.joinIntoString (" ");
    }

    juce::String conditionShortName (int kind)
    {
        return Utility::Trig::conditionLabel (kind);
    }

    juce::String conditionMenuText (int kind)
    {
        // Kind 0 has an empty badge, which would make a blank menu row.
        if (kind == 0)
            return "None";
        const juce::String badge = conditionShortName (kind);
        // Swaps the badge's leading "!" for the word "not", so the menu texts follow the badges
        // without a table of their own.
        return badge.startsWithChar ('!') ? "not " + badge.substring (1) : badge;
    }

    juce::String spiceFlavourName (Utility::Trig::Flavour flavour)
    {
        return Utility::Trig::flavourName (flavour);
    }

    //==============================================================================
    void drawMicroTimingMark (juce::Graphics& g, juce::Rectangle<float> step, int micro, juce::Colour colour)
    {
        if (micro == 0 || step.getWidth() < 6.0f || step.getHeight() < 4.0f)
            return;

        // The arrow's height follows the step's height within 4 to 9 pixels: a 20 pixel step gives
        // 8.4. The smallest arrow just fits the 4 pixel minimum height tested above.
        const auto e = juce::jlimit (4.0f, 9.0f, 0.42f * step.getHeight());
        const auto midY = step.getCentreY();
        const auto late = micro > 0;
        // The tip sits 2 pixels inside the edge the step is shifted towards, and the base lies
        // 0.55 of the arrow's height further in.
        const auto tipX = late ? step.getRight() - 2.0f : step.getX() + 2.0f;
        const auto baseX = late ? tipX - 0.55f * e : tipX + 0.55f * e;

        juce::Path arrow;
        arrow.addTriangle (tipX, midY, baseX, midY - 0.5f * e, baseX, midY + 0.5f * e);
        // Opacity grows from a visible floor of 0.35, so small shifts can still be seen: 96 of 192
        // gives 0.675 of the colour's own alpha.
        g.setColour (colour.withMultipliedAlpha (0.35f + 0.65f * juce::jmin (std::abs ((float) micro) / 192.0f, 1.0f)));
        g.fillPath (arrow);
    }

    void drawConditionBadges (juce::Graphics& g, juce::Rectangle<float> step, int probability, int kind, int ratioA,
                              int ratioB, bool inverted, juce::Colour colour)
    {
        if (probability >= 100 && kind == 0 && ratioB < 2)
            return;

        // The tightest of the three limits decides: a 50 by 20 step gives 8, 10 and 9, so 8. The 7
        // pixel minimum therefore needs a step about 44 wide and 14 high.
        const auto f = juce::jmin (0.16f * step.getWidth(), 0.5f * step.getHeight(), 9.0f);
        if (f < 7.0f)
            return;

        g.setColour (colour);
        g.setFont (juce::Font (f));

        const auto x = step.getX() + 3.0f, w = step.getWidth() - 6.0f;
        if (probability < 100)
            g.drawText (juce::String (probability) + "%", juce::Rectangle<float> (x, step.getY() + 1.0f, w, f + 2.0f),
                        juce::Justification::topLeft, false);

        // The kind and the ratio share this strip, one justified left and the other right, one
        // pixel above the step's bottom edge.
        const juce::Rectangle<float> bottom (x, step.getBottom() - f - 3.0f, w, f + 2.0f);
        if (kind != 0)
            g.drawText (conditionShortName (kind), bottom, juce::Justification::bottomLeft, false);
        if (ratioB >= 2)
            g.drawText (stepMenuRatioText (ratioA, ratioB, "!", inverted), bottom, juce::Justification::bottomRight, false);
    }

void addLaneActionItems (juce::PopupMenu& menu, bool hidden)
{
    // These rows use the plain ids 1 to 3, which lie below the fixed ranges and which no decoder
    // here accepts, so the caller has to match them itself. The parameter is also called menu, but
    // a name before :: never resolves to a variable, so these calls still reach the shared
    // helpers.
    menu::addItem (menu, 1, "Regenerate lane", stepMenuIcon ("dice"), true);
    menu::addItem (menu, 2, "Mutate lane", stepMenuIcon ("mutate"), true);
    menu.addSeparator();
    // Id 3 stands for both hiding and unhiding; the caller must know the lane's state to tell
    // which was chosen.
    menu::addItem (menu, 3, hidden ? "Unhide lane" : "Hide lane", stepMenuIcon (hidden ? "show" : "hide"), true);
}
}
