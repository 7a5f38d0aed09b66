/*
 * Works the global and the per-instance settings dialogs the way a user would: open one on the
 * editor, choose combo box items, and answer with a button or a key. The outcome is then read from
 * the engine, the state tree and the settings file, and from whether the window has gone. The
 * settings file and the hover bubble switch outlive a single editor, so the fixture resets both
 * around each test. The modal helpers act on the topmost window, which means a dialog must be open
 * before they are used and answered before the next one is expected.
 */
#include "SelkorEditor.h"

#include "Gui/Overlays/HoverBubbleManager.h"
#include "SelkorIdentifiers.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/ModalAnswers.h"
#include "Support/OpenEditorFixture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    /** An open editor on its desktop over a fresh settings file; the hover switch is on again
        afterwards, and the file is gone, so no later case reads these choices. */
    class SelkorEditorPreferences : public OpenEditorFixture
    {
    protected:
        void SetUp() override
        {
            // The file goes before the base class sets up the editor, so nothing can read choices
            // left behind by an earlier test.
            SharedSettingsFile::remove();
            OpenEditorFixture::SetUp();
            editor->setVisible (true);
            // JUCE treats a component as showing only if it is visible and has a native window
            // behind it, so both calls are needed for the dialogs inside the editor to count as on
            // screen.
            editor->addToDesktop (0);
        }

        void TearDown() override
        {
            // The base class tears down first and the file is removed last, so anything written on
            // the way out disappears with it. The hover switch is static and would otherwise carry
            // an Off into the next test.
            OpenEditorFixture::TearDown();
            Gui::HoverBubbleManager::setBubblesEnabled (true);
            SharedSettingsFile::remove();
        }

        // Dereferences the pointer without a test, so it may be called only while a settings file
        // is open. The case that runs without one asks for the pointer directly.
        Service::SettingsFile& settings() { return *engine().getApplicationProperties().getUserSettings(); }

        /** The three keys the global dialog writes, as stored ("-" for a missing key). */
        juce::StringArray preferenceKeys()
        {
            juce::StringArray values;

            // The dash keeps a key that was never written apart from one stored as false, so a
            // comparison also notices keys that merely came into being.
            for (const auto* key : { "settings/global/macros", "settings/global/settings", "ui/hoverBubbles" })
                values.add (settings().containsKey (key) ? settings().getValue (key) : "-");

            return values;
        }

        /** The boxes of the open window: name, title (its label) and items, each "id=text". */
        static juce::StringArray boxesOf (juce::AlertWindow& window)
        {
            juce::StringArray boxes;

            // Boxes are listed in child order, so the expected lists fix their sequence too. A box
            // without a selection would show up as "selected 0", the id JUCE gives for none.
            for (auto* child : window.getChildren())
                if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                {
                    juce::StringArray items;

                    for (int i = 0; i < box->getNumItems(); ++i)
                        items.add (juce::String (box->getItemId (i)) + "=" + box->getItemText (i));

                    boxes.add (box->getName() + " | " + box->getTitle() + " | " + items.joinIntoString (",")
                               + " | selected " + juce::String (box->getSelectedId()));
                }

            return boxes;
        }

        /** The window's accessible message line: its title, ". ", then its message. */
        static juce::String messageLineOf (juce::AlertWindow& window)
        {
            // The first label among the children is taken as the message line, and a window
            // without a label gives an empty string.
            for (auto* child : window.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    return label->getText();

            return {};
        }
    };
}

TEST_F (SelkorEditorPreferences, TheGlobalDialogOffersItsThreeChoicesAsTheyStand)
{
    // The flags are set to different values, so a dialog that ignored them could not match: false
    // has to select id 1, and true id 2.
    engine().setGlobalMacros (false);
    engine().setGlobalSettings (true);
    editor->setHoverBubblesEnabled (true);

    // The main menu's "Settings..." is this command.
    ASSERT_TRUE (editor->getCommandManager().invokeDirectly (8257, false));
    auto* window = modal::topAlertWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (editor->getOpenAlert(), window);
    EXPECT_EQ (window->getParentComponent(), editor.get()) << "the dialog lives inside the editor";
    EXPECT_EQ (window->getName(), "Settings");
    EXPECT_EQ (messageLineOf (*window), "Settings. Please enter your preferences (these apply to every Selkor, open now or later)");
    EXPECT_EQ (boxesOf (*window), juce::StringArray ({
        "macros | Macros are | 1=per Preset/Pattern,2=Global | selected 1",
        "settings | Settings are | 1=per Preset,2=Global | selected 2",
        "hoverBubbles | Hover bubbles | 1=Off,2=On | selected 2",
    }));
    EXPECT_EQ (window->getComboBoxComponent ("hoverBubbles")->getTooltip(),
               "Hover bubbles\nOff, no control explains itself on hover, and a shortened label no longer shows its full text.");
    EXPECT_EQ (modal::buttonTexts (*window), juce::StringArray ({ "OK", "Cancel" }));
    saveSnapshot (*editor, "global");
}

