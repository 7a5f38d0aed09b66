#include "Engine/Playback/DemoSynth.h"

#include <algorithm>
#include <cmath>

namespace
{
    struct DemoSynthDrumName
    {
        const char* name;
        int kind;
    };

    constexpr DemoSynthDrumName demoSynthDrumNames[] {
        { "BD", 0 }, { "EK", 0 }, { "SD", 1 }, { "RS", 2 }, { "CP", 3 }, { "CL", 3 }, { "LT", 4 }, { "MT", 5 },
        { "HT", 6 }, { "LC", 7 }, { "MC", 8 }, { "HC", 9 }, { "MA", 10 }, { "CB", 11 }, { "CH", 12 }, { "OH", 13 },
        { "CY", 14 }
    };

    constexpr int demoSynthKickKind = 0, demoSynthClapKind = 3, demoSynthCowbellKind = 11;
    constexpr int demoSynthMidCongaKind = 8, demoSynthClosedHatKind = 12;
    constexpr double demoSynthTwoPi = juce::MathConstants<double>::twoPi;
    constexpr float demoSynthSilence = 1.0e-5f;     // a melodic voice below this level is not rendered
    constexpr float demoSynthEnded = 1.0e-4f;       // drum and pad amplitudes below this end the sound
    constexpr double demoSynthLongestDelaySeconds = 2.25;    // a dotted eighth at 20 bpm

    /** A melodic voice's fixed sound. */
    struct DemoSynthPreset
    {
        float pan;
        bool square;
        float cutoffHz;
        float envelopeAmount;
        double decaySeconds;
    };

    constexpr DemoSynthPreset demoSynthPresets[DemoSynth::numMelodicVoices] {
        { 0.0f, false, 300.0f, 0.6f, 0.18 },   { -0.4f, false, 230.0f, 0.7f, 0.22 },
        { 0.45f, false, 380.0f, 0.5f, 0.15 },  { -0.55f, false, 340.0f, 0.55f, 0.26 },
        { 0.6f, false, 240.0f, 0.7f, 0.24 },   { -0.7f, false, 440.0f, 0.4f, 0.12 },
        { 0.35f, false, 340.0f, 0.6f, 0.28 },  { -0.3f, false, 270.0f, 0.8f, 0.15 },
        { 0.65f, false, 420.0f, 0.55f, 0.2 },  { -0.5f, false, 360.0f, 0.45f, 0.3 },
        { 0.4f, true, 260.0f, 0.8f, 0.17 },    { -0.65f, false, 250.0f, 0.65f, 0.2 },
        { 0.55f, false, 320.0f, 0.4f, 0.3 },   { -0.35f, true, 240.0f, 0.7f, 0.21 },
        { 0.7f, false, 450.0f, 0.65f, 0.13 },  { -0.45f, false, 380.0f, 0.7f, 0.25 }
    };

    /** Appends the event unless the list is full; a negative offset plays at the block's start. */
    void appendDemoSynthEvent (DemoSynth::EventList& list, DemoSynth::Event event) noexcept
    {
        if (list.isFull())
            return;

        event.offset = juce::jmax (0, event.offset);
        list.events[(size_t) list.count++] = event;
    }

    DemoSynth::Event demoSynthChordEvent (int kind, int offset, int note, int velocity, int length) noexcept
    {
        DemoSynth::Event event;
        event.offset = offset;
        event.kind = kind;
        event.note = note;
        event.velocity = velocity;
        event.length = length;
        return event;
    }

    double demoSynthNoteFrequency (int note) noexcept
    {
        return 440.0 * std::pow (2.0, (juce::jlimit (0, 127, note) - 69) / 12.0);
    }

    int demoSynthVelocity (int velocity) noexcept
    {
        return juce::jlimit (1, 127, velocity);
    }

    /** Polynomial band-limited step correction for a saw at phase t advancing by dt. */
    double demoSynthBlep (double t, double dt) noexcept
    {
        if (t < dt)
        {
            const auto x = t / dt;
            return x + x - x * x - 1.0;
        }

        if (t > 1.0 - dt)
        {
            const auto x = (t - 1.0) / dt;
            return x * x + x + x + 1.0;
        }

        return 0.0;
    }

    double demoSynthSaw (double phase, double dt) noexcept
    {
        return (2.0 * phase - 1.0) - demoSynthBlep (phase, dt);
    }

    double demoSynthWrap (double phase) noexcept
    {
        return phase >= 1.0 ? phase - std::floor (phase) : phase;
    }

    float demoSynthDrumSign (double value) noexcept
    {
        return value >= 0.0 ? 1.0f : -1.0f;
    }
}

int drumKindForVoiceName (const juce::String& name, int note)
{
    for (const auto& entry : demoSynthDrumNames)
        if (name.equalsIgnoreCase (entry.name))
            return entry.kind;

    return note < 40 ? demoSynthKickKind : (note < 60 ? demoSynthMidCongaKind : demoSynthClosedHatKind);
}

