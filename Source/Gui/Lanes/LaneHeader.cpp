/*
 * Lays out, hit-tests and paints the label column beside a lane: a die showing where the lane's
 * generator stands, a mutate icon and the lane's name. laneHeaderBoxes supplies the geometry to
 * both drawLaneHeader and hitTestLaneHeader, so a click lands on what was painted. While painting,
 * the engine's transport becomes a pass and a playing step, laneDiePose turns those into a face
 * and a rotation, and colourLaneDie tints a copy of that picture. The pictures come from
 * loadIcons, which has to run first, since a null picture is skipped. Painting also records in
 * nameZones which names were shortened.
 */
#include "Gui/Lanes/LaneHeader.h"

#include "Engine/Core/Labels.h"
#include "Gui/Steps/StepsPanel.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "Service/Bond/BrainBus.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Style/Icons.h"

#include <cmath>

namespace Gui
{
    namespace
    {
        const juce::Colour laneHeaderIconBodyColour { 0xff000000 };
        const juce::Colour laneHeaderIconPipColour { 0xff808080 };
        // No picture uses it: the body passes through it so a grey body keeps its pips apart.
        const juce::Colour laneHeaderSwapColour { 0x01020304 };
        const juce::Colour laneHeaderMutateColour { 0xffd3d3d3 };
        const juce::Colour laneHeaderAmber { 0xffffb000 };
        const juce::Colour laneHeaderGrey { 0xff808080 };

        // Position and size are rounded separately, so the right edge is round(x) + round(w): a
        // box at 2.4 that is 10.4 wide covers pixels 2 to 11, although its true edge is 12.8. A
        // size that rounds to 0 or less contains no point.
        bool laneHeaderContains (juce::Rectangle<float> box, juce::Point<int> point) noexcept
        {
            const auto x = juce::roundToInt (box.getX()), y = juce::roundToInt (box.getY());
            const auto w = juce::roundToInt (box.getWidth()), h = juce::roundToInt (box.getHeight());
            return point.x >= x && point.x < x + w && point.y >= y && point.y < y + h;
        }

        // The limit to 1..16 also holds for a modulated value, so a result can be used as a
        // divisor. The lane indexes the prefix table unchecked; drawLaneHeader rejects lanes out
        // of range before it gets here.
        int laneHeaderSetting (const SelkorEngine& engine, int lane, const char* suffix, int raw) noexcept
        {
            const auto id = juce::String (LaneDefinitions::prefixes()[(size_t) lane]) + suffix;
            return juce::jlimit (1, 16, juce::roundToInt (engine.modulatedParameterValue (id.toRawUTF8(), (float) raw)));
        }
    }

    //==============================================================================
    LaneHeader::~LaneHeader()
    {
        nameZones.clear();
        names.clear();
        mutateIcon.reset();

        for (auto& die : dice)
            die.reset();
    }

    void LaneHeader::loadIcons()
    {
        // The index has to match the formula drawLaneHeader looks pictures up with: picture 9 is
        // top face 3 at orientation 1, as 4 x 2 + 1 = 9.
        for (size_t i = 0; i < dice.size(); ++i)
            dice[i] = selkor::diceDrawable ((int) i);

        mutateIcon = selkor::iconDrawable ("menu-mutate");
    }

    LaneHeaderBoxes laneHeaderBoxes (float x, float y, float rowHeight, float stepWidth, float labelColumns) noexcept
    {
        LaneHeaderBoxes boxes;
        const auto column = stepWidth * labelColumns;
        // With steps 20 wide, 5 label columns and a row 24 high, C is 100 and t = min(40, 24) =
        // 24. The die then starts at x + 2, the mutate icon at x + 26 (12 wide) and the name at x
        // + 38 (58 wide). In a very narrow column the name's width goes negative, which later
        // counts as no box.
        const auto t = juce::jmax (juce::jmin (0.4f * column, rowHeight), 0.0f);
        boxes.dieSize = t;
        boxes.die = { x + 2.0f, y + (rowHeight - t) / 2.0f, t, t };
        boxes.mutate = { x + 2.0f + t, boxes.die.getY(), t / 2.0f, t };
        boxes.name = { x + 2.0f + t + t / 2.0f, y, column - 2.0f - t - t / 2.0f - 4.0f, rowHeight };
        return boxes;
    }

    LaneHeaderHit hitTestLaneHeader (int, float x, float y, float rowHeight, float stepWidth, float labelColumns,
                                     juce::Point<int> point, float& halfDieOut, juce::Rectangle<float>* boxOut)
    {
        const auto boxes = laneHeaderBoxes (x, y, rowHeight, stepWidth, labelColumns);
        halfDieOut = boxes.dieSize / 2.0f;

        // The boxes touch, and rounding can make neighbours share a pixel column: a die at 2.6
        // that is 10.6 wide reaches pixel 13, where the mutate box also begins. The order settles
        // such a tie in favour of the left box.
        const std::pair<LaneHeaderHit, juce::Rectangle<float>> order[] {
            { laneHeaderDie, boxes.die }, { laneHeaderMutate, boxes.mutate }, { laneHeaderName, boxes.name }
        };

        for (const auto& [hit, box] : order)
        {
            if (laneHeaderContains (box, point))
            {
                if (boxOut != nullptr)
                    *boxOut = box;

                return hit;
            }
        }

        return laneHeaderNone;
    }

