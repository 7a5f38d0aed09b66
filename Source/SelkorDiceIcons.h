/*
 * Holds the die artwork as one compile-time table of text, with no functions and no state that
 * changes at run time. The 24 entries are the orientations of one physical die: six top faces
 * times four quarter turns about the vertical axis. Opposite faces add up to 7, so a top face and
 * its opposite never share a picture. An entry's position is its only key, so code that picks a
 * picture depends on the order of the entries, and reordering them changes which die is shown
 * without any compile error.
 */
#pragma once

#include <array>

/** The 24 pictures of the die: SVG documents compiled into the program, each a die seen from
    above at an angle with its top, left and right faces, drawn on the dice buttons. Include
    "Selkor.h" rather than this file.

    Entry 4 x (t - 1) is the first view with top face t, so entries 0, 4, 8, 12, 16 and 20 show
    top faces 1 to 6. The die lookups (diceFace, nextDiceFace) index this table; nothing else
    keeps a copy. Each document: the outline path (a rounded hexagon), then per face (top,
    left, right) a comment naming the face and its count and one ellipse per pip; left-face
    pips are turned by 60 degrees, right-face pips by -60. */
namespace selkor
{
    // Within each group of four the right face rises: entry 13 is in group 13 / 4 = 3, so top 4,
    // and 13 % 4 = 1 takes the second of the right faces 1, 2, 5, 6, giving right 2. Keep the svg
    // delimiter, as the )" after each rotate would end a plain raw string. The XML declaration
    // must directly follow the opening parenthesis, with no line break before it. A lost comma
    // joins two documents and leaves the last entry null, still compiling. To move a side pip,
    // change its centre in both the ellipse and its rotate.
    inline constexpr std::array<const char*, 24> diceIcons {
        // 0: top 1, left 4, right 2
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 1 -->
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 4 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 2 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 1: top 1, left 2, right 3
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 1 -->
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 2 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 3 -->
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
</svg>
)svg",
        // 2: top 1, left 5, right 4
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 1 -->
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 5 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 4 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 3: top 1, left 3, right 5
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 1 -->
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 3 -->
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <!-- Right: 5 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 4: top 2, left 3, right 1
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 2 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 3 -->
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <!-- Right: 1 -->
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
</svg>
)svg",
        // 5: top 2, left 6, right 3
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 2 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 6 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="28.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 54.3)"/>
  <ellipse cx="42.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 62.8)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 3 -->
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
</svg>
)svg",
        // 6: top 2, left 1, right 4
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 2 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 1 -->
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <!-- Right: 4 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 7: top 2, left 4, right 6
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 2 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 4 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 6 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="71.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 54.3)"/>
  <ellipse cx="57.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 62.8)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 8: top 3, left 5, right 1
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 3 -->
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 5 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 1 -->
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
</svg>
)svg",
        // 9: top 3, left 1, right 2
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 3 -->
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 1 -->
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <!-- Right: 2 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 10: top 3, left 6, right 5
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 3 -->
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 6 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="28.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 54.3)"/>
  <ellipse cx="42.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 62.8)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 5 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 11: top 3, left 2, right 6
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 3 -->
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 2 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 6 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="71.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 54.3)"/>
  <ellipse cx="57.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 62.8)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 12: top 4, left 2, right 1
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 4 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 2 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 1 -->
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
</svg>
)svg",
        // 13: top 4, left 6, right 2
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 4 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 6 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="28.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 54.3)"/>
  <ellipse cx="42.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 62.8)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 2 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 14: top 4, left 1, right 5
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 4 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 1 -->
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <!-- Right: 5 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 15: top 4, left 5, right 6
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 4 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 5 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 6 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="71.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 54.3)"/>
  <ellipse cx="57.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 62.8)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 16: top 5, left 4, right 1
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 5 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 4 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 1 -->
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
</svg>
)svg",
        // 17: top 5, left 1, right 3
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 5 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 1 -->
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <!-- Right: 3 -->
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
</svg>
)svg",
        // 18: top 5, left 6, right 4
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 5 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 6 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="28.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 54.3)"/>
  <ellipse cx="42.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 62.8)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 4 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 19: top 5, left 3, right 6
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 5 -->
  <ellipse cx="35.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="33" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="50" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 3 -->
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <!-- Right: 6 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="71.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 54.3)"/>
  <ellipse cx="57.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 62.8)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 20: top 6, left 3, right 2
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 6 -->
  <ellipse cx="35.5" cy="31.3" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="44.2" cy="36.4" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="52.9" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="47.1" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="55.8" cy="29.6" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="34.7" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 3 -->
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <!-- Right: 2 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 21: top 6, left 5, right 3
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 6 -->
  <ellipse cx="35.5" cy="31.3" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="44.2" cy="36.4" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="52.9" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="47.1" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="55.8" cy="29.6" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="34.7" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 5 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="35.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 35.5, 58.5)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 3 -->
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
</svg>
)svg",
        // 22: top 6, left 2, right 4
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 6 -->
  <ellipse cx="35.5" cy="31.3" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="44.2" cy="36.4" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="52.9" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="47.1" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="55.8" cy="29.6" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="34.7" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 2 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 4 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg",
        // 23: top 6, left 4, right 5
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <path fill="#000000" d="M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z"/>
  <!-- Top: 6 -->
  <ellipse cx="35.5" cy="31.3" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="44.2" cy="36.4" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="52.9" cy="41.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="47.1" cy="24.5" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="55.8" cy="29.6" rx="5" ry="2.9" fill="#808080"/>
  <ellipse cx="64.5" cy="34.7" rx="5" ry="2.9" fill="#808080"/>
  <!-- Left: 4 -->
  <ellipse cx="28.3" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 45.8)"/>
  <ellipse cx="42.8" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 54.3)"/>
  <ellipse cx="28.3" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 28.3, 62.8)"/>
  <ellipse cx="42.8" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(60, 42.8, 71.3)"/>
  <!-- Right: 5 -->
  <ellipse cx="71.8" cy="45.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 45.8)"/>
  <ellipse cx="57.3" cy="54.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 54.3)"/>
  <ellipse cx="64.5" cy="58.5" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 64.5, 58.5)"/>
  <ellipse cx="71.8" cy="62.8" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 71.8, 62.8)"/>
  <ellipse cx="57.3" cy="71.3" rx="5" ry="2.9" fill="#808080" transform="rotate(-60, 57.3, 71.3)"/>
</svg>
)svg"
    };
}
