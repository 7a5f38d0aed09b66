#include "SelkorEngine.h"
#include "SelkorProcessor.h"

// Row 37 of the scale table is shared: MIDI input teaches it the learned scale, and while a chord
// block couples the melodic line to its chord, the chord's scale takes the row. The backup always
// holds the learned scale, so a reader on another thread asks one word and never meets the chord's
// scale half-way through a swap. Both are single 64-bit words, so no reader sees half a row.

namespace
{
    constexpr std::uint64_t chordScalePostedBit = 1ull << 63;
    constexpr std::uint64_t chordScaleBackupBit = 1ull << 62;
    constexpr std::uint64_t chordScaleRowBits = (1ull << 60) - 1;
}

std::uint64_t SelkorEngine::packScaleRow (const selkor::ScaleRow& row) noexcept
{
    std::uint64_t packed = 0;

    for (size_t i = 0; i < row.size(); ++i)
        packed |= (std::uint64_t) (row[i] >= 0 && row[i] < 12 ? row[i] : (int) i) << (5 * i);

    return packed;
}

selkor::ScaleRow SelkorEngine::unpackScaleRow (std::uint64_t packed) noexcept
{
    selkor::ScaleRow row {};

    for (size_t i = 0; i < row.size(); ++i)
    {
        const auto entry = (std::int32_t) ((packed >> (5 * i)) & 31u);
        row[i] = entry < 12 ? entry : (std::int32_t) i;
    }

    return row;
}

selkor::ScaleRow SelkorEngine::scaleRowAt (int index) const noexcept
{
    const auto row = selkor::clampScaleIndex (index);
    return row == selkor::numScales - 1 ? unpackScaleRow (crossThread.chordScale.row.load()) : configuration.scaleTable[(size_t) row];
}

std::array<selkor::ScaleRow, selkor::numScales> SelkorEngine::scaleTableForGeneration() const noexcept
{
    auto table = configuration.scaleTable;
    table[(size_t) selkor::numScales - 1] = unpackScaleRow (crossThread.chordScale.backup.load());
    return table;
}

void SelkorEngine::saveLearnedScale() noexcept
{
    if (! crossThread.chordScale.backupTaken.load())
    {
        crossThread.chordScale.backup.store (crossThread.chordScale.row.load());
        crossThread.chordScale.backupTaken.store (true);
    }
}

void SelkorEngine::restoreLearnedScaleInBlock() noexcept
{
    if (crossThread.chordScale.backupTaken.load())
    {
        crossThread.chordScale.row.store (crossThread.chordScale.backup.load());
        crossThread.chordScale.backupTaken.store (false);
    }

    crossThread.chordScale.active.store (false);
    crossThread.chordScale.hash.store (0);
}

void SelkorEngine::restoreLearnedScale()
{
    // The audio thread owns the rows while it processes a block; this waits for the block to end.
    const juce::ScopedLock lock (processor.getCallbackLock());
    restoreLearnedScaleInBlock();
}

void SelkorEngine::learnedScale (int (&out)[12])
{
    const juce::ScopedLock lock (processor.getCallbackLock());
    const auto row = unpackScaleRow (crossThread.chordScale.backup.load());

    for (size_t i = 0; i < row.size(); ++i)
        out[i] = row[i];
}

void SelkorEngine::postScaleEdit (const selkor::ScaleRow& row, bool toBackup) noexcept
{
    crossThread.chordScale.pendingEdit.store (packScaleRow (row) | chordScalePostedBit | (toBackup ? chordScaleBackupBit : 0));
}

void SelkorEngine::applyPendingScaleEdit() noexcept
{
    const auto posted = crossThread.chordScale.pendingEdit.exchange (0);

    if ((posted & chordScalePostedBit) == 0)
        return;

    const auto row = posted & chordScaleRowBits;

    // Every edit teaches the learned scale; it reaches row 37 unless an edit of the backup meets
    // the chord scale holding the row.
    crossThread.chordScale.backup.store (row);

    if ((posted & chordScaleBackupBit) == 0 || ! crossThread.chordScale.backupTaken.load())
        crossThread.chordScale.row.store (row);
}
