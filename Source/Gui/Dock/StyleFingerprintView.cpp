/*
 * Draws a picture of what the current rhythm, chord or melodic generator does, cooked from many
 * seeds away from the message thread. poll() is the driver: it turns the inputs into a text key,
 * and a new key starts a quick cook, followed by a full one when the key has held still for some
 * polls. startCook copies what the job needs, runFingerprintJob cooks and lays out the figures,
 * and handleCookResult takes them back if their ticket is still current. The cooked data is kept
 * beside the shapes, so a resize rebuilds the figures without cooking again. Keys, ticket and
 * in-flight state belong to the thread that polls; the worker sees just its own input and the stop
 * flag.
 */
#include "Gui/Dock/StyleFingerprintView.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "SelkorEngine.h"
#include "Service/Fingerprint/ChordFingerprintDimensions.h"
#include "Service/Fingerprint/MelodicFingerprintDimensions.h"
#include "Service/Fingerprint/RhythmFingerprintDimensions.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Styles/StyleLoader.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>

namespace Gui
{
    namespace
    {
        // Caps the first cook after a change for rhythm and melodic styles; chord cooks use the
        // full seed count at once.
        constexpr int fingerprintViewQuickSeeds = 32;
        // Counted in polls, not in time: how many further polls must see the same pending key
        // before the full cook starts.
        constexpr int fingerprintViewSettlePolls = 7;
        // The highest voice index, inclusive: the loops below visit voices 0 to 20.
        constexpr int fingerprintViewMaxVoice = 20;
        constexpr int fingerprintViewStopWaitMs = 4000;

        // These are complete parameter ids, used with an empty prefix; the names in the two lists
        // below are completed by "MELODIC:GEN:" and "RHYTHM:GEN:".
        const std::initializer_list<const char*> fingerprintViewChordKnobs {
            "CHORD:GEN:FLOW", "CHORD:GEN:SURPRISE", "CHORD:GEN:RICHNESS", "CHORD:GEN:SPARSENESS",
            "CHORD:GEN:SUSPENSION", "CHORD:GEN:SMOOTHNESS", "CHORD:GEN:NATURAL", "CHORD:GEN:REGISTER" };
        const std::initializer_list<const char*> fingerprintViewMelodicKnobs {
            "DENSITY", "SYNCOPATION", "RANGE", "MOTION", "REPETITION", "SURPRISE", "COUPLING", "GLIDE" };
        const std::initializer_list<const char*> fingerprintViewRhythmKnobs {
            "DENSITY", "SYNCOPATION", "SURFACE", "ACCENT", "LOOSENESS", "POLYMETER", "MUTATION", "FILL" };

        /** Everything a cook job carries: copies only, never the style library's objects. */
        struct FingerprintJobInput
        {
            // 0 is rhythm, 1 chord and 2 melodic. It decides which request, settings and result
            // fields the job uses; the others stay at their defaults.
            int kind = 0;
            juce::var style;
            Service::RhythmFingerprintRequest rhythm;
            Service::ChordFingerprintRequest chord;
            Service::MelodicFingerprintRequest melodic;
            Service::MelodicCookContext context;
            RhythmPictureSettings rhythmSettings;
            ChordPictureSettings chordSettings;
            MelodicPictureSettings melodicSettings;
            // The key the job was started for, handed back with the result so that the view knows
            // which inputs the picture belongs to.
            juce::String key, styleId;
            int ticket = 0;
            bool partial = false;
            float width = 1.0f, height = 1.0f;
        };

