/*
 * Builds, lays out and paints the plugin's editor window and keeps the step grid at a usable size
 * while other parts come and go. The constructor wires the panels, toolbars and engine listeners,
 * and the destructor takes them off again. resized() is the centre: it slices the window into
 * rows, then asks a width ladder and a height ladder what must give way, and a changed answer runs
 * the whole pass again. Showing or hiding a part goes through a LayoutHold, so that the grid's
 * remembered size survives and the window grows or shrinks instead. The layout struct carries
 * these decisions between passes.
 */
#include "SelkorEditor.h"

#include "Gui/Lanes/DeviationLEDsPanel.h"
#include "Gui/MainPanel/MainPanel.h"
#include "Gui/MainPanel/MacroTarget.h"
#include "Gui/Steps/MelodicPanel.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/WindowPaint.h"
#include "Gui/Dock/VariantsPanel.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "SelkorPalette.h"
#include "SelkorProcessor.h"
#include "Standalone/LaunchOptions.h"

#include <climits>

namespace ids = selkor::ids;

namespace
{
    /** A stored size below one pixel (a damaged state) would leave an editor nobody can see. */
    int selkorEditorUsableExtent (int stored, int fallback)
    {
        return stored > 0 ? stored : fallback;
    }

    /** The process-wide instance in the slot: the live one, else a new one that the slot
        watches without keeping it alive. */
    template <typename Object, typename Make>
    std::shared_ptr<Object> selkorEditorSharedInstance (std::weak_ptr<Object>& slot, Make make)
    {
        // The lock is local to the template, and each caller passes a lambda of its own type, so
        // each kind of shared object gets its own lock. make() runs while it is held, and a
        // SpinLock cannot be taken twice by one thread, so make() must not ask for the same kind
        // again.
        static juce::SpinLock lock;
        const juce::SpinLock::ScopedLockType hold (lock);

        // Locking the weak pointer yields an owner in one step, so the object cannot die between
        // the test and the return.
        if (auto existing = slot.lock())
            return existing;

        auto created = make();
        slot = created;
        return created;
    }

    // Adds up what the first count levels of a rung give back. A count past the end takes the
    // whole list: from { 28, 34 }, one level gives 28, two or more give 62, and zero gives 0.
    int selkorEditorSumOfFirst (const std::vector<int>& steps, int count)
    {
        auto sum = 0;

        for (int i = 0; i < count && i < (int) steps.size(); ++i)
            sum += steps[(size_t) i];

        return sum;
    }

    // A rung missing from the solution reads as level 0, which the solvers below take to mean that
    // nothing of it is shed.
    int selkorEditorLevelIn (const std::vector<std::pair<juce::String, int>>& levels, const char* name)
    {
        for (const auto& [rungName, level] : levels)
            if (rungName == name)
                return level;

        return 0;
    }

    // Gives 1, 0 or -1, so two movements can be compared by direction alone: for -5 the tests
    // yield 0 - 1 = -1.
    int selkorEditorSign (int value) noexcept
    {
        return (value > 0) - (value < 0);
    }

    /** The user area, to whole pixels, of the display that holds the window; empty without one. */
    juce::Rectangle<int> selkorEditorUserAreaOf (const juce::Component& window)
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
        return display != nullptr ? display->userArea.getSmallestIntegerContainer() : juce::Rectangle<int>();
    }

    constexpr int selkorEditorTopRowHeight = 50;
    constexpr int selkorEditorBottomRowHeight = 42;
    constexpr int selkorEditorKeyboardHeight = 80;
    // These two bounds and the bar height below are used both by the stretchable layout and by
    // macroShownHeight() or the ladder, so a change here moves the drag limits and the computed
    // heights together.
    constexpr int selkorEditorMacroMinimum = 20;
    constexpr int selkorEditorMacroMaximum = 146;
    constexpr int selkorEditorMacroBarHeight = 5;
}

//==============================================================================
SelkorEditor::DefaultLookAndFeelInstaller::DefaultLookAndFeelInstaller (std::shared_ptr<selkor::LookAndFeel_V4> lookAndFeelToInstall)
    : installed (std::move (lookAndFeelToInstall))
{
    // The framework is handed a plain pointer here, so the shared ownership in installed is what
    // keeps the look-and-feel alive for as long as it is the default.
    juce::LookAndFeel::setDefaultLookAndFeel (installed.get());
}