//==============================================================================
float DemoSynth::nextNoiseSample (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) ((double) state * (1.0 / 2147483648.0) - 1.0);
}

float DemoSynth::decayCoefficient (double seconds, double rate) noexcept
{
    return (float) std::exp (-1.0 / (juce::jmax (seconds, 0.0005) * rate));
}

double DemoSynth::dottedEighthSeconds (double bpm) noexcept
{
    // A stopped host may report 0 bpm (or NaN, which fails the comparison too).
    const auto tempo = bpm > 0.0 ? juce::jlimit (20.0, 400.0, bpm) : 120.0;
    return 45.0 / tempo;
}

float DemoSynth::softClip (float x) noexcept
{
    const auto size = std::abs (x);

    if (size <= 0.5f)
        return x;

    const auto bent = 0.5f + 0.25f * std::tanh ((size - 0.5f) * 4.0f);
    return x < 0.0f ? -bent : bent;
}

//==============================================================================
double DemoSynth::Biquad::designFrequency (double frequency, double rate) noexcept
{
    return juce::jlimit (20.0, 0.45 * rate, frequency);
}

void DemoSynth::Biquad::setBandPass (double frequency, double q, double rate) noexcept
{
    const auto w = demoSynthTwoPi * designFrequency (frequency, rate) / rate;
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto a0 = 1.0 + alpha;

    b0 = (float) (alpha / a0);
    b1 = 0.0f;
    b2 = -b0;
    a1 = (float) (-2.0 * std::cos (w) / a0);
    a2 = (float) ((1.0 - alpha) / a0);
    z1 = z2 = 0.0f;
}

void DemoSynth::Biquad::setHighPass (double frequency, double q, double rate) noexcept
{
    const auto w = demoSynthTwoPi * designFrequency (frequency, rate) / rate;
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto a0 = 1.0 + alpha;
    const auto cosW = std::cos (w);

    b0 = (float) ((1.0 + cosW) * 0.5 / a0);
    b1 = (float) (-(1.0 + cosW) / a0);
    b2 = b0;
    a1 = (float) (-2.0 * cosW / a0);
    a2 = (float) ((1.0 - alpha) / a0);
    z1 = z2 = 0.0f;
}

float DemoSynth::Biquad::process (float x) noexcept
{
    const auto y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

//==============================================================================
void DemoSynth::DelayLine::prepare (double rate, double longestSeconds)
{
    length = juce::jmax ((std::int32_t) std::ceil (rate * longestSeconds) + 4, 16);
    lineA.assign ((size_t) length, 0.0f);
    lineB.assign ((size_t) length, 0.0f);
    smoothing = 1.0 - std::exp (-1.0 / (0.15 * rate));
    lowPassFactor = (float) (1.0 - std::exp (-demoSynthTwoPi * cutoffHz / rate));
    reset();
}

void DemoSynth::DelayLine::reset() noexcept
{
    std::fill (lineA.begin(), lineA.end(), 0.0f);
    std::fill (lineB.begin(), lineB.end(), 0.0f);
    writePosition = 0;
    lowA = lowB = 0.0f;
    currentDelay = targetDelay;
    silentCount = length + 1;
}

void DemoSynth::DelayLine::process (float x, float& outLeft, float& outRight) noexcept
{
    if (length < 1 || (int) lineA.size() < length || (int) lineB.size() < length)
        return;

    currentDelay += (targetDelay - currentDelay) * smoothing;
    const auto delay = juce::jlimit (1.0, (double) juce::jmax (1, length - 2), currentDelay);

    auto read = (double) writePosition - delay;

    if (read < 0.0)
        read += length;

    const auto i = juce::jlimit (0, length - 1, (int) read);
    const auto j = (i + 1) % length;
    const auto frac = (float) (read - i);

    const auto a = lineA[(size_t) i] + (lineA[(size_t) j] - lineA[(size_t) i]) * frac;
    const auto b = lineB[(size_t) i] + (lineB[(size_t) j] - lineB[(size_t) i]) * frac;

    lowA += (a - lowA) * lowPassFactor;
    lowB += (b - lowB) * lowPassFactor;

    lineA[(size_t) writePosition] = lowB * feedback + (pingPong ? x : 0.0f);
    lineB[(size_t) writePosition] = lowA * feedback + (pingPong ? 0.0f : x);

    if (++writePosition >= length)
        writePosition = 0;

    outLeft += a * wet;
    outRight += b * wet;

    if (std::abs (a) + std::abs (x) + std::abs (b) < 1.0e-6f)
        ++silentCount;
    else
        silentCount = 0;
}

//==============================================================================
void DemoSynth::DrumVoices::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    allOff();
}