    //==============================================================================
    std::int64_t laneHeaderPass (bool followsBond, const BondTransport& bond, int patternLength, int currentPass) noexcept
    {
        // The length check guards the division as well as the cast to unsigned. Step 70 of the
        // bond in a pattern of 16 is pass 4.
        if (followsBond && bond.valid && bond.playing && patternLength > 0)
            return (std::int64_t) (bond.stepCounter / (std::uint64_t) patternLength);

        return juce::jmax (currentPass, 0);
    }

    int laneHeaderPlayingStep (bool followsBond, const BondTransport& bond, std::int64_t stepCounter, int count,
                               int offset) noexcept
    {
        // A following instance never falls back to its own step counter here: a stopped or invalid
        // bond means no playing step. laneHeaderPass differs, falling back to the instance's own
        // pass.
        if (followsBond)
        {
            if (! bond.valid || ! bond.playing || count <= 0)
                return -1;

            const auto position = (std::int64_t) bond.stepCounter;
            // The second modulo brings a negative remainder into 0..count - 1: position -3 with 16
            // steps gives 13. Position 37 gives 5, and with an offset of 16 the result is step 21.
            return (int) (((position % count) + count) % count) + offset;
        }

        if (stepCounter < 0 || count < 1)
            return -1;

        return (int) ((count + stepCounter % count) % count) + offset;
    }

    // The pass must not be negative, or the top could fall below 1 and index outside the dice.
    // With 3 iterations and 4 repeats, pass 9 has repeat index 9 mod 4 = 1 and iteration index (9
    // / 4) mod 3 = 2, so the die shows top 3 at orientation 1.
    LaneDiePose laneDiePose (bool hasRecords, int iterations, int repeats, int impactMask, std::int64_t pass,
                             int playingStep, int count) noexcept
    {
        LaneDiePose pose;

        if (! hasRecords)
        {
            pose.top = (int) (pass % 6) + 1;
            return pose;
        }

        const auto m = (std::int64_t) juce::jlimit (1, 16, iterations);
        const auto n = (std::int64_t) juce::jlimit (1, 16, repeats);
        // Step 5 of 16 gives 1.25, so quarter 1 and bit 1 of the mask decide. No playing step (-1)
        // is taken as step 0. A step at or past count gives a quarter above 3, which counts
        // without testing the mask.
        const auto quarter = count > 0 ? (int) std::floor (4.0f / (float) count * (float) juce::jmax (playingStep, 0)) : 0;
        const auto counts = count < 1 || quarter > 3 || (impactMask & (1 << quarter)) != 0;
        const auto repeat = (n + pass % n) % n;
        const auto iteration = counts ? (pass / n) % m : 0;
        // Up to 16 iterations and repeats share six faces and four orientations, so the picture
        // repeats: iteration index 7 shows top 2 again, repeat index 5 orientation 1.
        pose.top = (int) (iteration % 6) + 1;
        pose.orientation = (int) (repeat % 4);
        return pose;
    }

    std::pair<juce::Colour, juce::Colour> laneDieColours (bool setUp, std::int64_t seed)
    {
        if (! setUp)
            return { laneHeaderGrey, juce::Colour (0xff000000) };

        const auto body = selkor::seedColour (seed);
        return { body, body.contrasting (0.6f) };
    }

    std::unique_ptr<juce::Drawable> colourLaneDie (const juce::Drawable& picture, juce::Colour body, juce::Colour pips)
    {
        auto copy = picture.createCopy();
        // The order matters most for a lane that is not set up, whose body is the picture's pip
        // grey and whose pips are its body black. Replacing directly in either order would merge
        // the two; parking the body in the swap colour keeps them apart.
        copy->replaceColour (laneHeaderIconBodyColour, laneHeaderSwapColour);
        copy->replaceColour (laneHeaderIconPipColour, pips);
        copy->replaceColour (laneHeaderSwapColour, body);
        return copy;
    }