SelkorEditor::DefaultLookAndFeelInstaller::~DefaultLookAndFeelInstaller()
{
    // The framework must stop pointing at it before the last owner lets it go.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

std::shared_ptr<selkor::LookAndFeel_V4> SelkorEditor::sharedLookAndFeel()
{
    static std::weak_ptr<selkor::LookAndFeel_V4> slot;
    return selkorEditorSharedInstance (slot, [] { return std::make_shared<selkor::LookAndFeel_V4>(); });
}

std::shared_ptr<selkor::SliderLookAndFeel_V4> SelkorEditor::sharedSliderLookAndFeel()
{
    static std::weak_ptr<selkor::SliderLookAndFeel_V4> slot;
    return selkorEditorSharedInstance (slot, [] { return std::make_shared<selkor::SliderLookAndFeel_V4>(); });
}

std::shared_ptr<SelkorEditor::DefaultLookAndFeelInstaller> SelkorEditor::sharedDefaultLookAndFeel()
{
    static std::weak_ptr<DefaultLookAndFeelInstaller> slot;
    // Taken before the installer is looked up, so the look-and-feel has an owner until a new
    // installer holds its own share. When an installer already exists, this extra share simply
    // ends with the function.
    auto lookAndFeelToInstall = sharedLookAndFeel();
    return selkorEditorSharedInstance (slot, [&] { return std::make_shared<DefaultLookAndFeelInstaller> (lookAndFeelToInstall); });
}

//==============================================================================
SelkorEditor::LayoutHold::LayoutHold (SelkorEditor& editorToHold, int sideToRestore)
    : editor (&editorToHold), side (sideToRestore)
{
    // While the count is above zero, resized() leaves the saved core size alone, so passes run
    // under the hold cannot overwrite the size that is to be restored.
    ++editorToHold.layout.holdCount;
}

// Ending a hold that was not released brings the grid back to its saved extent. The count drops
// after the restoring, not before, because the trial sizes tried there would otherwise be saved as
// the new target.
SelkorEditor::LayoutHold::~LayoutHold()
{
    if (! held || editor == nullptr)
        return;

    editor->restoreCoreExtent (side);
    --editor->layout.holdCount;
}

// Ends the hold without restoring anything, for callers that have resized the window themselves.
// Clearing held turns a second call, and the destructor, into no-ops, so the count falls once per
// hold.
void SelkorEditor::LayoutHold::releaseLayoutHold()
{
    if (held && editor != nullptr)
        --editor->layout.holdCount;

    held = false;
}

//==============================================================================
SelkorEditor::SelkorEditor (SelkorEngine& engineToShow)
    : juce::AudioProcessorEditor (engineToShow.processor),
      engine (engineToShow),
      lookAndFeel (sharedLookAndFeel()),
      sliderLookAndFeel (sharedSliderLookAndFeel()),
      defaultLookAndFeel (sharedDefaultLookAndFeel()),
      hoverBubbles (*this),
      body (engineToShow, *sliderLookAndFeel),
      macroPanel (engineToShow, *lookAndFeel),
      macroBar (&macroLayout, 1, false),
      keyboard (engineToShow.sentKeys().state),
      clipboard (engineToShow, *this),
      tutorialClicks (*this),
      contextCatcher (*this),
      flowStrip (engineToShow),
      bondTrackBand (engineToShow),
      topItems (engineToShow, *this),
      bottomItems (engineToShow, this)
{
    // 1-2: commands and listeners.
    membersLive = true;
    ++constructionDepth;
    setOpaque (true);
    setWantsKeyboardFocus (true);
    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);
    addKeyListener (commandManager.getKeyMappings());
    // The second argument asks for the mouse events of all nested children too, not just those on
    // the editor's own ground.
    addMouseListener (this, true);
    wireToolbarHooks();
    wireMainColumn();

    // 3: requests of the toolbars and the variants panel.
    topItems.addChangeListener (this);
    bottomItems.addChangeListener (this);
    body.variantsPanel().addChangeListener (this);

    // 4-5: the pager and the top row.
    topToolbar.addDefaultItems (topItems);
    topToolbar.setStyle (juce::Toolbar::iconsWithText);
    addAndMakeVisible (topToolbar);
    addAndMakeVisible (flowStrip);

    // 6-7: the ladders, then the bond track band.
    setUpHeightLadder();
    setUpWidthLadder();
    addChildComponent (bondTrackBand);

    // 8: hover help.
    auto* settings = engine.getApplicationProperties().getUserSettings();
    // Without a settings file, or without the key in it, the hover bubbles are on.
    Gui::HoverBubbleManager::setBubblesEnabled (settings == nullptr || settings->getBoolValue ("ui/hoverBubbles", true));
    wireFlowStrip();

    // 10: the bottom row.
    bottomToolbar.addDefaultItems (bottomItems);
    bottomToolbar.setStyle (juce::Toolbar::iconsWithText);
    refreshTransportControls();
    addAndMakeVisible (bottomToolbar);

    // 11: the engine's news.
    engine.undoManager.addChangeListener (this);
    engine.addChangeListener (this);
    engine.parameters.state.addListener (this);

    // 12-13: the macro panel with its bar.
    addAndMakeVisible (macroPanel);
    // The callbacks wired here capture a SafePointer, which turns null when the editor is deleted,
    // so a late call finds nothing to do instead of a dead object.
    macroPanel.onMacroTouched = [safe = juce::Component::SafePointer<SelkorEditor> (this)] (int macro, bool active, int kind)
    {
        if (safe != nullptr)
            safe->followMacroTarget (macro, active, kind);
    };
    macroPanel.laneColour = [safe = juce::Component::SafePointer<SelkorEditor> (this)] (int lane)
    {
        return safe != nullptr ? safe->getStepsPanel().colourForLane (lane) : selkor::palette::grey;
    };
    macroPanel.attachDragContainer (this);
    // A component gets a value line only if it is also a MacroTarget; the rest return an empty
    // string. The hook captures the engine rather than the editor.
    hoverBubbles.valueLineHook = [&engineToShow] (juce::Component& component)
    {
        if (auto* target = dynamic_cast<MacroTarget*> (&component))
            return describeMacroInfluence (engineToShow, target->targetKey(), {});
        return juce::String();
    };
    addAndMakeVisible (macroBar);

    if (settings != nullptr)
        macroPanelHeight = settings->getIntValue ("layout/macroPanelHeight", macroPanelHeight);

    // The three items are the panel, its drag bar and the body, in the order of the parts array in
    // layOutBody(). Positive sizes are pixels, while negative ones are shares of the whole: the
    // body asks for everything and accepts no less than a tenth.
    macroLayout.setItemLayout (0, selkorEditorMacroMinimum, selkorEditorMacroMaximum, macroPanelHeight);
    macroLayout.setItemLayout (1, selkorEditorMacroBarHeight, selkorEditorMacroBarHeight, selkorEditorMacroBarHeight);
    macroLayout.setItemLayout (2, -0.1, -1.0, -1.0);

    // 14-15: body, veil and keyboard.
    body.onPanelClosed = [safe = juce::Component::SafePointer<SelkorEditor> (this)] (const juce::String& name)
    {
        if (safe != nullptr)
            safe->closeSidePanel (name);
    };
    body.onPanelMenu = [safe = juce::Component::SafePointer<SelkorEditor> (this)]
                       (juce::Rectangle<int> area, juce::Component* content, selkor::menu::Trigger trigger)
    {
        if (safe != nullptr)
            safe->showSidepanelMenu (area, trigger, content);
    };
    addAndMakeVisible (body);
    addChildComponent (veil);
    addAndMakeVisible (keyboard);
    // A colour value of 0 marks a key without a colour of its own, and a note outside the table is
    // treated likewise, so the index is tested before the table is read.
    keyboard.getKeyboard().setNoteColourFunction ([&keys = engine.sentKeys()] (int note) -> std::optional<juce::Colour>
    {
        if (note < 0 || note >= (int) keys.keyColours.size() || keys.keyColours[(size_t) note] == 0)
            return std::nullopt;

        return juce::Colour (keys.keyColours[(size_t) note]);
    });

    // 16: the tour, its menu hook and the look-and-feel's reports.
    addChildComponent (tutorial);
    addMouseListener (&tutorialClicks, true);
    selkor::menu::setShowHook (Gui::explainMenuHook);
    // The line is passed as an argument to "%s", not as the format itself, so a percent sign
    // inside a report is printed as it stands. The sink is registered under this editor's address,
    // which the destructor uses to remove it.
    lookAndFeel->setLogSink (this, [] (const juce::String& line) { SelkorEngine::logMessage ("%s", line.toRawUTF8()); });

    // 17: the overlays, the catcher last and on top.
    addAndMakeVisible (toasts);
    addAndMakeVisible (contextCatcher);

    // 18-20: contents and size.
    refreshPanels();
    // Both stored sizes are copied before setSize(), because the layout it sets off ends in
    // saveWindowSize(), which writes the window's size back to the state. The copies also serve
    // the comparison further down.
    const auto& values = engine.cachedValues();
    const auto storedWidth = selkorEditorUsableExtent (loadCached (values.windowWidth), defaultWidth);
    const auto storedHeight = selkorEditorUsableExtent (loadCached (values.windowHeight), defaultHeight);
    setSize (storedWidth, storedHeight);
    setResizable (true, true);
    setResizeLimits (minimumEditorWidth(), minimumEditorHeight(), INT_MAX, INT_MAX);

    updateBondSurface();

    // The limits or the bond surface may have changed the size just set. The panels are then
    // refreshed and laid out once more for the size that really holds.
    if (getWidth() != storedWidth || getHeight() != storedHeight)
        relayout();

    // 21-22: menus draw their own shape; the timer.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00FFFFFF));
    startTimer (1000 / timerHz);

    // 23-26: the command line (standalone only) and first content.
    const auto arguments = engine.getCommandLineArguments();
    logCommandLinePaths (arguments);
    // Lowered before the command line files are dropped and the engine greets, so both steps run
    // with construction counted as finished.
    --constructionDepth;
    dropCommandLineFiles (arguments);
    engine.greetWithContent();
}

