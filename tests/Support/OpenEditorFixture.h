#pragma once

#include "SelkorEditor.h"
#include "SelkorProcessor.h"
#include "Support/ModalAnswers.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <memory>

namespace selkor::test
{
    /** An instance with its editor open, its timer stopped so that a test runs the ticks by hand
        (timerCallback); a plug-in unless reopened as another wrapper. Answers any modal left
        open with 0 and deletes the editor before its processor. */
    class OpenEditorFixture : public testing::Test
    {
    protected:
        void SetUp() override { open (juce::AudioProcessor::wrapperType_VST3); }

        void TearDown() override
        {
            while (modal::top() != nullptr && modal::answer (0))
                ;

            editor.reset();
            processor.reset();
        }

        void open (juce::AudioProcessor::WrapperType wrapper)
        {
            editor.reset();
            processor = makeProcessor (wrapper);
            ScopedWrapperType scope (wrapper);
            editor.reset (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
            ASSERT_NE (editor, nullptr);
            editor->stopTimer();
        }

        void ticks (int count)
        {
            for (int i = 0; i < count; ++i)
                editor->timerCallback();
        }

        SelkorEngine& engine() { return processor->getEngine(); }
        juce::ValueTree state() { return processor->getState(); }

        std::unique_ptr<SelkorProcessor> processor;
        std::unique_ptr<SelkorEditor> editor;
    };
}
