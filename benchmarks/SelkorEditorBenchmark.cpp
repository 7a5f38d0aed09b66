#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

namespace
{
    /** Without a window manager the X server refuses some window properties; Xlib's default
        handler would end the run on that harmless error. The framework loads Xlib itself, so
        the handler is set through the library it loaded. */
    void ignoreXErrorsOfTheLoadedXlib()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
    }

    /** Paints the whole editor into a picture of its size, as its window's first paint would. */
    void paintSelkorEditorInto (SelkorEditor& editor, juce::Image& picture)
    {
        juce::Graphics g (picture);
        editor.paintEntireComponent (g, true);
    }

    /** The processor's editor on the desktop at a size that shows every part, taken off again
        at the end. */
    class ShownSelkorEditor
    {
    public:
        explicit ShownSelkorEditor (SelkorProcessor& processor) : owned (processor.createEditorIfNeeded())
        {
            editor().setSize (1400, 820);
            ignoreXErrorsOfTheLoadedXlib();
            editor().addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor().setVisible (true);
            editor().relayout();
        }

        ~ShownSelkorEditor() { editor().removeFromDesktop(); }

        SelkorEditor& editor() { return dynamic_cast<SelkorEditor&> (*owned); }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> owned;
    };
}

// Opening the window: the editor built by the engine, then its first paint, then closed again.
// Goal: 20 ms at most (Release), so that a host's window opens at once; everything the editor
// gains later counts against it.
static void editorOpensAndPaintsOnce (benchmark::State& state)
{
    // The engine inside is too large for a stack.
    auto processor = std::make_unique<SelkorProcessor>();
    juce::Image picture (juce::Image::ARGB, SelkorEditor::defaultWidth, SelkorEditor::defaultHeight, true);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        paintSelkorEditorInto (dynamic_cast<SelkorEditor&> (*editor), picture);
        benchmark::DoNotOptimize (picture.getPixelAt (0, 0));
    }
}
BENCHMARK (editorOpensAndPaintsOnce)->Unit (benchmark::kMillisecond);

// A full repaint of the window at its default size. Goal: 2 ms at most (Release), an eighth of
// a 60 Hz frame, leaving the frame to the panels that paint over it.
static void editorRepaintsWhole (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto& selkorEditor = dynamic_cast<SelkorEditor&> (*editor);
    juce::Image picture (juce::Image::ARGB, selkorEditor.getWidth(), selkorEditor.getHeight(), true);

    for (auto _ : state)
    {
        paintSelkorEditorInto (selkorEditor, picture);
        benchmark::DoNotOptimize (picture.getPixelAt (0, 0));
    }
}
BENCHMARK (editorRepaintsWhole)->Unit (benchmark::kMillisecond);

// One layout pass of the whole window at its default size, ladders included, as every resize
// step runs it. Goal: 1 ms at most (Release), so that dragging the corner stays smooth.
static void editorLaysOutOnce (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto& selkorEditor = dynamic_cast<SelkorEditor&> (*editor);

    for (auto _ : state)
    {
        selkorEditor.resized();
        benchmark::DoNotOptimize (selkorEditor.getResizeCount());
    }
}
BENCHMARK (editorLaysOutOnce)->Unit (benchmark::kMicrosecond);

// A corner drag: the window narrowed and heightened by a pixel at a time and back, so that
// the ladders shed and give back parts on the way. Goal: 2 ms per size at most (Release).
static void editorFollowsACornerDrag (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    int step = 0;

    for (auto _ : state)
    {
        const auto offset = step < 300 ? step : 600 - step;
        editor->setSize (SelkorEditor::defaultWidth - offset, SelkorEditor::defaultHeight - offset / 2);
        step = (step + 1) % 600;
    }
}
BENCHMARK (editorFollowsACornerDrag)->Unit (benchmark::kMicrosecond);

// Building the guided tour's plan on a full window, shown on the desktop so that every toolbar
// item and panel counts: each "Explain this" and each right press on a button builds one and
// throws it away. Goal: 1 ms at most (Release); measured 0.1 to 0.4 ms on a loaded machine.
static void editorBuildsTheTourPlan (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    ShownSelkorEditor shown (*processor);
    auto& selkorEditor = shown.editor();

    for (auto _ : state)
    {
        auto plan = selkorEditor.buildTutorialPlan();
        benchmark::DoNotOptimize (plan.steps.data());
    }

    state.counters["subSteps"] = [&selkorEditor]
    {
        double count = 0;
        for (const auto& step : selkorEditor.buildTutorialPlan().steps)
            count += (double) step.subSteps.size();
        return count;
    }();
}
BENCHMARK (editorBuildsTheTourPlan)->Unit (benchmark::kMicrosecond);

// What a context menu asks before it opens: whether the tour explains the component under the
// mouse (a plan built, searched and thrown away). Goal: 10 ms at most (Release), well inside
// what a click can wait; measured 2 to 5 ms, most of it the window system answering, for each step
// weighed, whether the window shows.
static void editorAnswersExplainThis (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    ShownSelkorEditor shown (*processor);
    auto& selkorEditor = shown.editor();
    auto& grid = selkorEditor.getStepsPanel();
    const auto centre = grid.localPointToGlobal (grid.getLocalBounds().getCentre());

    for (auto _ : state)
        benchmark::DoNotOptimize (selkorEditor.canExplain (grid, centre));

}
BENCHMARK (editorAnswersExplainThis)->Unit (benchmark::kMicrosecond);

// One tick of the editor's 60 Hz timer while nothing changes: stopped transport, no toast, no
// refresh asked for. Goal: 0.5 ms at most (Release), a thirtieth of a frame, since it runs on
// every frame whether or not anything moves.
static void editorTicksIdle (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();

    // The first-use tour would start on the sixtieth tick.
    if (auto* settings = processor->getEngine().getApplicationProperties().getUserSettings())
        settings->setValue ("show/tutorial", true);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto& selkorEditor = dynamic_cast<SelkorEditor&> (*editor);

    // Past the delayed first layout, so that every measured tick is an ordinary one.
    for (int tick = 0; tick < 70; ++tick)
        selkorEditor.timerCallback();

    for (auto _ : state)
        selkorEditor.timerCallback();
}
BENCHMARK (editorTicksIdle)->Unit (benchmark::kMicrosecond);