void DemoSynth::DrumVoices::trigger (int slotIndex, int kind, int velocity) noexcept
{
    // The slot indexes the table, so one outside it must never be written.
    if (slotIndex < 0 || slotIndex >= numDrumSlots)
        return;

    auto& slot = slots[(size_t) slotIndex];
    slot = Slot {};
    slot.kind = kind;
    slot.gain = 0.55f + 0.45f * (float) demoSynthVelocity (velocity) / 127.0f;

    if (kind < 0 || kind >= silentDrumKind)
        return;

    slot.active = true;
    const auto rate = sampleRate;

    const auto setTone = [&] (double hz, float amplitude, double seconds)
    {
        slot.startFrequency = hz;
        slot.toneAmplitude = amplitude;
        slot.toneFactor = decayCoefficient (seconds, rate);
    };

    const auto setNoise = [&] (float amplitude, double seconds)
    {
        slot.noiseAmplitude = amplitude;
        slot.noiseFactor = decayCoefficient (seconds, rate);
    };

    const auto setSweep = [&] (double endHz, double ratio, double seconds)
    {
        slot.endFrequency = endHz;
        slot.pitchFactor = std::pow (ratio, 1.0 / (rate * seconds));
    };

    switch (kind)
    {
        case 0:  setTone (160.0, 1.0f, 0.09); setSweep (48.0, 0.3, 0.09); break;
        case 1:  setTone (190.0, 0.5f, 0.05); setNoise (0.6f, 0.08); slot.filter.setBandPass (1800.0, 0.8, rate); break;
        case 2:  setTone (1700.0, 0.6f, 0.006); setNoise (0.3f, 0.004); slot.filter.setHighPass (3000.0, 0.7, rate); break;
        case 3:  slot.filter.setBandPass (1400.0, 1.2, rate); break;   // the clap's envelope shapes it alone
        case 4:  setTone (110.0, 0.8f, 0.16); setSweep (82.5, 0.75, 0.08); break;
        case 5:  setTone (160.0, 0.8f, 0.16); setSweep (120.0, 0.75, 0.08); break;
        case 6:  setTone (220.0, 0.8f, 0.16); setSweep (165.0, 0.75, 0.08); break;
        case 7:  setTone (250.0, 0.6f, 0.09); break;
        case 8:  setTone (330.0, 0.6f, 0.09); break;
        case 9:  setTone (420.0, 0.6f, 0.09); break;
        case 10: setNoise (0.25f, 0.03); slot.filter.setHighPass (5000.0, 0.7, rate); break;
        case 11: setTone (540.0, 0.25f, 0.08); break;
        case 12: setNoise (0.3f, 0.02); slot.filter.setHighPass (7000.0, 0.7, rate); break;
        case 13: setNoise (0.25f, 0.12); slot.filter.setHighPass (7000.0, 0.7, rate); break;
        case 14: setNoise (0.2f, 0.45); slot.filter.setHighPass (6000.0, 0.7, rate); break;
        default: break;
    }

    slot.frequency = slot.startFrequency;
}

void DemoSynth::DrumVoices::allOff() noexcept
{
    for (auto& slot : slots)
        slot.active = false;
}

bool DemoSynth::DrumVoices::isSilent() const noexcept
{
    return std::none_of (slots.begin(), slots.end(), [] (const Slot& s) { return s.active; });
}

float DemoSynth::DrumVoices::renderSample() noexcept
{
    auto sum = 0.0f;

    for (auto& slot : slots)
    {
        if (! slot.active)
            continue;

        const auto seconds = slot.elapsedSamples / sampleRate;
        auto value = 0.0f;

        if (slot.kind == demoSynthClapKind)
        {
            // Three 11 ms bursts, then a short tail.
            const auto envelope = seconds < 0.033 ? 0.5 * std::exp (-std::fmod (seconds, 0.011) / 0.01) + 0.05
                                                  : 0.05 * std::exp (-(seconds - 0.033) / 0.06);
            value = slot.filter.process (nextNoiseSample (noiseState)) * (float) envelope * 4.0f;

            if (seconds >= 0.033 && envelope < demoSynthEnded)
                slot.active = false;
        }
        else
        {
            if (slot.toneAmplitude > 0.0f)
            {
                const auto s1 = std::sin (slot.phase);
                auto oscillator = (float) s1;

                if (slot.kind == demoSynthCowbellKind)
                {
                    const auto s2 = std::sin (slot.secondPhase);
                    oscillator = (demoSynthDrumSign (s2) + demoSynthDrumSign (s1)) * 0.5f;
                    slot.secondPhase += demoSynthTwoPi * 800.0 / sampleRate;

                    if (slot.secondPhase > demoSynthTwoPi)
                        slot.secondPhase -= demoSynthTwoPi;
                }

                slot.phase += demoSynthTwoPi * slot.frequency / sampleRate;

                if (slot.phase > demoSynthTwoPi)
                    slot.phase -= demoSynthTwoPi;

                if (slot.pitchFactor > 0.0 && slot.frequency > slot.endFrequency)
                    slot.frequency = juce::jmax (slot.frequency * slot.pitchFactor, slot.endFrequency);

                value += slot.toneAmplitude * oscillator;

                // The kick holds its body for 20 ms before it decays.
                if (slot.kind != demoSynthKickKind || seconds >= 0.02)
                    slot.toneAmplitude *= slot.toneFactor;
            }

            if (slot.noiseAmplitude > 0.0f)
            {
                value += slot.noiseAmplitude * slot.filter.process (nextNoiseSample (noiseState));
                slot.noiseAmplitude *= slot.noiseFactor;
            }

            if (slot.toneAmplitude < demoSynthEnded && slot.noiseAmplitude < demoSynthEnded)
                slot.active = false;
        }

        sum += value * slot.gain;
        ++slot.elapsedSamples;
    }

    return sum * 0.5f;
}

