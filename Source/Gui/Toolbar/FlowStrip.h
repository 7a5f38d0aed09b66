#pragma once

#include "Gui/Toolbar/SoundSituation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** A small diagram of how music flows through the instance, one row per part and one column
        per stage: NAME, STYLE, RECEIVE, WRITE, VARY, KEEP, SEND. Lights flash on events and fade;
        hovering explains a cell; clicks go to the owner's callbacks. The full form shows three rows
        under a caption line, the compact form one line for the shown part.

        Polls the engine on its own 30 Hz timer, never writes it and takes no lock. Message thread. */
    class FlowStrip : public juce::Component,
                      public juce::SettableTooltipClient,
                      private juce::Timer
    {
    public:
        enum Row : int { melodic = 0, rhythm = 1, chord = 2 };
        enum Stage : int { name = 0, style, receive, write, vary, keep, send };
        static constexpr int numRows = 3;
        static constexpr int numStages = 7;

        /** The full form's slot of a row, top first: chord 0, melodic 1, rhythm 2. */
        static int verticalSlot (int row) noexcept;

        /** The bond role bit of a row's part: chord 1, melodic 2, rhythm 4. */
        static int roleBitOf (int row) noexcept;

        struct RowState
        {
            juce::String styleText;
            juce::String routeText;
            float styleFlash = 0.0f;
            float writeFlash = 0.0f;
            float varyFlash = 0.0f;
            float sendLight = 0.0f;
            int lastStep = -2;
            int lastSentCount = 0;
            bool sentCountSeen = false;
            bool muted = false;
            bool notSentHere = false;
            bool roleUnclaimed = false;
        };

        struct DeviceRoute
        {
            bool shown = false;
            juce::String name;
            bool singleChannel = false;
            int channel = 1;
            int firstChannel = 1;
            int spreadCode = 0;
            std::uint16_t channelMask = 0xFFFF;

            bool operator== (const DeviceRoute&) const noexcept;
        };

        struct RouteToken
        {
            juce::String text;
            int device = -1;    // -1 a separator or a name, 0 device A, 1 device B
            int channel = 0;    // 0 when the token names no single channel
        };

        explicit FlowStrip (SelkorEngine&);
        ~FlowStrip() override;

        std::function<bool (Row, bool rightButton)> onSendClick;
        std::function<bool (bool rightButton)> onReceiveClick;
        std::function<void (Row, Stage)> onStageClick;
        std::function<void (juce::Point<int> screenPosition, Row, Stage)> onStageMenu;

        /** Where the strip learns the bond; unset, from the engine. Owners that hold the bond's
            members (and tests) set it. */
        std::function<BondFacts()> bondFacts;

        void setCompact (bool);
        bool isCompact() const noexcept { return compact; }
        void setBondRole (int bits);
        void setEmitMask (std::uint64_t);
        int bondRole() const noexcept { return roleBits; }
        std::uint64_t getEmitMask() const noexcept { return emitMask; }

        /** The cell of a stage in a row (the full form's caption row above them); empty for a
            stage that does not fit the strip's width whole. */
        juce::Rectangle<int> stageArea (int row, int stage);
        bool hitTest (juce::Point<int>, int& row, int& stage);
        int stageWidth (int stage);
        int totalWidth();
        juce::String describeStage (int row, int stage) const;
        juce::String hoverText (int row, int stage, juce::StringArray& lines, juce::Array<int>& severities) const;
        juce::String getTooltip() override;

        /** The model read from the engine: styles, routes, mutes, bond marks, KEEP and current row. */
        void refreshModel();
        void timerCallback() override;

        const RowState& rowState (int row) const noexcept { return rows[(size_t) juce::jlimit (0, 2, row)]; }
        const DeviceRoute& deviceRoute (bool deviceB) const noexcept { return routes[deviceB ? 1 : 0]; }
        const std::vector<RouteToken>& routeTokens() const noexcept { return tokens; }
        juce::String routingSummary (int row) const;
        bool allRowsWarn() const;
        int currentRow() const noexcept { return current; }
        juce::String keepLabel() const { return keepText; }
        bool keepIsFavourite() const noexcept { return keepFavourite; }
        float lightLevel (int stage, int row = 0) const noexcept;

        /** What the last timer tick asked to repaint: empty when it repainted everything or nothing. */
        const juce::Array<juce::Rectangle<int>>& lastRepaintAreas() const noexcept { return repaintAreas; }
        bool lastTickRepaintedAll() const noexcept { return repaintedAll; }

        /** The three levels of the melodic SEND label, most detailed first. */
        std::array<std::vector<RouteToken>, 3> melodicLabelLevels() const;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void computeWidths();
        void ensureLayout() { if (layoutDirty) computeWidths(); }
        juce::String routeTextOf (int row, const MelodicDeviceUse&);
        void fillDeviceRoutes (const MelodicDeviceUse&);
        int sendTextWidth (int row, const juce::Font&) const;
        bool watchUndo();
        void watchVaryLights();
        void watchSentNotes();
        void watchInput();
        BondFacts currentBond() const;
        void fadeLights();
        void fadeOne (float& level, float factor, juce::Rectangle<int> cell);
        juce::Colour rowColour (int row) const;
        bool rowWarned (int row) const { return routingSummary (row).isNotEmpty(); }
        void paintFull (juce::Graphics&);
        void paintCompact (juce::Graphics&);
        void paintKeepBox (juce::Graphics&, juce::Rectangle<float>, float dim);
        void paintTokens (juce::Graphics&, juce::Rectangle<int>, const juce::Font&, float alpha);

        SelkorEngine& engine;
        std::array<int, numStages> widths {};
        bool layoutDirty = true;
        bool compact = false;
        int roleBits = 0;
        bool melodicVariant = false;
        std::uint64_t emitMask = noBondEmitMask;
        std::array<RowState, numRows> rows;
        std::array<DeviceRoute, 2> routes;
        std::vector<RouteToken> tokens;
        float receiveLight = 0.0f, ignoredLight = 0.0f, bondIgnoredLight = 0.0f, keepFlash = 0.0f;
        int lastTaken = 0, lastNotTaken = 0;
        bool inputSeen = false;
        int lastMemberNotTaken = 0;
        bool memberInputSeen = false;
        juce::String keepText;
        bool keepFavourite = false;
        int current = 0;
        std::array<bool, numRows> nothingReceives {};
        std::int64_t lastRevision = 0;
        bool revisionSeen = false;
        int tickCount = 0;
        int hoveredRow = -1, hoveredStage = -1;
        bool repaintAll = false;
        juce::Array<juce::Rectangle<int>> repaintAreas;
        bool repaintedAll = false;
    };

    /** "RR" for a spread code 1..15, "RA" for 16..30, "RO" above 30, "" for 0 or less. */
    juce::String rangeTag (int spreadCode);

    /** The channels melodic device A or B covers; empty when the device is set to no channel. */
    juce::Array<int> deviceChannelRange (const SelkorEngine&, bool deviceB);
}
