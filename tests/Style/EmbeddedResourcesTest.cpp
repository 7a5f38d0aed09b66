/*
 * Holds the embedded resource table to a fixed list of names and checks what the bytes behind
 * those names contain. The list is compared with BinaryData entry by entry; its _svg names are
 * then parsed and its _png names decoded, so a resource that is added, removed or moved has to be
 * changed here too. Parsed SVGs go through paintedColours, which lets the tests hold icons to
 * their placeholder colours. The die pictures are also compared byte for byte with the array the
 * program draws from.
 */
#include "Selkor.h"
#include "Style/DrawableShapes.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // The program's resource table, in its order.
    const char* const resourceNames[] {
        "analogfourmkii_svg", "analogheatfx_svg", "analogrytmmkii_svg", "digitaktii_svg", "digitoneii_svg",
        "octatrack_svg", "syntakt_svg", "tonverk_svg", "menuaspect_svg", "menuchord_svg", "menunote_svg",
        "menurhythm_svg", "menuvoice_svg", "menubond_svg", "menubreak_svg", "menudirector_svg",
        "menuchannel_svg", "menuclear_svg", "menucolour_svg", "menucut_svg", "menuclips_svg", "menuhistory_svg",
        "menudebug_svg", "menusidepanel_svg", "menucredits_svg", "menueditor_svg", "menuautomation_svg",
        "menuflowstrip_svg", "menuhand_svg", "menuknob_svg", "menustyle_svg", "menutrained_svg",
        "menumodel_svg", "menukeyboard_svg", "menumacros_svg", "menudeviation_svg", "menugutter_svg",
        "menuselectall_svg", "menuclock_svg", "menucondition_svg", "menucopy_svg", "menudice_svg",
        "menuexport_svg", "menufavourite_svg", "menufolder_svg", "menufreeze_svg", "menuhide_svg",
        "menulibrary_svg", "menuimport_svg", "menumetronome_svg", "menumicrotiming_svg", "menumidiport_svg",
        "menumoveto_svg", "menumutate_svg", "menunew_svg", "menuopen_svg", "menupage_svg", "menupastefrom_svg",
        "menupaste_svg", "menuphrase_svg", "menuplugin_svg", "menupreset_svg", "menuredo_svg",
        "menuregister_svg", "menuremove_svg", "menurescan_svg", "menureset_svg", "menurestore_svg",
        "menurig_svg", "menuhardware_svg", "menutandrelprogram_svg", "menusave_svg", "menuselect_svg",
        "menusetup_svg", "menushow_svg", "menusteps_svg", "menustraighten_svg", "menuswap_svg", "menusync_svg",
        "menutarget_svg", "menutranspose_svg", "menututorial_svg", "menuundo_svg", "toolbaraspects_svg",
        "toolbarautomation_svg", "toolbarclips_svg", "toolbardeviation_svg", "toolbarfill_svg",
        "toolbarmenu_svg", "toolbarnext_svg", "toolbarplay_svg", "toolbarprevious_svg", "toolbartandrel_svg",
        "toolbarshiftleft_svg", "toolbarshiftright_svg", "toolbarstop_svg", "toolbarrecord_svg",
        "toolbarkeyboard_svg", "toolbardemosound_svg", "toolbardirector_svg", "panelarrowdown_svg",
        "panelarrowup_svg", "panelclose_svg", "panelcontinue_svg", "paneldrag_svg", "panelhandoff_svg",
        "panelmute_svg", "panelsound_svg", "panelclear_svg", "tutorialback_svg", "tutorialbackout_svg",
        "tutorialdone_svg", "tutorialexplore_svg", "tutoriallink_svg", "tutorialnext_svg", "tutorialpause_svg",
        "altarrowdown_svg", "altarrowleft_svg", "altarrowright_svg", "altarrowup_svg", "arrowleft_svg",
        "arrowright_svg", "arrowDown_svg", "arrowUp_svg", "au_png", "selkor_png", "selkor_svg",
        "selkor_white_svg", "ulmora_svg", "ulmora_orange_png", "ulmora_orange_app_png",
        "ulmora_orange_small_png", "ulmora_purple_png", "book_svg", "clap_png", "clipboard_svg", "copy_svg",
        "cross_svg", "crosshair_png", "die1a_svg", "die1b_svg", "die1c_svg", "die1d_svg", "die2a_svg",
        "die2b_svg", "die2c_svg", "die2d_svg", "die3a_svg", "die3b_svg", "die3c_svg", "die3d_svg", "die4a_svg",
        "die4b_svg", "die4c_svg", "die4d_svg", "die5a_svg", "die5b_svg", "die5c_svg", "die5d_svg", "die6a_svg",
        "die6b_svg", "die6c_svg", "die6d_svg", "diskette_svg", "dragwhite_svg", "drag_svg",
        "emojifunnysquare_svg", "heartwhite_svg", "heart_svg", "hearts_svg", "keyboard_svg", "paperbin_svg",
        "pennewsquare_svg", "play_svg", "refresh_svg", "restore_svg", "rhythmclear_svg", "rhythmcontinue_svg",
        "tandrel_svg", "fill_svg", "skipnext_svg", "skipprevious_svg", "smilecircle_svg", "smilesquare_svg",
        "stop_svg", "swap_svg", "automation_svg", "deviation_svg", "led_svg", "target_svg",
        "undoleftsquare_svg", "undorightsquare_svg", "vst_png"
    };

    juce::String resourceText (const char* name)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        return data == nullptr ? juce::String() : juce::String::fromUTF8 (data, size);
    }

    // Null stands for text that is not XML as well as for XML that gives no drawable. A name
    // outside the table ends the same way, since its empty text parses to no document.
    std::unique_ptr<juce::Drawable> parsedSvgResource (const char* name)
    {
        const auto xml = juce::XmlDocument::parse (resourceText (name));
        return xml == nullptr ? nullptr : juce::Drawable::createFromSVG (*xml);
    }

    /** The icons the program looks up by an icon name, which it tints: they may paint only
        with the two placeholder colours. */
    bool isTintedIcon (const juce::String& name)
    {
        // The comparison is case-sensitive and starts at the first letter, so "arrow" takes in
        // arrowleft_svg and arrowDown_svg but not altarrowup_svg, which needs a prefix of its own.
        return name.startsWith ("menu") || name.startsWith ("toolbar") || name.startsWith ("panel")
            || name.startsWith ("tutorial") || name.startsWith ("altarrow") || name.startsWith ("arrow");
    }
}