SelkorEditor::~SelkorEditor()
{
    // From here on the engine's calls find no editor, and leaving children no catcher to raise:
    // what follows takes this one apart.
    engine.editorClosing (*this);
    membersLive = false;
    stopTimer();

    // 1-2: reports, menus, mouse and keys. The menu hook is process-wide: the last editor takes
    // it away again when it is still the one the editors installed.
    lookAndFeel->clearLogSink (this);
    using MenuHookFunction = void (*) (juce::PopupMenu&, const juce::PopupMenu::Options&);
    // target() gives a pointer only when the hook holds exactly this type of function pointer. A
    // hook set as a lambda or another callable gives null and is left in place.
    const auto* installedHook = selkor::menu::getShowHook().target<MenuHookFunction>();

    // A use count of 1 means that no other editor shares the installer, so this is the last one.
    // While others remain, the hook has to stay, since it serves their menus too.
    if (defaultLookAndFeel.use_count() == 1 && installedHook != nullptr && *installedHook == &Gui::explainMenuHook)
        selkor::menu::setShowHook ({});

    removeMouseListener (&tutorialClicks);
    removeMouseListener (this);
    removeKeyListener (commandManager.getKeyMappings());

    // The key mappings were also attached to a window outside the editor. They belong to this
    // editor's command manager, so that window must let go of them before the manager is
    // destroyed.
    if (auto* window = keyWindow.get())
        window->removeKeyListener (commandManager.getKeyMappings());

    // 3: every broadcaster.
    engine.undoManager.removeChangeListener (this);
    engine.removeChangeListener (this);
    topItems.removeChangeListener (this);
    bottomItems.removeChangeListener (this);
    body.variantsPanel().removeChangeListener (this);
    engine.parameters.state.removeListener (this);

    // 4: toolbars drop their items before the factories go.
    topItems.forgetItems();
    topToolbar.clear();
    bottomToolbar.clear();

    // 5: owned windows.
    dialog.reset();
    bondBand.reset();
    bandAboutWindow.reset();
}

//==============================================================================
void SelkorEditor::logCommandLinePaths (const juce::StringArray& parameters)
{
    if (! engine.isStandalone())
        return;

    // The program itself opens the first ".slk" file named; here the paths are only logged.
    for (const auto& parameter : parameters)
        if (parameter.startsWithChar (juce::File::getSeparatorChar()))
            SelkorEngine::logMessage ("%s", ("Args: " + parameter).toRawUTF8());
}

void SelkorEditor::dropCommandLineFiles (const juce::StringArray& parameters)
{
    if (! engine.isStandalone())
        return;

    // Each path takes the same way as a file dropped with the mouse, one call per file, at
    // position 0, 0.
    for (const auto& file : commandLineFilesToDrop (parameters))
        filesDropped (juce::StringArray (file), 0, 0);
}

// Keeps the order of the command line and drops repeats by full path. If the files named are
// song.slk, a.mid and a.mid again, the result is the one path of a.mid. The extension test ignores
// case, so SONG.SLK is left out as well.
juce::StringArray SelkorEditor::commandLineFilesToDrop (const juce::StringArray& parameters)
{
    juce::StringArray files;

    forEachCommandLineFile (parameters, [&files] (const juce::File& file)
    {
        if (! file.hasFileExtension (".slk"))
            files.addIfNotAlreadyThere (file.getFullPathName());
    });

    return files;
}

//==============================================================================
void SelkorEditor::setUpHeightLadder()
{
    using Rung = Gui::LayoutLadder::Rung;
    const auto safe = juce::Component::SafePointer<SelkorEditor> (this);

    // A rung's callback answers with the pixels that each further level of shedding gives back, in
    // order; an empty list means it has nothing to give. The callbacks read the cached settings
    // when asked, so a changed view setting counts at the next solve without rebuilding the
    // ladder.
    heightLadder.add (Rung { "keyboard", 1, false, [safe] (int) -> std::vector<int>
    {
        if (safe == nullptr || loadCached (safe->engine.cachedValues().showKeyboard) == 0)
            return {};

        return { selkorEditorKeyboardHeight };
    } });

    heightLadder.add (Rung { "macros", 4, false, [safe] (int) -> std::vector<int>
    {
        if (safe == nullptr || loadCached (safe->engine.cachedValues().showMacros) == 0)
            return {};

        // The bar goes with the panel, so its 5 pixels count too: a panel of 60 offers 65. A panel
        // under 2 pixels high, for instance one not laid out yet, offers a nominal 6, so the rung
        // still has a step to shed.
        const auto height = safe->macroPanel.getHeight();
        return { height < 2 ? 6 : height + selkorEditorMacroBarHeight };
    } });

    heightLadder.add (Rung { "leds", 7, true, [safe] (int) -> std::vector<int>
    {
        if (safe == nullptr)
            return {};

        auto& steps = safe->getStepsPanel();
        // The grid's preferred height is asked for at row caps 0, 1 and 2, and the differences are
        // the steps. Heights of 300, 280 and 265 give { 20, 15 }. A difference of zero or less is
        // left out.
        const auto h0 = steps.preferredHeight (0), h1 = steps.preferredHeight (1), h2 = steps.preferredHeight (2);
        std::vector<int> result;

        if (h0 - h1 > 0)
            result.push_back (h0 - h1);

        if (h1 - h2 > 0)
            result.push_back (h1 - h2);

        return result;
    } });

    heightLadder.add (Rung { "flowStrip", 5, false, [safe] (int) -> std::vector<int>
    {
        if (safe == nullptr)
            return {};

        // The numbers must match the strip heights in resized(). The full strip is 62 high and
        // shrinks to the compact 34, giving 28, and then disappears, giving 34. A strip already
        // set to compact has just the second step.
        switch (loadCached (safe->engine.cachedValues().showFlowStrip))
        {
            case 0:  return {};
            case 2:  return { 34 };
            default: return { 28, 34 };
        }
    } });
}

