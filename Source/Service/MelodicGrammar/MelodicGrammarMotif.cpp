/*
 * Plays a motif again bar by bar and varies it from one repeat to the next. Playback copies one
 * bar of the motif at a time into the shared line, taking it from a cached copy that is made once
 * per repeat. That copy comes from a chain of seeded draws: go back to the original, leave it
 * alone, or apply one named edit. The edit works on a compact form of the steps and is written
 * back over a copy of the motif at the end. Each draw is keyed by the seed, a salt and the repeat
 * or bar index, so equal inputs give equal results.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <algorithm>

namespace Service::MelodicGrammar
{
namespace
{
    /** The motif as the transforms edit it: an unpitched step reads pitch 0. */
    std::vector<MotifStep> melodicMotifCompact (const std::vector<NoteStep>& motif)
    {
        std::vector<MotifStep> compact;
        compact.reserve (motif.size());

        for (const auto& note : motif)
        {
            MotifStep step;
            step.on = note.on;
            // Pitch -1000 marks a step without a pitch. It is replaced here so that scale
            // arithmetic doesn't start from it.
            step.pitch = note.on && note.pitch != -1000 ? note.pitch : 0;
            step.velocity = note.velocity;
            step.accent = note.accent;
            step.slide = note.slide;
            step.tie = note.tie;
            compact.push_back (step);
        }

        return compact;
    }

    /** Gives the attack at index a pitch, and the ties that continue it. */
    void melodicMotifSetPitch (std::vector<MotifStep>& compact, int index, int pitch)
    {
        compact[(size_t) index].pitch = pitch;

        // Stops at the first rest or new attack, so a later note keeps its own pitch.
        for (auto j = (size_t) index + 1; j < compact.size() && compact[j].on && compact[j].tie; ++j)
            compact[j].pitch = pitch;
    }

    /** The draw of an index into a list of that many entries, held inside it. */
    int melodicMotifIndex (double draw, int count)
    {
        // A draw of 0.99 over 3 entries gives 2; a draw of 1.0 would give 3 and is held to 2. The
        // count must be at least 1.
        return juce::jlimit (0, count - 1, (int) (draw * count));
    }
}

void Context::playMotifRepeat (int barIndex)
{
    // At least 1, since it divides below. With a motif of 2 bars, bar 5 is motif bar 1 of repeat
    // 2.
    const auto m = std::max (1, motifBars);
    const auto motifBar = barIndex % m;
    const auto repeatIndex = barIndex / m;

    // All bars of one repeat must share one transformed copy, or the motif would change halfway
    // through. The cache also keeps transformMotif from counting and reporting the same repeat
    // once per bar.
    auto cached = transformCache.find (repeatIndex);

    if (cached == transformCache.end())
        cached = transformCache.emplace (repeatIndex, transformMotif (repeatIndex, 6000, false, true)).first;

    const auto& source = cached->second;
    // A transformP of 0 or more overrides the macro. Otherwise a repetition of 100 gives 0, 80
    // gives 0.5, and 60 or less gives 1.
    const auto f = transformP >= 0.0 ? juce::jlimit (0.0, 1.0, transformP)
                                     : juce::jlimit (0.0, 1.0, (100 - macroValue ("repetition")) / 40.0);
    const auto chance = f * anticipate;
    const auto steps = (int) line.size();
    // The bar may start one step early if the step before it exists and is silent, so an early
    // start does not overwrite a sounding note. The draw uses the bar index, so each bar of a
    // longer motif decides for itself.
    const auto anticipates = chance > 0.0 && chance > selkor::seededUnitNoise (params.seed, 6100, barIndex, 0)
                             && barStart > 0 && barStart <= steps && ! line[(size_t) (barStart - 1)].on;

    if (anticipates && motifBar == 0)
        ++anticipations;

    for (int i = 0; i < barLength; ++i)
    {
        // An early bar with barStart 16 writes its step 0 to line step 15. Steps beyond the source
        // or the line are skipped and leave the line as it was.
        const auto from = i + motifBar * stepsPerBar;
        const auto to = barStart + i - (anticipates ? 1 : 0);

        if (from < (int) source.size() && to >= 0 && to < steps)
            line[(size_t) to] = source[(size_t) from];
    }

    // The shift leaves the bar's final step unwritten, so it is emptied here rather than keeping
    // what was there before.
    if (anticipates)
    {
        const auto last = barStart + barLength - 1;

        if (last >= 0 && last < steps)
            line[(size_t) last] = NoteStep {};
    }
}

