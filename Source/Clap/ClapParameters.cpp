/*
 * Presents a processor's parameters to the host under hashed ids and in plain units, and carries
 * value changes both ways. The constructor builds the table once; a parameter's index then leads
 * to its entry, its pending flags and the host value still to be heard back. Host values enter
 * through applyValueEvent, while plug-in changes are noted as atomic flags and become events
 * later, in pushChangesForHost. applyingHostValue and unheardHostValues keep a value that the host
 * sent from being reported back to it.
 */
#include "Clap/ClapParameters.h"

#include "Utility/TextHash.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace selkor::clap
{
    namespace
    {
        juce::String idTextOf (juce::AudioProcessorParameter& parameter)
        {
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
                return withId->getParameterID();

            // Parameters without an id text are known only by their place.
            return juce::String (parameter.getParameterIndex());
        }

        juce::String modulePathOf (const juce::AudioProcessor& processor, juce::AudioProcessorParameter* parameter)
        {
            // Groups come outermost first, so nested groups "A" and "B" give "A/B". Unnamed groups
            // are left out, as they would put empty parts in the path.
            juce::StringArray names;

            for (auto* group : processor.getParameterTree().getGroupsForParameter (parameter))
                if (group->getName().isNotEmpty())
                    names.add (group->getName());

            return names.joinIntoString ("/");
        }

        bool isWholeNumber (double value) noexcept
        {
            return std::isfinite (value) && value == std::round (value);
        }

        void copyText (const juce::String& text, char* destination, size_t capacity)
        {
            // Without this test, capacity - 1 would wrap round to a huge index below.
            if (capacity == 0)
                return;

            text.copyToUTF8 (destination, capacity);
            destination[capacity - 1] = 0;
        }

        EventHeader headerFor (std::uint16_t type, std::uint32_t size) noexcept
        {
            return { size, 0, coreEventSpaceId, type, 0 };
        }
    }

    ClapParameters::ClapParameters (juce::AudioProcessor& processor)
    {
        const auto& parameters = processor.getParameters();
        entries.reserve ((size_t) parameters.size());

        std::vector<Id> usedIds;

        for (auto* parameter : parameters)
        {
            Entry entry;
            entry.parameter = parameter;
            entry.ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            entry.module = modulePathOf (processor, parameter);

            // Two id texts could hash alike; the later parameter takes the next free id, which
            // stays the same from instance to instance because the order does.
            auto id = idForParameterText (idTextOf (*parameter));

            // The mask keeps the probe within 31 bits: after 0x7fffffff comes 0, never invalidId.
            while (std::find (usedIds.begin(), usedIds.end(), id) != usedIds.end())
                id = (id + 1) & 0x7fffffffu;

            usedIds.push_back (id);
            entry.id = id;

            const auto discrete = parameter->isDiscrete() || parameter->isBoolean();

            if (entry.ranged != nullptr)
            {
                // Whole-number parameters (choices, switches, integer ranges) are stepped.
                const auto& range = entry.ranged->getNormalisableRange();
                // An interval of 2 passes; 0.5 fails, and so does 0, which a continuous range has.
                const auto wholeSteps = range.interval >= 1.0f && isWholeNumber (range.interval);
                entry.minValue = range.start;
                entry.maxValue = range.end;
                entry.stepped = (discrete || wholeSteps) && isWholeNumber (range.start) && isWholeNumber (range.end);
            }
            else if (discrete)
            {
                entry.stepped = true;
                entry.minValue = 0.0;
                // Four steps give the range 0..3. The floor of 1 keeps the span above zero.
                entry.maxValue = juce::jmax (1, parameter->getNumSteps() - 1);
            }

            // Must follow the range and stepped assignments, since toPlain reads them.
            entry.defaultValue = toPlain (entry, parameter->getDefaultValue());
            entries.push_back (entry);
        }

        for (int i = 0; i < (int) entries.size(); ++i)
            indexById.emplace_back (entries[(size_t) i].id, i);

        // Sorted by id so that find can use a binary search; entries itself stays in parameter
        // order, which the indices rely on.
        std::sort (indexById.begin(), indexById.end());

        pending = std::make_unique<std::atomic<std::uint32_t>[]> (entries.size());
        unheardHostValues = std::make_unique<std::atomic<float>[]> (entries.size());
        // Null when the processor does not offer this interface; applyValueEvent then sets the
        // parameter directly.
        capabilities = dynamic_cast<ClapProcessorCapabilities*> (&processor);

        for (size_t i = 0; i < entries.size(); ++i)
        {
            pending[i] = 0;
            // NaN stands for "nothing to be heard back": it equals no value, whereas 0 would be a
            // valid normalised value.
            unheardHostValues[i] = std::numeric_limits<float>::quiet_NaN();
        }
    }

    Id ClapParameters::idForParameterText (const juce::String& text) noexcept
    {
        // The UTF-8 bytes' hash, kept to 31 bits so that it is never invalidId.
        return Utility::fnv1a (text.toRawUTF8()) & 0x7fffffffu;
    }

    const ClapParameters::Entry* ClapParameters::find (Id id) const noexcept
    {
        // Index 0 is the lowest possible, so the pair sorts at or before the id's real entry and
        // the search cannot step past it.
        const auto found = std::lower_bound (indexById.begin(), indexById.end(), std::make_pair (id, 0));

        if (found == indexById.end() || found->first != id)
            return nullptr;

        return &entries[(size_t) found->second];
    }

    double ClapParameters::toPlain (const Entry& entry, float normalised) noexcept
    {
        // With an unranged 0..3 parameter, 0.5 gives 1.5, which the rounding below turns into 2.
        const auto value = entry.ranged != nullptr ? (double) entry.ranged->convertFrom0to1 (normalised)
                                                   : entry.minValue + (entry.maxValue - entry.minValue) * (double) normalised;
        return entry.stepped ? std::round (value) : value;
    }

    float ClapParameters::toNormalised (const Entry& entry, double plain) noexcept
    {
        // NaN would pass through the clamp and the rounding, so it is replaced by the default
        // first, as are infinities. On an unranged 0..3 stepped parameter, 9 is clamped to 3 and
        // gives 1.0, while 1.4 rounds to 1 and gives about 0.333.
        if (! std::isfinite (plain))
            plain = entry.defaultValue;

        plain = juce::jlimit (entry.minValue, entry.maxValue, plain);

        if (entry.stepped)
            plain = std::round (plain);

        if (entry.ranged != nullptr)
            return entry.ranged->convertTo0to1 ((float) plain);

        const auto span = entry.maxValue - entry.minValue;
        return span > 0.0 ? (float) ((plain - entry.minValue) / span) : 0.0f;
    }

    bool ClapParameters::getInfo (std::uint32_t index, ParamInfo& info) const
    {
        if (index >= entries.size())
            return false;

        const auto& entry = entries[index];
        std::memset (&info, 0, sizeof (info));
        info.id = entry.id;
        info.flags = (entry.stepped ? paramIsStepped : 0u)
                   | (entry.parameter->isAutomatable() ? paramIsAutomatable : 0u);
        // No cookie is offered; events are matched by parameter id through find.
        info.cookie = nullptr;
        // The name is limited in characters here and then in bytes by copyText, as one character
        // can take several bytes in UTF-8.
        copyText (entry.parameter->getName ((int) nameSize - 1), info.name, nameSize);
        copyText (entry.module, info.module, pathSize);
        info.minValue = entry.minValue;
        info.maxValue = entry.maxValue;
        info.defaultValue = entry.defaultValue;
        return true;
    }

    bool ClapParameters::getValue (Id id, double& value) const noexcept
    {
        if (auto* entry = find (id))
        {
            value = toPlain (*entry, entry->parameter->getValue());
            return true;
        }

        return false;
    }

    bool ClapParameters::valueToText (Id id, double value, char* buffer, std::uint32_t capacity) const
    {
        auto* entry = find (id);

        if (entry == nullptr || buffer == nullptr || capacity == 0)
            return false;

        // Going through toNormalised means the text shows the clamped and, for stepped parameters,
        // rounded value, not the raw one asked for.
        const auto text = entry->parameter->getText (toNormalised (*entry, value), (int) capacity - 1);
        copyText (text, buffer, capacity);
        return true;
    }

    bool ClapParameters::textToValue (Id id, const char* text, double& value) const
    {
        auto* entry = find (id);

        if (entry == nullptr || text == nullptr)
            return false;

        value = toPlain (*entry, entry->parameter->getValueForText (juce::String::fromUTF8 (text)));
        return true;
    }

    bool ClapParameters::applyValueEvent (const EventParamValue& event) noexcept
    {
        auto* entry = find (event.paramId);

        if (entry == nullptr)
            return false;

        const auto normalised = toNormalised (*entry, event.value);

        // A value the parameter already has ends here, so listeners are not called for it.
        if (entry->parameter->getValue() == normalised)
            return true;

        // find returns a pointer into entries, so the distance from its start is the parameter
        // index.
        const auto index = (size_t) (entry - entries.data());

        if (capabilities != nullptr)
        {
            // Stored before the value is taken, as the listeners may hear of it at once; then as
            // the parameter keeps it (a continuous one snaps the value to its interval).
            unheardHostValues[index].store (normalised);

            if (capabilities->takeHostParameterValue ((int) index, normalised))
            {
                unheardHostValues[index].store (entry->parameter->getValue());
                return true;
            }

            // The processor declined the value, so the mark is withdrawn; left in place, it would
            // swallow a later plug-in change to the same value.
            unheardHostValues[index].store (std::numeric_limits<float>::quiet_NaN());
        }

        entry->parameter->setValue (normalised);

        // A listener applying a value in turn leaves the switch to this outer call.
        const auto wasApplying = applyingHostValue.isOn();
        // While this is on, notePluginChange ignores what it hears, so the listener call below
        // does not queue the host's own value as a plug-in change.
        applyingHostValue.turnOn();
        entry->parameter->sendValueChangedMessageToListeners (normalised);

        if (! wasApplying)
            applyingHostValue.turnOff();

        return true;
    }

    void ClapParameters::notePluginChange (int parameterIndex, float normalisedValue) noexcept
    {
        if (applyingHostValue.isOn() || ! juce::isPositiveAndBelow (parameterIndex, (int) entries.size()))
            return;

        // The host's own value, heard back once the processor tells the listeners of it.
        if (unheardHostValues[(size_t) parameterIndex].exchange (std::numeric_limits<float>::quiet_NaN()) == normalisedValue)
            return;

        // The flag is set before anyPending, while pushChangesForHost clears them in the opposite
        // order. A change that comes in during a push is therefore either sent by it or leaves
        // anyPending set for the next.
        pending[(size_t) parameterIndex].fetch_or (valueChanged);
        anyPending = true;
    }

    void ClapParameters::notePluginGesture (int parameterIndex, bool starting) noexcept
    {
        if (! juce::isPositiveAndBelow (parameterIndex, (int) entries.size()))
            return;

        pending[(size_t) parameterIndex].fetch_or (starting ? gestureBegins : gestureEnds);
        anyPending = true;
    }

    int ClapParameters::pushChangesForHost (const OutputEvents& out) noexcept
    {
        if (! anyPending.exchange (false))
            return 0;

        int refused = 0;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            // Reading and clearing in one step keeps flags set meanwhile from being lost. Begin,
            // value and end are sent in that order, so the value falls inside its gesture.
            const auto flags = pending[i].exchange (0);

            if (flags == 0)
                continue;

            const auto& entry = entries[i];

            if ((flags & gestureBegins) != 0)
            {
                const EventParamGesture gesture { headerFor (eventParamGestureBegin, sizeof (EventParamGesture)), entry.id };
                refused += out.tryPush (&out, &gesture.header) ? 0 : 1;
            }

            if ((flags & valueChanged) != 0)
            {
                EventParamValue value {};
                value.header = headerFor (eventParamValue, sizeof (EventParamValue));
                value.paramId = entry.id;
                value.noteId = -1;
                value.portIndex = -1;
                value.channel = -1;
                value.key = -1;
                // Read at the time of the push, so several changes since the last one become a
                // single event with the latest value.
                value.value = toPlain (entry, entry.parameter->getValue());
                refused += out.tryPush (&out, &value.header) ? 0 : 1;
            }

            if ((flags & gestureEnds) != 0)
            {
                const EventParamGesture gesture { headerFor (eventParamGestureEnd, sizeof (EventParamGesture)), entry.id };
                refused += out.tryPush (&out, &gesture.header) ? 0 : 1;
            }
        }

        // Counts events the list did not take; their flags are already cleared, so a later push
        // does not repeat them by itself.
        return refused;
    }
}
