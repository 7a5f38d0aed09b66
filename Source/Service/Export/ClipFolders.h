#pragma once

#include <juce_core/juce_core.h>

/** The private folders that prepared clip files live in: one folder per clips panel under the
    user's "Selkor Clips" folder in the system's temporary folder, so that files dragged into a
    host survive until the panel goes, and nobody else can swap or read them meanwhile.
    Message thread (plain file operations; nothing is kept between calls). */

/** "Selkor Clips" inside the temporary root, created (mode 0700) when missing. When that name is
    a symbolic link, is not a folder or belongs to another user, "Selkor Clips-" + the user id is
    used instead and note says why; note is empty otherwise. */
juce::File clipsParentFolder (const juce::File& temporaryRoot, juce::String& note);

/** A new folder inside parent named by the first 8 hexadecimal digits of a fresh random UUID,
    made with mode 0700 by a call that fails when the name exists already (then new digits are
    taken, a few times). An empty File when none could be made. */
juce::File createPrivateClipFolder (const juce::File& parent);

/** Deletes the folder with everything in it, never following a symbolic link out of it, but only
    when it is a real folder inside root or root itself; false (nothing touched) otherwise. */
bool deleteClipFolderInside (const juce::File& folder, const juce::File& root);
