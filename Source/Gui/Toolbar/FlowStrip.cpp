/*
 * Keeps the state behind a strip that shows three parts as rows and the stages of their work as
 * columns: texts, widths, fading lights, hints and clicks. A 30 Hz timer drives it; a tick looks
 * for edits, played steps, sent notes and incoming notes, lights the matching cells, then fades
 * the lights and repaints. refreshModel collects texts and warnings from the engine about once a
 * second and after edits, and a change marks the layout stale for computeWidths to measure again.
 * stageArea turns the widths into cells for both light repaints and mouse hits, so the two agree.
 */
#include "Gui/Toolbar/FlowStrip.h"

#include "Engine/Core/Labels.h"
#include "Gui/Steps/MelodicPanel.h"
#include "SelkorEngine.h"
#include "Service/Presets/PresetManager.h"
#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleLoader.h"

#include <cmath>

namespace Gui
{
namespace
{
    constexpr int flowGap = 8;
    constexpr int flowHeaderHeight = 14;
    constexpr int flowRowHeight = 15;
    // Thirty ticks of the 30 Hz timer: the model is read afresh about once a second even when no
    // edit is noticed.
    constexpr int flowTicksPerRefresh = 30;
    constexpr float flowLevelFloor = 0.03f;
    constexpr float flowMaxLabelWidth = 420.0f;
    constexpr int flowMaxRhythmVoices = 21;

    // The index is the row number, and the words do two jobs: watchUndo expects undo action ids to
    // start with them, and hoverText turns them into titles. Renaming one here alone stops that
    // row's flashes.
    const char* const flowRowKeys[] { "melodic", "rhythm", "chord" };
    const char* const flowCaptions[] { "", "STYLE", "RECEIVE", "WRITE", "VARY", "KEEP", "SEND" };

    // Receive and keep are shared by all three parts, so stageArea gives them one tall box instead
    // of a box per row.
    bool flowSpansAllRows (int stage) noexcept
    {
        return stage == FlowStrip::receive || stage == FlowStrip::keep;
    }

    /** A part's routing label: "Ch " and its channel, or "None" for no channel. */
    juce::String flowChannelLabel (int channel)
    {
        return channel >= 1 && channel <= 16 ? "Ch " + juce::String (channel) : juce::String ("None");
    }

    // Reads back what flowChannelLabel wrote: "Ch 12" gives 12. "None", a list such as "Ch 10,12"
    // and numbers outside 1 to 16 give 0, meaning no single channel.
    int flowLabelledChannel (const juce::String& label)
    {
        const auto at = label.indexOf ("Ch ");

        if (at < 0)
            return 0;

        const auto digits = label.substring (at + 3);

        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return 0;

        const auto value = digits.getIntValue();
        return value >= 1 && value <= 16 ? value : 0;
    }

    /** The channels with each run of consecutive ones written as its first and last joined by
        runJoiner (no runs when runJoiner is empty), the parts joined by separator. */
    juce::String flowChannelRuns (const juce::Array<int>& channels, const juce::String& runJoiner, const juce::String& separator)
    {
        juce::StringArray parts;

        for (int i = 0; i < channels.size();)
        {
            auto j = i;

            // Runs are found between neighbours in the array, so channels must come in ascending
            // order to be joined. With "-" and "," the channels 1, 2, 3, 5 become "1-3,5".
            while (runJoiner.isNotEmpty() && j + 1 < channels.size() && channels[j + 1] == channels[j] + 1)
                ++j;

            parts.add (j > i ? juce::String (channels[i]) + runJoiner + juce::String (channels[j]) : juce::String (channels[i]));
            i = j + 1;
        }

        return parts.joinIntoString (separator);
    }

    // Bit c - 1 of the mask stands for channel c, so a mask of 5 keeps channels 1 and 3 of the
    // spread. If the mask leaves nothing, the whole spread is returned and the label still has
    // channels to name.
    juce::Array<int> flowMaskedSpread (const FlowStrip::DeviceRoute& route)
    {
        const auto all = spreadChannels (route.firstChannel, route.spreadCode);
        juce::Array<int> kept;

        for (const auto c : all)
            if ((route.channelMask & (1u << (c - 1))) != 0)
                kept.add (c);

        return kept.isEmpty() ? all : kept;
    }

    // Rounded up, so a fractional width does not cut into the last letter.
    int flowTextWidth (const juce::Font& font, const juce::String& text)
    {
        return (int) std::ceil (font.getStringWidthFloat (text));
    }

    // Maps a light to the steps 0 to 64. fadeOne compares these steps and skips the repaint while
    // a light stays within one.
    int flowQuantised (float level) noexcept
    {
        return juce::roundToInt (juce::jlimit (0.0f, 1.0f, level) * 64.0f);
    }

    juce::String flowTitleWord (const juce::String& word)
    {
        return word.substring (0, 1).toUpperCase() + word.substring (1).toLowerCase();
    }