//==============================================================================
void DemoSynth::DemoSynthVoice::startNote (int note, int velocity, bool accent, bool glide, int lengthSamples) noexcept
{
    const auto target = demoSynthNoteFrequency (note);
    gateSamplesLeft = juce::jmax (lengthSamples, 1);

    if (glide && gate)
    {
        glideFrom = frequency;
        glideTo = target;
        glideSamples = glideSamplesLeft = juce::jmax ((int) (sampleRate * 0.06), 1);
        return;
    }

    frequency = glideFrom = glideTo = target;
    glideSamplesLeft = 0;
    gate = true;

    const auto v = (float) demoSynthVelocity (velocity);
    peak = (v / 127.0f * 0.3f + 0.7f) * (accent ? 1.0f : 0.85f) * (squareMode ? 0.9f : 1.0f);
    sustain = 0.55f * peak;
    decayCoefficient = (float) std::exp (-1.0 / ((accent ? 0.7 : 1.0) * decaySeconds * sampleRate));
    cutoffDecayCoefficient = decayCoefficient;

    const auto attackSamples = juce::jmax ((int) (sampleRate * 0.003), 1);
    attackSamplesLeft = cutoffHoldSamples = attackSamples;
    attackStep = (peak - level) / (float) attackSamples;
    cutoffTarget = cutoffBase;
    cutoff = juce::jmin (12000.0f, envelopeAmount * 4200.0f * (accent ? 1.5f : 1.0f) + cutoffBase);
}

float DemoSynth::DemoSynthVoice::nextSample() noexcept
{
    if (! gate && level < demoSynthSilence)
    {
        level = 0.0f;
        return 0.0f;
    }

    if (gate && --gateSamplesLeft <= 0)
    {
        gate = false;
        attackSamplesLeft = 0;
    }

    if (glideSamplesLeft > 0)
    {
        --glideSamplesLeft;
        frequency = glideFrom + (glideTo - glideFrom) * (1.0 - (double) glideSamplesLeft / (double) glideSamples);
    }

    if (gate && attackSamplesLeft > 0)
    {
        level += attackStep;
        --attackSamplesLeft;
    }
    else if (gate)
    {
        level = sustain + (level - sustain) * decayCoefficient;
    }
    else
    {
        level *= releaseCoefficient;
    }

    if (cutoffHoldSamples > 0)
        --cutoffHoldSamples;
    else
        cutoff = cutoffTarget + (cutoff - cutoffTarget) * cutoffDecayCoefficient;

    const auto dt = frequency / sampleRate;
    auto oscillator = demoSynthSaw (phase, dt);

    if (squareMode)
        oscillator = (oscillator - demoSynthSaw (demoSynthWrap (phase + 0.5), dt)) * 0.5;

    phase = demoSynthWrap (phase + dt);

    // Four one-pole stages in a resonant ladder (topology-preserving form).
    constexpr double resonance = 2.2825;
    const auto fc = juce::jlimit (12.0, 0.49 * sampleRate, (double) cutoff);
    const auto g = std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
    const auto G = g / (1.0 + g);
    const auto oneMinusG = 1.0 - G;
    const auto G2 = G * G;
    const auto G4 = G2 * G2;
    auto& s = filterState;
    const auto input = oscillator * 1.25 + 1.0e-18;
    const auto feedbackSum = G2 * G * oneMinusG * s[0] + G2 * oneMinusG * s[1] + G * oneMinusG * s[2] + oneMinusG * s[3];
    auto u = input - resonance * (feedbackSum + input * G4) / (1.0 + resonance * G4);
    u = u * 10.0 / (std::abs (u) + 10.0);

    std::array<double, 4> next {};
    std::array<double, 4> outputs {};
    auto x = u;

    for (size_t i = 0; i < 4; ++i)
    {
        const auto v = (x - s[i]) * G;
        outputs[i] = s[i] + v;
        next[i] = outputs[i] + v;
        x = outputs[i];
    }

    if (std::all_of (next.begin(), next.end(), [] (double value) { return std::isfinite (value); }))
        s = next;
    else
        s = {};

    const auto y = juce::jlimit (-1.0f, 1.0f, (float) outputs[2] * 1.935f * level * 3.7f);
    return std::tanh (2.5f * y) / std::tanh (2.5f) / 1.36f * 0.18f;
}

