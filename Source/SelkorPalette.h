#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colour palette. Include "Selkor.h" rather than this file.

    Derived entries are computed once, during static initialisation, from the entries they name
    with juce::Colour's darker, brighter, withAlpha and fromHSL; the ARGB value each must give
    is noted beside it and is binding (the tests check them). The editor also uses the
    framework's named colours (juce::Colours) directly. */
namespace selkor::palette
{
    // Plain entries, in ARGB.
    inline const juce::Colour accent { 0xFFFFB000 };
    inline const juce::Colour automation { 0xFF9C27B0 };
    inline const juce::Colour chord { 0xFFA563F0 };
    inline const juce::Colour chordDeviation { 0xFFD07BE0 };
    inline const juce::Colour provenance { 0xFFFF6EC7 };
    inline const juce::Colour pink { 0xFFFF6EC7 };
    inline const juce::Colour menuRed { 0xFFFF4D4D };
    inline const juce::Colour menuOutline { 0xFF6F5416 };
    inline const juce::Colour negative { 0xFFFF0000 };
    inline const juce::Colour noteBlue { 0xFF1414FF };
    inline const juce::Colour softBlue { 0xFF6C6CFF };
    inline const juce::Colour inputAmber { 0xFFFFB000 };
    inline const juce::Colour keyboardHover { 0x99FFC74C };   // the accent 30 % towards white, at alpha 0.6
    inline const juce::Colour logo { 0xFFB4B6BA };
    inline const juce::Colour ledOff { 0xFF333333 };
    inline const juce::Colour knobBody { 0xFF555555 };
    inline const juce::Colour outline { 0xFF444444 };
    inline const juce::Colour outlineLight { 0xFF777777 };
    inline const juce::Colour playhead { 0xFFFFFFFF };
    inline const juce::Colour recess { 0xFF333333 };
    inline const juce::Colour separator { 0xFF000000 };
    inline const juce::Colour inactive { 0xFF808080 };
    inline const juce::Colour surface { 0xFF000000 };
    inline const juce::Colour surfaceRaised { 0xFF222222 };
    inline const juce::Colour surfaceDeep { 0xFF222222 };
    inline const juce::Colour surfaceChip { 0xFF262626 };
    inline const juce::Colour surfaceDark { 0xFF1A1A1A };
    inline const juce::Colour textDim { 0xFF9A9A9A };
    inline const juce::Colour listRowSelected { 0xFF2A2A2A };
    inline const juce::Colour textError { 0xFFFF3B3B };
    inline const juce::Colour textFaint { 0xFF898989 };
    inline const juce::Colour textLink { 0xFF6C6CFF };
    inline const juce::Colour textMuted { 0xFF808080 };
    inline const juce::Colour textOnLight { 0xFF000000 };
    inline const juce::Colour textPrimary { 0xFFFFFFFF };
    inline const juce::Colour toolbarIcon { 0xFFEEEEEE };
    inline const juce::Colour favouriteIcon { 0xFF444444 };        // a bar icon in its first favourite look
    inline const juce::Colour favouriteIconHover { 0xFF808080 };   // the same under the mouse
    inline const juce::Colour darkGrey { 0xFF555555 };
    inline const juce::Colour darkViolet { 0xFF9400D3 };
    inline const juce::Colour black { 0xFF000000 };
    inline const juce::Colour blue { 0xFF0000FF };
    inline const juce::Colour cyan { 0xFF00FFFF };
    inline const juce::Colour green { 0xFF008000 };
    inline const juce::Colour grey { 0xFF808080 };
    inline const juce::Colour lightGrey { 0xFFD3D3D3 };
    inline const juce::Colour lime { 0xFF00FF00 };
    inline const juce::Colour limeGreen { 0xFF32CD32 };
    inline const juce::Colour magenta { 0xFFFF00FF };
    inline const juce::Colour orange { 0xFFFFA500 };
    inline const juce::Colour orangeRed { 0xFFFF4500 };
    inline const juce::Colour purple { 0xFF800080 };
    inline const juce::Colour red { 0xFFFF0000 };
    inline const juce::Colour violet { 0xFFEE82EE };
    inline const juce::Colour white { 0xFFFFFFFF };
    inline const juce::Colour yellow { 0xFFFFFF00 };
    inline const juce::Colour transparentBlack { 0x00000000 };
    inline const juce::Colour transparentWhite { 0x00FFFFFF };

    // Derived entries (declared after the entries they use, so they are built after them).
    inline const juce::Colour rhythm = juce::Colour::fromHSL (125.0f / 360.0f, 1.0f, 0.5f, 1.0f);   // 0xFF00FF15
    inline const juce::Colour rhythmDark = juce::Colour::fromHSL (0.3472222f, 0.82f, 0.316f, 1.0f);  // 0xFF0F931A
    inline const juce::Colour knobHighlight = lightGrey.brighter (0.4f);                              // 0xFFDFDFDF
    inline const juce::Colour knobShadow = knobBody.darker (0.4f).darker (0.4f);                      // 0xFF2A2A2A
    inline const juce::Colour fogGrey = grey.darker (2.0f);                                           // 0xFF2A2A2A
    inline const juce::Colour overlayShade = knobBody.darker (0.9f);                                  // 0xFF2C2C2C
    inline const juce::Colour placeholderWash = white.withAlpha (0.035f);                             // 0x09FFFFFF
    inline const juce::Colour keyboardLineA = red.brighter (0.4f);                                    // 0xFFFF4848
    inline const juce::Colour keyboardLineB = blue.brighter (0.4f);                                   // 0xFF4848FF
    inline const juce::Colour keyboardOtherChannel = grey.darker (0.4f);                              // 0xFF5B5B5B
    inline const juce::Colour keyboardRhythm = juce::Colour (0.3472222f, 0.82f, 0.316f, 1.0f);        // 0xFF0F5114
}
