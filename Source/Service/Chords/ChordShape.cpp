/*
 * Turns a chord, held as up to seven semitone offsets above an implied root, into notes, a name, a
 * brightness or an extension score, and reads played notes back into a root and a table row.
 * Comparing, voicing and naming rest on one normal form: ascending, positive, distinct offsets
 * with a zeroed tail. Naming and recognition share chordQualityTable, searched by exact offsets or
 * by pitch-class set through masks built at compile time. The order of its rows is part of the
 * behaviour, since the first match and the lowest row win. The scale functions build chords by
 * stacking scale thirds and pass the results through the same normal form.
 */
#include "Service/Chords/ChordShape.h"

#include "Selkor.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
    constexpr int maxShapeOffsets = 7;
    constexpr int maxVoicedNotes = maxShapeOffsets + 1;
    constexpr int maxInversion = 96;
    constexpr int symbolBufferSize = 48;

    // C++ remainders take the sign of the dividend, so the divisor is added back: -1 over 12 gives
    // 11. The divisor must be positive.
    int positiveModulo (long long value, int divisor) noexcept
    {
        return (int) (((value % divisor) + divisor) % divisor);
    }

    // Rounds towards minus infinity, where plain division rounds towards zero: -1 over 7 gives (-1
    // - 6) / 7 = -1. Paired with positiveModulo it splits a scale step into octave and degree.
    int floorDivide (long long value, int divisor) noexcept
    {
        return (int) ((value - positiveModulo (value, divisor)) / divisor);
    }

    /** Bit c set for every pitch class c of the first min (count, 7) offsets, class 0 left out. */
    constexpr unsigned pitchClassMask (const ChordShape& shape) noexcept
    {
        unsigned mask = 0;
        const auto n = std::clamp (shape.count, 0, maxShapeOffsets);

        for (int i = 0; i < n; ++i)
        {
            const auto pitchClass = ((shape.offsets[i] % 12) + 12) % 12;

            // Octaves of the root add nothing, so offsets 4, 7, 12 give the same mask as 4, 7.
            if (pitchClass != 0)
                mask |= 1u << pitchClass;
        }

        return mask;
    }

    constexpr std::array<unsigned, chordQualityTable.size()> makeRowMasks() noexcept
    {
        std::array<unsigned, chordQualityTable.size()> masks {};

        for (size_t row = 0; row < chordQualityTable.size(); ++row)
            masks[row] = pitchClassMask (chordQualityTable[row].shape);

        return masks;
    }

    constexpr auto rowPitchClassMasks = makeRowMasks();

    // The first row wins where several share a pitch-class set; -1 when none has it.
    int rowWithPitchClasses (unsigned mask) noexcept
    {
        for (size_t row = 0; row < rowPitchClassMasks.size(); ++row)
            if (rowPitchClassMasks[row] == mask)
                return (int) row;

        return -1;
    }

    // Exact offsets go first because the pitch-class search cannot tell 2, 4, 7 from 4, 7, 14; it
    // only serves shapes whose spacing the table does not list.
    int tableLookup (const ChordShape& shape) noexcept
    {
        const auto row = ChordShape::qualityIndex (shape);
        return row >= 0 ? row : ChordShape::qualityIndexByPitchClasses (shape);
    }

    // Compares the offset itself, not its pitch class: 16 does not count as 4. The count is not
    // clamped here, so callers normalise the shape first.
    bool holdsOffset (const ChordShape& shape, int offset) noexcept
    {
        for (int i = 0; i < shape.count; ++i)
            if (shape.offsets[i] == offset)
                return true;

        return false;
    }

    /** Appends to a fixed buffer, never past capacity - 1 characters, always terminated. */
    class NameWriter
    {
    public:
        // Needs a capacity of at least 1, since the terminator is written at once; buildChordName
        // checks this before constructing the writer.
        NameWriter (char* buffer, int capacity) noexcept : out (buffer), limit (capacity - 1)
        {
            out[0] = 0;
        }

        // Text that does not fit is cut without notice, and size() then reports the shortened
        // length.
        void append (const char* text) noexcept
        {
            while (*text != 0 && length < limit)
                out[length++] = *text++;

            out[length] = 0;
        }

        bool isEmpty() const noexcept { return length == 0; }

        bool endsWith (const char* suffix) const noexcept
        {
            const auto suffixLength = (int) std::strlen (suffix);
            return length >= suffixLength && std::strncmp (out + length - suffixLength, suffix, (size_t) suffixLength) == 0;
        }

        int size() const noexcept { return length; }

    private:
        char* out;
        int limit;
        int length = 0;
    };

    // Moves the note at `from` to the place its new value takes in the ascending list: after
    // every note not above it, before every note above it.
    void reinsert (long long* notes, int numNotes, int from, long long value) noexcept
    {
        // Closes the gap first, so the search below sees only the other numNotes - 1 notes. With
        // 60, 64, 67, moving index 0 to 72 leaves 64, 67, 72.
        for (int i = from; i < numNotes - 1; ++i)
            notes[i] = notes[i + 1];

        int position = 0;
        while (position < numNotes - 1 && notes[position] <= value)
            ++position;

        for (int i = numNotes - 1; i > position; --i)
            notes[i] = notes[i - 1];

        notes[position] = value;
    }

    // Shifts by whole octaves, so the pitch class survives. Notes below 0 land in 0..11; notes
    // above 127 drop by the fewest octaves that fit and land in 116..127: 128 becomes 116, 139
    // becomes 127 and 140 becomes 116.
    long long foldIntoMidiRange (long long note) noexcept
    {
        if (note < 0)
            return positiveModulo (note, 12);

        if (note > 127)
            return note - 12 * ((note - 127 + 11) / 12);

        return note;
    }
}

