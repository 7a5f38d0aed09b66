#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

/** One standard atomic of a number type (32-bit int, 32-bit float or 64-bit int) that behaves like
    the plain number: copying copies the loaded value, and it converts to and from juce::var the
    way the number does. It is the value type of the engine's juce::CachedValue records, so the
    audio and MIDI threads read a value that the message thread binds and writes, without a lock:
    every read and write is one atomic access. */
template <typename Number>
class AtomicWrapper
{
    static_assert (std::is_same_v<Number, std::int32_t> || std::is_same_v<Number, std::int64_t>
                       || std::is_same_v<Number, float>,
                   "the state holds 32-bit and 64-bit integers and 32-bit floats only");
    static_assert (std::atomic<Number>::is_always_lock_free, "the audio thread must never wait on a value");

public:
    AtomicWrapper() noexcept = default;
    AtomicWrapper (Number initial) noexcept : value (initial) {}
    AtomicWrapper (const AtomicWrapper& other) noexcept : value (other.get()) {}

    AtomicWrapper& operator= (const AtomicWrapper& other) noexcept
    {
        value.store (other.get());
        return *this;
    }

    AtomicWrapper& operator= (Number newValue) noexcept
    {
        value.store (newValue);
        return *this;
    }

    Number get() const noexcept { return value.load(); }
    operator Number() const noexcept { return get(); }

    bool operator== (const AtomicWrapper& other) const noexcept { return get() == other.get(); }
    bool operator!= (const AtomicWrapper& other) const noexcept { return get() != other.get(); }

private:
    std::atomic<Number> value { Number() };
};

namespace juce
{
    template <typename Number>
    struct VariantConverter<AtomicWrapper<Number>>
    {
        static AtomicWrapper<Number> fromVar (const var& v)
        {
            if constexpr (std::is_floating_point_v<Number>)
                return static_cast<Number> (static_cast<double> (v));
            else
                return static_cast<Number> (static_cast<int64> (v));
        }

        static var toVar (const AtomicWrapper<Number>& wrapper)
        {
            if constexpr (std::is_floating_point_v<Number>)
                return static_cast<double> (wrapper.get());
            else if constexpr (sizeof (Number) > sizeof (int))
                return static_cast<int64> (wrapper.get());
            else
                return static_cast<int> (wrapper.get());
        }
    };
}

/** The cached tree values the engine's records are made of. A cached value listens to its node,
    so it is bound, rebound and written on the message thread only; the numeric kinds may be read
    from any thread, a text only on the message thread. */
using CachedInt = juce::CachedValue<AtomicWrapper<std::int32_t>>;
using CachedInt64 = juce::CachedValue<AtomicWrapper<std::int64_t>>;
using CachedFloat = juce::CachedValue<AtomicWrapper<float>>;
using CachedText = juce::CachedValue<juce::String>;

/** Gives a cached value that is not bound yet the default it will fall back on, and makes it read
    that default until it is bound (an unbound value otherwise reads 0). Message thread. */
template <typename Type, typename Value>
void setUnboundDefault (juce::CachedValue<Type>& cached, const Value& defaultValue)
{
    cached.setDefault (Type (defaultValue));
    cached.forceUpdateOfCachedValue();
}

/** The number a cached value holds, read with one atomic load. Any thread. */
template <typename Number>
Number loadCached (const juce::CachedValue<AtomicWrapper<Number>>& cached) noexcept
{
    return cached.get().get();
}