        /** The cook and the layout of one job, on the worker. */
        FingerprintCookResult runFingerprintJob (const FingerprintJobInput& input, const std::atomic<bool>& stop)
        {
            FingerprintCookResult result;
            // Key, ticket and kind are filled in before cooking, so a failed cook can still be
            // matched by handleCookResult. On an error the figures and the summary stay empty.
            result.key = input.key;
            result.ticket = input.ticket;
            result.partial = input.partial;
            result.kind = input.kind;
            result.styleId = input.styleId;

            if (input.kind == 0)
            {
                result.rhythm = Service::cookRhythmFingerprint (input.style, input.rhythm, &Service::RhythmGrammar::generate, &stop);
                if (result.rhythm.error.isEmpty())
                {
                    result.figures = buildRhythmFigures (result.rhythm, input.rhythmSettings, input.width, input.height);
                    result.summary = Service::describeRhythmFingerprint (result.rhythm);
                }
            }
            else if (input.kind == 1)
            {
                result.chord = Service::cookChordFingerprint (input.chord, &selkor::generateChordProgression, &stop);
                // A chord cook takes no style document, so its name is set here, ahead of the
                // summary made from the same object.
                result.chord.name = input.styleId;
                if (result.chord.error.isEmpty())
                {
                    result.figures = chordFigures (result.chord, input.chordSettings, input.width, input.height);
                    result.summary = Service::chordFingerprintSummary (result.chord);
                }
            }
            else
            {
                result.melodic = Service::cookMelodicFingerprint (input.style, input.melodic, input.context,
                                                                  &Service::MelodicGrammar::generate, &stop);
                if (result.melodic.error.isEmpty())
                {
                    result.figures = melodicFigures (result.melodic, input.melodicSettings, input.width, input.height);
                    result.summary = Service::melodicFingerprintSummary (result.melodic);
                }
            }
            return result;
        }

        /** The trig bits of a voice over count steps, its own length folding the steps. */
        std::vector<bool> fingerprintViewVoiceHits (const juce::ValueTree& rhythm, int voice, int patternLength, int count)
        {
            const auto own = getVoiceSteps (rhythm, voice);
            // A voice length of 0 means the pattern's length, and a longer one is cut to it. With
            // a voice of 12 in a pattern of 16, step 14 reads step 2. The pattern length must be
            // above 0, which the caller checks, or the modulo would divide by zero.
            const auto length = own > 0 ? std::min (own, patternLength) : patternLength;
            std::vector<bool> hits ((size_t) count, false);
            for (int i = 0; i < count; ++i)
                hits[(size_t) i] = getStepTrig (rhythm, voice, i % length);
            return hits;
        }
    }

    //==============================================================================
    StyleFingerprintView::StyleFingerprintView (SelkorEngine& engineToUse) : engine (engineToUse)
    {
        setInterceptsMouseClicks (true, false);
        setTitle ("Abstract Impression");
        readStoredSettings();
    }

    StyleFingerprintView::~StyleFingerprintView()
    {
        // The listeners go first, so tree changes no longer reach a half-destroyed view. The
        // worker is then stopped within a bounded wait, and releasing aliveToken lets a delivery
        // that is posted but not yet run find the view gone.
        chordPattern.removeListener (this);
        rhythmNode.removeListener (this);
        worker.stopAll (fingerprintViewStopWaitMs);
        fileChooser.reset();
        aliveToken.reset();
    }

    void StyleFingerprintView::invalidate()
    {
        // Forgetting both keys makes the next poll treat unchanged inputs as new. Unlike
        // clearPicture, this leaves the old shapes on screen until a result replaces them.
        lastCookedKey.clear();
        pendingKey.clear();
        settleCount = 0;
    }

    //==============================================================================
    void StyleFingerprintView::holdTree (juce::ValueTree& held, juce::ValueTree next)
    {
        // ValueTree equality means the same underlying node, not equal content, so a replaced tree
        // with identical values still counts as new.
        if (held == next)
            return;
        // Detached before the assignment, since assigning to a tree that has listeners notifies
        // them of the redirection. The revision then rises because the melodic cook reads chords
        // and drums from these trees.
        held.removeListener (this);
        held = next;
        held.addListener (this);
        ++contextRevision;
    }

    void StyleFingerprintView::followTrees()
    {
        // Looked up again on each poll: a listener on a node that was swapped out of the state
        // would hear nothing of its successor.
        const auto state = engine.parameters.state;
        holdTree (chordPattern, getChordPattern (state));
        holdTree (rhythmNode, state.getChildWithName (selkor::ids::rhythm));
    }