void SelkorEditor::setUpWidthLadder()
{
    using Rung = Gui::LayoutLadder::Rung;
    const auto safe = juce::Component::SafePointer<SelkorEditor> (this);

    // The side panel's steps depend on the width of the body, so they are asked for as if the body
    // were wider by extra.
    widthLadder.add (Rung { "sidePanel", 2, false, [safe] (int extra) -> std::vector<int>
    {
        return safe != nullptr ? safe->body.heightSteps (safe->body.getWidth() + extra) : std::vector<int>();
    } });

    widthLadder.add (Rung { "gutter", 6, false, [safe] (int) -> std::vector<int>
    {
        if (safe == nullptr)
            return {};

        // The gutter has a width to give when either the editor or the gutter itself is switched
        // on.
        const auto& v = safe->engine.cachedValues();
        return loadCached (v.showEditor) != 0 || loadCached (v.showGutter) != 0 ? std::vector<int> { 140 } : std::vector<int>();
    } });

    widthLadder.add (Rung { "editor", 4, false, [safe] (int) -> std::vector<int>
    {
        if (safe == nullptr || loadCached (safe->engine.cachedValues().showEditor) == 0)
            return {};

        return { RightDockPanel::editorPanelsWidth };
    } });
}

//==============================================================================
int SelkorEditor::coreWidth()
{
    return getStepsPanel().getWidth();
}

int SelkorEditor::coreHeight()
{
    // The steps panel scales its aspect rows with its height, so the rows the height layout
    // has taken away are counted at their preferred height: shedding a row step then gives
    // the core exactly that step, as the ladder reckons it.
    auto& steps = getStepsPanel();
    const auto cap = steps.aspectRowCap();
    // With a cap of 1, preferred heights of 300 and 280 and a real height of 250, the core counts
    // as 250 + 20 = 270. With a cap of 0 the real height stands.
    return steps.getHeight() + (cap > 0 ? steps.preferredHeight (0) - steps.preferredHeight (cap) : 0);
}

int SelkorEditor::minimumEditorWidth()
{
    // The chip row above the grid must fit as well as one page of steps.
    return std::max (body.mainPanel().laneChipStrip().preferredLength(), getStepsPanel().stepsAreaWidth()) + 32;
}

int SelkorEditor::minimumEditorHeight() noexcept
{
    return Gui::StepsPanel::baseHeight() + 136;
}

// The wish is cut to what leaves 50 pixels for the rest, and to the maximum, but not below the
// minimum. A wish of 100 in 120 available pixels gives min (100, 70) = 70; in 60 it gives 20, as
// 60 - 50 falls short of the minimum.
int SelkorEditor::macroShownHeight (int availableHeight) const
{
    if (macroPanelHeight < selkorEditorMacroMinimum)
        return selkorEditorMacroMinimum;

    return std::min (macroPanelHeight, std::max (selkorEditorMacroMinimum, std::min (availableHeight - 50, selkorEditorMacroMaximum)));
}

void SelkorEditor::layOutTopRow (juce::Rectangle<int> area, int rowHeight)
{
    const auto inset = juce::jmax (0, topItems.logoMarkMargin (rowHeight));
    topToolbar.setBounds (area.withTrimmedLeft (std::min (inset, area.getWidth())));

    // The margin is asked for again because placing the toolbar can change it. One correction is
    // made rather than a loop, so two margins that call for each other cannot keep this going.
    const auto after = juce::jmax (0, topItems.logoMarkMargin (rowHeight));

    if (after != inset)
        topToolbar.setBounds (area.withTrimmedLeft (std::min (after, area.getWidth())));
}

juce::Rectangle<int> SelkorEditor::stepGridArea()
{
    auto& steps = getStepsPanel();

    // A grid that is not on screen still counts when it and the body are marked visible and it has
    // a width, as in a layout done before the window opens. Otherwise the area is empty.
    if (! steps.isShowing() && ! (steps.isVisible() && body.isVisible() && steps.getWidth() > 0))
        return {};

    // Rounded up so that the area does not cut into the lane column: a column ending at 99.2 makes
    // the area start at 100. The trim is capped at the panel's width, which leaves an empty area
    // rather than a negative one.
    const auto column = (int) std::ceil (steps.geometry().laneColumn);
    return getLocalArea (&steps, steps.getLocalBounds().withTrimmedLeft (std::min (column, steps.getWidth())));
}

void SelkorEditor::layOutBody (juce::Rectangle<int> area)
{
    const auto macrosShown = loadCached (engine.cachedValues().showMacros) != 0 && ! layout.macrosShed;

    if (macrosShown)
    {
        juce::Component* parts[] { &macroPanel, &macroBar, &body };
        macroLayout.layOutComponents (parts, 3, area.getX(), area.getY(), area.getWidth(), area.getHeight(), true, true);

        // Except while the bar is being dragged, the remembered height wins over what the
        // stretchable layout chose. During a drag the layout's own result stands, and
        // saveWindowSize() picks it up as the new wish.
        if (! macroBar.isMouseButtonDown() && macroPanelHeight != macroPanel.getHeight())
        {
            auto rest = area;
            const auto shown = std::min (macroShownHeight (area.getHeight()), rest.getHeight());
            macroPanel.setBounds (rest.removeFromTop (shown));
            macroBar.setBounds (rest.removeFromTop (std::min (selkorEditorMacroBarHeight, rest.getHeight())));
            body.setBounds (rest);

            // The stretchable layout gives the body its share first; a drag of the bar has to
            // start where the bar is drawn.
            macroLayout.setItemPosition (1, shown);
        }

        // Called outright because setBounds() does so only when the size changes, and the panel's
        // contents may need placing at an unchanged size.
        macroPanel.resized();
    }
    else
    {
        body.setBounds (area);
    }

    macroPanel.setVisible (macrosShown);
    macroBar.setVisible (macrosShown);
}

// Decides what to shed so that the grid reaches its preferred width. True means the decision
// changed and a full nested resized() has already run, so the caller must stop at once: its own
// rectangles are out of date.
bool SelkorEditor::solveWidthLadder()
{
    if (widthLadderGuard || coreWidth() <= 0)
        return false;

    const auto levels = widthLadder.solve (coreWidth() - widthLadder.taken(), getStepsPanel().preferredWidth());
    const auto steps = body.heightSteps (body.getWidth());
    const auto sideLevel = selkorEditorLevelIn (levels, "sidePanel");
    // Reaching the last step hides the side panel, while earlier levels narrow it. With steps {
    // 60, 200 }, level 1 shrinks it by 60, and level 2 hides it with a shrink of 0.
    const auto hidden = ! steps.empty() && sideLevel >= (int) steps.size();
    const auto shrink = hidden ? 0 : selkorEditorSumOfFirst (steps, sideLevel);
    const auto editorShed = selkorEditorLevelIn (levels, "editor") > 0;
    const auto gutterShed = selkorEditorLevelIn (levels, "gutter") > 0;

    // An unchanged answer ends here, so a settled layout costs no second pass.
    if (hidden == layout.sideHidden && shrink == layout.sideShrink && editorShed == layout.editorShed
        && gutterShed == engine.isGutterCollapsed())
        return false;

    layout.sideHidden = hidden;
    layout.sideShrink = shrink;
    layout.editorShed = editorShed;
    engine.setGutterCollapsed (gutterShed);

    // The nested pass finds the guard set and gets false from this method, so it carries on to the
    // end instead of solving again. The setter puts the flag back on return.
    const juce::ScopedValueSetter<bool> guard (widthLadderGuard, true);
    resized();
    return true;
}

