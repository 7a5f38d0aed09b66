#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <type_traits>

/** One standard atomic of a number type (32-bit int, 32-bit float or 64-bit int) that behaves like
    the plain number: copying copies the loaded value, and it converts to and from juce::var the
    way the number does. It is the value type of the engine's juce::CachedValue records, so the
    audio and MIDI threads read a value that the message thread binds and writes, without a lock:
    every read and write is one atomic access. */
template <typename Number>
class AtomicWrapper
{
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