    void StyleFingerprintView::clearPicture()
    {
        // Used when the kind changes, as the old shapes belong to another generator. With both
        // keys empty, the same poll goes on to start a cook for the new kind.
        shapes.clear();
        lastCookedKey.clear();
        pendingKey.clear();
        settleCount = 0;
    }

    void StyleFingerprintView::poll()
    {
        followTrees();

        const auto& values = engine.cachedValues();
        // The chord flag wins over the rhythm flag, and with neither set the view shows the
        // melodic style.
        const auto shown = loadCached (values.showChord) != 0 ? 1 : loadCached (values.showRhythm) != 0 ? 0 : 2;
        if (shown != kind)
        {
            kind = shown;
            clearPicture();
            repaint();
        }

        const auto key = cookKey();
        if (key.isEmpty())
        {
            // An empty key means that there is nothing to cook; a missing style id replaces this
            // default text with its own message.
            juce::String text ("source is Trained");
            if (kind == 0 && engine.currentRhythmStyleId().isEmpty())
                text = "no rhythm style";
            else if (kind == 2 && engine.currentMelodicStyleId().isEmpty())
                text = "no melodic style";

            // Polls repeat, so the view is reset and repainted just when something visible
            // changes.
            if (! shapes.empty() || status != text)
            {
                shapes.clear();
                // The cooked data goes along with the shapes; otherwise relayout() would bring the
                // old picture back at the next resize.
                rhythmCooked = {};
                chordCooked = {};
                melodicCooked = {};
                lastCookedKey.clear();
                status = text;
                repaint();
            }
            // Forgotten so that the same key counts as new when the source becomes usable again,
            // and starts with a quick cook.
            pendingKey.clear();
            return;
        }

        // The inputs match the finished picture, perhaps because a knob was turned back, so a
        // waiting change is dropped.
        if (key == lastCookedKey)
        {
            pendingKey.clear();
            settleCount = 0;
        }
        else if (key != pendingKey)
        {
            // While a knob moves, each new key restarts the count, so the full cook waits until
            // the value rests.
            pendingKey = key;
            settleCount = 0;
            startCook (true);
        }
        else if (++settleCount >= fingerprintViewSettlePolls)
        {
            settleCount = 0;
            startCook (false);
        }
    }

    //==============================================================================
    juce::String StyleFingerprintView::patchHashText (const juce::String& text)
    {
        // A polynomial hash in unsigned arithmetic, which wraps by definition on long texts. "ab"
        // gives 97 * 101 + 98 = 9895 and an empty text gives "0"; the signed conversion can print
        // a minus sign.
        std::uint64_t hash = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            hash = hash * 101u + (std::uint64_t) p.getAndAdvance();
        return juce::String ((juce::int64) hash);
    }

    juce::String StyleFingerprintView::patchMark (const juce::String& styleId)
    {
        const auto patch = engine.styleLoader != nullptr ? engine.styleLoader->userPatch (styleId) : juce::var();
        // The patch goes into the key as a hash of its one-line JSON, so editing a patch changes
        // the key while the key stays short. A lone "-" stands for no patch.
        return patch.isObject() ? patchHashText (juce::JSON::toString (patch, true, 15)) : juce::String ("-");
    }

    juce::String StyleFingerprintView::knobKeyText (const char* prefix, std::initializer_list<const char*> names,
                                                    const std::function<std::optional<int> (const juce::String& id)>& valueOf)
    {
        juce::String text;
        // Values are joined in list order without their names, and an id without a value adds
        // nothing: 50, none and 7 give "|50|7".
        for (const auto* name : names)
            if (const auto value = valueOf (juce::String (prefix) + name))
                text << "|" << *value;
        return text;
    }