//==============================================================================
void DemoSynth::DemoPad::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    attackIncrement = (float) (1.0 / (sampleRate * 0.3));
    decayCoefficient = (float) std::exp (-1.0 / (sampleRate * 0.2));
    releaseCoefficient = (float) std::exp (-1.0 / (sampleRate * 0.5));
    killCoefficient = (float) std::exp (-1.0 / (sampleRate * 0.012));
    lfoPhase = 0.0;
    lfoIncrement = 0.15 / sampleRate;
    controlCounter = 0;

    for (auto& voice : voices)
    {
        voice.note = -1;
        voice.gate = false;
        voice.lengthLeft = 0;
        voice.level = 0.0f;
        voice.stage = 0;
        voice.filterStates = {};
    }
}

void DemoSynth::DemoPad::startNote (int note, int velocity, int lengthSamples) noexcept
{
    if (note < 0 || note > 127)
        return;

    auto* chosen = static_cast<PadVoice*> (nullptr);

    for (auto& voice : voices)
        if (voice.stage != 0 && voice.note == note)
        {
            chosen = &voice;
            break;
        }

    const auto wasSounding = chosen != nullptr;

    if (chosen == nullptr)
        for (auto& voice : voices)
            if (voice.stage == 0)
            {
                chosen = &voice;
                break;
            }

    if (chosen == nullptr)
    {
        chosen = &voices[0];

        for (auto& voice : voices)
            if (voice.age < chosen->age)
                chosen = &voice;
    }

    auto& voice = *chosen;
    voice.lengthLeft = juce::jmax (lengthSamples, 1);
    voice.note = note;
    voice.gate = true;
    voice.stage = 1;
    voice.velocityGain = (float) demoSynthVelocity (velocity) / 127.0f;

    const auto frequency = demoSynthNoteFrequency (note);
    const auto detune = std::pow (2.0, 7.0 / 1200.0);
    voice.increments = { frequency * detune / sampleRate, frequency / detune / sampleRate, frequency / sampleRate,
                         2.0 * frequency * std::pow (2.0, 3.0 / 1200.0) / sampleRate };

    if (! wasSounding)
    {
        for (auto& phase : voice.phases)
        {
            nextNoiseSample (randomSeed);
            phase = (double) randomSeed * (1.0 / 4294967296.0);
        }
    }

    voice.age = ++ageCounter;
}

void DemoSynth::DemoPad::continueNote (int note, int velocity, int lengthSamples) noexcept
{
    auto held = false;

    for (auto& voice : voices)
    {
        if (voice.gate && voice.note == note)
        {
            voice.lengthLeft = juce::jmax (lengthSamples, 1);
            held = true;
        }
    }

    if (! held)
        startNote (note, velocity, lengthSamples);
}

void DemoSynth::DemoPad::endNote (int note) noexcept
{
    for (auto& voice : voices)
    {
        if (voice.gate && voice.note == note)
        {
            voice.gate = false;
            voice.stage = 4;
        }
    }
}

void DemoSynth::DemoPad::killAll() noexcept
{
    for (auto& voice : voices)
    {
        voice.gate = false;
        voice.lengthLeft = 0;

        if (voice.stage != 0)
            voice.stage = 5;
    }
}

bool DemoSynth::DemoPad::isSilent() const noexcept
{
    return std::none_of (voices.begin(), voices.end(), [] (const PadVoice& v) { return v.stage != 0; });
}

void DemoSynth::DemoPad::nextSample (float& left, float& right) noexcept
{
    // The filter coefficients follow the levels and the LFO slowly enough to be computed
    // every 16 samples.
    if (--controlCounter <= 0)
    {
        controlCounter = 16;
        const auto wobble = 1.0 + 0.2 * std::sin (demoSynthTwoPi * lfoPhase);

        for (size_t i = 0; i < voices.size(); ++i)
        {
            const auto level = (double) voices[i].level;
            const auto cutoffHz = juce::jmin (0.45 * sampleRate, (900.0 + 1600.0 * level * level) * wobble);
            filterCoefficients[i] = (float) (1.0 - std::exp (-demoSynthTwoPi * cutoffHz / sampleRate));
        }
    }

    lfoPhase = demoSynthWrap (lfoPhase + lfoIncrement);

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];

        if (voice.stage == 0)
            continue;

        if (voice.gate && --voice.lengthLeft <= 0)
        {
            voice.gate = false;
            voice.stage = 4;
        }

        switch (voice.stage)
        {
            case 1:
                voice.level += attackIncrement;

                if (voice.level >= 1.0f)
                {
                    voice.level = 1.0f;
                    voice.stage = 2;
                }
                break;

            case 2:
                voice.level = 0.8f + (voice.level - 0.8f) * decayCoefficient;

                if (voice.level - 0.8f < 0.001f)
                    voice.stage = 3;
                break;

            case 3:  voice.level = 0.8f; break;
            case 4:  voice.level *= releaseCoefficient; break;
            default: voice.level *= killCoefficient; break;
        }

        if (voice.stage >= 4 && voice.level < demoSynthEnded)
        {
            voice.level = 0.0f;
            voice.stage = 0;
            voice.note = -1;
            continue;
        }

        auto& p = voice.phases;
        const auto& inc = voice.increments;
        const auto s1 = demoSynthSaw (p[0], inc[0]);
        const auto s2 = demoSynthSaw (p[1], inc[1]);
        const auto s4 = demoSynthSaw (p[3], inc[3]);
        const auto tri = p[2] < 0.5 ? 4.0 * p[2] - 1.0 : 3.0 - 4.0 * p[2];

        for (size_t k = 0; k < 4; ++k)
            p[k] = demoSynthWrap (p[k] + inc[k]);

        const auto common = 0.25 * tri + 0.2 * s4;
        const auto inLeft = (float) (0.8 * s1 + 0.3 * s2 + common);
        const auto inRight = (float) (0.3 * s1 + 0.8 * s2 + common);
        const auto coefficient = filterCoefficients[i];
        auto& f = voice.filterStates;

        f[0] += (inLeft - f[0]) * coefficient;
        f[1] += (f[0] - f[1]) * coefficient;
        f[2] += (inRight - f[2]) * coefficient;
        f[3] += (f[2] - f[3]) * coefficient;

        const auto gain = voice.level * voice.velocityGain * 0.1f;
        left += f[1] * gain;
        right += f[3] * gain;
    }
}