std::vector<NoteStep> Context::transformMotif (int repeatIndex, int saltBase, bool forced, bool reportIt)
{
    auto result = motif;
    const auto length = (int) motif.size();

    // Without a table of operations, or with an empty motif or one above 128 steps, the motif is
    // passed on unedited.
    if (motifOps.getDynamicObject() == nullptr || length == 0 || length > 128)
        return result;

    const auto seed = params.seed;
    const auto e = repeatIndex;
    const auto repetition = macroValue ("repetition");

    // A forced call skips both the return draw and the gate and goes straight to choosing an
    // operation.
    if (! forced)
    {
        if (const auto* back = selkor::findJsonProperty (motifOps, "returnToOriginal"); back != nullptr && back->getDynamicObject() != nullptr)
        {
            const auto every = RhythmGrammar::documentIntegerIn (selkor::findJsonProperty (*back, "every"), 4, 1, 1000000);
            const auto p = juce::jlimit (0.0, 1.0, selkor::getJsonNumber (back->getProperty ("p", {}), 0.6));
            // With repetition 50 and p 0.6 this is 0.5. The value can pass 1 and is clamped where
            // it is compared.
            const auto h = returnP >= 0.0 ? returnP : repetition * p / 60.0;

            // With every at 4, repeats 0, 4 and 8 may return to the original. Each decision in
            // this method adds its own offset to saltBase, which keeps the draws apart.
            if (e % every == 0 && selkor::seededUnitNoise (seed, saltBase + 1, e, 0) < juce::jlimit (0.0, 1.0, h))
            {
                if (reportIt)
                    ++backToMotif;

                return result;
            }
        }

        const auto gate = transformP >= 0.0 ? juce::jlimit (0.0, 1.0, transformP)
                                            : juce::jlimit (0.0, 1.0, (100 - repetition) / 40.0);

        // The comparison includes equality, so a gate of 0 keeps the motif even on a draw of 0.
        if (gate <= selkor::seededUnitNoise (seed, saltBase + 2, e, 0))
            return result;
    }

    const auto op = drawOption (motifOps, {}, saltBase + 3, e, 0);
    const auto* options = selkor::findJsonProperty (motifOps, "options");
    const auto* option = options != nullptr ? selkor::findJsonProperty (*options, op) : nullptr;

    if (op.isEmpty() || option == nullptr)
        return result;

    auto compact = melodicMotifCompact (motif);
    std::vector<int> attacks;

    // Ties are left out because they follow the attack they continue; melodicMotifSetPitch carries
    // the pitch over to them.
    for (int i = 0; i < length; ++i)
        if (compact[(size_t) i].on && ! compact[(size_t) i].tie)
            attacks.push_back (i);

    const auto attackCount = (int) attacks.size();

    // One element of the option's list under key, drawn for this repeat; the fallback for a
    // missing or empty list or an element that is no number.
    const auto pick = [&] (const char* key, double fallback, int site)
    {
        const auto* list = selkor::findJsonProperty (*option, key);

        if (list == nullptr || ! list->isArray() || list->getArray()->isEmpty())
            return fallback;

        const auto size = list->getArray()->size();
        const auto& element = list->getArray()->getReference (melodicMotifIndex (selkor::seededUnitNoise (seed, saltBase + 4, e, site), size));
        return selkor::isJsonNumber (element) ? RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (element, fallback)) : fallback;
    };

    // A user style's count would drive the loops below: no transform edits more notes than
    // the motif has attacks.
    auto count = 1;

    if (const auto* given = selkor::findJsonProperty (*option, "count"))
        count = std::max (1, drawCount (*given, 1, saltBase + 5, e));

    count = std::min (count, std::max (attackCount, 1));

    bool changed = false;
    // Shifting and transposing count as transforms whatever they yield. The other operations must
    // set changed, or the motif is returned without being reported.
    bool mustChange = true;

    if (op == "shiftMotif")
    {
        rotateMotif (compact, length, (int) pick ("by", 1.0, 0));
        mustChange = false;
    }
    else if (op == "transposeDiatonic")
    {
        // scaleStep walks one scale step at a time: more than 128 steps leave MIDI anyway.
        const auto degrees = (int) juce::jlimit (-128.0, 128.0, pick ("degrees", 1.0, 0));

        if (degrees != 0)
            for (const auto a : attacks)
                melodicMotifSetPitch (compact, a, scaleStep (compact[(size_t) a].pitch, degrees));

        mustChange = false;
    }
    else if (op == "replacePitches")
    {
        for (int k = 0; k < count && attackCount > 0; ++k)
        {
            // The same attack can be drawn twice, so count is an upper bound on the notes that get
            // a new pitch.
            const auto a = attacks[(size_t) melodicMotifIndex (selkor::seededUnitNoise (seed, saltBase + 6, e, k + 10), attackCount)];
            const auto pitch = repitch (a, compact[(size_t) a].pitch, saltBase + 7, k + 10 * e);

            if (pitch != compact[(size_t) a].pitch)
            {
                melodicMotifSetPitch (compact, a, pitch);
                changed = true;
            }
        }
    }
    else if (op == "replaceDurations")
    {
        for (int k = 0; k < count && attackCount > 0; ++k)
        {
            const auto x = selkor::seededUnitNoise (seed, saltBase + 6, e, k + 20);
            const auto y = selkor::seededUnitNoise (seed, saltBase + 8, e, k);
            // The new length is 1 to 3 steps: y of 0.5 gives 2. The call stands before the "or" so
            // that it still runs once changed is true.
            changed = setMotifNoteLength (compact, length, attacks[(size_t) melodicMotifIndex (x, attackCount)], 1 + (int) (3.0 * y)) || changed;
        }
    }
    else if (op == "invertFinalInterval")
    {
        if (attackCount >= 2)
        {
            const auto last = attacks[(size_t) attackCount - 1];
            const auto from = compact[(size_t) attacks[(size_t) attackCount - 2]].pitch;
            const auto to = compact[(size_t) last].pitch;

            if (from != to)
            {
                // The interval in scale steps, walked from the second to last note towards the
                // last and mirrored around it.
                const auto direction = to > from ? 1 : -1;
                // In C major, 60 to 64 takes two scale steps, so the last note lands two steps
                // below 60, on 57. The walk ends after 24 steps, or when scaleStep no longer
                // moves.
                auto walked = from;
                int m = 0;

                while (m < 24 && (direction > 0 ? walked < to : walked > to))
                {
                    const auto next = scaleStep (walked, direction);

                    if (next == walked)
                        break;

                    walked = next;
                    ++m;
                }

                const auto mirrored = scaleStep (from, -direction * m);

                if (mirrored != to)
                {
                    melodicMotifSetPitch (compact, last, mirrored);
                    changed = true;
                }
            }
        }
    }
    else
    {
        report.skipped.addIfNotAlreadyThere (motifOpsName + " " + op + " (transform)");
        return result;
    }

    if (mustChange && ! changed)
        return result;

    if (reportIt)
    {
        ++transformed;
        report.draws.add ("repeat " + juce::String (e) + " -> " + op);
    }

    // Fields not written here, such as the probability, stay as copied from the motif step at the
    // same index.
    for (int i = 0; i < length; ++i)
    {
        const auto& step = compact[(size_t) i];
        auto& note = result[(size_t) i];
        note.on = step.on;
        note.tie = step.tie;
        note.slide = step.slide;
        note.velocity = step.velocity;
        note.accent = step.accent;
        note.anchored = false;

        if (step.on)
        {
            const auto pitch = juce::jlimit (0, 127, step.pitch);
            note.pitch = nearestOctave (pitch, pitch);
            note.chromatic = ! inScale (note.pitch);
        }
        else
        {
            note.pitch = -1000;
            note.chromatic = false;
        }
    }

    // Runs forward, so a chain of ties takes on the pitch of its attack one step after another.
    // Step 0 has nothing before it and is left out.
    for (int i = 1; i < length; ++i)
        if (result[(size_t) i].tie)
            result[(size_t) i].pitch = result[(size_t) i - 1].pitch;

    return result;
}
}
