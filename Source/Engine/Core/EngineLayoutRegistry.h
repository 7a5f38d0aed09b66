#pragma once

#include "Selkor.h"

namespace selkor
{
    /** Compares the SelkorEngine layouts that the program's units were compiled with. The first
        registration is kept; each later one that differs is counted and reported to the
        framework logger (three lines), unless reports are silenced. Nothing is ever refused.

        The program keeps one registry for the whole process (registerEngineLayout); tests build
        their own. Any thread: every call takes the registry's lock. */
    class EngineLayoutRegistry
    {
    public:
        void registerLayout (const char* headerPath, const EngineLayout& layout);

        /** 1 plus the number of registrations that differed from the first; 0 before any. */
        int getRegistrationCount() const;

        /** The first registration's layout; all zero before any. */
        EngineLayout getFirstLayout() const;

        void setSilenced (bool shouldBeSilenced);

        /** The process-wide registry, created on first use. */
        static EngineLayoutRegistry& getInstance();

    private:
        static juce::String describe (const juce::String& headerPath, const EngineLayout& layout);

        juce::CriticalSection lock;
        bool silenced = false;
        int registrationCount = 0;
        bool seen = false;
        EngineLayout firstLayout;
        juce::String firstHeaderPath;
    };
}
