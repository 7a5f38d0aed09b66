#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

/** Program-wide constants shared by every unit. Every constant exists once for the
    whole program (C++17 inline variables), is built during static initialisation in declaration
    order and never changes. Including this header gives all of them; the bigger tables live in
    the small headers included at the end. */
class SelkorEngine;

namespace selkor
{
    inline constexpr const char* productName = "Selkor";
    inline constexpr const char* companyName = "Ulmora";
    inline constexpr const char* versionString = "2.0.0";

    /** The online manual, opened in the system's browser at the heading the manual panel shows,
        and the name of the site it is on. https only. */
    inline constexpr const char* onlineManualAddress = "https://ulmora.com/selkor/manual/";
    inline constexpr const char* onlineManualSiteName = "ulmora.com";

    /** The layout version of the state tree this build reads and writes ("schemaVersion"). */
    inline constexpr int stateSchemaVersion = 19;

    /** Pitch-class names from C upwards, with sharps; index = MIDI note mod 12.
        Plain C strings so that real-time code can name notes without allocating. */
    inline constexpr std::array<const char*, 12> noteNames { "C", "C#", "D", "D#", "E", "F",
                                                             "F#", "G", "G#", "A", "A#", "B" };

    /** Type of the root node of the saved state. */
    inline const juce::Identifier stateType { "Selkor" };

    /** The memory layout of SelkorEngine as one unit compiled it: the engine's size and the
        offsets of its parameter tree state and variant manager members, in bytes. Units that
        were compiled against different versions of the engine disagree here. */
    struct EngineLayout
    {
        std::int64_t engineSize = 0;
        std::int64_t parameterStateOffset = 0;
        std::int64_t variantManagerOffset = 0;

        friend constexpr bool operator== (const EngineLayout& a, const EngineLayout& b) noexcept
        {
            return a.engineSize == b.engineSize && a.parameterStateOffset == b.parameterStateOffset
                && a.variantManagerOffset == b.variantManagerOffset;
        }

        friend constexpr bool operator!= (const EngineLayout& a, const EngineLayout& b) noexcept { return ! (a == b); }
    };

    /** Registers one unit's engine layout with the path of this header as that unit included it
        (the registry keeps the first registration and reports any later one that differs; none
        is refused). Every unit that includes this header calls it once during static
        initialisation, through the registration at the end of this file. */
    void registerEngineLayout (const char* headerPath, const EngineLayout& layout);

    /** The folder of the read-only resources (factory styles, models, the device database, the
        manual): the installed folder, the common application data folder's
        "Ulmora/Selkor/Resources" (/opt/Ulmora/Selkor/Resources), when it exists; otherwise the
        "Resources" folder the build puts beside the running binary. Any thread. */
    juce::File resourcesFolder();

    /** The same choice between a given installed folder and the folder beside a given binary:
        the installed folder when it is a folder; else "Resources" beside the binary, or, for a
        binary inside a bundle ("Contents/<platform>/binary"), the bundle's "Contents/Resources". */
    juce::File resourcesFolder (const juce::File& installedFolder, const juce::File& runningBinary);

    /** Opens a file of the resources folder for reading; null when it cannot be opened. */
    std::unique_ptr<juce::InputStream> openResource (const juce::String& relativeName);

    /** The process-wide layout registry: 1 plus the number of registrations that differed from
        the first, the first registration's layout, and the switch that keeps mismatches out of
        the log. Nothing in the program calls them; they are for checks and tests. */
    int engineLayoutRegistrationCount();
    EngineLayout firstEngineLayout();
    void silenceEngineLayoutMismatch (bool shouldBeSilenced);

    /** A picture of the die: entry index mod 24 of diceIcons, entry 0 for a negative index.
        Any thread. */
    const char* diceFace (int index) noexcept;

    /** Moves the cursor to the next of the 24 pictures (after 23 comes 0) and returns it; the
        dice buttons step through them to show a roll. */
    const char* nextDiceFace (int& cursor) noexcept;

    /** A drawable of SVG text; an empty drawable, which draws nothing, for no text or text
        that is not SVG, so callers always have something to draw. The text is NUL-terminated,
        or a juce::String (an embedded resource is sized, not terminated). Message thread. */
    std::unique_ptr<juce::Drawable> makeIconDrawable (const char* svgText);
    std::unique_ptr<juce::Drawable> makeIconDrawable (const juce::String& svgText);

    /** The same with the icon's black replaced by colour and, unless secondColour is fully
        transparent black (0x00000000), its grey (0xff808080) by secondColour: icons are drawn
        black with grey secondary parts for this. */
    std::unique_ptr<juce::Drawable> makeTintedIconDrawable (const char* svgText, juce::Colour colour,
                                                            juce::Colour secondColour);
    std::unique_ptr<juce::Drawable> makeTintedIconDrawable (const juce::String& svgText, juce::Colour colour,
                                                            juce::Colour secondColour);
}

#include "SelkorIdentifiers.h"
#include "SelkorPalette.h"
#include "SelkorScales.h"
#include "SelkorDiceIcons.h"

// Every unit that includes this header must see the whole engine, so that the layout it
// registers is the one it was compiled with. Headers of the engine's members therefore never
// include this file (they include the JUCE modules and the small constant headers they need):
// one that did would be included again, unfinished, while the engine is being declared.
#include "SelkorEngine.h"

namespace selkor
{
    namespace
    {
        /** One unit's registration. A template in an unnamed namespace, so every unit gets its
            own copy, computed from its own view of the engine, and so it is instantiated at the
            end of the unit, where the engine is complete even when the unit began with the
            engine's own header. */
        template <typename Engine>
        struct EngineLayoutRegistration
        {
            static EngineLayout compiledLayout() noexcept
            {
                // The engine is not standard-layout; GCC and Clang still give the true offsets.
                JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Winvalid-offsetof")
                return { (std::int64_t) sizeof (Engine),
                         (std::int64_t) offsetof (Engine, parameters),
                         (std::int64_t) offsetof (Engine, variants) };
                JUCE_END_IGNORE_WARNINGS_GCC_LIKE
            }

            static inline const bool registered = (registerEngineLayout (__FILE__, compiledLayout()), true);
        };

        [[maybe_unused]] inline const bool* const engineLayoutRegistered = &EngineLayoutRegistration<SelkorEngine>::registered;
    }
}