//==============================================================================
void DemoSynth::prepare (double newSampleRate)
{
    prepared = false;
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    const auto rate = sampleRate;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];
        const auto& preset = demoSynthPresets[i];

        voice.sampleRate = rate;
        voice.gate = false;
        voice.level = 0.0f;
        voice.filterState = {};
        voice.releaseCoefficient = (float) std::exp (-1.0 / (rate * 0.012));
        voice.squareMode = preset.square;
        voice.cutoffBase = juce::jlimit (40.0f, 4000.0f, preset.cutoffHz);
        voice.envelopeAmount = juce::jlimit (0.0f, 1.0f, preset.envelopeAmount);
        voice.decaySeconds = juce::jlimit (0.02, 2.0, preset.decaySeconds);

        const auto angle = (preset.pan + 1.0) * juce::MathConstants<double>::pi * 0.25;
        voiceGainLeft[i] = (float) (std::cos (angle) * std::sqrt (2.0));
        voiceGainRight[i] = (float) (std::sin (angle) * std::sqrt (2.0));
        voiceEchoBus[i] = 0;
    }

    struct EchoSetting { float wet, feedback, cutoffHz; bool pingPong; };
    constexpr EchoSetting echoSettings[] { { 0.15f, 0.3f, 3500.0f, true }, { 0.3f, 0.45f, 1800.0f, false } };

    for (size_t i = 0; i < echoes.size(); ++i)
    {
        auto& echo = echoes[i];
        echo.wet = echoSettings[i].wet;
        echo.feedback = echoSettings[i].feedback;
        echo.cutoffHz = echoSettings[i].cutoffHz;
        echo.pingPong = echoSettings[i].pingPong;
        echo.targetDelay = dottedEighthSeconds (120.0) * rate;
        echo.prepare (rate, demoSynthLongestDelaySeconds);
    }

    drums.prepare (rate);

    struct ReverbSetting { float roomSize, damping; };
    constexpr ReverbSetting reverbSettings[] { { 0.38f, 0.65f }, { 0.72f, 0.45f } };
    juce::Reverb* reverbs[] { &reverbVoices, &reverbPad };

    for (size_t i = 0; i < 2; ++i)
    {
        juce::Reverb::Parameters parameters;
        parameters.roomSize = reverbSettings[i].roomSize;
        parameters.damping = reverbSettings[i].damping;
        parameters.wetLevel = 1.0f / 3.0f;
        parameters.dryLevel = 0.0f;
        parameters.width = 1.0f;
        parameters.freezeMode = 0.0f;

        reverbs[i]->setSampleRate (rate);
        reverbs[i]->setParameters (parameters);
        reverbs[i]->reset();
    }

    reverbTailSamples = {};
    maxBlock = chunkSize;

    for (auto* buffer : { &dryLeft, &dryRight, &voiceSendLeft, &voiceSendRight, &padSendLeft, &padSendRight })
        buffer->assign ((size_t) chunkSize, 0.0f);

    duckEnvelope = kickPeak = 0.0f;
    duckAttack = (float) (1.0 - std::exp (-1.0 / (rate * 0.004)));
    duckRelease = (float) std::exp (-1.0 / (rate * 0.1 / 3.0));
    sendMuteSamples = 0;

    pad.prepare (rate);
    slideNext = {};

    for (auto& meter : meters)
        meter.store (0.0f);

    events.clear();
    resetRequested.store (false);
    prepared = true;
}

float DemoSynth::getMeter (int index) const noexcept
{
    // Relaxed: a display reads one value, in no order with anything else.
    return juce::isPositiveAndBelow (index, numMeters) ? meters[(size_t) index].load (std::memory_order_relaxed) : 0.0f;
}