//==============================================================================
bool ChordShape::operator== (const ChordShape& other) const noexcept
{
    // The unused slots are compared too, so two shapes with equal tones match only if their tails
    // agree; normalise zeroes the tail for this.
    return count == other.count && std::equal (std::begin (offsets), std::end (offsets), std::begin (other.offsets));
}

// Sorts in place, then drops duplicates and everything not above the root: 7, 4, 4, 0 becomes 4, 7
// with a count of 2. Running it again changes nothing.
void ChordShape::normalise (ChordShape& shape) noexcept
{
    shape.count = std::clamp (shape.count, 0, maxShapeOffsets);

    for (int i = 1; i < shape.count; ++i)
    {
        const auto value = shape.offsets[i];
        int j = i;

        for (; j > 0 && shape.offsets[j - 1] > value; --j)
            shape.offsets[j] = shape.offsets[j - 1];

        shape.offsets[j] = value;
    }

    // The write position never passes the read position, so the list can be compacted in place.
    // Sorting beforehand puts equal values side by side, which makes the check against the last
    // kept value enough.
    int kept = 0;

    for (int i = 0; i < shape.count; ++i)
    {
        const auto value = shape.offsets[i];

        if (value > 0 && (kept == 0 || shape.offsets[kept - 1] != value))
            shape.offsets[kept++] = value;
    }

    shape.count = kept;

    for (int i = kept; i < maxShapeOffsets; ++i)
        shape.offsets[i] = 0;
}

ChordShape ChordShape::fromIntervals (const int* values, int length) noexcept
{
    ChordShape shape;

    if (values == nullptr || length <= 0)
        return shape;

    // The first seven values given are kept, not the seven smallest, because the cut comes before
    // the sort.
    shape.count = std::min (length, maxShapeOffsets);

    // Clamped before narrowing, so 200 becomes 127 instead of wrapping to a negative offset that
    // normalise would discard.
    for (int i = 0; i < shape.count; ++i)
        shape.offsets[i] = (std::int8_t) std::clamp (values[i], -128, 127);

    normalise (shape);
    return shape;
}

