/*
 * Converts a transaction name between a struct and one string of separated fields: action id,
 * time, label with optional arguments, context and, once sealed, action count and units. Parsing
 * accepts a shorter string and leaves the fields it lacks at their defaults. Formatting strips
 * separators from the label, arguments and context, so that their text cannot add a field.
 * annotateCurrentTransaction goes through both to extend the arguments of the current transaction.
 */
#include "Engine/Undo/TransactionName.h"

#include <limits>

namespace
{
    juce::String withoutSeparators (const juce::String& text)
    {
        // The closing 0 ends the text, since CharPointer_UTF32 reads up to a null character.
        const juce::juce_wchar separators[] { TransactionName::argumentsMarker, TransactionName::argumentSeparator,
                                              TransactionName::fieldSeparator, 0 };
        return text.removeCharacters (juce::String (juce::CharPointer_UTF32 (separators)));
    }

    /** Leading white space, an optional minus, then decimal digits up to the first other
        character; 0 without digits. Saturates instead of overflowing. */
    std::int64_t readNumber (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        const bool negative = *p == '-';

        if (negative)
            ++p;

        constexpr auto limit = std::numeric_limits<std::int64_t>::max();
        std::int64_t magnitude = 0;

        for (; juce::CharacterFunctions::isDigit (*p); ++p)
        {
            const auto digit = (std::int64_t) (*p - '0');

            // Tested before the multiplication, because signed overflow is undefined. With
            // magnitude 922337203685477580, a digit 7 just fits, while for 8 the bound drops to
            // 922337203685477579 and the value saturates.
            if (magnitude > (limit - digit) / 10)
            {
                magnitude = limit;
                break;
            }

            magnitude = magnitude * 10 + digit;
        }

        // The magnitude is at most the positive limit, so negating it cannot overflow.
        return negative ? -magnitude : magnitude;
    }

    std::int32_t readNumber32 (const juce::String& text)
    {
        // Clamped while still 64 bits wide, so 3000000000 becomes 2147483647 instead of wrapping
        // to a negative number.
        return (std::int32_t) juce::jlimit ((std::int64_t) std::numeric_limits<std::int32_t>::min(),
                                            (std::int64_t) std::numeric_limits<std::int32_t>::max(),
                                            readNumber (text));
    }

    /** Splits at every separator, keeping empty pieces: "a||b" gives "a", "", "b". */
    juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar separator)
    {
        juce::StringArray pieces;
        auto start = text.getCharPointer();

        // The end of the text closes a piece just as a separator does, so the last piece is added
        // before the loop breaks. Empty text therefore gives one empty piece, and the parser can
        // read fields[0] without a check.
        for (auto p = start;; ++p)
        {
            if (p.isEmpty() || *p == separator)
            {
                pieces.add (juce::String (start, p));

                if (p.isEmpty())
                    break;

                start = p + 1;
            }
        }

        return pieces;
    }
}

juce::String joinTransactionLabel (const juce::String& label, const juce::StringArray& arguments)
{
    auto joined = withoutSeparators (label);

    if (arguments.isEmpty())
        return joined;

    joined << juce::String::charToString (TransactionName::argumentsMarker);

    for (int i = 0; i < arguments.size(); ++i)
    {
        if (i > 0)
            joined << juce::String::charToString (TransactionName::argumentSeparator);

        joined << withoutSeparators (arguments[i]);
    }

    return joined;
}

TransactionName parseTransactionName (const juce::String& name)
{
    TransactionName parsed;
    const auto fields = splitKeepingEmpty (name, TransactionName::fieldSeparator);
    const auto count = fields.size();

    parsed.actionId = fields[0];

    if (count >= 2)
        parsed.epochMs = readNumber (fields[1]);

    if (count >= 3)
    {
        const auto& labelField = fields[2];
        const auto marker = labelField.indexOfChar (TransactionName::argumentsMarker);

        if (marker < 0)
        {
            // Without the marker a U+001E is just part of the label.
            parsed.label = labelField;
        }
        else
        {
            parsed.label = labelField.substring (0, marker);
            const auto arguments = labelField.substring (marker + 1);

            // Splitting empty text would give one empty argument, so a marker with nothing after
            // it is read as no arguments.
            if (arguments.isNotEmpty())
                parsed.labelArgs = splitKeepingEmpty (arguments, TransactionName::argumentSeparator);
        }
    }

    if (count >= 4)
        parsed.context = fields[3];

    // The formatter writes the last two fields only for a sealed name; an unsealed one ends at the
    // context, four fields in all.
    if (count >= 5)
        parsed.actionCount = readNumber32 (fields[4]);

    if (count >= 6)
        parsed.unitsUsed = readNumber32 (fields[5]);

    return parsed;
}

juce::String formatTransactionName (const TransactionName& name)
{
    const juce::String separator = juce::String::charToString (TransactionName::fieldSeparator);
    // The action id goes in unstripped, so it must hold no field separator, or the later fields
    // would shift.
    auto text = name.actionId + separator + juce::String (name.epochMs) + separator
              + joinTransactionLabel (name.label, name.labelArgs) + separator
              + name.context.removeCharacters (separator);

    if (name.isSealed())
        text << separator << juce::String (name.actionCount) << separator << juce::String (name.unitsUsed);

    return text;
}

// Returns false and changes nothing if there is no action or no formatted name to extend. Lines
// are appended, so repeated calls add up, and a sealed name keeps its counts.
bool annotateCurrentTransaction (juce::UndoManager& undoManager, const juce::StringArray& lines)
{
    if (undoManager.getNumActionsInCurrentTransaction() <= 0)
        return false;

    const auto current = undoManager.getCurrentTransactionName();

    // A plain name would be parsed whole as an action id.
    if (! current.containsChar (TransactionName::fieldSeparator))
        return false;

    auto parsed = parseTransactionName (current);
    parsed.labelArgs.addArray (lines);
    undoManager.setCurrentTransactionName (formatTransactionName (parsed));
    return true;
}