void DemoSynth::resetNow() noexcept
{
    for (auto& voice : voices)
    {
        // The level is left to fade by the release coefficient, so nothing clicks.
        voice.gate = false;
        voice.gateSamplesLeft = 0;
        voice.attackSamplesLeft = 0;
        voice.glideSamplesLeft = 0;
    }

    for (auto& echo : echoes)
        echo.reset();

    drums.allOff();
    pad.killAll();
    reverbVoices.reset();
    reverbPad.reset();
    reverbTailSamples = {};
    duckEnvelope = kickPeak = 0.0f;
    sendMuteSamples = (std::int32_t) (sampleRate * 0.15);
    slideNext = {};

    // The queued events stay: every cut inside a block comes before its scheduling, so what is
    // queued now (a clock start's first step) belongs after the cut.
}

bool DemoSynth::isQuiet() const noexcept
{
    return events.count == 0
        && drums.isSilent()
        && pad.isSilent()
        && reverbTailSamples[0] < 1 && reverbTailSamples[1] < 1
        && std::none_of (voices.begin(), voices.end(), [] (const DemoSynthVoice& v) { return v.isSounding(); })
        && echoes[0].isAsleep() && echoes[1].isAsleep();
}

void DemoSynth::applyEvent (const Event& event) noexcept
{
    if (event.drum != 0)
    {
        drums.trigger (event.slot, event.note, event.velocity);

        if (event.note == demoSynthKickKind)
            kickPeak = juce::jmax (kickPeak, 0.55f + 0.45f * (float) demoSynthVelocity (event.velocity) / 127.0f);

        return;
    }

    switch (event.kind)
    {
        case 0:
        {
            const auto index = (size_t) juce::jlimit (0, numMelodicVoices - 1, event.slot);
            auto& voice = voices[index];
            voice.startNote (event.note, event.velocity, event.flagA != 0, slideNext[index] && voice.gate, event.length);
            slideNext[index] = event.flagB != 0;
            voiceEchoBus[index] = event.line == 1 ? 1 : 0;
            break;
        }

        case 1:  pad.startNote (event.note, event.velocity, event.length); break;
        case 2:  pad.continueNote (event.note, event.velocity, event.length); break;
        case 3:  pad.endNote (event.note); break;
        default: break;
    }
}

void DemoSynth::renderBlock (float* left, float* right, int numSamples, double tempoBpm) noexcept
{
    if (resetRequested.exchange (false))
        resetNow();

    if (left == nullptr || right == nullptr || numSamples <= 0 || ! prepared)
    {
        events.clear();
        return;
    }

    if (isQuiet())
    {
        const float noPeaks[numMeters] {};
        decayDemoMeters (noPeaks, numSamples);
        return;
    }

    const auto delaySamples = dottedEighthSeconds (tempoBpm) * sampleRate;

    for (auto& echo : echoes)
        echo.targetDelay = delaySamples;

    // Insertion sort: stable, so events at one offset keep their push order, and allocation free.
    auto* queued = events.events.data();
    const auto count = juce::jlimit (0, maxEvents, (int) events.count);

    for (int i = 1; i < count; ++i)
    {
        const auto event = queued[i];
        auto j = i;

        for (; j > 0 && queued[j - 1].offset > event.offset; --j)
            queued[j] = queued[j - 1];

        queued[j] = event;
    }

    const auto mono = left == right;
    const auto voiceTailSamples = (std::int32_t) (sampleRate * 2.0);
    const auto padTailSamples = (std::int32_t) (sampleRate * 2.5);
    float blockPeaks[numMeters] {};
    auto nextEvent = 0;
    auto chunkStart = 0;
    auto chunkFill = 0;

    for (int j = 0; j < numSamples; ++j)
    {
        while (nextEvent < count && juce::jmin ((int) queued[nextEvent].offset, numSamples - 1) <= j)
            applyEvent (queued[nextEvent++]);

        float sumLeft = 0.0f, sumRight = 0.0f, sumMono = 0.0f;
        float sends[2] {};

        for (size_t v = 0; v < voices.size(); ++v)
        {
            auto& voice = voices[v];

            if (! voice.isSounding())
                continue;

            const auto s = voice.nextSample();
            sends[voiceEchoBus[v] == 1 ? 1 : 0] += s;
            sumLeft += s * voiceGainLeft[v];
            sumRight += s * voiceGainRight[v];
            sumMono += s;
        }

        const auto drum = drums.renderSample();
        float chordLeft = 0.0f, chordRight = 0.0f;
        pad.nextSample (chordLeft, chordRight);

        // The envelope follows the kick's peak as it was before this sample's decay.
        duckEnvelope += (kickPeak - duckEnvelope) * duckAttack;
        kickPeak *= duckRelease;
        const auto duckGain = duckEnvelope > 1.0e-4f ? std::pow (10.0f, -4.5f * duckEnvelope / 20.0f) : 1.0f;

        const auto sendGate = sendMuteSamples < 1 ? 1.0f : 0.0f;

        if (sendMuteSamples > 0)
            --sendMuteSamples;

        sends[0] *= sendGate;
        sends[1] *= sendGate;

        const auto reverbVoicesLeft = sumLeft * 0.6f * sendGate;
        const auto reverbVoicesRight = sumRight * 0.6f * sendGate;
        const auto reverbPadLeft = chordLeft * 0.9f * sendGate;
        const auto reverbPadRight = chordRight * 0.9f * sendGate;

        if (reverbVoicesLeft != 0.0f || reverbVoicesRight != 0.0f)
            reverbTailSamples[0] = voiceTailSamples;
        else if (reverbTailSamples[0] > 0)
            --reverbTailSamples[0];

        if (reverbPadLeft != 0.0f || reverbPadRight != 0.0f)
            reverbTailSamples[1] = padTailSamples;
        else if (reverbTailSamples[1] > 0)
            --reverbTailSamples[1];

        auto outLeft = (chordLeft + sumLeft) * duckGain + drum;
        auto outRight = (chordRight + sumRight) * duckGain + drum;

        blockPeaks[0] = juce::jmax (blockPeaks[0], std::abs (sumMono));
        blockPeaks[1] = juce::jmax (blockPeaks[1], std::abs (drum));
        blockPeaks[2] = juce::jmax (blockPeaks[2], std::abs (chordLeft), std::abs (chordRight));

        for (size_t e = 0; e < echoes.size(); ++e)
            if (sends[e] != 0.0f || echoes[e].silentCount <= echoes[e].length)
                echoes[e].process (sends[e], outLeft, outRight);

        dryLeft[(size_t) chunkFill] = outLeft;
        dryRight[(size_t) chunkFill] = outRight;
        voiceSendLeft[(size_t) chunkFill] = reverbVoicesLeft;
        voiceSendRight[(size_t) chunkFill] = reverbVoicesRight;
        padSendLeft[(size_t) chunkFill] = reverbPadLeft;
        padSendRight[(size_t) chunkFill] = reverbPadRight;
        ++chunkFill;

        if (chunkFill == chunkSize || j == numSamples - 1)
        {
            mixDemoOutput (left, right, mono, chunkStart, chunkFill);
            chunkStart += chunkFill;
            chunkFill = 0;
        }
    }

    events.clear();
    decayDemoMeters (blockPeaks, numSamples);
}