// Works on a normalised copy, so the order and duplicates of the caller's offsets do not matter.
// The table rows are compared as stored and must therefore be in ascending order themselves to be
// found.
int ChordShape::qualityIndex (const ChordShape& shape) noexcept
{
    auto copy = shape;
    normalise (copy);

    for (size_t row = 0; row < chordQualityTable.size(); ++row)
    {
        const auto& candidate = chordQualityTable[row].shape;

        if (candidate.count == copy.count
            && std::equal (candidate.offsets, candidate.offsets + copy.count, copy.offsets))
            return (int) row;
    }

    return -1;
}

int ChordShape::qualityIndexByPitchClasses (const ChordShape& shape) noexcept
{
    return rowWithPitchClasses (pitchClassMask (shape));
}

// Writes the distinct notes in ascending order and returns their number, at most 8, so the buffer
// must hold 8. Root 60 with offsets 4, 7 gives 64, 67, 72 at inversion 1 and 55, 60, 64 at
// inversion -1.
int ChordShape::voice (int root, const ChordShape& shape, int inversion, int octave, int* notes) noexcept
{
    if (notes == nullptr)
        return 0;

    auto copy = shape;
    normalise (copy);

    // 64-bit so that outside roots and octaves cannot overflow before they are folded.
    long long voiced[maxVoicedNotes] {};
    const auto base = (long long) root + 12LL * octave;
    const auto numNotes = copy.count + 1;

    voiced[0] = base;
    for (int k = 0; k < copy.count; ++k)
        voiced[k + 1] = base + copy.offsets[k];

    // Each inversion is one pass of a loop below, so the clamp also bounds the running time.
    inversion = std::clamp (inversion, -maxInversion, maxInversion);

    // Each step lifts the lowest note by an octave. Reinserting it keeps the list sorted, so index
    // 0 is again the lowest note on the next pass even when the chord spans more than an octave.
    for (int i = 0; i < inversion; ++i)
        reinsert (voiced, numNotes, 0, voiced[0] + 12);

    // The mirror case: each step drops the highest note by an octave.
    for (int i = 0; i > inversion; --i)
        reinsert (voiced, numNotes, numNotes - 1, voiced[numNotes - 1] - 12);

    // Folding comes after the inversions and can undo the order or make notes collide: 116 and 128
    // both end as 116. That is why the notes are sorted and thinned again below.
    for (int i = 0; i < numNotes; ++i)
        voiced[i] = foldIntoMidiRange (voiced[i]);

    // At most 8 notes: an insertion sort that drops exact duplicates as it goes.
    int distinct = 0;

    for (int i = 0; i < numNotes; ++i)
    {
        const auto note = (int) voiced[i];
        int position = 0;

        while (position < distinct && notes[position] < note)
            ++position;

        if (position < distinct && notes[position] == note)
            continue;

        for (int j = distinct; j > position; --j)
            notes[j] = notes[j - 1];

        notes[position] = note;
        ++distinct;
    }

    return distinct;
}

namespace
{
    int chordShapePitchClass (int offset) noexcept
    {
        return ((offset % 12) + 12) % 12;
    }

    // Lets the two scores below read shapes that were never normalised without leaving the offsets
    // array.
    int chordShapeToneCount (const ChordShape& shape) noexcept
    {
        return std::clamp ((int) shape.count, 0, (int) std::size (shape.offsets));
    }
}

// Scores which pitch classes are present, so doublings count once and both thirds together cancel.
// Offsets 4, 7 give 0.7 x 1.35 = 0.945; offsets 3, 6 give -1.05 x 1.35, clamped to -1.
float ChordShape::brightness (const ChordShape& shape) noexcept
{
    std::array<bool, 12> present {};

    for (int i = 0; i < chordShapeToneCount (shape); ++i)
        present[(size_t) chordShapePitchClass (shape.offsets[i])] = true;

    auto b = present[4] ? 0.7 : 0.0;

    if (present[3])  b -= 0.7;
    if (present[6])  b -= 0.35;
    if (present[8])  b += 0.2;
    if (present[11]) b += 0.3;
    if (present[10]) b -= 0.12;

    return (float) std::clamp (b * 1.35, -1.0, 1.0);
}