    juce::String StyleFingerprintView::knobValues (const char* prefix, std::initializer_list<const char*> names)
    {
        return knobKeyText (prefix, names, [this] (const juce::String& id) -> std::optional<int>
        {
            // The modulated value is what counts, so modulation can cause a new cook too. It is
            // reduced to an integer, so that fractional movement does not make a new key at each
            // poll.
            if (const auto* raw = engine.parameters.getRawParameterValue (id))
                return Utility::nearestInt (engine.modulatedParameterValue (id.toRawUTF8(), raw->load()));
            return std::nullopt;
        });
    }

    std::map<juce::String, int> StyleFingerprintView::knobMacros (const char* prefix, std::initializer_list<const char*> names)
    {
        std::map<juce::String, int> macros;
        for (const auto* name : names)
        {
            const auto id = juce::String (prefix) + name;
            // The map is keyed by the lower-case name without its prefix, so "RHYTHM:GEN:DENSITY"
            // becomes "density", limited to 0 to 100. An unknown parameter leaves no entry.
            if (const auto* raw = engine.parameters.getRawParameterValue (id))
                macros[juce::String (name).toLowerCase()]
                    = juce::jlimit (0, 100, Utility::nearestInt (engine.modulatedParameterValue (id.toRawUTF8(), raw->load())));
        }
        return macros;
    }

    // Decides when a picture is out of date. An input added to startCook that should cause a new
    // cook on its own has to go in here as well. The kind's name leads the text, so keys of
    // different kinds cannot match, and an empty result tells poll() that nothing can be cooked.
    juce::String StyleFingerprintView::cookKey()
    {
        const auto state = engine.parameters.state;
        auto* styles = engine.styleLoader.get();

        if (kind == 1)
        {
            if (engine.chordSourceIsTrained())
                return {};
            return "chord|" + juce::String (engine.chordGenre()) + knobValues ("", fingerprintViewChordKnobs) + "|"
                   + juce::String (seeds);
        }

        if (kind == 2)
        {
            const auto id = engine.currentMelodicStyleId();
            if (id.isEmpty() || engine.melodicSourceIsTrained() || styles == nullptr)
                return {};
            const auto pattern = getMelodicPattern (state);
            // The child count also sets the cook's step count. The revision stands in for the
            // contents of the chord and rhythm trees, which would be too long to spell out.
            return "melodic|" + id + "|" + styles->defaultFlavour (id) + "|" + patchMark (id)
                   + knobValues ("MELODIC:GEN:", fingerprintViewMelodicKnobs) + "|"
                   + juce::String (pattern.isValid() ? pattern.getNumChildren() : 0) + "|"
                   + juce::String ((juce::int64) contextRevision.load()) + "|" + juce::String (seeds);
        }

        const auto id = engine.currentRhythmStyleId();
        if (id.isEmpty() || engine.rhythmSourceIsTrained() || styles == nullptr)
            return {};
        // The fill condition and the pattern length are included because both go into the rhythm
        // request.
        return "rhythm|" + id + "|" + styles->defaultFlavour (id) + "|" + patchMark (id)
               + knobValues ("RHYTHM:GEN:", fingerprintViewRhythmKnobs) + "|" + (engine.rhythmFillCondition() ? "f" : "-") + "|"
               + juce::String (seeds) + "|" + juce::String (engine.getPatternLength());
    }

