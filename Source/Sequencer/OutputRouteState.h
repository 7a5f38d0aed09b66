#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>

/** The route of one output line: a rhythm voice, the chord part, or melodic line A or B.

    It starts unresolved: no device, both resolve flags raised, every channel allowed. The routing
    work resolves it and every snapshot swap resets it on the message thread, a closing output
    clears its device, and block processing reads it on the audio thread meanwhile: every field is
    an atomic. A reader that takes several fields may see some from before a reset and some from
    after; each is a valid value on its own. */
struct OutputRouteState
{
    OutputRouteState() noexcept = default;
    OutputRouteState (std::int32_t midiChannel, std::int32_t midiNote) noexcept
        : channel (midiChannel), note (midiNote) {}

    std::atomic<juce::MidiOutput*> device { nullptr };       // null: not resolved yet, or the host's buffer
    std::atomic<std::int32_t> channel { 1 };                 // 1..16
    std::atomic<std::int32_t> note { -1 };                   // a rhythm voice's note; -1 for none
    std::atomic<std::int64_t> stamp { 0 };                   // when the route was last resolved
    std::atomic<std::uint8_t> deviceToResolve { 1 };         // the output device is still to be looked up
    std::atomic<std::uint8_t> channelDevicesToResolve { 1 }; // the per-channel devices are still to be looked up
    std::atomic<std::uint16_t> channelCount { 1 };           // channels the line spreads over from its channel
    std::atomic<std::uint16_t> channelMask { 0xFFFF };       // bit c - 1 set: channel c may be used
    std::atomic<std::int32_t> deviceIndex { -1 };            // position in the device routes; -1 for none
    std::atomic<std::int64_t> channelDeviceStamp { 0 };      // when the per-channel devices were last looked up
    std::atomic<std::int32_t> lowestNote { 0 };              // the notes the line may send
    std::atomic<std::int32_t> highestNote { 127 };

    /** Points the route at a channel (clamped to 1..16) and note, its devices to be looked up
        again. Lock-free: the audio thread calls it when a snapshot brings other routes. */
    void resetTo (int midiChannel, int midiNote) noexcept
    {
        device.store (nullptr);
        channel.store (juce::jlimit (1, 16, midiChannel));
        note.store (midiNote);
        stamp.store (0);
        deviceToResolve.store (1);
        channelDevicesToResolve.store (1);
        channelMask.store (0xFFFF);
        lowestNote.store (0);
        highestNote.store (127);
    }

    JUCE_DECLARE_NON_COPYABLE (OutputRouteState)
};
