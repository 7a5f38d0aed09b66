/*
 * Decides whether a tool call must say what it was working from, and words the refusal when it
 * fails to. resolveBasis leads: it lets exempt calls through, then takes the basis from the
 * arguments, then the session's, and refuses when that one names no kind. Tools are told apart by
 * exact names and a few prefixes, so a name that no list or test knows needs a basis and is said
 * to write "the piece". The joining of log lines at the end is independent of this gate.
 */
#include "Service/Styles/ToolVocabulary.h"

namespace Service
{
namespace
{
    // Only a real boolean counts: 1 or the text "true" gives false, and the call then still needs
    // a basis.
    bool isTrue (const juce::var& arguments, const char* name)
    {
        const auto value = arguments.getProperty (name, {});
        return value.isBool() && (bool) value;
    }

    // Presence alone matters, so a property set to false counts as given.
    bool isGiven (const juce::var& arguments, const char* name)
    {
        const auto* object = arguments.getDynamicObject();
        return object != nullptr && object->hasProperty (name);
    }

    /** "apply" false or absent: the call only previews. */
    bool isPreview (const juce::var& arguments)
    {
        const auto apply = arguments.getProperty ("apply", {});
        // A value that is no boolean, such as 0 or the text "false", counts as applying and so
        // needs a basis.
        return ! isGiven (arguments, "apply") || (apply.isBool() && ! (bool) apply);
    }

    juce::String missingBasisMessage (const juce::String& toolName)
    {
        const auto training = juce::String ("\"training\"");

        return toolName + " writes " + whatToolWrites (toolName)
             + ", so say what you were working from. Declare it once for the session with session "
               "{action: sources, basis: [" + training + "]} and every write inherits it, or put basis on this call.\n"
               "If you had no particular source, that IS the answer: basis: [" + training
             + "] needs nothing further and is not a lesser answer.\n"
               "The set: " + basisKindNames().joinIntoString (", ")
             + ". basis is always an array. sources says what, for any basis naming something outside your "
               "training.\n"
               "Your prose fields are part of the SAME record as basis: do not write grounding into description, "
               "brief or reasoning that basis does not claim. To earn a specific claim, ask for reference material "
               "(supplied), or run probe_style or a fingerprint against installed styles (measure / style).";
    }

    /** The part of a log line after its first double blank (its time stamp before it); the
        whole line when it has none. */
    juce::String messagePart (const juce::String& line)
    {
        // The test for a double blank is needed because the cut gives an empty text when it finds
        // none, which would make all such lines look alike.
        return line.contains ("  ") ? line.fromFirstOccurrenceOf ("  ", false, false) : line;
    }
}

const juce::StringArray& readToolNames()
{
    // A name in this list passes callNeedsNoBasis whatever its arguments are, so a tool that
    // writes must not be added here.
    static const juce::StringArray names {
        "get_state", "get_melodic", "get_rhythm", "get_chord", "get_generation_report", "get_parameters",
        "get_plugin_params", "export_chord_selkor", "read_resource", "help", "strict_writes", "list_styles",
        "get_style", "get_style_state", "trace_style", "lint_style", "resolve_style", "brief_style",
        "explain_style", "find_style", "scaffold_style", "diff_styles", "probe_style", "style_origin",
        "session_provenance", "export_abstract_impression", "export_midi_file", "export_midi_clips",
        "export_melodic_selkor", "take_screenshot", "get_layout", "hardware_read_channels", "declare_sources",
        "record_status", "debug_log", "redraw", "push_state", "pop_state", "set_view", "set_window", "set_menu",
        "set_modal", "tutorial", "quit_app", "audio", "play", "stop", "set_sync", "set_instance_settings",
        "hardware_export", "rig_describe", "rig_params", "rig_plugins", "rig_list", "sound_get", "sound_listen",
        "sound_sheet"
    };

    return names;
}

bool isToolName (const juce::String& text)
{
    // The character set alone would accept "_x" or "2x"; the tests of the first character turn
    // those down.
    return text.isNotEmpty() && juce::CharacterFunctions::isLowerCase (text[0])
        && juce::CharacterFunctions::isLetter (text[0])
        && text.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_");
}

bool callNeedsNoBasis (const juce::String& toolName, const juce::var& arguments)
{
    static const juce::StringArray rigWritersWithDryRun { "rig_create", "rig_device", "rig_part",
                                                          "rig_bus", "rig_master", "rig_move" };

    if (readToolNames().contains (toolName) || toolName == "switch_pattern")
        return true;

    if (toolName == "patch_style" || rigWritersWithDryRun.contains (toolName))
        return isTrue (arguments, "dryRun");

    if (toolName == "import_midi_clips")
        return isTrue (arguments, "dry_run");

    // Either argument makes the call a writing one, even "on" set to false.
    if (toolName == "hand_off")
        return ! isGiven (arguments, "on") && ! isGiven (arguments, "slot");

    if (toolName == "sound_hand_edits")
        return ! isGiven (arguments, "on");

    if (toolName == "fix_style")
        return isPreview (arguments);

    // A missing action reads as "state" and passes; trimming and lower-casing make " Throw " need
    // a basis just as "throw" does.
    if (toolName == "tandrel")
        return arguments.getProperty ("action", "state").toString().trim().toLowerCase() != "throw";

    return false;
}

juce::String whatToolWrites (const juce::String& toolName)
{
    static const juce::StringArray deviceWriters { "hardware_write_channel", "tandrel", "tandrel_store",
                                                   "set_tandrel" };
    static const juce::StringArray styleWriters { "save_user_style", "write_style", "delete_user_style",
                                                  "patch_style", "reset_style", "reload_styles",
                                                  "wire_style", "fix_style" };

    // The prefix covers each rig_ tool without a list entry, so the device and style lists below
    // need none of them.
    if (toolName.startsWith ("rig_") || toolName == "set_rig")
        return "the rig";

    if (deviceWriters.contains (toolName))
        return "a device's settings";

    // record_scope matches nothing further down either and ends as "the piece".
    if (toolName.startsWith ("record_") && toolName != "record_scope")
        return "a recording";

    if (styleWriters.contains (toolName))
        return "the style library";

    if (toolName == "bond")
        return "the bond";

    if (toolName == "save_preset")
        return "a preset file";

    return "the piece";
}

bool resolveBasis (const juce::String& toolName, const juce::var& arguments, ProvenanceBasis& basis,
                   juce::String& error)
{
    // Text left from an earlier call would otherwise pass for a parsing error below.
    error.clear();

    // An exempt call leaves basis as the caller passed it in.
    if (callNeedsNoBasis (toolName, arguments))
        return true;

    if (! parseBasis (arguments, basis, error))
    {
        // Failure with a message refuses the call outright, so a basis that was given but rejected
        // is not replaced by the session's. Failure without one falls back to the session.
        if (error.isNotEmpty())
            return false;

        basis = sessionBasis();
    }

    if (! basis.kinds.isEmpty())
        return true;

    error = missingBasisMessage (toolName);
    return false;
}

juce::String appendLineUnlessRepeated (const juce::String& text, const juce::String& line)
{
    if (line.trim().isEmpty())
        return text;

    juce::StringArray lines;
    lines.addLines (text);
    lines.removeEmptyStrings();

    // Only the last line is compared: "10:01  saved" then "10:02  saved" keeps the first alone,
    // while a different line between them keeps both.
    if (! lines.isEmpty() && messagePart (lines[lines.size() - 1]) == messagePart (line))
        return text;

    // The first line goes in without a line break before it.
    return text.isEmpty() ? line : text + "\n" + line;
}
}