// One tone can count twice, once for lying above the octave and once for being neither root, third
// nor perfect fifth. Offsets 4, 7, 10, 14 count 0 + 0 + 1 + 2 = 3 and give 0.75; four or more
// counts reach the limit of 1.
float ChordShape::extension (const ChordShape& shape) noexcept
{
    int count = 0;

    for (int i = 0; i < chordShapeToneCount (shape); ++i)
    {
        const auto offset = (int) shape.offsets[i];
        const auto pitchClass = chordShapePitchClass (offset);

        if (offset > 12)
            ++count;

        if (pitchClass != 0 && pitchClass != 3 && pitchClass != 4 && pitchClass != 7)
            ++count;
    }

    return (float) std::clamp (count * 0.25, 0.0, 1.0);
}

// Returns true only when a third was exchanged. The shape comes back normalised even on false,
// which is returned when the wanted third is already there or the other one is missing. Only
// offsets 3 and 4 count as thirds, so 15 and 16 stay as they are.
bool ChordShape::swapThird (ChordShape& shape, bool toMajor) noexcept
{
    normalise (shape);

    const int from = toMajor ? 3 : 4;
    const int to = toMajor ? 4 : 3;

    if (holdsOffset (shape, to))
        return false;

    for (int i = 0; i < shape.count; ++i)
    {
        if (shape.offsets[i] == from)
        {
            shape.offsets[i] = (std::int8_t) to;
            normalise (shape);
            return true;
        }
    }

    return false;
}

// Distance in semitones from the degree's note to the one 2 x thirds scale steps higher. In 0, 2,
// 4, 5, 7, 9, 11, degree 6 with two thirds reaches step 10, which is index 3 one octave up: 5 + 12
// - 11 = 6. An empty scale counts each third as an octave.
int ChordShape::toneOffset (const selkor::ScaleNotes& scale, int degree, int thirds) noexcept
{
    const auto n = std::clamp ((int) scale.count, 0, (int) scale.offsets.size());

    if (n < 1)
        return 12 * thirds;

    const auto t = (long long) degree + 2LL * thirds;
    auto result = scale.offsets[(size_t) positiveModulo (t, n)] + 12 * floorDivide (t, n)
                - scale.offsets[(size_t) positiveModulo (degree, n)];

    // A negative degree or a scale row that does not ascend can give zero or less; a single octave
    // is added then.
    if (result <= 0)
        result += 12;

    return result;
}

int ChordShape::toneOffset (const ChordShape& scale, int degree, int thirds) noexcept
{
    // A scale record is read as stored; a count above 7 cannot index past the record.
    selkor::ScaleNotes notes;
    notes.count = std::clamp (scale.count, 0, maxShapeOffsets);

    // Copied without normalise, which would drop an offset of 0 and shift every degree after it.
    for (int i = 0; i < notes.count; ++i)
        notes.offsets[(size_t) i] = scale.offsets[i];

    return toneOffset (notes, degree, thirds);
}

ChordShape ChordShape::triadOnDegree (const ChordShape& scale, int degree) noexcept
{
    ChordShape triad;

    // The same 12 and 24 that toneOffset gives for a scale without notes.
    if (scale.count < 1)
    {
        triad.count = 2;
        triad.offsets[0] = 12;
        triad.offsets[1] = 24;
        return triad;
    }

    for (const auto tone : { toneOffset (scale, degree, 1), toneOffset (scale, degree, 2) })
        if (tone > 0)
            triad.offsets[triad.count++] = (std::int8_t) std::min (tone, 127);

    normalise (triad);
    return triad;
}