    //==============================================================================
    void drawLaneHeader (juce::Graphics& g, SelkorEngine& engine, const StepsPanel& panel, LaneHeader& header, int lane,
                         bool setUp, float x, float y, float rowHeight, float stepWidth, float labelColumns, int count,
                         int offset)
    {
        if (lane < 0 || lane >= LaneDefinitions::numLanes)
            return;

        const auto boxes = laneHeaderBoxes (x, y, rowHeight, stepWidth, labelColumns);
        const auto t = boxes.dieSize;
        const auto follows = engine.isPassiveStandaloneMember();
        // One reading of the bond serves both the pass and the playing step below, so the two
        // describe the same moment. When not following, the default record is passed along but not
        // looked at.
        const auto bond = follows ? engine.readBondTransport() : BondTransport {};
        const auto pass = laneHeaderPass (follows, bond, engine.getPatternSteps (true, nullptr), engine.currentPass().load());

        // The die: where the lane's generator stands.
        const auto* settings = engine.getLaneSettings (lane);
        const auto* state = engine.getLaneState (lane);
        LaneDiePose pose;

        if (settings != nullptr && state != nullptr)
        {
            const auto& values = settings->values;
            const auto iterations = laneHeaderSetting (engine, lane, ":ITERATIONS",
                                                       values[LaneSettingsRecord::iterationsSetting].get().get());
            const auto repeats = laneHeaderSetting (engine, lane, ":REPEATS", values[LaneSettingsRecord::repeatsSetting].get().get());
            const auto step = laneHeaderPlayingStep (follows, bond, engine.globalStepCounter(), count, offset);
            // The impact mask is used as stored, whereas iterations and repeats went through the
            // engine's modulation.
            pose = laneDiePose (true, iterations, repeats, values[LaneSettingsRecord::impactSetting].get().get(), pass, step, count);
        }
        else
        {
            pose = laneDiePose (false, 1, 1, 15, pass, -1, count);
        }

        // The margin grows with the die up to 4 px: a t of 24 gives 3.6 and leaves a picture of
        // 16.8. Only the picture shrinks; the clickable box stays t wide.
        const auto m = juce::jmin (0.15f * t, 4.0f);
        const juce::Rectangle<float> dieArea (x + 2.0f + m, boxes.die.getY() + m, t - 2.0f * m, t - 2.0f * m);

        // The pose's ranges, 1..6 and 0..3, keep the index within 0..23. A die that would start
        // left of or above the drawing origin is left out.
        if (const auto& picture = header.dice[(size_t) (4 * (pose.top - 1) + pose.orientation)];
            picture != nullptr && dieArea.getX() >= 0.0f && dieArea.getY() >= 0.0f && dieArea.getWidth() > 0.0f)
        {
            const auto [body, pips] = laneDieColours (setUp, state != nullptr ? state->seed.get().get() : 0);
            colourLaneDie (*picture, body, pips)->drawWithin (g, dieArea, juce::RectanglePlacement::centred, 1.0f);
        }

        // The mutate icon, dim when a mutation would change nothing.
        if (header.mutateIcon != nullptr)
        {
            const auto live = setUp && engine.canMutateMelodicDeviation (lane);
            // The 2 px inset on each side means the icon needs a t above 8 to show at all; its hit
            // box does not shrink with it.
            const juce::Rectangle<float> iconArea (boxes.mutate.getX() + 2.0f, boxes.mutate.getY() + 2.0f,
                                                   juce::jmax (t / 2.0f - 4.0f, 0.0f), juce::jmax (t - 4.0f, 0.0f));

            if (iconArea.getWidth() > 0.0f && iconArea.getHeight() > 0.0f)
            {
                // Tinting a copy keeps the loaded icon unchanged for the next lane, which may need
                // the other alpha.
                auto icon = header.mutateIcon->createCopy();
                selkor::recolourIcon (*icon, live ? laneHeaderMutateColour : laneHeaderMutateColour.withAlpha (0.25f));
                icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred, 1.0f);
            }
        }

        // The name, shortened to its box; the full name hovers over a shortened one.
        const auto& geometry = panel.geometry();
        const auto laneRow = geometry.rowScale * geometry.rowUnit;
        // The font follows the step grid's row height when that is known, not the height given for
        // this header. A row of 18 gives 10.8, one of 24 reaches the cap of 13.
        const auto rowForFont = geometry.valid && laneRow > 0.0f ? laneRow : rowHeight;
        const juce::Rectangle<int> nameBox (juce::roundToInt (boxes.name.getX()), juce::roundToInt (boxes.name.getY()),
                                            juce::jmax (0, juce::roundToInt (boxes.name.getWidth()) - 3),
                                            juce::roundToInt (rowHeight));

        if (nameBox.getWidth() <= 0 || nameBox.getHeight() <= 0)
            return;

        g.setFont (juce::Font (juce::jmin (0.6f * rowForFont, 13.0f)));
        g.setColour (setUp ? laneHeaderAmber : laneHeaderGrey);
        const auto full = panel.laneDisplayName (lane, engine.laneDisplayName (lane));
        // Lanes above 10 are shortened in another mode than the first eleven. The cache lives in
        // the header record, so it carries over between paints.
        const auto shown = selkor::abbreviateToWidth (header.names, g.getCurrentFont(), full, (float) nameBox.getWidth(),
                                                      lane > 10 ? selkor::AbbreviationMode::keepHalf : selkor::AbbreviationMode::plain);
        selkor::drawTextFitted (g, shown, nameBox, juce::Justification::centredRight);

        hitZonesFor (header.nameZones, lane);

        // Comparing the drawn text with the full name is what detects shortening; an empty name
        // gets no zone.
        if (shown != full && full.isNotEmpty())
            header.nameZones[lane].push_back ({ nameBox, full });
    }
}