    //==============================================================================
    Service::MelodicCookContext StyleFingerprintView::buildMelodicCookContext (int count)
    {
        // Keeps the step count at 1 or more and bounds the indexing of the per-step harmony arrays
        // below.
        count = juce::jlimit (1, 128, count);
        Service::MelodicCookContext context;
        auto& harmony = context.harmony;

        int rootKey = 0, scaleIndex = 0;
        const auto scale = engine.getCurrentScale (rootKey, scaleIndex);
        harmony.keyRoot = Utility::floorMod (rootKey, 12);
        harmony.scaleSize = juce::jlimit (0, 12, (int) scale.count);
        for (int i = 0; i < harmony.scaleSize; ++i)
            harmony.scale[(size_t) i] = (std::uint8_t) Utility::floorMod (scale.offsets[(size_t) i], 12);
        // Steps without a chord keep the key's root as their chord root, and hasChords stays false
        // if no step finds one.
        harmony.chordRoot.fill (harmony.keyRoot);

        const auto state = engine.parameters.state;
        if (const auto chords = getChordPattern (state); chords.isValid() && chords.getNumChildren() > 0)
        {
            const auto d = chords.getNumChildren();
            for (int i = 0; i < count; ++i)
            {
                // The progression repeats under a longer count: with 16 chord steps, step 20 reads
                // step 4. A negative onset means that no chord covers the step, so the default
                // root stays.
                const auto event = chordEventAt (chords, i % d);
                if (event.onset < 0)
                    continue;
                // Read from the step where the event begins, so a held chord also fills the steps
                // after its onset.
                const auto chord = readChordStep (chords.getChild (event.onset));
                harmony.chordRoot[(size_t) i] = Utility::floorMod (chord.key, 12);
                harmony.chordTones[(size_t) i] = chord.intervals;
                harmony.hasChords = true;
            }
        }

        const auto rhythm = state.getChildWithName (selkor::ids::rhythm);
        const auto length = rhythm.isValid() ? getPatternSteps (rhythm) : 0;
        // Without rhythm steps the context carries harmony alone; returning here also keeps a zero
        // length out of the modulo below.
        if (length <= 0)
            return context;

        auto& drums = context.drums;
        drums.present = true;
        drums.density.assign ((size_t) count, 0.0);
        for (int voice = 0; voice <= fingerprintViewMaxVoice; ++voice)
        {
            if (isVoiceHidden (rhythm, voice))
                continue;
            const auto own = getVoiceSteps (rhythm, voice);
            const auto voiceLength = own > 0 ? std::min (own, length) : length;
            // Loudness adds up over the visible voices, so a step can exceed 1: velocities 127 and
            // 64 together give about 1.5. The lower limit of 1 lets a set step count even at
            // velocity 0.
            for (int i = 0; i < count; ++i)
                if (getStepTrig (rhythm, voice, i % voiceLength))
                    drums.density[(size_t) i] += juce::jlimit (1, 127, getStepVelocity (rhythm, voice, i % voiceLength)) / 127.0;
        }

        const auto document = engine.styleLoader != nullptr ? engine.styleLoader->resolvedDocument (engine.currentMelodicStyleId())
                                                            : juce::var();
        // Without a loader the document is void, and looking up a property of it gives another
        // void value, so the missing case ends here with harmony and density filled in.
        auto* roles = document["roles"].getDynamicObject();
        if (roles == nullptr)
            return context;

        for (const auto& role : roles->getProperties())
        {
            const auto* instruments = role.value["instrument"].getArray();
            if (! role.value.isObject() || instruments == nullptr || role.value["sequencer"].toString() == "rhythm")
                continue;

            auto found = -1;
            // The role's instruments act as a preference list, and the first one found on a
            // visible voice wins. For ["kick", "tom"], with tom on voice 0 and kick on voice 3,
            // voice 3 is taken. A role without a match gets no entry.
            for (const auto& instrument : *instruments)
            {
                for (int voice = 0; voice <= fingerprintViewMaxVoice && found < 0; ++voice)
                    if (! isVoiceHidden (rhythm, voice) && getVoiceInstrument (rhythm, voice) == instrument.toString())
                        found = voice;
                if (found >= 0)
                    break;
            }
            if (found >= 0)
                drums.roleHits[role.name.toString()] = fingerprintViewVoiceHits (rhythm, found, length, count);
        }
        return context;
    }

