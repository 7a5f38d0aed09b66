#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** The bond's files and locks as the bus uses them: the groups folder and its safe form, the
    names of pages and snapshots (built only from group and member ids, never from outside
    text), the group's two locks, the snapshot file writer, and bounded UTF-8 text fields.
    Message thread, except the page atomics (any thread). */

/** "QBUS" as the page's first four bytes read little-endian. */
constexpr std::uint32_t brainPageMagic = 0x53554251u;
/** "QSNP" likewise, for snapshot files. */
constexpr std::uint32_t brainSnapshotMagic = 0x504E5351u;

/** Every counter and field of a mapped page is read and written as a real atomic on the mapped
    bytes; the offsets of the format keep each one aligned to its width. */
template <typename T>
inline T brainPageLoad (const std::uint8_t* at, std::memory_order order = std::memory_order_relaxed) noexcept
{
    static_assert (std::atomic<T>::is_always_lock_free, "page fields must be lock-free atomics");
   #if defined (__GNUC__)
    return __atomic_load_n (reinterpret_cast<const T*> (at), order == std::memory_order_relaxed ? __ATOMIC_RELAXED : __ATOMIC_ACQUIRE);
   #else
    return reinterpret_cast<const std::atomic<T>*> (at)->load (order);
   #endif
}

template <typename T>
inline void brainPageStore (std::uint8_t* at, T value, std::memory_order order = std::memory_order_relaxed) noexcept
{
    static_assert (std::atomic<T>::is_always_lock_free, "page fields must be lock-free atomics");
   #if defined (__GNUC__)
    __atomic_store_n (reinterpret_cast<T*> (at), value, order == std::memory_order_relaxed ? __ATOMIC_RELAXED : __ATOMIC_RELEASE);
   #else
    reinterpret_cast<std::atomic<T>*> (at)->store (value, order);
   #endif
}

/** The groups folder, resolved anew on every call: an absolute "SELKOR_BRAIN_GROUPS_DIR", else
    ~/.config/Ulmora/Selkor/groups. A relative value is logged and ignored. */
juce::File brainGroupsFolder();

/** Creates the folder (mode 0700) when missing and checks its form: false, with a "BrainBus: "
    line, for a folder that cannot be made, is a symbolic link, belongs to another user or is
    writable by group or others. */
bool prepareBrainGroupsFolder (const juce::File& folder);

juce::File brainPageFile (const juce::File& folder, const juce::Uuid& groupId);
juce::File brainSnapshotFile (const juce::File& folder, const juce::Uuid& groupId, std::uint64_t revision);

/** Creates the file, readable and writable by its owner only, holding byteCount zero bytes;
    false (nothing left behind) when it cannot. */
bool writeZeroBrainPage (const juce::File& file, int byteCount);

/** Writes header and payload into the file (owner-only), flushed and closed; false, and the
    file deleted, when any step fails. */
bool writeBrainSnapshotFile (const juce::File& file, const void* payload, size_t length, std::uint32_t schemaVersion);

/** The longest prefix of the UTF-8 bytes, at most width, that ends between characters. */
int brainUtf8PrefixLength (const char* bytes, int length, int width) noexcept;

/** A text field of the page: the bytes up to the first zero (at most width), shortened until
    they are valid UTF-8, with control characters removed. */
juce::String readBrainText (const std::uint8_t* field, int width);

/** The group's two locks, taken in order: the in-process critical section of the group id,
    then the one named inter-process lock of this process ("SelkorBrain-" + id) for at most
    2000 ms. held() is false after a time-out (logged); nothing is held then. */
class BrainGroupLocks
{
public:
    explicit BrainGroupLocks (const juce::Uuid& groupId);
    ~BrainGroupLocks();

    bool held() const noexcept { return entry != nullptr; }

private:
    struct Entry;
    Entry* entry = nullptr;

    JUCE_DECLARE_NON_COPYABLE (BrainGroupLocks)
};
