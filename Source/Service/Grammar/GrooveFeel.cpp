/*
 * Gives the roles of a run a common timing feel taken from a fixed table of templates.
 * applyGrooveFeel has pickGrooveFeel choose a name by weight from the "groove.feel" rule, finds
 * its template, and writes swing, mean, sigma and freezeSigma into the timing object of each role
 * that does not keep its own. Roles fall into a skeleton group and the others, and a template
 * holds separate values for the two. The rules are only read, while the roles are edited in place.
 * The random draw comes from the caller, so the same draw and rules pick the same feel.
 */
#include "Service/Grammar/GrooveFeel.h"

#include "Service/Styles/StyleJsonLookups.h"

#include <cmath>

namespace Service
{
namespace
{
    // The descriptions are user texts: they stay word for word as written here.
    const std::array<GrooveFeelTemplate, 11> grooveFeelTable {{
        { "straight",    50, 50, 0.0,  0.0, 0.0, 0.0, false, {}, "on the grid: no swing, no push, no jitter" },
        { "swung16",     50, 57, 0.0,  1.0, 0.0, 2.0, false, {}, "the sixteenth swing of a house or garage kit (par 4c: 54-60%)" },
        { "swung8",      50, 57, 0.0,  1.0, 0.0, 2.0, false, {},
          "an eighth-note swing; Selkor swings the off-sixteenths, so a style that wants it written on the eighths sets meta.grid 2" },
        { "shuffle",     50, 65, 0.0,  1.0, 0.0, 2.0, false, {}, "the triplet shuffle (par 4c: 62-67%)" },
        { "tripletGrid", 50, 50, 0.0,  0.0, 0.0, 1.0, false, {},
          "straight on a triplet grid: the grid itself is meta.grid (3 or 6), which a template never changes" },
        { "drunk",       50, 50, 0.0, -6.0, 2.0, 4.0, false, { { "snare", 12.0 }, { "kick", 0.0 } },
          "Tovin: the snare drags, the hats push, the kick stays on the grid" },
        { "pushed",      50, 50, -5.0, -7.0, 1.0, 2.0, false, {}, "everything a little early" },
        { "laidBack",    50, 50, 4.0,  2.0, 1.0, 2.0, false, { { "snare", 10.0 } }, "behind the beat, the snare furthest back" },
        { "mpcLazy",     50, 54, 0.0, -6.0, 1.0, 3.0, false, { { "snare", 10.0 } }, "the MPC's lazy swing: the hats early, the snare late" },
        { "unquantised", 50, 50, 0.0,  0.0, 9.0, 9.0, true,  {},
          "placed offsets rather than swing: the jitter is drawn once and repeats every bar" },
        { "machine",     50, 50, 0.0,  0.0, 0.0, 0.0, false, {}, "zero swing, zero jitter, every hit on the grid (the Clicks and Cuts idiom)" },
    }};

    /** An option's weight: a number or an object's numeric "w"; anything else 1; never below 0. */
    double grooveOptionWeight (const juce::var& option)
    {
        // The default of 1 stays for an object without a numeric "w" and for an option that is
        // text or a boolean, so naming a feel is enough to make it eligible.
        auto weight = 1.0;

        if (selkor::isJsonNumber (option))
            weight = static_cast<double> (option);
        else if (const auto* w = selkor::findJsonProperty (option, "w"); w != nullptr && selkor::isJsonNumber (*w))
            weight = static_cast<double> (*w);

        // Written as a test for above zero so that a NaN also becomes 0 and cannot spoil the sum.
        return weight > 0.0 ? weight : 0.0;
    }