    //==============================================================================
    void StyleFingerprintView::startCook (bool quick)
    {
        const auto key = pendingKey;
        if (key.isEmpty())
            return;

        auto count = seeds;
        auto partial = false;
        // With 100 seeds the quick cook takes 32 and is marked partial. With 20 it already uses
        // them all, so its result counts as final and no second cook follows.
        if (quick && kind != 1 && seeds > fingerprintViewQuickSeeds)
        {
            count = fingerprintViewQuickSeeds;
            partial = true;
        }

        // Skips a cook that is already running or whose full result is on screen. A full cook
        // still replaces a quick one in flight, because their partial marks differ.
        if ((inFlightKey == key && inFlightPartial == partial) || (! quick && lastCookedKey == key))
            return;

        // From here on a result still on its way is stale.
        ++ticket;

        auto input = std::make_shared<FingerprintJobInput>();
        input->kind = kind;
        input->key = key;
        input->ticket = ticket;
        input->partial = partial;
        input->rhythmSettings = rhythmSettings;
        input->chordSettings = chordSettings;
        input->melodicSettings = melodicSettings;
        input->width = pictureWidth;
        input->height = pictureHeight;

        const auto state = engine.parameters.state;
        auto* styles = engine.styleLoader.get();

        if (kind == 1)
        {
            selkor::ChordGenParams params;
            // params is local to this block, so the job's request is made through copyChordRequest
            // and not taken from the engine directly.
            input->chord.chordRequest = Service::copyChordRequest (engine.chordGenParams (params));
            input->chord.steps = juce::jlimit (4, 128, engine.chordStepCount());
            input->chord.seeds = count;
            // The base seed is fixed for the three kinds, so equal inputs are cooked over the same
            // seeds; the seed of the user's own pattern travels separately as the reference or
            // skeleton seed.
            input->chord.baseSeed = 1;
            input->chord.referenceSeed = engine.chordGenSeed();
            input->styleId = Service::chordGenreName (engine.chordGenre());
        }
        else
        {
            const auto id = kind == 0 ? engine.currentRhythmStyleId() : engine.currentMelodicStyleId();
            const auto document = styles != nullptr ? styles->resolvedDocument (id) : juce::var();
            // Also catches a missing loader, whose document is void, so styles is not null from
            // here on.
            if (! document.isObject())
            {
                status = kind == 0 ? "no rhythm style" : "no melodic style";
                shapes.clear();
                repaint();
                return;
            }

            // A juce::var shares its object by reference; the deep copy gives the worker a
            // document that the style library cannot change meanwhile.
            input->style = document.clone();
            input->styleId = id;
            const auto flavour = styles->defaultFlavour (id);

            if (kind == 0)
            {
                auto& request = input->rhythm;
                request.steps = juce::jlimit (4, 128, engine.getPatternLength());
                request.seeds = count;
                request.baseSeed = 1;
                // A missing tree or property reads as 0.
                request.skeletonSeed = (juce::int64) state.getChildWithName (selkor::ids::rhythm)[selkor::ids::grammarSeed];
                request.flavour = flavour;
                request.grammarFlag = engine.rhythmFillCondition() ? 1 : 0;
                request.macros = knobMacros ("RHYTHM:GEN:", fingerprintViewRhythmKnobs);
            }
            else
            {
                const auto pattern = getMelodicPattern (state);
                const auto children = pattern.isValid() ? pattern.getNumChildren() : 0;
                auto& request = input->melodic;
                // An empty melodic pattern is cooked over 16 steps, and a pattern of 2 over 4.
                request.steps = children > 0 ? juce::jlimit (4, 128, children) : 16;
                request.seeds = count;
                request.baseSeed = 1;
                request.referenceSeed = pattern.isValid() ? (juce::int64) pattern[selkor::ids::grammarSeed] : 0;
                request.role = "bass";
                request.flavour = flavour;
                request.macros = knobMacros ("MELODIC:GEN:", fingerprintViewMelodicKnobs);
                // Built on the calling thread because it reads the live trees, and after
                // request.steps is set so that its per-step data has the cook's length.
                input->context = buildMelodicCookContext (request.steps);
            }
        }

        // Set before runJob, since a jobRunner that runs the job at once could deliver the result,
        // which clears these fields, before runJob returns.
        cooking = true;
        inFlightKey = key;
        inFlightPartial = partial;

        const std::weak_ptr<int> alive = aliveToken;
        // Copied into the job, so that the worker does not have to read a member of the view to
        // post its result.
        auto poster = resultPoster != nullptr ? resultPoster
                                              : std::function<void (std::function<void()>)> ([] (std::function<void()> delivery)
                                                                                              { juce::MessageManager::callAsync (std::move (delivery)); });
        // The raw pointer is just carried through the worker and is dereferenced in the delivery,
        // after the token has been locked.
        auto* view = this;
        runJob ([input, alive, poster, view] (const std::atomic<bool>& stop)
        {
            // Held by a shared pointer because std::function needs a copyable callable; the
            // delivery then moves the content out.
            auto result = std::make_shared<FingerprintCookResult> (runFingerprintJob (*input, stop));
            poster ([view, alive, result]
            {
                // The weak reference decides whether the view is still there.
                if (const auto token = alive.lock())
                    view->handleCookResult (std::move (*result));
            });
        });
    }