    // Channels 1, 2, 3 and 7 with the tag "RR" give "MIDI channels 1 to 3 and 7, Round Robin". A
    // tag not listed here adds nothing.
    juce::String flowSpreadChannelText (const juce::Array<int>& channels, const juce::String& tag)
    {
        auto text = channels.size() == 1 ? midiChannelText (channels[0])
                                         : "MIDI channels " + flowChannelRuns (channels, " to ", " and ");
        const juce::String longTag = tag == "RR" ? "Round Robin" : tag == "RA" ? "Random Any" : tag == "RO" ? "Random Other" : "";
        return longTag.isEmpty() ? text : text + ", " + longTag;
    }
}

// Codes 1 to 15 give RR, 16 to 30 RA and higher ones RO; 0 or less means no spread and no tag.
// flowSpreadChannelText matches these exact strings, so change them together.
juce::String rangeTag (int spreadCode)
{
    if (spreadCode <= 0)
        return {};

    return spreadCode <= 15 ? "RR" : (spreadCode <= 30 ? "RA" : "RO");
}

// A cached channel below 1 means the device has none, and the range is then empty whatever the
// spread mode says.
juce::Array<int> deviceChannelRange (const SelkorEngine& engine, bool deviceB)
{
    const auto& values = engine.cachedValues();

    if (loadCached (deviceB ? values.channelB : values.channelA) < 1)
        return {};

    return spreadChannels (engine.deviceChannel (deviceB), engine.deviceDistributeMode (deviceB));
}

// From top to bottom the rows are drawn as chord, melodic, rhythm, which is not the order of the
// row numbers that index the state arrays. Use the slot for vertical placement only.
int FlowStrip::verticalSlot (int row) noexcept
{
    return row == chord ? 0 : (row == melodic ? 1 : 2);
}

// One bit per part so that roles can be combined, numbered in drawing order rather than by row
// index.
int FlowStrip::roleBitOf (int row) noexcept
{
    return row == chord ? 1 : (row == melodic ? 2 : 4);
}

// fillDeviceRoutes hides device B when it equals device A. If a field were left out here, two
// routes that differ only in that field would collapse into one label.
bool FlowStrip::DeviceRoute::operator== (const DeviceRoute& other) const noexcept
{
    return shown == other.shown && name == other.name && singleChannel == other.singleChannel && channel == other.channel
           && firstChannel == other.firstChannel && spreadCode == other.spreadCode && channelMask == other.channelMask;
}

FlowStrip::FlowStrip (SelkorEngine& e) : engine (e)
{
    setInterceptsMouseClicks (true, false);
    startTimerHz (30);
}

FlowStrip::~FlowStrip()
{
    stopTimer();
}

void FlowStrip::setCompact (bool shouldBeCompact)
{
    if (compact == shouldBeCompact)
        return;

    compact = shouldBeCompact;
    // The two modes use different fonts and paddings, so the old widths no longer hold.
    layoutDirty = true;
    repaint();
}

void FlowStrip::setBondRole (int bits)
{
    if (roleBits == bits)
        return;

    roleBits = bits;
    repaint();
}

void FlowStrip::setEmitMask (std::uint64_t mask)
{
    if (emitMask == mask)
        return;

    // Route texts and warnings depend on the mask, so the model is rebuilt at once. refreshModel
    // only raises repaintAll, which the next timer tick clears before reading it; the direct
    // repaint below is therefore needed.
    emitMask = mask;
    refreshModel();
    repaint();
}

void FlowStrip::resized()
{
    layoutDirty = true;
}

//==============================================================================
std::array<std::vector<FlowStrip::RouteToken>, 3> FlowStrip::melodicLabelLevels() const
{
    // Writes the same routes at three lengths, longest first. Channels 1 to 3 with RR give "Ch 1
    // RR", "Ch 2 RR", "Ch 3 RR" at level 0, "Ch 1", "2", "3", "RR" at level 1 and "Ch 1-3 RR" at
    // level 2. A token's device is -1 for plain text, and its channel is 0 when it does not stand
    // for one particular channel.
    std::array<std::vector<RouteToken>, 3> levels;

    for (int level = 0; level < 3; ++level)
    {
        auto& list = levels[(size_t) level];

        for (int device = 0; device < 2; ++device)
        {
            const auto& route = routes[(size_t) device];

            if (! route.shown)
                continue;

            if (! list.empty())
                list.push_back ({ "&", -1, 0 });

            if (route.name.isNotEmpty())
                list.push_back ({ route.name, -1, 0 });

            if (route.spreadCode > 0)
            {
                if (route.name.isNotEmpty() && ! route.singleChannel)
                    list.push_back ({ juce::String::charToString (0x00B7), -1, 0 });

                const auto channels = flowMaskedSpread (route);
                const auto tag = rangeTag (route.spreadCode);

                if (level == 0)
                {
                    for (const auto c : channels)
                        list.push_back ({ "Ch " + juce::String (c) + " " + tag, device, c });
                }
                else if (level == 1)
                {
                    for (int i = 0; i < channels.size(); ++i)
                        list.push_back ({ (i == 0 ? "Ch " : "") + juce::String (channels[i]), device, channels[i] });

                    list.push_back ({ tag, device, 0 });
                }
                else
                {
                    list.push_back ({ "Ch " + flowChannelRuns (channels, "-", ",") + " " + tag, device, 0 });
                }
            }
            else if (route.singleChannel)
            {
                const auto c = juce::jlimit (1, 16, route.channel);
                list.push_back ({ "Ch " + juce::String (c), device, c });
            }
        }
    }

    return levels;
}

// Rebuilds both routes from the engine's current channels and the given device use.
// melodicLabelLevels reads the result, so this has to run first. A device without a channel gets
// the name "None" and spread code 0.
void FlowStrip::fillDeviceRoutes (const MelodicDeviceUse& use)
{
    const auto& values = engine.cachedValues();

    for (int device = 0; device < 2; ++device)
    {
        const auto deviceB = device == 1;
        auto& route = routes[(size_t) device];
        const auto label = flowChannelLabel (loadCached (deviceB ? values.channelB : values.channelA));
        const auto single = flowLabelledChannel (label);

        route.singleChannel = single > 0;
        route.channel = single > 0 ? single : 1;
        route.name = single > 0 ? label.upToFirstOccurrenceOf ("Ch ", false, false).trim() : label;
        route.firstChannel = engine.deviceChannel (deviceB);
        route.spreadCode = label == "None" ? 0 : engine.deviceDistributeMode (deviceB);
        route.channelMask = deviceB ? use.deviceBChannels : use.deviceAChannels;
    }

    // Device A is also shown when device B is not both used and sending, so at least one route is
    // there to label.
    routes[0].shown = (use.usesDeviceA && use.sendsDeviceA) || ! (use.usesDeviceB && use.sendsDeviceB);
    routes[1].shown = use.usesDeviceB && use.sendsDeviceB;

    if (routes[0].shown && routes[1].shown && routes[0] == routes[1])
        routes[1].shown = false;
}

// For the melodic row this also refreshes routes, which the layout and the hover text read later.
// The returned text uses the shortest level, whatever level computeWidths ends up choosing.
juce::String FlowStrip::routeTextOf (int row, const MelodicDeviceUse& use)
{
    if (row == melodic)
    {
        fillDeviceRoutes (use);
        juce::StringArray parts;

        const auto levels = melodicLabelLevels();

        for (const auto& token : levels[2])
            parts.add (token.text);

        return parts.joinIntoString (" ");
    }

    const auto kind = channelKindOfPart (row);
    const auto label = flowChannelLabel (row == rhythm ? engine.getRhythmPartChannel() : engine.chordChannelParameter());
    const auto channels = engine.getChannelsInUse (static_cast<int> (kind));
    juce::Array<int> sent;

    for (const auto c : channels)
        if ((emitMask & emitBit (kind, c)) != 0)
            sent.add (c);

    // Channels are listed only when the mask lets some but not all of them through: 10, 11 and 12
    // with 11 held back give "Ch 10,12". When all or none pass, the part's own channel label is
    // returned.
    if (! sent.isEmpty() && sent.size() < channels.size())
        return "Ch " + flowChannelRuns (sent, {}, ",");

    return label;
}

void FlowStrip::refreshModel()
{
    auto bond = currentBond();
    const auto passive = bond.passiveStandaloneMember;
    const auto use = melodicDeviceUse (engine, emitMask);
    // True when neither device sends, or when the part uses at least one device and none of those
    // it uses sends. If it uses neither, one sending device is enough to make this false.
    const auto melodicSendsNothing = (! use.sendsDeviceA && ! use.sendsDeviceB)
                                     || ((use.usesDeviceA ? ! use.sendsDeviceA : use.usesDeviceB)
                                         && (! use.usesDeviceB || ! use.sendsDeviceB));
    auto changed = false;

    const auto variant = use.usesDeviceB && use.sendsDeviceB && ! (use.usesDeviceA && use.sendsDeviceA);

    if (variant != melodicVariant)
    {
        melodicVariant = variant;
        repaintAll = true;
    }

    for (int row = 0; row < numRows; ++row)
    {
        // Start from a copy: the row state also holds the lights, the last step and the note
        // count, which a refresh must not reset.
        RowState next = rows[(size_t) row];
        const auto trained = row == melodic ? engine.melodicSourceIsTrained()
                             : row == rhythm ? engine.rhythmSourceIsTrained() : engine.chordSourceIsTrained();

        if (trained)
        {
            next.styleText = "Trained";
        }
        else
        {
            const auto id = row == melodic ? engine.currentMelodicStyleId()
                            : row == rhythm ? engine.currentRhythmStyleId() : engine.getChordStyleId();
            auto text = id.isEmpty() || engine.styleLoader == nullptr
                            ? juce::String()
                            : Service::displayNameFromId (engine.styleLoader->styleName (id));
            // Without a loader or a display name the raw id is shown, so a chosen style is not
            // left blank.
            next.styleText = id.isEmpty() ? juce::String() : (text.isNotEmpty() ? text : id);
        }

        next.routeText = routeTextOf (row, use);
        next.muted = row == melodic ? engine.isMelodicMuted() : row == rhythm ? engine.isRhythmMuted() : engine.isChordMuted();

        const auto kind = channelKindOfPart (row);
        const auto channels = engine.getChannelsInUse (static_cast<int> (kind));
        auto sentHere = true;

        if (row == melodic)
        {
            sentHere = ! melodicSendsNothing;
        }
        else
        {
            // A part with no channels in use counts as sent and raises no warning; otherwise one
            // channel that passes the mask is enough.
            sentHere = channels.isEmpty();

            for (const auto c : channels)
                sentHere = sentHere || (emitMask & emitBit (kind, c)) != 0;
        }

        // A passive member gets no warning. The role can be unclaimed only where the warning
        // applies and the part has channels in use.
        next.notSentHere = ! sentHere && ! passive;
        next.roleUnclaimed = next.notSentHere && ! channels.isEmpty() && ! isPartClaimedInBond (bond, kind, channels);

        changed = changed || next.styleText != rows[(size_t) row].styleText || next.routeText != rows[(size_t) row].routeText
                  || next.muted != rows[(size_t) row].muted || next.notSentHere != rows[(size_t) row].notSentHere
                  || next.roleUnclaimed != rows[(size_t) row].roleUnclaimed;
        rows[(size_t) row] = next;
    }

    auto slot = engine.currentVariantLabel();

    // containsOnly is also true for an empty string, so the second test keeps an empty label from
    // being formatted as a number.
    if (slot.containsOnly ("0123456789") && slot.isNotEmpty())
        slot = selkor::formatPatternSlot (slot.getIntValue());

    const auto favourite = engine.patternManager != nullptr && engine.patternManager->isFavourite ({});
    changed = changed || slot != keepText || favourite != keepFavourite;
    keepText = slot;
    keepFavourite = favourite;

    const auto& values = engine.cachedValues();
    // Chord wins over rhythm when both are flagged as shown, and melodic is the fallback.
    const auto row = loadCached (values.showChord) != 0 ? chord : (loadCached (values.showRhythm) != 0 ? rhythm : melodic);
    changed = changed || row != current;
    current = row;

    for (int r = 0; r < numRows; ++r)
    {
        const auto nothing = soundSituationFor (engine, r, bond).code == SoundSituation::nothingPlays;
        changed = changed || nothing != nothingReceives[(size_t) r];
        nothingReceives[(size_t) r] = nothing;
    }

    if (changed)
    {
        // New texts can change the column widths and so move every cell, which is why the whole
        // strip is repainted and not just one row.
        layoutDirty = true;
        repaintAll = true;
    }
}

// The first reason that applies wins: no channel, then nothing that receives or no route text,
// then nothing sent from here. An empty result means there is no such remark, and the route itself
// is measured and described instead.
juce::String FlowStrip::routingSummary (int row) const
{
    const auto& state = rows[(size_t) juce::jlimit (0, 2, row)];

    if (state.routeText == "None")
        return "None";

    if (nothingReceives[(size_t) juce::jlimit (0, 2, row)] || state.routeText.isEmpty())
        return "nothing yet";

    // Both sentences must keep the same opening words, because hoverText recognises this case by
    // them.
    if (state.notSentHere)
        return state.roleUnclaimed ? "this part sends nothing here, and the role is unclaimed" : "this part sends nothing here";

    return {};
}

bool FlowStrip::allRowsWarn() const
{
    return rowWarned (0) && rowWarned (1) && rowWarned (2);
}

//==============================================================================
int FlowStrip::sendTextWidth (int row, const juce::Font& font) const
{
    const auto summary = routingSummary (row);

    // Tokens are measured one by one with 5 px between them, the same sum computeWidths uses to
    // choose them. Measuring the joined routeText would give a different width and could refer to
    // a shorter level.
    if (row == melodic && summary.isEmpty() && ! tokens.empty())
    {
        auto width = 0.0f;

        for (size_t i = 0; i < tokens.size(); ++i)
            width += font.getStringWidthFloat (tokens[i].text) + (i > 0 ? 5.0f : 0.0f);

        return (int) std::ceil (width);
    }

    return flowTextWidth (font, summary.isNotEmpty() ? summary : rows[(size_t) row].routeText);
}

void FlowStrip::computeWidths()
{
    layoutDirty = false;
    const juce::Font labelFont (compact ? 12.0f : 11.0f);
    const auto levels = melodicLabelLevels();
    // Begin with the shortest labels, which stay in use when no level fits into 420 px; the loop
    // then tries the longest first and stops at the first fit. The choice must be made before
    // sendTextWidth runs below, since that measures tokens.
    tokens = levels[2];

    for (const auto& level : levels)
    {
        auto width = 0.0f;

        for (size_t i = 0; i < level.size(); ++i)
            width += labelFont.getStringWidthFloat (level[i].text) + (i > 0 ? 5.0f : 0.0f);

        if (width <= flowMaxLabelWidth)
        {
            tokens = level;
            break;
        }
    }

    const juce::Font mono (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain);
    const juce::Font small (11.0f);
    const auto heart = " " + juce::String::charToString (0x2665);

    // Compact mode measures the texts of the current part alone, so its widths change with the
    // selected part. Full mode takes the widest text of the three rows, which keeps the columns
    // aligned.
    if (compact)
    {
        const juce::Font text (12.0f);
        widths[name] = 34;
        widths[style] = flowTextWidth (text, rows[(size_t) current].styleText) + 79;
        widths[receive] = widths[write] = widths[vary] = 71;
        widths[keep] = flowTextWidth (mono, keepText) + 76;
        widths[send] = sendTextWidth (current, text) + 79;
    }
    else
    {
        const juce::Font bold (11.0f, juce::Font::bold);
        widths[name] = juce::jmax (flowTextWidth (bold, "chord"), flowTextWidth (bold, "rhythm"), flowTextWidth (bold, "melodic")) + 10;
        widths[style] = 0;
        widths[send] = 0;

        for (int row = 0; row < numRows; ++row)
        {
            widths[style] = juce::jmax (widths[style], flowTextWidth (small, rows[(size_t) row].styleText));
            widths[send] = juce::jmax (widths[send], sendTextWidth (row, small));
        }

        widths[style] += 10;
        widths[send] += 31;
        widths[receive] = widths[write] = widths[vary] = 40;
        widths[keep] = flowTextWidth (mono, keepText + (keepFavourite ? heart : juce::String())) + 18;
    }

    // A column is at least as wide as its caption plus 8 px. The loop starts at style because the
    // name column has an empty caption.
    for (int stage = style; stage < numStages; ++stage)
        widths[(size_t) stage] = juce::jmax (widths[(size_t) stage], flowTextWidth (small, flowCaptions[stage]) + 8);
}

int FlowStrip::stageWidth (int stage)
{
    ensureLayout();
    return stage >= 0 && stage < numStages ? widths[(size_t) stage] : 0;
}

int FlowStrip::totalWidth()
{
    ensureLayout();
    auto total = flowGap * (numStages - 1);

    for (const auto w : widths)
        total += w;

    return total;
}

juce::Rectangle<int> FlowStrip::stageArea (int row, int stage)
{
    if (stage < 0 || stage >= numStages)
        return {};

    // totalWidth runs ensureLayout, so it has to come before widths is read below. The columns are
    // centred; when the strip is too narrow they start at 0 and drop out from the right.
    const auto total = totalWidth();
    auto x = juce::jmax (0, (getWidth() - total) / 2);

    for (int s = 0; s < stage; ++s)
        x += widths[(size_t) s] + flowGap;

    // A stage the strip's edge would cut is hidden whole: no half caption, no half box.
    const auto width = x + widths[(size_t) stage] <= getWidth() ? widths[(size_t) stage] : 0;

    if (compact)
        return width > 0 ? juce::Rectangle<int> (x, 0, width, getHeight()) : juce::Rectangle<int>();

    if (flowSpansAllRows (stage))
        return width > 0 ? juce::Rectangle<int> (x, flowHeaderHeight, width, 3 * flowRowHeight) : juce::Rectangle<int>();

    if (row < 0 || row >= numRows)
        return {};

    const auto slot = verticalSlot (row);
    // With a 14 px header and 15 px rows, chord covers 14 to 29, melodic 29 to 44 and rhythm 44 to
    // 59. The bottom is cut at the strip's height, and a row with no height left yields an empty
    // cell.
    const auto top = flowHeaderHeight + flowRowHeight * slot;
    const auto bottom = juce::jmin (flowHeaderHeight + flowRowHeight * (slot + 1), getHeight());

    if (width <= 0 || bottom <= top)
        return {};

    return { x, top, width, bottom - top };
}

// A miss leaves row and stage untouched, so callers set them to -1 beforehand.
bool FlowStrip::hitTest (juce::Point<int> point, int& row, int& stage)
{
    for (int s = 0; s < numStages; ++s)
    {
        for (int r = 0; r < numRows; ++r)
        {
            if (stageArea (r, s).contains (point))
            {
                // In compact mode the three rows share one cell, so the current part replaces the
                // loop's row. In full mode the tall receive and keep boxes match on the first pass
                // and report row 0, which says nothing about the part under the mouse.
                row = compact ? juce::jlimit (0, 2, current) : r;
                stage = s;
                return true;
            }
        }
    }

    return false;
}

//==============================================================================
juce::String FlowStrip::describeStage (int row, int stage) const
{
    switch (stage)
    {
        case name:
            return "Three players in one: chords, bass and lead, drums - all at once. The tabs pick who you look at, "
                   "not who is playing.";
        case style:
            return "Pick a style; the die writes inside it.";
        case receive:
        {
            const auto bond = currentBond();

            // This test comes first: a bond member that is not the lead gets its own wording
            // whatever the ordinary receive lights show. The warning variant lasts as long as
            // bondIgnoredLight, about five seconds after the latest refused note.
            if (bond.bonded && ! bond.lead)
                return bondIgnoredLight > 0.0f
                           ? "Notes are arriving at this Selkor and it cannot use them - the bond receives through its "
                             "Director, and this member only emits. Play into the Director's track instead."
                           : "The bond receives through its Director, and this member only emits. This light shows what "
                             "the DIRECTOR is receiving, not this track - notes played into this one do nothing.";

            // A refusal is explained only while no accepted note is lit, so when both kinds arrive
            // together the ordinary text wins.
            if (ignoredLight > 0.0f && receiveLight <= 0.0f)
                return loadCached (engine.cachedValues().notesInputChannel) == -1
                           ? "MIDI is arriving, and this Selkor is set to take none of it. Pick a channel here, or Omni, "
                             "to let it in."
                           : "MIDI is arriving on a channel this Selkor does not listen to. Set the incoming note channel "
                             "to match your keyboard, or choose Omni.";

            if (receiveLight > 0.0f)
                return "MIDI is coming in. One light for all three players: what arrives is played by whichever of them "
                       "the notes turn out to be for.";

            return "Notes you play come in here. The light shows arrivals, not which player uses them - Selkor decides "
                   "that from the notes themselves.";
        }
        case write:
            return "Roll until you like it. You can always go back.";
        case vary:
            return "It keeps changing the part so the loop never goes stale. The ring lights on a step a lane changed.";
        case keep:
            return "Keep the takes: a pattern slot holds all three parts, and the History panel has every step of this "
                   "session.";
        case send:
            return soundHintFor (engine, juce::jlimit (0, 2, row)).text;
        default:
            return {};
    }
}

// Returns the heading, with any explanation after a line break, and adds further lines to the
// caller's arrays. lines and severities grow together through addLine, so an index means the same
// line in both. Severity 1 marks notes refused at a bond member; the other lines get 0.
juce::String FlowStrip::hoverText (int row, int stage, juce::StringArray& lines, juce::Array<int>& severities) const
{
    row = juce::jlimit (0, 2, row);
    const auto word = stage == name ? flowTitleWord (flowRowKeys[row]) : flowTitleWord (flowCaptions[juce::jlimit (0, 6, stage)]);
    const auto addLine = [&] (const juce::String& text, int severity)
    {
        lines.add (text);
        severities.add (severity);
    };

    if (stage == send)
    {
        const auto hint = soundHintFor (engine, row);
        const auto summary = routingSummary (row);

        if (summary.startsWith ("this part sends nothing here"))
            addLine (rows[(size_t) row].roleUnclaimed ? "This part sends nothing from here, and nobody in the bond plays it."
                                                      : "This part sends nothing from here.", 0);

        addLine (hint.line, 0);

        if (row != melodic)
        {
            // Only a route that is one plain channel is spelled out; "None" and channel lists give
            // 0 here and add no line.
            if (const auto c = flowLabelledChannel (rows[(size_t) row].routeText); c > 0)
                addLine (midiChannelText (c), 0);
        }
        else
        {
            for (const auto& route : routes)
            {
                if (! route.shown)
                    continue;

                if (route.spreadCode > 0)
                    addLine (flowSpreadChannelText (flowMaskedSpread (route), rangeTag (route.spreadCode)), 0);
                else if (route.singleChannel)
                    addLine (midiChannelText (juce::jlimit (1, 16, route.channel)), 0);
            }
        }

        // A note about what the light means is left out when routingSummary already reports a
        // problem with the route.
        if (hint.note.isEmpty() || (summary.isNotEmpty() && hint.note.startsWith ("The light means")))
            return word;

        return word + "\n" + hint.note;
    }

    const auto description = describeStage (row, stage);
    const auto bond = currentBond();

    if (stage == receive && bond.bonded && ! bond.lead && bondIgnoredLight > 0.0f)
    {
        addLine (description, 1);
        return word;
    }

    return description.isEmpty() ? word : word + "\n" + description;
}

juce::String FlowStrip::getTooltip()
{
    if (hoveredStage < 0)
        return {};

    // In compact mode the current part is used even if it changed after the mouse last moved.
    return describeStage (compact || hoveredRow < 0 ? current : hoveredRow, hoveredStage);
}

// For receive, row picks one of three lights instead of a part: 1 is refused notes, 2 is notes
// refused at a bond member, anything else is accepted notes.
float FlowStrip::lightLevel (int stage, int row) const noexcept
{
    const auto& state = rows[(size_t) juce::jlimit (0, 2, row)];

    switch (stage)
    {
        case style:   return state.styleFlash;
        case write:   return state.writeFlash;
        case vary:    return state.varyFlash;
        case send:    return state.sendLight;
        case keep:    return keepFlash;
        case receive: return row == 1 ? ignoredLight : (row == 2 ? bondIgnoredLight : receiveLight);
        default:      return 0.0f;
    }
}

//==============================================================================
bool FlowStrip::watchUndo()
{
    // A changed revision means a new action, and lastActionId tells which cell to light: an id
    // starting "rhythm-generate" lights the rhythm row's write cell, "chord-style" the chord row's
    // style cell, "pattern-" the keep box. Several edits between two ticks count as one, under the
    // last id.
    const auto revision = engine.undoManager.editRevision.load();

    if (revision == lastRevision)
        return true;

    lastRevision = revision;

    // The first change of revision noticed serves as the baseline: it refreshes the model but
    // lights nothing.
    if (! revisionSeen)
    {
        revisionSeen = true;
        refreshModel();
        return false;
    }

    const auto id = engine.undoManager.lastActionId;

    if (id.isEmpty())
        return true;

    for (int row = 0; row < numRows; ++row)
    {
        const auto prefix = juce::String (flowRowKeys[row]) + "-";

        if (! id.startsWith (prefix))
            continue;

        const auto rest = id.substring (prefix.length());

        if (rest.startsWith ("generate"))
            rows[(size_t) row].writeFlash = 1.0f;
        else if (rest.startsWith ("style") || rest.startsWith ("flavour"))
            rows[(size_t) row].styleFlash = 1.0f;
    }

    if (id.startsWith ("variant-") || id.startsWith ("pattern-") || id.contains ("favourite"))
        keepFlash = 1.0f;

    // Refresh now instead of waiting for the one-second refresh, so that the texts change together
    // with the flash.
    refreshModel();
    repaintAll = true;
    return true;
}

void FlowStrip::watchVaryLights()
{
    // A vary light comes on when playback enters a step that a deviation lane alters. Each row
    // remembers its last step, so a step that spans several ticks is tested once. A passive bond
    // member follows the bond's transport instead of its own.
    const auto bond = currentBond();
    const auto transport = bond.passiveStandaloneMember ? engine.readBondTransport() : BondTransport {};
    const auto active = bond.passiveStandaloneMember ? transport.valid && transport.playing : engine.isTransportRunning();

    if (! active)
    {
        // No step is ever -2, so the first step after a restart is tested even if playback had
        // stopped on that same one.
        for (auto& row : rows)
            row.lastStep = -2;

        return;
    }

    const auto bondPosition = static_cast<std::int64_t> (transport.stepCounter);

    {
        int offset = 0;
        const auto n = engine.getPatternStepsAtLeastOne (false, &offset);
        const auto position = bond.passiveStandaloneMember ? bondPosition : (std::int64_t) engine.getViewPlayPosition (1);
        // The double modulo keeps the step within 0 to n - 1 for negative positions too: -1 with n
        // = 16 gives 15. Position 35 gives step 3 in pass 2, while negative positions count as
        // pass 0.
        const auto step = (int) (((position % n) + n) % n);
        auto& row = rows[melodic];

        if (step != row.lastStep)
        {
            row.lastStep = step;
            const auto pass = position < 0 ? 0 : (int) (position / n);

            for (const auto lane : engine.shownMelodicDeviationLanes())
            {
                const auto mode = lane == 6 ? 4 : (lane == 8 ? 12 : 2);

                if (engine.laneValueAt (lane, pass, offset + step, offset, n, nullptr, mode) != 0)
                {
                    row.varyFlash = 1.0f;
                    repaintAll = true;
                    break;
                }
            }
        }
    }

    const auto melodicFactor = engine.getMelodicSpeedFactor();
    // The melodic row uses the bond's counter as it is. Rhythm and chord run at their own speeds,
    // so their position is scaled from it by their factor and the melodic one.
    const auto rescaled = [&] (float factor) { return SelkorEngine::scaledBondPosition (bondPosition, factor, melodicFactor); };

    {
        const auto c = juce::jmax (1, engine.getPatternLength());
        const auto position = bond.passiveStandaloneMember ? rescaled (engine.getRhythmSpeedFactor()) : engine.getRhythmPlayPosition();
        auto& row = rows[rhythm];

        if (position >= 0)
        {
            const auto step = position % c;

            if (step != row.lastStep)
            {
                row.lastStep = step;
                int windowStart = 0;
                const auto m = juce::jmax (1, engine.applyPhraseZoom (engine.getRhythmPatternLength(), windowStart));
                // Folds the pattern step into the zoomed window: with a window start of 16 and a
                // length of 8, step 3 becomes 19. The engine is given both this and the unfolded
                // step.
                const auto windowStep = windowStart + step % m;
                const auto lanes = engine.shownRhythmDeviationLanes();
                const auto voices = juce::jmin (flowMaxRhythmVoices, engine.countRhythmVoices());

                // A flash at 1.0 ends the search through the voices. It does not hold up the next
                // step, because fadeLights lowers the level later in the same tick.
                for (int voice = 0; voice < voices && row.varyFlash < 1.0f; ++voice)
                {
                    // Lane 0 gates the others: a voice whose lane 0 does not fire here is skipped,
                    // and lane 0 alone does not count as a deviation.
                    if (! engine.rhythmLaneFiresInPass (voice, 0, windowStep, step))
                        continue;

                    for (const auto lane : lanes)
                    {
                        if (lane != 0 && engine.rhythmLaneFiresInPass (voice, lane, windowStep, step))
                        {
                            row.varyFlash = 1.0f;
                            repaintAll = true;
                            break;
                        }
                    }
                }
            }
        }
    }

    {
        const auto l = juce::jlimit (0, 128, engine.chordStepCount());
        const auto position = bond.passiveStandaloneMember ? rescaled (engine.getChordSpeedFactor()) : engine.getChordPlayPosition();
        auto& row = rows[chord];

        // A chord part without steps is skipped, which also keeps the modulo below from dividing
        // by zero.
        if (l > 0 && position >= 0)
        {
            const auto step = position % l;

            if (step != row.lastStep)
            {
                row.lastStep = step;

                for (const auto lane : engine.shownChordDeviationLanes())
                {
                    if (engine.chordLaneFiresNow (lane, step))
                    {
                        row.varyFlash = 1.0f;
                        repaintAll = true;
                        break;
                    }
                }
            }
        }
    }
}

void FlowStrip::watchSentNotes()
{
    for (int row = 0; row < numRows; ++row)
    {
        auto& state = rows[(size_t) row];
        // A relaxed load is enough, since nothing but the count itself is read. Testing for a
        // difference rather than an increase also covers a counter that wraps. The first reading
        // is a baseline and lights nothing, so notes sent before the strip existed do not show.
        const auto count = engine.sequencerNoteCount()[(size_t) row].load (std::memory_order_relaxed);

        if (! state.sentCountSeen)
        {
            state.sentCountSeen = true;
            state.lastSentCount = count;
        }
        else if (count != state.lastSentCount)
        {
            state.lastSentCount = count;
            state.sendLight = 1.0f;
            repaintAll = true;
        }
    }
}

void FlowStrip::watchInput()
{
    const auto bond = currentBond();
    const auto notTaken = engine.droppedNoteOns().load (std::memory_order_relaxed);

    if (bond.bonded && ! bond.lead)
    {
        // A member receives through the Director, whose counters come with the bond's bus; its
        // own refused notes light the badge.
        if (memberInputSeen && notTaken != lastMemberNotTaken)
        {
            bondIgnoredLight = 1.0f;
            repaintAll = true;
        }

        memberInputSeen = true;
        lastMemberNotTaken = notTaken;
        return;
    }

    // Outside membership the member light goes out at once and its baseline is forgotten. The next
    // membership then starts from a fresh count and does not flash for notes refused in between.
    bondIgnoredLight = 0.0f;
    memberInputSeen = false;
    const auto taken = engine.acceptedNoteOns().load (std::memory_order_relaxed);

    if (! inputSeen)
    {
        inputSeen = true;
        lastTaken = taken;
        lastNotTaken = notTaken;
        return;
    }

    if (taken != lastTaken)
    {
        lastTaken = taken;
        receiveLight = 1.0f;
        repaintAll = true;
    }

    if (notTaken != lastNotTaken)
    {
        lastNotTaken = notTaken;
        ignoredLight = 1.0f;
        repaintAll = true;
    }
}

BondFacts FlowStrip::currentBond() const
{
    // The bondFacts callback, when set, takes precedence over what the engine reports. Texts and
    // lights read the bond through here so that they agree with each other.
    return bondFacts != nullptr ? bondFacts() : bondFactsOf (engine);
}

void FlowStrip::fadeOne (float& level, float factor, juce::Rectangle<int> cell)
{
    if (level <= 0.0f)
        return;

    // Repaints follow the quantised level: 0.5 times 0.94 goes from step 32 to 30 and marks the
    // cell, while 0.05 to 0.047 stays at step 3 and does not. Below 0.03 the light is set to 0,
    // otherwise it would linger for many more ticks. Hidden cells are empty and add no area.
    const auto before = flowQuantised (level);
    level *= factor;

    if (level < flowLevelFloor)
        level = 0.0f;

    if (flowQuantised (level) != before && ! cell.isEmpty())
        repaintAreas.add (cell.expanded (2));
}

void FlowStrip::fadeLights()
{
    for (int row = 0; row < numRows; ++row)
    {
        auto& state = rows[(size_t) row];
        fadeOne (state.styleFlash, 0.94f, stageArea (row, style));
        fadeOne (state.writeFlash, 0.94f, stageArea (row, write));
        fadeOne (state.varyFlash, 0.82f, stageArea (row, vary));
        fadeOne (state.sendLight, 0.6f, stageArea (row, send));
    }

    const auto keepCell = stageArea (0, keep);
    const auto receiveCell = stageArea (0, receive);
    fadeOne (keepFlash, 0.94f, keepCell);
    fadeOne (receiveLight, 0.6f, receiveCell);
    fadeOne (ignoredLight, 0.6f, receiveCell);
    fadeOne (bondIgnoredLight, 0.9769f, receiveCell);
}

void FlowStrip::timerCallback()
{
    // Both must be reset before any watcher runs, since the watchers and refreshModel only ever
    // raise the flag or add areas.
    repaintAll = false;
    repaintAreas.clearQuick();

    watchUndo();

    if (++tickCount >= flowTicksPerRefresh)
    {
        tickCount = 0;
        refreshModel();
    }

    watchVaryLights();
    watchSentNotes();
    watchInput();
    // Fading comes after the watchers, so a new light has already lost one step when it is first
    // painted: a write flash starts at 0.94.
    fadeLights();

    repaintedAll = repaintAll;

    if (repaintAll)
    {
        // The full repaint covers the single cells, so their areas are dropped.
        repaintAreas.clearQuick();
        repaint();
        return;
    }

    for (const auto& area : repaintAreas)
        repaint (area);
}

//==============================================================================
void FlowStrip::mouseMove (const juce::MouseEvent& event)
{
    int row = -1, stage = -1;

    if (! hitTest (event.getPosition(), row, stage))
        row = stage = -1;

    // Mouse moves within one cell change nothing and cost no repaint.
    if (row != hoveredRow || stage != hoveredStage)
    {
        hoveredRow = row;
        hoveredStage = stage;
        repaint();
    }
}

void FlowStrip::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow < 0 && hoveredStage < 0)
        return;

    hoveredRow = hoveredStage = -1;
    repaint();
}

void FlowStrip::mouseUp (const juce::MouseEvent& event)
{
    // A press that turned into a drag is not a click.
    if (event.mouseWasDraggedSinceMouseDown())
        return;

    int row = -1, stage = -1;

    if (! hitTest (event.getPosition(), row, stage))
        return;

    // In mouseUp the modifiers still include the button being released, so this tells a right
    // click from a left one.
    const auto right = event.mods.isRightButtonDown();
    const auto r = static_cast<Row> (row);
    const auto s = static_cast<Stage> (stage);

    // The send and receive callbacks get the first say. Returning true consumes the click; with
    // false, or without a callback, it goes on to the general click or menu below. Receive passes
    // no row because its box belongs to all parts.
    if (s == send && onSendClick != nullptr && onSendClick (r, right))
        return;

    if (s == receive && onReceiveClick != nullptr && onReceiveClick (right))
        return;

    if (! right)
    {
        if (onStageClick != nullptr)
            onStageClick (r, s);
    }
    else if (onStageMenu != nullptr)
    {
        onStageMenu (event.getScreenPosition(), r, s);
    }
}
}
