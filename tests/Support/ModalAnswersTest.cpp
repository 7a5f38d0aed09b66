/*
 * These tests open a modal question the way the program does and drive it with the modal helpers.
 * MacroQuestion owns the host and shows an alert window in it, and its callback stores the result
 * and the chosen combo box id, so a test can compare both after the answer. One test follows a
 * question from the listed buttons through the painted pixels to the result. The others cover
 * Escape, the two buttons, and answers that must be refused.
 */
#include "Engine/Core/SelkorEngineAlertWindow.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/ModalAnswers.h"

#include <gtest/gtest.h>

#include <optional>

namespace modal = selkor::test::modal;

namespace
{
    /** Stands in for the editor the question is asked in: a dark panel. */
    struct DarkHost final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff222222)); }
    };

    /** A question as the program asks one: the program's alert window inside a host, a combo box
        "macros", "OK" and "Cancel", shown modally with a callback that reads the choice back by
        the box's name. */
    struct MacroQuestion
    {
        // The callback captures this, so the fixture must stay where it is and outlive the window.
        // The last true hands the window to the modal manager, which deletes it once dismissed;
        // asked then turns null instead of dangling.
        MacroQuestion()
        {
            host.setSize (900, 480);
            auto* window = new SelkorEngine::AlertWindow ("Assign a macro", "Choose the macro knob that moves this lane.",
                                                          juce::MessageBoxIconType::QuestionIcon, &host);
            window->addComboBox ("macros", { "Macro 1", "Macro 2", "Macro 3" }, "Macro");
            selkor::addOkCancelButtons (*window);
            window->setCentrePosition (host.getLocalBounds().getCentre());
            asked = window;

            window->enterModalState (true, juce::ModalCallbackFunction::create ([this] (int r)
            {
                result = r;

                if (asked != nullptr)
                    chosenMacro = asked->getComboBoxComponent ("macros")->getSelectedId();
            }), true);
        }

        ~MacroQuestion()
        {
            // A question left open answers now, while the fixture its callback writes to lives.
            if (asked != nullptr)
            {
                // Leaving the modal state only queues the callback, so the message loop has to run
                // here. Otherwise the callback would arrive later and write to a destroyed
                // fixture.
                asked->exitModalState (0);
                selkor::test::runMessageLoopUntilIdle();
            }
        }

        DarkHost host;
        juce::Component::SafePointer<juce::AlertWindow> asked;
        // Empty means unanswered, which a plain int could not tell from the 0 that Cancel and
        // Escape give.
        std::optional<int> result;
        int chosenMacro = 0;
    };
}

TEST (ModalAnswers, ListsButtonsPicksAComboBoxItemByNameAndAnswers)
{
    MacroQuestion question;

    ASSERT_EQ (modal::top(), question.asked.getComponent());
    auto* window = modal::topAlertWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getPeer(), nullptr) << "an alert window given a host is a plain child of it";
    EXPECT_EQ (modal::buttonTexts (*window), juce::StringArray ({ "OK", "Cancel" }));

    // An unknown box name and a choice of 9 among three items are both refused. The check of the
    // text below shows that 2 is the item's id, counted from 1, and not its index.
    EXPECT_FALSE (modal::selectComboBoxItem (*window, "missing", 2));
    EXPECT_FALSE (modal::selectComboBoxItem (*window, "macros", 9));
    EXPECT_TRUE (modal::selectComboBoxItem (*window, "macros", 2));
    EXPECT_EQ (window->getComboBoxComponent ("macros")->getText(), "Macro 2");

    const auto image = selkor::test::snapshotOf (question.host);
    EXPECT_TRUE (selkor::test::saveSnapshot (question.host, "MacroQuestion").existsAsFile());

    // The window paints black inside a grey frame on the host's dark panel; its buttons are amber.
    const auto bounds = window->getBounds();
    // The host is 900 by 480 and the window sits at its centre, so a pixel near the corner shows
    // the bare host.
    EXPECT_EQ (selkor::test::pixelAt (image, 2, 2).getARGB(), 0xff222222u);
    EXPECT_GT (selkor::test::countPixelsNear (image, bounds, juce::Colour (0xff000000)), bounds.getWidth() * bounds.getHeight() / 2);
    EXPECT_GT (selkor::test::countPixelsNear (image, bounds, juce::Colour (0xff808080), 24), bounds.getWidth());

    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            SCOPED_TRACE (button->getButtonText());
            // A button's bounds are relative to the window, while the image is in host
            // coordinates. With the window at (250, 140), a button at (20, 100) is looked for at
            // (270, 240).
            const auto area = button->getBounds() + bounds.getPosition();
            EXPECT_GT (selkor::test::countPixelsNear (image, area, juce::Colour (0xffffb000), 60), 10);
        }

    EXPECT_FALSE (question.result.has_value()) << "nothing answers before the test does";
    // The callback has run and the window is deleted when this returns, so the raw window pointer
    // must not be used below.
    EXPECT_TRUE (modal::answer (1));
    EXPECT_EQ (question.result, 1);
    EXPECT_EQ (question.chosenMacro, 2);
    EXPECT_EQ (question.asked, nullptr) << "the modal manager deletes the window after its callback";
    EXPECT_EQ (modal::top(), nullptr);
}

TEST (ModalAnswers, EscapeAndTheButtonsGiveTheirResults)
{
    struct Case { const char* name; std::function<bool()> answer; int result; };

    for (const auto& c : { Case { "Escape", [] { return modal::sendEscape(); }, 0 },
                           Case { "OK", [] { return modal::pressButton ("OK"); }, 1 },
                           Case { "Cancel", [] { return modal::pressButton ("Cancel"); }, 0 } })
    {
        SCOPED_TRACE (c.name);
        // Answering deletes the window, so each case needs a question of its own.
        MacroQuestion question;

        EXPECT_TRUE (c.answer());
        // An empty result does not equal 0, so the Escape and Cancel cases also prove that the
        // callback ran.
        EXPECT_EQ (question.result, c.result);
        EXPECT_EQ (question.chosenMacro, 1) << "the box keeps its first item";
        EXPECT_EQ (modal::top(), nullptr);
    }
}

TEST (ModalAnswers, AnAnswerThatDoesNotApplyChangesNothing)
{
    // With nothing modal, the three ways of answering must report false instead of failing. This
    // relies on earlier tests having closed their questions.
    EXPECT_EQ (modal::top(), nullptr);
    EXPECT_FALSE (modal::answer (1));
    EXPECT_FALSE (modal::sendEscape());
    EXPECT_FALSE (modal::pressButton ("OK"));

    MacroQuestion question;
    EXPECT_FALSE (modal::pressButton ("Keep both"));

    for (auto* child : question.asked->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Cancel")
            button->setEnabled (false);

    EXPECT_FALSE (modal::pressButton ("Cancel"));

    // The question is still open here; the fixture's destructor closes it with 0.
    EXPECT_FALSE (question.result.has_value());
    EXPECT_EQ (modal::top(), question.asked.getComponent());
}
