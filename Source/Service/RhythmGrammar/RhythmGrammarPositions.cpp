/*
 * Turns the short texts of a rhythm document into numbers: bar positions into steps, condition
 * words into codes and ratios into number pairs. A position is first read as a share of the bar,
 * from 0 up to but not including 1, and then rounded to a step of the grid in use. Text that
 * cannot be read gives -1, 0 or false instead of an error, and callers must test for that before
 * they use the result.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace Service::RhythmGrammar
{
namespace
{
    // Numbers a document writes as texts (beats, option names, ratio terms) are held here, well
    // inside int's range, so no reader of them overflows or loops for long.
    constexpr int rhythmDocumentIntegerLimit = 1000000;

    /** The part of a position after its beat number as a share of one beat; -1 for none. */
    double positionSubdivision (const juce::String& rest)
    {
        if (rest.isEmpty())  return 0.0;
        if (rest == "e")     return 0.25;
        if (rest == "&")     return 0.5;
        if (rest == "a")     return 0.75;
        if (rest == "+")     return 1.0 / 3.0;
        if (rest == "++")    return 2.0 / 3.0;

        return -1.0;
    }
}

double boundedDocumentNumber (double value) noexcept
{
    // NaN is tested first because it fails both comparisons of a clamp and would pass through it.
    // Infinities end up at the limits.
    if (std::isnan (value))
        return 0.0;

    return juce::jlimit ((double) -rhythmDocumentIntegerLimit, (double) rhythmDocumentIntegerLimit, value);
}

// Reads leading blanks, one minus sign and then digits up to the first other character, so "12x"
// gives 12 and text without digits gives 0.
int integerOfText (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (negative)
        ++p;

    int value = 0;

    // The clamp is applied after each digit, so the product never exceeds ten times the limit and
    // a long run of digits cannot overflow.
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = juce::jmin (rhythmDocumentIntegerLimit, value * 10 + (int) (c - '0'));

    return negative ? -value : value;
}

// Accepts a ratio such as "3/8", a decimal that starts with 0, or a beat with an optional
// subdivision. With four beats, "2&" gives (2 - 1 + 0.5) / 4 = 0.375. Anything else gives -1.
double parseBarPosition (const juce::String& text, int beatsPerBar)
{
    const auto position = text.trim();

    if (position.isEmpty())
        return -1.0;

    if (position.containsChar ('/'))
    {
        const auto numerator = integerOfText (position.upToFirstOccurrenceOf ("/", false, false));
        const auto denominator = integerOfText (position.fromFirstOccurrenceOf ("/", false, false));

        // The share must stay below a whole bar, so "4/4" is refused. Testing the denominator
        // first keeps the division from meeting zero.
        if (denominator > 0 && numerator >= 0 && numerator < denominator)
            return (double) numerator / (double) denominator;

        return -1.0;
    }

    // Comes before the beat form. Beats count from 1, so a leading 0 can only mean a share of the
    // bar, and a bare "0" is its start.
    if (position.startsWithChar ('0'))
    {
        const auto fraction = position.getDoubleValue();
        return fraction >= 0.0 && fraction < 1.0 ? fraction : -1.0;
    }

    const auto digits = position.initialSectionContainingOnly ("0123456789");

    if (digits.isEmpty())
        return -1.0;

    const auto beat = integerOfText (digits);
    const auto subdivision = positionSubdivision (position.substring (digits.length()));
    const auto beats = juce::jmax (1, beatsPerBar);

    if (subdivision < 0.0 || beat < 1 || beat > beats)
        return -1.0;

    return ((double) beat - 1.0 + subdivision) / (double) beats;
}

int barPositionToStep (double fraction, int steps)
{
    if (steps <= 0)
        return -1;

    // Rounding can reach the step count itself: 0.99 of 16 steps is 15.84, which rounds to 16 and
    // is held at 15. It does not wrap to the next bar.
    return juce::jlimit (0, steps - 1, Utility::nearestIntHalvesAway ((double) steps * fraction));
}

int barPositionStep (const juce::String& text, int beatsPerBar, int steps)
{
    const auto fraction = parseBarPosition (text, beatsPerBar);
    return fraction < 0.0 ? -1 : barPositionToStep (fraction, steps);
}

int Context::positionToStep (const juce::String& position) const
{
    return barPositionStep (position, beatsPerBar, barSteps());
}

// Marks the steps of one bar that the list names. Unreadable entries are skipped, repeated ones
// mark the same step, and a value that is no array gives a set with nothing marked.
StepSet positionsToSteps (const Context& context, const juce::var& list)
{
    StepSet steps ((size_t) juce::jlimit (0, RoleTrack::maximumSteps, context.barSteps()), false);

    if (const auto* items = list.getArray())
    {
        for (const auto& item : *items)
        {
            const auto step = context.positionToStep (item.toString());

            if (step >= 0 && step < (int) steps.size())
                steps[(size_t) step] = true;
        }
    }

    return steps;
}

// The code is the word's place in the table counted from 1, so "fill" is 1 and "notfill" is 2.
// Reordering the table would change the codes. An unknown word gives 0.
int conditionCode (const juce::String& word)
{
    static constexpr const char* words[] = { "fill", "notfill", "pre", "notpre", "nei",
                                             "notnei", "first", "notfirst", "last", "notlast" };

    const auto key = word.trim().toLowerCase();

    for (int i = 0; i < (int) std::size (words); ++i)
        if (key == words[i])
            return i + 1;

    return 0;
}

// "!1:4" gives a = 1, b = 4 and negated true. The outputs may have been written even when the
// result is false, so they count only on true.
bool parseRatio (const juce::String& text, int& a, int& b, bool& negated)
{
    auto ratio = text.trim();
    negated = ratio.startsWithChar ('!');

    if (negated)
        ratio = ratio.substring (1);

    const auto colon = ratio.indexOfChar (':');

    if (colon <= 0)
        return false;

    a = integerOfText (ratio.substring (0, colon));
    b = integerOfText (ratio.substring (colon + 1));
    // Holds the second term to 2..8 and the first to 1..b, so "5:4" and "1:1" are refused.
    return a > 0 && b >= 2 && b <= 8 && b >= a;
}
}
