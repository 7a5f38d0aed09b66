/*
 * Creates, checks and deletes the folders that hold clip files in a temporary directory shared
 * with other users. clipsParentFolder() picks the parent for createPrivateClipFolder(), and its
 * empty File on failure makes that function return an empty File too.
 */
#include "Service/Export/ClipFolders.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
 #include <sys/types.h>
 #include <unistd.h>
#endif

namespace
{
    /** Creates the folder with owner-only access; false when it exists already or cannot be made. */
    bool clipFoldersMakeOwnerOnly (const juce::File& folder)
    {
       #if JUCE_WINDOWS
        return ! folder.exists() && folder.createDirectory().wasOk() && folder.isDirectory();
       #else
        // mkdir checks and creates in one step and fails on any existing name, links included, so
        // true means this very call made the folder.
        return ::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU) == 0;
       #endif
    }

    /** A real folder (not a link to one) that this user owns. */
    bool clipFoldersIsOwnFolder (const juce::File& folder)
    {
       #if JUCE_WINDOWS
        return folder.isDirectory() && ! folder.isSymbolicLink();
       #else
        // lstat describes a link itself rather than its target, so a link to a folder fails the
        // S_ISDIR test.
        struct stat info {};

        return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0
            && S_ISDIR (info.st_mode)
            && info.st_uid == ::geteuid();
       #endif
    }

    juce::String clipFoldersUserId()
    {
       #if JUCE_WINDOWS
        return juce::SystemStats::getLogonName();
       #else
        return juce::String ((juce::uint64) ::geteuid());
       #endif
    }
}

juce::File clipsParentFolder (const juce::File& temporaryRoot, juce::String& note)
{
    note = {};
    const auto shared = temporaryRoot.getChildFile ("Selkor Clips");

    // exists() follows links, so a link with no target looks absent; the second test catches it.
    // The result of the creation is ignored because the ownership check below decides, even if
    // another process made the folder first.
    if (! shared.exists() && ! shared.isSymbolicLink())
        clipFoldersMakeOwnerOnly (shared);

    if (clipFoldersIsOwnFolder (shared))
        return shared;

    const auto own = temporaryRoot.getChildFile ("Selkor Clips-" + clipFoldersUserId());
    note = shared.getFullPathName() + " is a link, not a folder or another user's; using " + own.getFullPathName();

    if (! own.exists() && ! own.isSymbolicLink())
        clipFoldersMakeOwnerOnly (own);

    return clipFoldersIsOwnFolder (own) ? own : juce::File();
}

juce::File createPrivateClipFolder (const juce::File& parent)
{
    if (parent == juce::File() || ! clipFoldersIsOwnFolder (parent))
        return {};

    // A name already taken fails to create and the next attempt draws new digits. The limit ends
    // the loop when creation fails for another reason, such as a full disk.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto folder = parent.getChildFile (juce::Uuid().toString().substring (0, 8));

        if (clipFoldersMakeOwnerOnly (folder))
            return folder;
    }

    return {};
}

bool deleteClipFolderInside (const juce::File& folder, const juce::File& root)
{
    if (folder == juce::File() || root == juce::File())
        return false;

    if (folder != root && ! folder.isAChildOf (root))
        return false;

    if (folder.isSymbolicLink() || ! folder.isDirectory())
        return false;

    return folder.deleteRecursively (false);
}