// The seventh is the third stacked third: on degree 4 of 0, 2, 4, 5, 7, 9, 11 the tones are 4, 7
// and 10.
ChordShape ChordShape::degreeTriad (const selkor::ScaleNotes& scale, int degree, bool withSeventh) noexcept
{
    const int tones[] { toneOffset (scale, degree, 1), toneOffset (scale, degree, 2) };
    auto shape = fromIntervals (tones, 2);

    if (! withSeventh)
        return shape;

    const auto seventh = toneOffset (scale, degree, 3);
    const auto* end = shape.offsets + shape.count;

    // The range check comes before the narrowing cast, so the cast cannot change the value. A
    // seventh that is out of range or already in the shape is left out, and the triad is returned
    // alone.
    if (seventh >= 1 && seventh <= 127 && shape.count < maxShapeOffsets
        && std::find (static_cast<const std::int8_t*> (shape.offsets), end, (std::int8_t) seventh) == end)
    {
        shape.offsets[shape.count++] = (std::int8_t) seventh;
        normalise (shape);
    }

    return shape;
}

// Reads the first two offsets as third and fifth, so the triad must be in ascending order; missing
// ones count as 4 and 7. Degree 6 with offsets 3, 6 gives "viio". Degrees outside 0..11 take the
// nearest numeral.
juce::String degreeLabel (int degree, const ChordShape& triad)
{
    static constexpr const char* numerals[] { "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII" };

    const auto count = std::clamp ((int) triad.count, 0, maxShapeOffsets);
    const auto third = count > 0 ? (int) triad.offsets[0] : 4;
    const auto fifth = count > 1 ? (int) triad.offsets[1] : 7;

    juce::String label (numerals[std::clamp (degree, 0, 11)]);

    if (third <= 3)
        label = label.toLowerCase();

    if (fifth == 6)
        label << "o";
    else if (fifth == 8 && third > 3)
        label << "+";

    return label;
}