TEST (EmbeddedResources, TheTableHoldsEveryNameInOrderWithItsBytes)
{
    // The loop indexes both arrays with one counter, so a table longer than the list would be read
    // past the end of resourceNames if this did not stop the test.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) std::size (resourceNames));

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (resourceNames[i]);
        // Compares the position as well as the spelling: two swapped entries fail here although
        // both can still be looked up.
        EXPECT_STREQ (BinaryData::namedResourceList[i], resourceNames[i]);

        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (resourceNames[i], size), nullptr);
        EXPECT_GT (size, 0);
    }
}

TEST (EmbeddedResources, NamesOutsideTheTableGiveNothing)
{
    // Near misses: no suffix, wrong letter case in the name or the suffix, an empty name and null.
    // The cast gives null the same type as the literals, without which the loop could not deduce
    // one element type.
    for (const char* name : { "toolbarplay", "ToolbarPlay_svg", "toolbarplay_SVG", "", static_cast<const char*> (nullptr) })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        // Starts at a value other than 0, so the zero expected below must have been written by the
        // lookup.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    // The exact name must be found, which shows that the variants above fail for their spelling
    // alone.
    int size = 0;
    EXPECT_NE (BinaryData::getNamedResource ("toolbarplay_svg", size), nullptr);
    EXPECT_GT (size, 0);
}

TEST (EmbeddedResources, EverySvgParsesAndTintedIconsUseOnlyThePlaceholderColours)
{
    // A gradient or image fill arrives from paintedColours as 0, which is not in this set, so it
    // fails just as a wrong colour does.
    const std::set<juce::uint32> placeholders { 0xff000000u, 0xff808080u };
    // Counted so that the colour check cannot pass by matching no names at all. A new icon with
    // one of the tinted prefixes raises the total expected at the end.
    int tintedIcons = 0;

    for (const char* name : resourceNames)
    {
        const juce::String resource (name);

        if (! resource.endsWith ("_svg"))
            continue;

        SCOPED_TRACE (name);
        const auto drawable = parsedSvgResource (name);
        // Ends the test at the first SVG that does not parse, since the drawable is dereferenced
        // below; the later expectations let the loop go on to the next name.
        ASSERT_NE (drawable, nullptr);
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());

        const auto colours = selkor::test::paintedColours (*drawable);
        // Without a visible fill or stroke the loop over the colours would have nothing to check
        // and would pass.
        EXPECT_FALSE (colours.empty());

        if (isTintedIcon (resource))
        {
            ++tintedIcons;

            for (auto colour : colours)
                EXPECT_EQ (placeholders.count (colour), 1u) << juce::String::toHexString (colour);
        }
    }

    // 75 menu, 17 toolbar, 9 panel and 7 tour icons and 8 arrows.
    EXPECT_EQ (tintedIcons, 116);
}

TEST (EmbeddedResources, TheMakersLogoIsOrange)
{
    const auto logo = parsedSvgResource ("ulmora_svg");
    ASSERT_NE (logo, nullptr);
    // Only the presence of opaque orange is tested; other colours may appear beside it.
    EXPECT_EQ (selkor::test::paintedColours (*logo).count (0xffffa500u), 1u);
}

TEST (EmbeddedResources, TheDieFacesAreTheProgramsDiePictures)
{
    for (int top = 1; top <= 6; ++top)
    {
        for (int view = 0; view < 4; ++view)
        {
            const auto name = "die" + juce::String (top) + juce::String::charToString ("abcd"[view]) + "_svg";
            SCOPED_TRACE (name);
            // The array holds four views for each top face, in the order of the letters: die3b_svg
            // has top 3 and view 1, so its index is 4 * 2 + 1 = 9.
            const char* entry = selkor::diceIcons[(size_t) (4 * (top - 1) + view)];

            int size = 0;
            const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
            ASSERT_NE (data, nullptr);
            // The lengths must agree first, because memcmp reads size bytes from both sides.
            ASSERT_EQ ((size_t) size, std::strlen (entry));
            EXPECT_EQ (std::memcmp (data, entry, (size_t) size), 0);
        }
    }
}

TEST (EmbeddedResources, PngPicturesAreSmallImages)
{
    for (const char* name : resourceNames)
    {
        if (! juce::String (name).endsWith ("_png"))
            continue;

        SCOPED_TRACE (name);
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        // Bytes that cannot be decoded give an invalid image, which the assertion catches before
        // any pixel is counted.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

        ASSERT_TRUE (image.isValid());
        EXPECT_LE (image.getWidth(), 256);
        EXPECT_LE (image.getHeight(), 256);

        int paintedPixels = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                paintedPixels += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        // More than a twentieth of the pixels must show something. For a picture of 256 by 256 the
        // division gives 3276, so at least 3277 painted pixels are needed.
        EXPECT_GT (paintedPixels, image.getWidth() * image.getHeight() / 20) << "blank picture";
    }
}