    /** The kit's backbone, unless a role's timing.group says otherwise. */
    bool isGrooveSkeleton (const juce::String& role, const juce::var& timing)
    {
        // A non-empty group text decides alone: any word but "skeleton" moves even a kick to the
        // others. An empty or non-text group falls back to the role's name.
        if (const auto* group = selkor::findJsonProperty (timing, "group"); group != nullptr && group->isString() && group->toString().isNotEmpty())
            return group->toString() == "skeleton";

        // The match is exact and case-sensitive, so a role called "kick2" belongs to the others
        // unless its group says otherwise.
        return juce::StringArray { "kick", "snare", "clap", "rim", "sub808" }.contains (role);
    }
}

const std::array<GrooveFeelTemplate, 11>& grooveFeelTemplates() noexcept
{
    return grooveFeelTable;
}

// The pointer leads into the static table, so it stays valid and the caller does not own it. Names
// must match in case.
const GrooveFeelTemplate* findGrooveFeelTemplate (const juce::String& name) noexcept
{
    for (const auto& feel : grooveFeelTable)
        if (name == feel.name)
            return &feel;

    return nullptr;
}

juce::String pickGrooveFeel (const juce::var& rules, double draw)
{
    const auto* rule = selkor::findJsonProperty (rules, "groove.feel");
    const auto* options = rule != nullptr ? selkor::findJsonProperty (*rule, "options") : nullptr;
    auto* table = options != nullptr ? options->getDynamicObject() : nullptr;

    if (table == nullptr || table->getProperties().isEmpty())
        return {};

    double sum = 0.0;

    for (const auto& option : table->getProperties())
        sum += grooveOptionWeight (option.value);

    // With no positive weight no feel is picked, and applyGrooveFeel then leaves the roles as they
    // are.
    if (! (sum > 0.0))
        return {};

    // A draw that is no number reads as 0 rather than falling through to the last option.
    auto t = juce::jlimit (0.0, 0.999999, std::isnan (draw) ? 0.0 : draw) * sum;

    // Strictly below zero: a draw that lands exactly on a boundary takes the next option.
    for (const auto& option : table->getProperties())
    {
        // With weights 1 and 3 and a draw of 0.25, t starts at 1; the first option brings it to
        // exactly 0 and is passed, the second brings it to -3 and is taken. An option of weight 0
        // cannot take t below zero, so the walk never picks it, even at a draw of 0.
        t -= grooveOptionWeight (option.value);

        if (t < 0.0)
            return option.name.toString();
    }

    // Reached only if rounding leaves t at zero or above after the last weight. The table was
    // found non-empty above, so the index is valid.
    return table->getProperties().getName (table->getProperties().size() - 1).toString();
}

juce::String applyGrooveFeel (juce::var& rules, juce::var& roles, double draw, juce::StringArray* lines)
{
    const auto name = pickGrooveFeel (rules, draw);
    auto* table = roles.getDynamicObject();

    if (name.isEmpty() || table == nullptr)
        return {};

    const auto* feel = findGrooveFeelTemplate (name);

    // A name from the document that no template has is reported when lines is given. It returns
    // before the loop, so no role is half changed.
    if (feel == nullptr)
    {
        if (lines != nullptr)
            lines->addIfNotAlreadyThere ("groove.feel '" + name + "' is not a feel template");

        return {};
    }

    juce::StringArray kept;

    // The loop adds properties to the role objects, not to the table it walks, so the iteration
    // stays valid.
    for (auto& entry : table->getProperties())
    {
        auto* role = entry.value.getDynamicObject();

        if (role == nullptr)
            continue;

        // A timing of any other type is replaced as well as a missing one. This must come before
        // timing is read below, or timingObject could be null.
        if (role->getProperty ("timing").getDynamicObject() == nullptr)
            role->setProperty ("timing", new juce::DynamicObject());

        // Copying the var shares its object, so what is written through timingObject lands in the
        // role itself.
        const auto timing = role->getProperty ("timing");
        auto* timingObject = timing.getDynamicObject();
        const auto roleName = entry.name.toString();

        // Only a real boolean true keeps a role's timing; a 1 or the text "true" does not.
        if (const auto* keep = selkor::findJsonProperty (timing, "keep"); keep != nullptr && keep->isBool() && (bool) *keep)
        {
            kept.add (roleName);
            continue;
        }

        const auto skeleton = isGrooveSkeleton (roleName, timing);
        auto mean = skeleton ? feel->skeletonMeanMs : feel->otherMeanMs;

        // An override replaces the mean alone, whichever group the role is in: under "laidBack"
        // the snare gets 10, while its swing and sigma still follow its group. Slots without a
        // role name are passed over.
        for (const auto& meanOverride : feel->overrides)
            if (meanOverride.role != nullptr && roleName == meanOverride.role)
                mean = meanOverride.meanMs;

        // These four values overwrite what the role had; its other timing properties, such as
        // "group", stay.
        timingObject->setProperty ("swing", skeleton ? feel->skeletonSwing : feel->otherSwing);
        timingObject->setProperty ("mean", mean);
        timingObject->setProperty ("sigma", skeleton ? feel->skeletonSigmaMs : feel->otherSigmaMs);
        timingObject->setProperty ("freezeSigma", feel->freezeSigma);
    }

    if (lines != nullptr)
    {
        auto line = "feel '" + name + "': " + feel->description;

        if (! kept.isEmpty())
            line += "; kept their own: " + kept.joinIntoString (", ");

        lines->addIfNotAlreadyThere (line);
    }

    return name;
}
}
