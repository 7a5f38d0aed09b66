/*
 * Checks where rendered clips are stored and how their folders are removed again. The parent
 * folder is created under a given root, with a fallback to a name holding the user id when the
 * usual name is taken by something unsuitable. Private folders with random-looking names are then
 * made inside that parent, readable by the owner only. Deletion takes a target and a limiting
 * folder and refuses targets that lie outside it. Each test works in temporary folders of its own.
 */
#include "Service/Export/ClipFolders.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    int clipFolderModeOf (const juce::File& folder)
    {
        struct stat info {};
        // lstat describes a link itself and not its target, so a link cannot pass for the folder
        // it points to. The mask drops the file type and keeps the nine permission bits; -1 can't
        // be mistaken for a mode.
        return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    }
}

TEST (ClipFolders, TheParentIsTheUsersOwnFolder)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& root)> setUp;
        bool ownName;
    };

    // The effective user id keeps the fallback names of two users apart when they share one root.
    const juce::String ownName ("Selkor Clips-" + juce::String ((juce::uint64) ::geteuid()));

    for (const auto& c : { Case { "missing", [] (const juce::File&) {}, false },
                           Case { "existing", [] (const juce::File& root) { root.getChildFile ("Selkor Clips").createDirectory(); }, false },
                           Case { "link", [] (const juce::File& root)
                                  {
                                      root.getChildFile ("elsewhere").createDirectory();
                                      // The link leads to a real folder, so a check that follows
                                      // links would accept it. Only a look at the link itself
                                      // leads to the fallback name.
                                      root.getChildFile ("elsewhere").createSymbolicLink (root.getChildFile ("Selkor Clips"), true);
                                  }, true },
                           Case { "plain file", [] (const juce::File& root) { root.getChildFile ("Selkor Clips").replaceWithText ("x"); }, true } })
    {
        SCOPED_TRACE (c.name);
        // A new root for each case, since a folder left by an earlier case would change what the
        // next one finds.
        selkor::test::TemporaryFolder root ("selkor-clip-folders");
        c.setUp (root.folder);

        juce::String note;
        const auto parent = clipsParentFolder (root.folder, note);

        EXPECT_EQ (parent.getFileName(), c.ownName ? ownName : juce::String ("Selkor Clips"));
        EXPECT_TRUE (parent.isDirectory());
        EXPECT_FALSE (parent.isSymbolicLink());
        // The note is filled only when the fallback is used, so its emptiness also says which name
        // was chosen.
        EXPECT_EQ (note.isNotEmpty(), c.ownName) << note;
    }
}

TEST (ClipFolders, PrivateFoldersAreNewAndOwnerOnly)
{
    selkor::test::TemporaryFolder root ("selkor-clip-folders");
    juce::String note;
    const auto parent = clipsParentFolder (root.folder, note);

    // Two calls with the same parent must not share a folder, or the clips of one user of the
    // folder could overwrite those of the other.
    const auto a = createPrivateClipFolder (parent);
    const auto b = createPrivateClipFolder (parent);

    ASSERT_TRUE (a.isDirectory());
    ASSERT_TRUE (b.isDirectory());
    EXPECT_NE (a, b);
    EXPECT_EQ (a.getParentDirectory(), parent);
    EXPECT_EQ (a.getFileName().length(), 8);
    EXPECT_TRUE (a.getFileName().containsOnly ("0123456789abcdef"));
    // An explicit mode is needed for this: with the common umask 022 a plainly created folder
    // would end up as 0755.
    EXPECT_EQ (clipFolderModeOf (a), 0700);
    EXPECT_EQ (clipFolderModeOf (parent), 0700);

    EXPECT_EQ (createPrivateClipFolder (juce::File()), juce::File());
    // A missing parent is not created on the way; the empty File reports the failure.
    EXPECT_EQ (createPrivateClipFolder (root.folder.getChildFile ("absent")), juce::File());
}

TEST (ClipFolders, DeletingStaysInsideTheRootAndFollowsNoLink)
{
    selkor::test::TemporaryFolder root ("selkor-clip-folders");
    selkor::test::TemporaryFolder outside ("selkor-clip-outside");
    const auto panelFolder = root.folder.getChildFile ("0a1b2c3d");
    const auto render = panelFolder.getChildFile ("render-1");
    ASSERT_TRUE (render.createDirectory());
    ASSERT_TRUE (render.getChildFile ("clip.mid").replaceWithText ("x"));
    ASSERT_TRUE (outside.folder.getChildFile ("precious.mid").replaceWithText ("keep"));
    // The link sits inside the folder that is deleted later. A recursive delete that followed it
    // would remove precious.mid.
    ASSERT_TRUE (outside.folder.createSymbolicLink (render.getChildFile ("link"), true));

    // Three refusals: a folder outside the limit, a link whose path is inside but whose target is
    // not, and a plain file, which is not a folder at all.
    EXPECT_FALSE (deleteClipFolderInside (outside.folder, panelFolder));
    EXPECT_FALSE (deleteClipFolderInside (render.getChildFile ("link"), panelFolder));
    EXPECT_FALSE (deleteClipFolderInside (render.getChildFile ("clip.mid"), panelFolder));
    EXPECT_TRUE (outside.folder.getChildFile ("precious.mid").existsAsFile());

    EXPECT_TRUE (deleteClipFolderInside (render, panelFolder));
    EXPECT_FALSE (render.exists());
    // The limiting folder itself counts as inside, so it can be removed last; its parent must
    // stay.
    EXPECT_TRUE (deleteClipFolderInside (panelFolder, panelFolder));
    EXPECT_FALSE (panelFolder.exists());
    EXPECT_TRUE (root.folder.isDirectory());
    EXPECT_TRUE (outside.folder.getChildFile ("precious.mid").existsAsFile());
}