// The counterpart for heights, with the same meaning of the returned value. It needs a grid that
// already has a height, so it does nothing before the first real layout.
bool SelkorEditor::solveHeightLadder()
{
    auto& steps = getStepsPanel();

    if (heightLadderGuard || steps.getHeight() <= 0)
        return false;

    const auto levels = heightLadder.solve (coreHeight() - heightLadder.taken(), steps.preferredHeight (0));
    const auto parked = selkorEditorLevelIn (levels, "keyboard") > 0;
    const auto shed = selkorEditorLevelIn (levels, "macros") > 0;
    const auto rowCap = std::min (2, selkorEditorLevelIn (levels, "leds"));
    const auto flow = selkorEditorLevelIn (levels, "flowStrip");

    if (parked == layout.keyboardParked && shed == layout.macrosShed && rowCap == steps.aspectRowCap()
        && flow == layout.flowLevel)
        return false;

    layout.keyboardParked = parked;
    layout.macrosShed = shed;
    layout.flowLevel = flow;

    // The guard is up before the row cap changes, so any layout which that call might set off
    // cannot start another solve.
    const juce::ScopedValueSetter<bool> guard (heightLadderGuard, true);
    steps.setAspectRowCap (rowCap);
    resized();
    return true;
}

void SelkorEditor::updateSizeLimits()
{
    if (sizeLimitsGuard || bondSurfaceActive)
        return;

    const juce::Point<int> minimum { minimumEditorWidth(), minimumEditorHeight() };

    // Limits are set again only when the minimum has really changed and both it and the editor
    // have a size. Remembering the new minimum beforehand, with the guard, stops the resize that
    // new limits can cause from coming round again.
    if (minimum == layout.lastMinimum || minimum.x <= 0 || minimum.y <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return;

    layout.lastMinimum = minimum;
    const juce::ScopedValueSetter<bool> guard (sizeLimitsGuard, true);
    auto maximumWidth = INT_MAX, maximumHeight = INT_MAX;

    if (auto* constrainer = getConstrainer())
    {
        // An existing maximum is kept but lifted to the minimum where needed: a maximum of 800
        // with a new minimum of 900 becomes 900.
        maximumWidth = std::max (minimum.x, constrainer->getMaximumWidth());
        maximumHeight = std::max (minimum.y, constrainer->getMaximumHeight());
    }

    setResizeLimits (minimum.x, minimum.y, maximumWidth, maximumHeight);
}

void SelkorEditor::resized()
{
    ++resizeCount;

    if (bondSurfaceActive)
    {
        layOutBondSurface();
        return;
    }

    auto& values = engine.cachedValues();
    auto& state = engine.parameters.state;

    // 2: one lane shown alone unless every lane shows.
    const auto aspects = loadCached (values.showAspects);
    const auto mono = loadCached (values.monoLane);
    const auto focus = loadCached (values.focusLane);

    // Unless the aspects setting is 2, one lane from 0 to 10 must be chosen. An unusable choice is
    // replaced by the focused lane, capped at 10, or by 7 when none has focus: focus 12 gives 10,
    // focus -1 gives 7. The null undo manager keeps this repair out of the undo history.
    if (aspects != 2 && (mono < 0 || mono > 10))
        state.setProperty (ids::monoLane, focus < 0 ? 7 : std::min (focus, 10), nullptr);
    else if (aspects == 2 && mono >= 0)
        state.setProperty (ids::monoLane, -1, nullptr);

    // 3-5: overlays over everything; the top row.
    toasts.setBounds (getLocalBounds());
    contextCatcher.setBounds (getLocalBounds());
    auto area = getLocalBounds().reduced (4);
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    // Limits each slice to the height that is left, so in a window that is too low the later rows
    // end up with no height instead of overlapping.
    const auto take = [&area] (int height) { return std::min (height, area.getHeight()); };

    layOutTopRow (area.removeFromTop (take (selkorEditorTopRowHeight)), selkorEditorTopRowHeight);
    area.removeFromTop (take (8));

    // 6-8: bond track band and flow strip.
    auto flowMode = loadCached (values.showFlowStrip);

    // Turns shed levels into a display mode: full goes to compact (2) and then to hidden (0),
    // while compact goes straight to hidden. This mirrors the steps listed by the flowStrip rung,
    // so both must change together.
    for (int level = 0; level < layout.flowLevel && flowMode != 0; ++level)
        flowMode = flowMode == 2 ? 0 : 2;

    flowStrip.setCompact (flowMode == 2);
    flowStrip.setVisible (flowMode != 0);

    const auto bandShown = engine.isBonded() && engine.bondTier() == 1;
    // The inset puts the toasts below the top rows: 4 of border, 50 of toolbar and 8 of gap make
    // 62, and the band adds 14. The strip adds its height and a gap of 8 further down, so band and
    // full strip come to 76 + 70 = 146.
    layout.toastInset = bandShown ? 76 : 62;
    bondTrackBand.setVisible (bandShown);

    if (bandShown)
    {
        bondTrackBand.refresh();
        bondTrackBand.setBounds (area.removeFromTop (take (14)));
    }

    if (flowMode != 0)
    {
        const auto compact = flowMode == 2;
        flowStrip.setBounds (area.removeFromTop (take (compact ? 34 : 62)));
        area.removeFromTop (take (8));
        layout.toastInset += compact ? 42 : 70;
    }

    toasts.setTopInset (layout.toastInset);

    // 9-10: bottom row and keyboard.
    bottomToolbar.setBounds (area.removeFromBottom (take (selkorEditorBottomRowHeight)));
    area.removeFromBottom (take (4));

    const auto keyboardShown = loadCached (values.showKeyboard) != 0 && ! layout.keyboardParked;

    if (keyboardShown)
        keyboard.setBounds (area.removeFromBottom (take (selkorEditorKeyboardHeight)));

    keyboard.setVisible (keyboardShown);

    // 11-15: body, then the ladders.
    layOutBody (area);

    if (solveWidthLadder())
        return;

    body.dockHidden = layout.sideHidden;
    body.dockShrink = layout.sideHidden ? 0 : std::max (0, layout.sideShrink);
    body.editorShed = layout.editorShed;
    // The dock fields above can change while the body's bounds stay the same, in which case
    // setBounds() would not have laid it out again. The veil is placed afterwards because it
    // covers the grid's final position.
    body.resized();
    veil.setBoundsIfChanged (stepGridArea());

    // Heights are solved after the width has settled, from the grid as the body has just placed
    // it. A change again means that the nested pass has done all that follows.
    if (solveHeightLadder())
        return;

    // 16-18: remember the core, limits, size.
    const juce::Point<int> size { getWidth(), getHeight() };

    // The core size is remembered only when the window itself has a new size and no hold is
    // active. A part appearing inside an unchanged window squeezes the grid, and saving that would
    // lose the size to go back to.
    if (layout.holdCount == 0 && size != layout.lastSize && size.x > 0 && size.y > 0)
    {
        layout.savedCoreHeight = coreHeight();
        layout.savedCoreWidth = coreWidth();
    }

    layout.lastSize = size;
    updateSizeLimits();
    saveWindowSize();
}

void SelkorEditor::childrenChanged()
{
    // membersLive guards the spans in which the catcher is not yet built or is being taken apart.
    // Raising it changes the child order and so calls this again, but it is then the last child
    // and the test stops there.
    if (membersLive && contextCatcher.getParentComponent() == this && getChildComponent (getNumChildComponents() - 1) != &contextCatcher)
        contextCatcher.toFront (false);
}

//==============================================================================
void SelkorEditor::saveWindowSize()
{
    // A layout pass before the window has its size (a panel relaying out while the constructor
    // runs) must not store a size of nothing.
    if (layout.restoreCount > 0 || bondSurfaceActive || getWidth() <= 0 || getHeight() <= 0)
        return;

    auto& state = engine.parameters.state;
    state.setProperty (ids::windowWidth, getWidth(), nullptr);
    state.setProperty (ids::windowHeight, getHeight(), nullptr);
    auto* settings = engine.getApplicationProperties().getUserSettings();

    if (settings != nullptr)
    {
        settings->setValue ("window/width", getWidth());
        settings->setValue ("window/height", getHeight());
    }

    // The panel's height becomes the user's wish only during a drag of the bar. A height squeezed
    // by a small window is not stored, so the panel returns to its wished height once there is
    // room.
    if (macroPanel.isVisible() && macroBar.isMouseButtonDown())
    {
        macroPanelHeight = macroPanel.getHeight();

        if (settings != nullptr)
            settings->setValue ("layout/macroPanelHeight", macroPanelHeight);
    }
}

// Sides are 0 top, 1 bottom, 2 left and 3 right; the opposite edge stays put at first. Growing the
// top by 50 from y 100 and height 400 gives y 50 and height 450. A grown rectangle is then moved
// into the display, and cut only as a last resort.
juce::Rectangle<int> SelkorEditor::growRectWithinDisplay (juce::Rectangle<int> bounds, int side, int delta,
                                                          juce::Rectangle<int> displayArea)
{
    const auto originalWidth = bounds.getWidth(), originalHeight = bounds.getHeight();
    auto r = bounds;

    if (side <= 1)
    {
        r.setHeight (std::max (0, r.getHeight() + delta));

        if (side == 0)
            r.setY (r.getY() - delta);
    }
    else
    {
        r.setWidth (std::max (0, r.getWidth() + delta));

        if (side == 2)
            r.setX (r.getX() - delta);
    }

    // A shrinking window, or one without a known display, is returned without being fitted.
    if (displayArea.isEmpty() || delta < 0)
        return r;

    if (r.getY() < displayArea.getY())
        r.setY (displayArea.getY());

    if (r.getX() < displayArea.getX())
        r.setX (displayArea.getX());

    // A window past the bottom is moved up, though not beyond the display's top. On a display of 0
    // to 1000, a window at y 500 grown to height 550 ends at 1050, so it moves to y 450.
    if (r.getBottom() > displayArea.getBottom())
        r.setY (std::max (displayArea.getY(), displayArea.getBottom() - r.getHeight()));

    if (r.getRight() > displayArea.getRight())
        r.setX (std::max (displayArea.getX(), displayArea.getRight() - r.getWidth()));

    // The cut never goes below the size the window had before, so one that was already larger than
    // the display does not shrink when asked to grow.
    const auto tallest = std::max (displayArea.getHeight(), originalHeight);
    const auto widest = std::max (displayArea.getWidth(), originalWidth);

    if (r.getHeight() > tallest)
        r = r.withY (displayArea.getY()).withHeight (tallest);

    if (r.getWidth() > widest)
        r = r.withX (displayArea.getX()).withWidth (widest);

    return r;
}

// The standalone program resizes its own top-level window; in a plugin the editor asks for a new
// size of itself.
juce::Component& SelkorEditor::windowToGrow()
{
    auto* top = getTopLevelComponent();
    return engine.isStandalone() && top != nullptr && top != this ? *top : *this;
}

void SelkorEditor::growWindow (int delta, int side)
{
    if (delta == 0)
        return;

    auto& window = windowToGrow();

    if (&window != this)
    {
        const auto userArea = selkorEditorUserAreaOf (window);
        window.setBounds (growRectWithinDisplay (window.getBounds(), side, delta, userArea));
        return;
    }

    const auto vertical = side <= 1;
    auto grown = getBounds().withSize (vertical ? getWidth() : std::max (0, getWidth() + delta),
                                       vertical ? std::max (0, getHeight() + delta) : getHeight());

    // setSize() does not consult the constrainer, so the wanted size is passed through it first.
    // The flags name the bottom or the right edge as the one being stretched.
    if (auto* constrainer = getConstrainer())
        constrainer->checkBounds (grown, getBounds(), {}, false, false, vertical, ! vertical);

    setSize (grown.getWidth(), grown.getHeight());
}

// Finds by trial how far the window must grow or shrink for the grid to have its saved extent,
// then makes that change on the given side. A saved extent that is zero or under the grid's
// minimum is not used, and the minimum is returned instead; otherwise the result is 0.
int SelkorEditor::restoreCoreExtent (int side)
{
    const auto vertical = side <= 1;
    auto& steps = getStepsPanel();
    const auto target = vertical ? layout.savedCoreHeight : layout.savedCoreWidth;
    const auto minimum = vertical ? steps.preferredHeight (2) : steps.preferredWidth();

    if (! (target >= minimum && target > 0))
        return minimum;

    resized();
    const auto startWidth = getWidth(), startHeight = getHeight();
    // While this count is up, saveWindowSize() stores nothing, so the trial sizes do not reach the
    // state or the settings.
    ++layout.restoreCount;

    const auto measure = [this, vertical] { return vertical ? coreHeight() : coreWidth() - body.dockShrink; };
    const auto sizeTo = [this] (int width, int height)
    {
        const auto before = getBounds();
        setSize (width, height);

        // Setting an unchanged size triggers no layout, so it is run by hand and the next
        // measurement is a fresh one.
        if (getBounds() == before)
            resized();
    };

    constexpr int passes = 4;
    auto total = 0, previousStep = 0, previousExtent = 0, diff = 0;

    for (int pass = 0; pass < passes; ++pass)
    {
        const auto extent = measure();
        diff = target - extent;

        if (diff == 0)
            break;

        auto step = diff;

        // From the second pass on, the step is scaled by how much the core followed the last one.
        // With target 400 and extent 360 the first step is 40; if the core reaches just 380, the
        // next is 40 * 20 / 20 = 40. A core that stood still or moved the other way gives no
        // usable ratio, so the plain difference is used.
        if (pass > 0 && previousStep != 0 && extent != previousExtent
            && selkorEditorSign (extent - previousExtent) == selkorEditorSign (previousStep))
        {
            const auto limit = 4 * std::abs (diff);
            step = juce::jlimit (-limit, limit, juce::roundToInt ((double) previousStep * diff / (double) (extent - previousExtent)));

            if (step == 0)
                step = diff;
        }

        total += step;
        previousStep = step;
        previousExtent = extent;
        sizeTo (vertical ? startWidth : startWidth + total, vertical ? startHeight + total : startHeight);
    }

    if (total == 0)
    {
        --layout.restoreCount;
        return 0;
    }

    // Measured; now grow on the side of the part that came or went.
    sizeTo (startWidth, startHeight);
    // Lowered before growWindow(), so that the final size, unlike the trial ones, is saved.
    --layout.restoreCount;

    if (diff != 0)
        SelkorEngine::logMessage ("restoreCoreExtent: did not settle in %d passes - moving %d px, the core stays %d px out",
                                  passes, total, diff);

    growWindow (total, side);
    return 0;
}

// Makes room for a part that has just been asked for by growing the window by what the ladder says
// is lacking. The layout runs first, so the ladder is asked with current sizes.
void SelkorEditor::revealRung (const juce::String& name, int side)
{
    const auto vertical = side <= 1;
    auto& ladder = vertical ? heightLadder : widthLadder;
    ladder.stamp (name);

    LayoutHold hold (*this, side);
    resized();

    auto& steps = getStepsPanel();
    const auto extent = vertical ? steps.getHeight() : steps.getWidth();

    if (extent > 0)
    {
        const auto core = vertical ? coreHeight() : coreWidth();
        const auto preferred = vertical ? steps.preferredHeight (0) : steps.preferredWidth();
        const auto growth = ladder.extentFor (name, core - ladder.taken(), preferred);

        if (growth > 0)
            growWindow (growth, side);
    }

    // Released by hand, because restoring the core on top of the growth just made would change the
    // window a second time.
    hold.releaseLayoutHold();
}

// Enlarges the window so that the editor panels, the dock, the macro panel and the keyboard fit
// together, and returns the bounds from before. Space the grid has beyond its preferred size is
// used first: a need of 300 with 100 spare grows by 300 - 100 + 8 = 208.
juce::Rectangle<int> SelkorEditor::growForTour()
{
    auto& window = windowToGrow();
    const auto before = window.getBounds();
    auto& steps = getStepsPanel();

    auto widthNeed = body.editorPanels().isVisible() && body.editorPanels().getWidth() > 0 ? 0 : RightDockPanel::editorPanelsWidth;

    if (! dockHasPanels() || layout.sideHidden)
        widthNeed += body.dockWidthFor (body.getWidth()) + RightDockPanel::resizerWidth;

    auto heightNeed = std::max (std::max (1, macroPanelHeight), std::max (1, macroPanel.preferredHeight (macroPanel.getWidth()))) + 5;

    if (macroPanel.isShowing() || macroPanel.isVisible())
        heightNeed = std::max (0, heightNeed - (macroPanel.getHeight() + 5));

    if (! keyboard.isVisible())
        heightNeed += selkorEditorKeyboardHeight;

    const auto spareWidth = steps.getWidth() > 0
                              ? steps.getWidth() - std::max (body.mainPanel().laneChipStrip().preferredLength(), steps.preferredWidth())
                              : 0;
    const auto spareHeight = steps.getHeight() > 0 ? steps.getHeight() - steps.preferredHeight (0) : 0;
    const auto growWidth = widthNeed > 0 ? std::max (0, widthNeed - spareWidth + 8) : 0;
    const auto growHeight = heightNeed > 0 ? std::max (0, heightNeed - spareHeight + 8) : 0;

    if (growWidth <= 0 && growHeight <= 0)
        return before;

    LayoutHold hold (*this, 1);

    if (&window != this)
    {
        const auto userArea = selkorEditorUserAreaOf (window);
        const auto wider = growRectWithinDisplay (window.getBounds(), 3, growWidth, userArea);
        window.setBounds (growRectWithinDisplay (wider, 1, growHeight, userArea));
    }
    else
    {
        auto grown = getBounds().withSize (std::max (0, getWidth() + growWidth), std::max (0, getHeight() + growHeight));

        if (auto* constrainer = getConstrainer())
            constrainer->checkBounds (grown, getBounds(), {}, false, false, growHeight > 0, growWidth > 0);

        setSize (grown.getWidth(), grown.getHeight());
    }

    hold.releaseLayoutHold();
    return before;
}

//==============================================================================
void SelkorEditor::setKeyboardShown (bool show, bool deferLayout)
{
    if ((loadCached (engine.cachedValues().showKeyboard) != 0) == show)
        return;

    // Placed after the early return, so a call that changes nothing leaves the window alone. The
    // hold ends with the method, after revealRung(), and brings the grid back to its saved height
    // by moving the window's bottom edge.
    LayoutHold hold (*this, 1);
    engine.undoManager.beginAction ("view-toggle-keyboard", show ? "on" : "off");
    engine.parameters.state.setProperty (ids::showKeyboard, show ? 1 : 0, &engine.undoManager);

    if (auto* settings = engine.getApplicationProperties().getUserSettings())
        settings->setValue ("show/keyboard", show);

    if (deferLayout)
    {
        refreshRequested = true;
    }
    else
    {
        refreshPanels();
        topItems.refreshViewItems();
        resized();
        repaint();
    }

    if (show)
        revealRung ("keyboard", 1);
    else
        heightLadder.forget ("keyboard");
}

// Three cases: a keyboard switched off is shown, a visible one is switched off, and a parked one,
// switched on but without room, is revealed by growing the window while its setting stays on.
void SelkorEditor::toggleKeyboard (bool deferLayout)
{
    if (loadCached (engine.cachedValues().showKeyboard) == 0)
    {
        setKeyboardShown (true, deferLayout);
        return;
    }

    if (! layout.keyboardParked)
    {
        setKeyboardShown (false, deferLayout);
        return;
    }

    revealRung ("keyboard", 1);

    if (deferLayout)
        refreshRequested = true;
    else
        resized();
}

bool SelkorEditor::isKeyboardParked() const
{
    return layout.keyboardParked && loadCached (engine.cachedValues().showKeyboard) != 0;
}

//==============================================================================
void SelkorEditor::paint (juce::Graphics& g)
{
    g.fillAll (selkor::palette::surfaceDark);
    // Paired with the end() call in paintOverChildren(), which JUCE runs after the children have
    // painted, so the two enclose one whole paint pass.
    Gui::WindowPaint::begin (*this);

    // Nothing between the editor's ground and the note grid paints: for the rest of this pass
    // the grid may keep a picture of itself drawn over the ground (taken back in paintOverChildren).
    auto& grid = body.stepsPanel().melodicGrid();
    // The point is the grid's top left corner in the editor's coordinates.
    grid.setGround (selkor::palette::surfaceDark, getLocalPoint (&grid, juce::Point<int>()));
}

// Fades from 0.9 at phase 0 through 0.225 at 0.5, and is cut to 0 once it would be 0.02 or less,
// from about phase 0.85. A negative phase means no pulse.
float SelkorEditor::generatePulseIntensity (float phase) noexcept
{
    if (phase < 0.0f)
        return 0.0f;

    const auto intensity = (1.0f - phase) * (1.0f - phase) * 0.9f;
    return intensity > 0.02f ? intensity : 0.0f;
}

void SelkorEditor::paintOverChildren (juce::Graphics& g)
{
    Gui::WindowPaint::end (*this);
    body.stepsPanel().melodicGrid().setGround ({});

    const auto area = bottomItems.generateButtonArea (this);
    const auto intensity = generatePulseIntensity (pulse);

    if (! area.isEmpty() && intensity > 0.0f)
    {
        const auto fill = bottomItems.generateButtonColours().fill.interpolatedWith (juce::Colours::white, 0.5f);
        g.setColour (fill.withAlpha (intensity));
        // The glow spreads while it fades: the margin around the button is 2 pixels at pulse 0 and
        // 30 at 0.5. Drawing it over the children lets it reach beyond the toolbar.
        g.fillRoundedRectangle (area.toFloat().expanded (pulse * 56.0f + 2.0f), 2.5f);
    }

    if (macroDrag.active)
    {
        const auto from = macroDrag.start + macroDrag.startOffset;
        juce::Path line;
        line.startNewSubPath (from);
        line.lineTo (macroDrag.end);
        const auto colour = macroWireColour (macroDrag, engine, macroPanel);
        g.setGradientFill (juce::ColourGradient (colour, from, colour.withAlpha (macroDrag.endAlpha), macroDrag.end, false));
        g.strokePath (line, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// The target id has the form lane:part and is matched in lower case. Without a colon, or with an
// unknown lane, the wire keeps the colour it was given.
juce::Colour SelkorEditor::macroWireColour (const MacroDragOverlay& wire, SelkorEngine& engineToAsk, const MacroPanel& panel)
{
    if (wire.targetId.isEmpty() || ! wire.targetId.containsChar (':'))
        return wire.colour;

    const auto prefix = wire.targetId.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    const auto suffix = wire.targetId.fromFirstOccurrenceOf (":", false, false).toLowerCase();
    const auto lane = engineToAsk.laneIndexOf (prefix);

    if (lane < 0)
        return wire.colour;

    auto setUp = true;

    if (const auto* record = engineToAsk.getAutomationLane (lane))
    {
        const auto type = loadCached (record->numbers[(size_t) AutomationLaneRecord::typeNumber]);
        const auto number = loadCached (record->numbers[(size_t) AutomationLaneRecord::destinationNumber]);
        // A lane counts as set up when its type is not 0 and it has a destination number, which
        // types 4 to 7 do not need. Type 2 with number -1 is drawn grey, type 5 with -1 in the
        // lane's colour. A lane without a record counts as set up.
        setUp = type != 0 && (number >= 0 || (type >= 4 && type <= 7));
    }

    const auto colour = setUp ? panel.laneColourFor (lane) : juce::Colour (0xFF808080);
    return suffix == "baseline" ? colour.brighter (0.4f) : colour;
}

//==============================================================================
void SelkorEditor::refreshPanels()
{
    macroPanel.syncFromState();
    auto& steps = getStepsPanel();
    steps.ensureShownAutomationLane (false);
    steps.refreshLaneEditors();
    auto& column = body.mainPanel();
    column.deviceControls().refresh();
    // New contents can need other positions at an unchanged size, so the layout is called directly
    // after the refresh here and for the lane parameters below.
    column.deviceControls().resized();
    column.laneParams().refreshRhythmTargets();
    column.laneParams().resized();
    body.variantsPanel().refresh();
    bottomToolbarFactory()->refreshVariantBox();
    // The bottom row's items of the shown sequencer (its scale, key and speed among them) follow
    // whatever changed the view: a view command, the tour, a loaded state.
    bottomToolbarFactory()->refreshForView();
    engine.requestEditorRepaint();
}

void SelkorEditor::wireMainColumn()
{
    const juce::Component::SafePointer<SelkorEditor> safe (this);
    auto& leds = body.mainPanel().laneParams().pageLedsRow();

    // The row reports presses through callbacks, and the page logic stays in the steps panel,
    // which is looked up again at each press.
    leds.onPagePress = [safe] (int page)
    {
        if (safe != nullptr)
            safe->getStepsPanel().showPage (page, true);
    };

    leds.onShiftPress = [safe] (int page)
    {
        if (safe != nullptr)
            safe->getStepsPanel().setPageCount (page);
    };

    leds.onContextPress = [safe] (int led)
    {
        if (safe != nullptr)
            safe->getStepsPanel().showPagerMenu (juce::Desktop::getMousePosition(), led);
    };

    // The veil opens the sections without changing what the user chose to keep open.
    onExpandDeviceSection = [safe] (const juce::String& sectionId)
    {
        if (safe != nullptr)
            safe->body.editorPanels().openSection (sectionId, false);
    };
}

// Contents come before the layout, because resized() reads preferred sizes from the panels and
// would otherwise work with old ones. It is called directly, as the window's size has not changed.
void SelkorEditor::relayout()
{
    refreshPanels();
    topItems.refreshViewItems();
    resized();
    engine.requestEditorRepaint();
}

void SelkorEditor::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    // paintOverChildren() draws the wire while this flag is set, so the repaint after clearing it
    // removes the last wire from the screen.
    macroDrag.active = false;
    repaint();
}