//==============================================================================
int buildChordName (const ChordShape& shape, char* out, int capacity) noexcept
{
    if (out == nullptr || capacity <= 0)
        return 0;

    NameWriter name (out, capacity);

    auto chord = shape;
    ChordShape::normalise (chord);

    if (chord.count == 0)
        return 0;

    if (const auto row = tableLookup (chord); row >= 0)
    {
        name.append (chordQualityTable[(size_t) row].name);
        return name.size();
    }

    bool p[12] {};
    for (int i = 0; i < chord.count; ++i)
        p[chord.offsets[i] % 12] = true;

    // Only a chord without 6, 7 or 8 is tried with a fifth, since those could be an altered fifth
    // already. Offsets 4, 10 are looked up as 4, 7, 10 and take that row's name plus " no5".
    if (! p[6] && ! p[7] && ! p[8] && chord.count < maxShapeOffsets && ! holdsOffset (chord, 7))
    {
        auto withFifth = chord;
        withFifth.offsets[withFifth.count++] = 7;
        ChordShape::normalise (withFifth);

        if (const auto row = tableLookup (withFifth); row >= 0)
        {
            name.append (chordQualityTable[(size_t) row].name);
            name.append (" no5");
            return name.size();
        }
    }

    // Each pitch class gets one reading from its neighbours: 3 is a sharp nine beside 4, 5 and 2
    // are suspensions only without a third, with 5 taking precedence, and 9 is a thirteenth with a
    // seventh, the seventh of a dim7, or else a sixth.
    const auto minorThird = p[3] && ! p[4];
    const auto sharpNine = p[3] && p[4];
    const auto hasThird = p[3] || p[4];
    const auto sus4 = ! hasThird && p[5];
    const auto sus2 = ! hasThird && ! p[5] && p[2];
    const auto hasSeventh = p[10] || p[11];
    const auto dimTriad = minorThird && p[6] && ! p[7];
    const auto augTriad = p[4] && p[8] && ! p[7];
    const auto dim7 = dimTriad && p[9] && ! hasSeventh;
    const auto nine = p[2] && ! sus2;
    const auto eleven = p[5] && ! sus4;
    const auto thirteen = p[9] && hasSeventh;
    const auto six = p[9] && ! hasSeventh && ! dim7;

    if (dim7)
    {
        name.append ("dim7");
    }
    else if (dimTriad && ! hasSeventh)
    {
        name.append ("dim");
    }
    else if (augTriad && ! hasSeventh)
    {
        name.append ("aug");
    }
    else
    {
        if (minorThird)
            name.append ("min");

        if (hasSeventh)
        {
            if (p[11])
                name.append (minorThird ? "Maj" : "maj");

            // The highest extension names the chord, whether or not the lower ones are present.
            name.append (thirteen ? "13" : eleven ? "11" : nine ? "9" : "7");
        }
        else if (six)
        {
            name.append (nine ? "6/9" : "6");
        }
        else if (p[4] && ! nine && ! eleven)
        {
            // Left out when a ninth or an eleventh follows, so the name reads "add9" rather than
            // "majadd9".
            name.append ("maj");
        }
    }

    if (sus4)
        name.append ("sus4");
    else if (sus2)
        name.append ("sus2");

    // With a seventh the triad was written as "min" or by its seventh alone, so the altered fifth
    // has to be added here: offsets 3, 6, 10 spell "min7b5".
    if (dimTriad && hasSeventh)
        name.append ("b5");

    if (augTriad && hasSeventh)
    {
        name.append ("#5");
    }
    else if (! hasSeventh && ! (six && nine))
    {
        // Taken before anything is added, so the capital marks only the part that directly follows
        // "min": "minAdd9add11".
        const auto endsMin = name.endsWith ("min");

        if (nine)
            name.append (endsMin ? "Add9" : "add9");

        if (eleven)
            name.append (endsMin && ! nine ? "Add11" : "add11");
    }

    // 6 and 8 are alterations only where they are not already the fifth of a diminished or
    // augmented triad. If nothing has been written yet, brackets keep the flat off the root's
    // name: offsets 1, 7 spell "(b9) no3", so C gives "C(b9) no3" and not "Cb9 no3".
    const auto flatNine = p[1];
    const auto sharpEleven = p[6] && ! dimTriad;
    const auto flatThirteen = p[8] && ! augTriad;
    const auto wrapAlterations = (flatNine || sharpNine || sharpEleven || flatThirteen) && name.isEmpty();

    if (wrapAlterations)
        name.append ("(");

    if (flatNine)
        name.append ("b9");
    if (sharpNine)
        name.append ("#9");
    if (sharpEleven)
        name.append ("#11");
    if (flatThirteen)
        name.append ("b13");

    if (wrapAlterations)
        name.append (")");

    if (! p[7] && ! dimTriad && ! augTriad)
        name.append (" no5");

    if (! hasThird && ! sus4 && ! sus2)
        name.append (" no3");

    return name.size();
}

// A shape that yields no suffix leaves the bare note name. The root may be any pitch, negative
// ones included, since it is wrapped into 0..11.
juce::String chordSymbolText (int rootPitch, const ChordShape& shape)
{
    char suffix[symbolBufferSize];
    juce::String text (selkor::noteNames[(size_t) positiveModulo (rootPitch, 12)]);

    if (buildChordName (shape, suffix, symbolBufferSize) > 0)
        text += suffix;

    return text;
}