TEST_F (SelkorEditorPreferences, OkAppliesTheChoicesAtOnceAndForTheNextInstance)
{
    // Each starting value is the opposite of what is chosen below, so every one of the three
    // results has to come from pressing OK.
    engine().setGlobalMacros (false);
    engine().setGlobalSettings (true);
    editor->setHoverBubblesEnabled (true);

    editor->showGlobalPreferences();
    auto* window = modal::topAlertWindow();
    ASSERT_NE (window, nullptr);
    // This pointer turns null when the window is deleted, which lets the deletion be checked
    // without touching the raw pointer again.
    juce::Component::SafePointer<juce::Component> shown (window);
    ASSERT_TRUE (modal::selectComboBoxItem (*window, "macros", 2));
    ASSERT_TRUE (modal::selectComboBoxItem (*window, "settings", 1));
    ASSERT_TRUE (modal::selectComboBoxItem (*window, "hoverBubbles", 1));
    saveSnapshot (*editor, "chosen");
    ASSERT_TRUE (modal::sendKey (juce::KeyPress (juce::KeyPress::returnKey)));

    EXPECT_EQ (shown, nullptr) << "the callback deletes the window";
    EXPECT_EQ (editor->getOpenAlert(), nullptr);
    EXPECT_TRUE (engine().globalMacros());
    EXPECT_FALSE (engine().globalSettings());
    EXPECT_FALSE (Gui::HoverBubbleManager::areBubblesEnabled());
    EXPECT_FALSE (editor->hoverBubblesEnabled());
    // Each fallback is the opposite of the expected value, so a key that was not written fails the
    // test instead of passing by default.
    EXPECT_TRUE (settings().getBoolValue ("settings/global/macros", false));
    EXPECT_FALSE (settings().getBoolValue ("settings/global/settings", true));
    EXPECT_FALSE (settings().getBoolValue ("ui/hoverBubbles", true));
    saveSnapshot (*editor, "closed");

    // Another instance started now reads the same choices.
    ASSERT_TRUE (engine().getApplicationProperties().saveIfNeeded());
    auto next = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_TRUE (next->getEngine().globalMacros());
    EXPECT_FALSE (next->getEngine().globalSettings());
}