    void StyleFingerprintView::runJob (Job job)
    {
        // An injected runner takes the worker's place entirely and receives the same job.
        if (jobRunner != nullptr)
            jobRunner (std::move (job));
        else
            worker.add (std::move (job));
    }

    void StyleFingerprintView::handleCookResult (FingerprintCookResult result)
    {
        // Returns before touching the in-flight fields, which by now describe a newer job. If a
        // quick cook has ticket 5 and the full one 6, a late 5 is dropped.
        if (result.ticket != ticket)
            return;

        cooking = false;
        inFlightKey.clear();
        if (result.kind != kind)
            return;

        // The job filled in just its own kind, so this also empties the cooked data of the other
        // two.
        rhythmCooked = std::move (result.rhythm);
        chordCooked = std::move (result.chord);
        melodicCooked = std::move (result.melodic);
        shapes = std::move (result.figures);
        cookedStyle = result.styleId;

        const auto text = kind == 0 ? rhythmCooked.error : kind == 1 ? chordCooked.error : melodicCooked.error;
        // A partial result is drawn without becoming lastCookedKey, so poll() keeps counting
        // towards the full cook. A full result is recorded even when it failed, which keeps poll()
        // from retrying the same inputs over and over.
        if (! result.partial)
        {
            lastCookedKey = result.key;
            if (pendingKey == lastCookedKey)
                pendingKey.clear();
            setTooltip ("Abstract Impression\nWhat this style does, drawn from the generator itself; context menu to save it as SVG.");
            selkor::setHolds (*this, { text.isNotEmpty() ? text : result.summary }, {});
        }
        status = text;
        repaint();
    }

    //==============================================================================
    void StyleFingerprintView::relayout()
    {
        // Rebuilds the figures from the last cooked data at the present size and settings, on the
        // calling thread. When that kind has nothing cooked, as after an error or before the first
        // result, the shapes are cleared.
        if (kind == 0 && ! rhythmCooked.roles.empty())
            shapes = buildRhythmFigures (rhythmCooked, rhythmSettings, pictureWidth, pictureHeight);
        else if (kind == 1 && ! chordCooked.perStep.empty())
            shapes = chordFigures (chordCooked, chordSettings, pictureWidth, pictureHeight);
        else if (kind == 2 && ! melodicCooked.referenceLine.empty())
            shapes = melodicFigures (melodicCooked, melodicSettings, pictureWidth, pictureHeight);
        else
            shapes.clear();
        repaint();
    }

    void StyleFingerprintView::resized()
    {
        // At least 1, so the figure builders do not get an empty area before the view has a size.
        // The next cook takes its size from these fields too.
        pictureWidth = (float) std::max (1, getWidth());
        pictureHeight = (float) std::max (1, getHeight());
        relayout();
    }

    void StyleFingerprintView::paint (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xff222222).withAlpha (0.4f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

        // The text appears just when there is nothing to draw, so an existing picture stays
        // visible while its replacement is being cooked.
        if (shapes.empty())
        {
            g.setColour (juce::Colours::white.withAlpha (0.35f));
            g.setFont (11.0f);
            g.drawFittedText (cooking ? juce::String ("cooking") : status, getLocalBounds(), juce::Justification::centred, 2);
            return;
        }
        paintFingerprintShapes (g, shapes, getLocalBounds());
    }
}
