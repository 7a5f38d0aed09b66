#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

// The generator panel's stops of the guided tour, across the three sequencers.
namespace Gui
{
    namespace
    {
        using GeneratorTourArea = std::function<juce::Rectangle<int> (AlgorithmicGeneratorPanel&)>;

        GeneratorTourArea generatorTourComponent (std::function<juce::Component& (AlgorithmicGeneratorPanel&)> part)
        {
            return [part] (AlgorithmicGeneratorPanel& panel)
            {
                auto& component = part (panel);
                return component.isVisible() ? component.getBounds() : juce::Rectangle<int>();
            };
        }

        GeneratorTourArea generatorTourRow (std::function<juce::Component& (AlgorithmicGeneratorPanel&)> label,
                                            std::function<juce::Component& (AlgorithmicGeneratorPanel&)> button)
        {
            return [label, button] (AlgorithmicGeneratorPanel& panel)
            {
                auto& shown = button (panel);
                return shown.isVisible() ? label (panel).getBounds().getUnion (shown.getBounds()) : juce::Rectangle<int>();
            };
        }
    }

    std::vector<TutorialOverlay::Step> AlgorithmicGeneratorPanel::tutorialSteps (std::function<void (View)> showView)
    {
        using P = AlgorithmicGeneratorPanel;
        const auto die = generatorTourComponent ([] (P& p) -> juce::Component& { return p.getValueDie(); });
        const auto engineRow = generatorTourRow ([] (P& p) -> juce::Component& { return p.getSourceLabel(); },
                                                 [] (P& p) -> juce::Component& { return p.getAlgorithmicButton(); });
        const auto styleRow = generatorTourRow ([] (P& p) -> juce::Component& { return p.getStyleLabel(); },
                                                [] (P& p) -> juce::Component& { return p.getStyleButton(); });
        const auto flavourRow = generatorTourRow ([] (P& p) -> juce::Component& { return p.getFlavourLabel(); },
                                                  [] (P& p) -> juce::Component& { return p.getFlavourButton(); });
        const auto sectionRow = generatorTourRow ([] (P& p) -> juce::Component& { return p.getSectionLabel(); },
                                                  [] (P& p) -> juce::Component& { return p.getSectionButton(); });
        const auto knobs = generatorTourComponent ([] (P& p) -> juce::Component& { return p.getKnobsViewport(); });
        const auto story = generatorTourComponent ([] (P& p) -> juce::Component& { return p.getStoryLabel(); });
        const auto impression = generatorTourComponent ([] (P& p) -> juce::Component& { return p.getFingerprintView(); });
        const GeneratorTourArea icons = [] (P& p) { return p.getSaveIcon().getBounds().getUnion (p.getReloadIcon().getBounds()); };

        struct Stop { const char* title; GeneratorTourArea area; View view; const char* body; };

        const Stop stops[] {
            { "The die", die, View::Chord,
              "The throw itself, and the largest thing in the panel because everything under it is only there to shape where it lands. One click generates the sequencer you are looking at - the progression, the groove or the line - and the die wears that sequencer's engine colour, the same face as the die in the bottom toolbar. It follows your eye: open the deviation editor and it becomes that lane's die, in the lane's own colour, and a line under it says so while the rest of this panel greys out - nothing here shapes that throw. In the automation view it rolls the lane values. Its context menu holds what a pattern throw reads: steps, temperature, trained or algorithmic, and whether the deviation lanes roll with it." },
            { "The engine", engineRow, View::Chord,
              "The die has two brains, and this switch picks one per sequencer. Trained learned from music and rolls from a training; Algorithmic was told how a genre works - a style, written as rules - and follows it. The lit half is the colour the toolbar die wears, so you always know which brain is about to roll. It is the same choice as the die's context menu." },
            { "Style", styleRow, View::Chord,
              "The genre the roll follows - Jazz, House, Psy, Folk and the rest. It is the same pick as the style button in the bottom toolbar, and picking one regenerates the progression at once from the same seed, so you hear the style change rather than a different bar." },
            { "Flavour", flavourRow, View::Chord,
              "A version the style ships with - Jazz has Cool and Bebop, House has Classic and Acid, Psy has Goa. Plain is the style with no flavour applied. This too re-rolls from the same seed." },
            { "The chord dials", knobs, View::Chord,
              "Eight dials that bend the style's own rules for the whole progression: flow, surprise, richness, sparseness, suspension, smoothness, natural and register. They do not edit the chords - stop turning and the progression re-rolls from its stored seed with the new character. Each is a macro target, so a macro can be dropped on it. The key the roll lands in is the instrument's key, in the bottom toolbar." },
            { "The roll's story", story, View::Chord,
              "In grey, the generator's own account of what it just wrote: the progression as numerals and chord names, and the substitutions, colour tones, bare fifths, inversions and locked blocks it put in. Honest rather than tidy - if it could not carry something, it says so." },
            { "The Abstract Impression", impression, View::Chord,
              "Not a step grid: a picture of what the style does, drawn by running the real generator many times over. On the chord side it is a wheel of fifths with the tonic at the top - a root the style uses is a disc, every root move a curve through the middle, halos for what is stacked on it, and the ribbon along the bottom is the progression in time. Turn a dial and watch it move." },
            { "Keep what you made", icons, View::Chord,
              "Four icons, always the same four, dimmed when they have nothing to bite on - hover one to read what it would do here. Moved the dials? The diskette keeps them as a user patch on top of the factory style; change the flavour or the rules too and it becomes a user style of its own, listed under the factory ones in every picker. The clock throws a patch away and returns to the factory file, the bin removes a user style, and the circle re-reads the style files from disk - for when you have been editing one in a text editor." },
            { "Now the rhythm sequencer", styleRow, View::Rhythm,
              "The panel follows the sequencer you are looking at. In the rhythm view it shows a rhythm style - Broken Beat, Dub Techno, UK Garage and some fifty more - whose written rules place every voice of the kit, and the die plays it whenever its context menu says Algorithmic (style). A style that asks for a voice your kit does not have says so in the story instead of quietly dropping it." },
            { "Section", sectionRow, View::Melodic,
              "Which section of the style's arrangement this phrase is - intro, groove, build, peak, breakdown - when the style carries a form. For a kit it decides which voices are in, when they enter and which events fire, such as a drop-out or an early re-entry; for a line it thins or fills the notes and applies that section's own knob settings; for chords it sets the knobs for the roll. Auto draws one at random, weighted by how long each section normally runs; the default is the style's home section." },
            { "The rhythm knobs", knobs, View::Rhythm,
              "Density, syncopation, surface, accent, looseness, polymeter, mutation and fill. A knob this style has no use for is greyed out - that is not a fault, a style that never places a polymetric voice has nothing for polymeter to move. Mutation and fill only have a job once the phrase is longer than one bar: they write the variation into the bars after the first." },
            { "The rhythm Impression", impression, View::Rhythm,
              "The same picture, drawn for drums: triangles standing on the horizon are the skeleton voices, waves above it the surface voices, arcs under it the silences. Straight edges mean quantised, curves mean swung, and colour is timing - cool for early, amber dead on the grid, warm for late. Saturation is certainty, and the one ringed burst is where those runs disagree most." },
            { "And the melodic sequencer", styleRow, View::Melodic,
              "In the melodic view the style is a line grammar - the Acid 303, Sub Pedal, Roller and Bruk basses, the Bruk lead - written against the chord sequencer's harmony and the rhythm sequencer's kick, so the same style comes out differently under a different progression or a different drum part. One roll writes phrases A and B together, which is why the die turns B blue here." },
            { "The melodic knobs", knobs, View::Melodic,
              "Density, syncopation, range, motion, repetition, surprise, coupling and glide. Coupling is how closely a bass sits on the kick, or how firmly a lead leaves the backbeat exposed; glide writes slides on the leaps and scoops into a phrase; repetition is how faithfully the later bars repeat the first. Greyed means this style does not read it." },
            { "The melodic story", story, View::Melodic,
              "Counts what it wrote: the attacks and held notes, the glides and scoops, the octave jumps, which bars were re-rolled rather than repeated, and how many attacks landed on the kick. If there was no chord under it, or no drums to couple to, it says that too." },
            { "The melodic Impression", impression, View::Melodic,
              "A line in its field: the rails are the scale's degrees, the thread is the line itself attack to attack, the beads are the attacks, the blue ghost behind it is phrase B, and the tether along the bottom is the kick with a tick from every attack that lands on it - coupling, drawn." },
        };

        std::vector<TutorialOverlay::Step> steps;
        juce::Component::SafePointer<AlgorithmicGeneratorPanel> safe (this);

        for (const auto& stop : stops)
        {
            TutorialOverlay::Step step;
            step.target = this;
            step.title = stop.title;
            step.body = stop.body;
            step.area = [safe, area = stop.area]
            {
                return safe != nullptr ? area (*safe) : juce::Rectangle<int>();
            };
            step.onShow = [safe, showView, view = stop.view]
            {
                if (showView)
                    showView (view);

                if (safe != nullptr)
                    safe->refresh();
            };
            steps.push_back (std::move (step));
        }

        return steps;
    }
}