TEST_F (SelkorEditorPreferences, CancelAndEscapeChangeNothingAndDeleteTheWindow)
{
    engine().setGlobalMacros (false);
    engine().setGlobalSettings (false);
    editor->setHoverBubblesEnabled (true);
    // Taken after the setters above, so whatever they stored is part of the comparison and only
    // the dialog can cause a difference.
    const auto before = preferenceKeys();

    struct Case { const char* name; std::function<bool()> dismiss; };
    const Case cases[] {
        { "Cancel", [] { return modal::pressButton ("Cancel"); } },
        { "Escape", [] { return modal::sendEscape(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor->showGlobalPreferences();
        auto* window = modal::topAlertWindow();
        ASSERT_NE (window, nullptr);
        juce::Component::SafePointer<juce::Component> shown (window);

        // Both flags are off and item 2 means Global, while the bubbles are on and item 1 means
        // Off. Accepting by mistake would therefore change all three values.
        for (const auto* box : { "macros", "settings" })
            ASSERT_TRUE (modal::selectComboBoxItem (*window, box, 2));

        ASSERT_TRUE (modal::selectComboBoxItem (*window, "hoverBubbles", 1));
        ASSERT_TRUE (c.dismiss());
        saveSnapshot (*editor, c.name);

        EXPECT_EQ (shown, nullptr);
        EXPECT_EQ (editor->getOpenAlert(), nullptr);
        EXPECT_FALSE (engine().globalMacros());
        EXPECT_FALSE (engine().globalSettings());
        EXPECT_TRUE (Gui::HoverBubbleManager::areBubblesEnabled());
        EXPECT_EQ (preferenceKeys(), before);
    }
}

TEST_F (SelkorEditorPreferences, NoDialogOpensOverAModalOrWithoutASettingsFile)
{
    // A second request while the dialog is up keeps the one window.
    editor->showGlobalPreferences();
    auto* first = modal::topAlertWindow();
    ASSERT_NE (first, nullptr);
    editor->showGlobalPreferences();
    editor->showInstancePreferences();
    EXPECT_EQ (modal::topAlertWindow(), first);
    // Comparing the top window alone would not reveal a second one beneath it, so the number of
    // modal components is checked as well.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    // The first dialog has to be answered here, or it would itself be the modal that blocks the
    // next step.
    ASSERT_TRUE (modal::answer (0));

    // An in-window modal is up.
    editor->showAboutWindow();
    ASSERT_TRUE (editor->isModalShown());
    editor->showGlobalPreferences();
    // The About window is modal but is not an alert, so a null open alert means the request was
    // turned down.
    EXPECT_EQ (editor->getOpenAlert(), nullptr);
    saveSnapshot (*editor, "overAbout");

    // No settings file.
    open (juce::AudioProcessor::wrapperType_VST3);
    // Closing drops the file in use, and the blank options leave nothing to open in its place. The
    // assertion confirms that the settings pointer is now null.
    engine().settings.closeFiles();
    engine().settings.setStorageParameters (juce::PropertiesFile::Options());
    ASSERT_EQ (engine().getApplicationProperties().getUserSettings(), nullptr);
    // With no file to consult, the hover bubbles count as enabled.
    EXPECT_TRUE (editor->hoverBubblesEnabled());
    editor->showGlobalPreferences();
    editor->showInstancePreferences();
    EXPECT_EQ (editor->getOpenAlert(), nullptr);
    EXPECT_EQ (modal::top(), nullptr);
}

TEST_F (SelkorEditorPreferences, TheInstanceDialogSetsTheIncomingChannelThenTheRouting)
{
    struct Case { bool global; int storedChannel; int selectedId; int pick; int channel; const char* title; const char* stored; };
    // Items have the channel plus one as their id: picking 17 stores 16, and picking 1 stores 0. A
    // stored -1 has no item of its own and is shown as id 1, Omni.
    const Case cases[] {
        { true, 3, 4, 17, 16, "Settings - Stored Globally", "globally" },
        { false, -1, 1, 1, 0, "Settings - Stored per Preset", "per preset" },
        { true, 0, 1, 2, 1, "Settings - Stored Globally", "globally" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title + juce::String (" from ") + juce::String (c.storedChannel));
        engine().setGlobalSettings (c.global);
        // The channel is written before the dialog opens, because the box takes its selection from
        // the state at that moment.
        state().setProperty (ids::channelInputNotes, c.storedChannel, nullptr);

        editor->showInstancePreferences();
        auto* window = modal::topAlertWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), c.title);
        EXPECT_EQ (messageLineOf (*window), juce::String (c.title) + ". Please enter your preferences. They are stored "
                                                + c.stored + ". (This behaviour can be changed in the Global Settings).");
        auto* box = window->getComboBoxComponent ("input/note/channel");
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getTitle(), "Incoming MIDI Note Channel");
        // Omni and the sixteen channels make 17 items. Unlike the receive menu of the flow strip,
        // this list has no entry for None.
        ASSERT_EQ (box->getNumItems(), 17);
        EXPECT_EQ (box->getItemText (0), "Omni");
        EXPECT_EQ (box->getItemText (16), "16");
        EXPECT_EQ (box->getItemId (16), 17);
        EXPECT_EQ (box->getSelectedId(), c.selectedId);

        if (c.storedChannel == 3)
            saveSnapshot (*editor, "instance");

        // A state without its routing values gets them back from the engine after the dialog.
        state().removeProperty (ids::baseAccent, nullptr);
        const auto undoSteps = engine().undoManager.getNumActionsInCurrentTransaction();
        ASSERT_TRUE (modal::selectComboBoxItem (*window, "input/note/channel", c.pick));
        ASSERT_TRUE (modal::pressButton ("OK"));

        EXPECT_EQ (editor->getOpenAlert(), nullptr);
        // The new channel has to arrive in the state, the cached value, the settings file and the
        // routing defaults. The file is expected to hold it in the per-preset case as well, not
        // only when settings are global.
        EXPECT_EQ ((int) state()[ids::channelInputNotes], c.channel);
        EXPECT_EQ (loadCached (engine().cachedValues().notesInputChannel), c.channel);
        EXPECT_EQ (settings().getIntValue ("settings/input/notes/channel", -99), c.channel);
        EXPECT_EQ (engine().routingDefaults().notesInputChannel, c.channel);
        EXPECT_TRUE (state().hasProperty (ids::baseAccent)) << "the routing settings were written";
        EXPECT_EQ (engine().undoManager.getNumActionsInCurrentTransaction(), undoSteps) << "no undo step";
    }

    // Cancel keeps the channel.
    editor->showInstancePreferences();
    ASSERT_NE (modal::topAlertWindow(), nullptr);
    // Id 9 would store channel 8. The last case above left channel 1, so finding 1 afterwards
    // shows that the selection was dropped.
    ASSERT_TRUE (modal::selectComboBoxItem (*modal::topAlertWindow(), "input/note/channel", 9));
    ASSERT_TRUE (modal::pressButton ("Cancel"));
    EXPECT_EQ ((int) state()[ids::channelInputNotes], 1);
    EXPECT_EQ (editor->getOpenAlert(), nullptr);
}