// Tries each played pitch class as the root and looks up the others as intervals above it. A match
// on the bass wins at once, otherwise the lowest table row does. With fewer than 2 or more than 8
// pitch classes, or no match, only the bass is filled in.
ChordRecognition recogniseChord (const int* notes, int count) noexcept
{
    ChordRecognition result;

    if (notes == nullptr || count <= 0)
        return result;

    // One above the MIDI range, so it still stands after the loop only if no note was valid.
    int lowest = 128;
    unsigned played = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto note = notes[i];

        if (note < 0 || note > 127)
            continue;

        lowest = std::min (lowest, note);
        played |= 1u << (note % 12);
    }

    if (lowest > 127)
        return result;

    result.bass = lowest % 12;

    const auto numPitchClasses = juce::countNumberOfBits (played);
    if (numPitchClasses < 2 || numPitchClasses > 8)
        return result;

    static_assert (maxShapeOffsets + 1 == 8, "a root and 7 offsets cover the largest recognisable set");

    // The second pass supposes a missing fifth. It runs only after every root has failed as
    // played, so a complete chord in inversion beats a chord on the bass that lacks its fifth.
    for (int pass = 0; pass < 2; ++pass)
    {
        int bestRoot = -1;
        int bestRow = -1;

        for (int step = 0; step < 12; ++step)
        {
            const auto root = (result.bass + step) % 12;

            if ((played & (1u << root)) == 0)
                continue;

            // The other played classes relative to the root, as the shape's pitch-class set.
            unsigned intervals = 0;
            for (int d = 1; d < 12; ++d)
                if ((played & (1u << ((root + d) % 12))) != 0)
                    intervals |= 1u << d;

            if (pass == 1)
            {
                // Roots that have their fifth were already tried in the first pass; the others
                // need room for it within seven offsets.
                if ((intervals & (1u << 7)) != 0 || juce::countNumberOfBits (intervals) > maxShapeOffsets - 1)
                    continue;

                intervals |= 1u << 7;
            }

            const auto row = rowWithPitchClasses (intervals);

            if (row < 0)
                continue;

            if (step == 0)
            {
                result.root = root;
                result.quality = row;
                result.noFifth = pass == 1;
                return result;
            }

            // Pitch classes 0, 4, 7, 9 read as a sixth chord on 0 or as 3, 7, 10 on 9, so the
            // sixth reading is kept for a root in the bass. The numbers are positions in
            // chordQualityTable, so moving its rows changes this test and the ranking below.
            const auto isSixthRow = row == 7 || row == 8; // "6" and "min6" only name a root in the bass

            if (! isSixthRow && (bestRow < 0 || row < bestRow))
            {
                bestRoot = root;
                bestRow = row;
            }
        }

        if (bestRow >= 0)
        {
            result.root = bestRoot;
            result.quality = bestRow;
            result.noFifth = pass == 1;
            return result;
        }
    }

    return result;
}

// Maps each of the 12 pitch classes to the nearest chord tone within the octave, without wrapping
// from 11 to 0. Tones 0, 4, 7 give 0, 0, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7. The map must hold 12
// entries; it is untouched when 0 is returned.
int chordToneSnapMap (const int* notes, int count, int* map) noexcept
{
    if (notes == nullptr || map == nullptr || count <= 0)
        return 0;

    unsigned present = 0;
    for (int i = 0; i < count; ++i)
        present |= 1u << positiveModulo (notes[i], 12);

    int classes[12] {};
    int numClasses = 0;
    for (int c = 0; c < 12; ++c)
        if ((present & (1u << c)) != 0)
            classes[numClasses++] = c;

    std::fill (map, map + 12, -1);

    for (int k = 0; k < numClasses; ++k)
    {
        // Each tone claims half the gap on either side, and the outer tones reach to 0 and 11. In
        // an even gap both claim the midpoint, and the higher tone keeps it because it writes
        // later: 2 goes to 4, not 0.
        const auto c = classes[k];
        const auto down = k == 0 ? c : (c - classes[k - 1]) / 2;
        const auto up = k == numClasses - 1 ? 11 - c : (classes[k + 1] - c) / 2;

        for (int pc = c - down; pc <= c + up; ++pc)
            map[pc] = c;
    }

    return numClasses;
}