void DemoSynth::mixDemoOutput (float* left, float* right, bool mono, int start, int count) noexcept
{
    reverbVoices.processStereo (voiceSendLeft.data(), voiceSendRight.data(), count);
    reverbPad.processStereo (padSendLeft.data(), padSendRight.data(), count);

    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        const auto sideLeft = voiceSendLeft[k] + dryLeft[k] + padSendLeft[k];
        const auto sideRight = voiceSendRight[k] + dryRight[k] + padSendRight[k];

        if (mono)
        {
            left[start + i] += softClip ((sideLeft + sideRight) * 0.5f);
        }
        else
        {
            left[start + i] += softClip (sideLeft);
            right[start + i] += softClip (sideRight);
        }
    }
}

void DemoSynth::decayDemoMeters (const float* blockPeaks, int count) noexcept
{
    // About -60 dB per second of audio.
    const auto decay = (float) std::exp ((double) count * -6.9 / sampleRate);

    for (size_t i = 0; i < meters.size(); ++i)
    {
        // Relaxed: only this thread writes, and a display reads one value alone.
        const auto level = juce::jmax (meters[i].load (std::memory_order_relaxed) * decay, blockPeaks[i]);
        meters[i].store (level < 1.0e-6f ? 0.0f : level, std::memory_order_relaxed);
    }
}

//==============================================================================
void DemoSynth::pushMelodicNote (EventList& list, int line, int channel, int offset, int note, int velocity,
                                 bool flagA, bool flagB, int length) noexcept
{
    if (line != 0 && line != 1)
        return;

    Event event;
    event.offset = offset;
    event.line = line;
    event.slot = juce::jlimit (1, 16, channel) - 1;
    event.note = note;
    event.velocity = velocity;
    event.flagA = flagA ? 1 : 0;
    event.flagB = flagB ? 1 : 0;
    event.length = length;
    appendDemoSynthEvent (list, event);
}

void DemoSynth::pushDrumHit (EventList& list, int slot, int kind, int offset, int velocity) noexcept
{
    // The slot picks one of the drum voices, so one outside them must never be queued.
    if (slot < 0 || slot >= numDrumSlots)
        return;

    Event event;
    event.offset = offset;
    event.drum = 1;
    event.slot = slot;
    event.note = kind;
    event.velocity = velocity;
    appendDemoSynthEvent (list, event);
}

void DemoSynth::pushChordStart (EventList& list, int offset, int note, int velocity, int length) noexcept
{
    appendDemoSynthEvent (list, demoSynthChordEvent (1, offset, note, velocity, length));
}

void DemoSynth::pushChordContinue (EventList& list, int offset, int note, int velocity, int length) noexcept
{
    appendDemoSynthEvent (list, demoSynthChordEvent (2, offset, note, velocity, length));
}

void DemoSynth::pushChordEnd (EventList& list, int offset, int note) noexcept
{
    appendDemoSynthEvent (list, demoSynthChordEvent (3, offset, note, 0, 0));
}
