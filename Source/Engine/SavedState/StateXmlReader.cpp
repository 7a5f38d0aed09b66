#include "Engine/SavedState/StateXmlReader.h"
#include "Selkor.h"

#include "Utility/ParallelJobs.h"
#include "Utility/TextHash.h"
#include "Utility/TreeRelease.h"
#include "Utility/Utf8Text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

namespace selkor
{
namespace
{
    using Outcome = StateXmlReader::Outcome;

    /** The framework's name characters below 128 (juce_XmlDocument.cpp, XmlIdentifierChars).
        Above that it asks the C library, whose answer depends on the locale: where it says no,
        the framework ends the tag there and reads what follows as content, so no name here
        holds a character above 127. */
    constexpr bool isNameCharacter (unsigned int c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    constexpr std::array<bool, 256> makeNameTable() noexcept
    {
        std::array<bool, 256> table {};

        for (unsigned int c = 0; c < 128; ++c)
            table[c] = isNameCharacter (c);

        return table;
    }

    constexpr auto nameCharacters = makeNameTable();

    constexpr bool isSpace (unsigned char c) noexcept
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    int hexDigitValue (unsigned char c) noexcept
    {
        if (c >= '0' && c <= '9')  return c - '0';
        if (c >= 'a' && c <= 'f')  return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')  return c - 'A' + 10;
        return -1;
    }

    void appendUtf8 (std::string& out, juce::uint32 c)
    {
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }

    /** Finds the text's end as the framework reads it (its first zero byte, else numBytes)
        and returns whether everything before it is UTF-8 in its shortest form, without
        surrogates. Only then does a scan byte by byte find what the framework's scan character
        by character finds: its stepping over a malformed sequence can swallow a quote or a "<". */
    bool findEndOfUtf8Text (const char* text, size_t numBytes, const char*& end) noexcept
    {
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes));
        end = zero != nullptr ? zero : text + numBytes;
        return Utility::isWholeUtf8 (text, (size_t) (end - text));
    }

    /** A state spells a few hundred names millions of times; the framework's pool of names
        takes a lock and a search for each, this table a hash. */
    class NameTable
    {
    public:
        NameTable() : entries (1024) {}

        const juce::Identifier& get (const char* name, size_t length)
        {
            const auto hash = Utility::fnv1a (name, length);

            for (auto i = hash & (entries.size() - 1);; i = (i + 1) & (entries.size() - 1))
            {
                auto& entry = entries[i];

                if (entry.name == nullptr)
                {
                    if ((used + 1) * 2 > entries.size())
                    {
                        grow();
                        return get (name, length);
                    }

                    entry = { name, length, hash,
                              juce::Identifier (juce::String (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (name + length))) };
                    ++used;
                    return entry.identifier;
                }

                if (entry.hash == hash && entry.length == length && std::memcmp (entry.name, name, length) == 0)
                    return entry.identifier;
            }
        }

    private:
        struct Entry
        {
            const char* name = nullptr;
            size_t length = 0;
            juce::uint32 hash = 0;
            juce::Identifier identifier;
        };

        void grow()
        {
            std::vector<Entry> old (entries.size() * 2);
            old.swap (entries);

            for (auto& entry : old)
            {
                if (entry.name == nullptr)
                    continue;

                auto i = entry.hash & (entries.size() - 1);

                while (entries[i].name != nullptr)
                    i = (i + 1) & (entries.size() - 1);

                entries[i] = std::move (entry);
            }
        }

        std::vector<Entry> entries;
        size_t used = 0;
    };

    /** Short attribute values ("0", "64", "C3") repeat all over a state: properties that hold
        the same text share one string, which is invisible to every reader of the tree. */
    class ShortTextCache
    {
    public:
        static constexpr size_t longestCached = 23;

        juce::String get (const char* text, size_t length)
        {
            if (length == 0)
                return {};

            if (length > longestCached)
                return make (text, length);

            auto& slot = slots[Utility::fnv1a (text, length) & (slots.size() - 1)];

            if (slot.length != length || std::memcmp (slot.bytes.data(), text, length) != 0)
            {
                slot.length = length;
                std::memcpy (slot.bytes.data(), text, length);
                slot.text = make (text, length);
            }

            return slot.text;
        }

    private:
        static juce::String make (const char* text, size_t length)
        {
            return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));
        }

        struct Slot
        {
            size_t length = 0;
            std::array<char, longestCached> bytes {};
            juce::String text;
        };

        std::vector<Slot> slots = std::vector<Slot> (4096);
    };

    /** An element two levels below the root whose children are read apart from the rest:
        its node, already in the tree with its attributes, its name in the text, and the text
        from just after its start tag to just after its end tag. */
    struct DeferredElement
    {
        juce::ValueTree node;
        const char* name;
        size_t nameLength;
        const char* contentBegin;
        const char* elementEnd;
        const char* elementBegin;
        juce::ValueTree into;   // a node of before to read it into, or none
    };

    class Parser
    {
    public:
        /** Without buildsTree the text is only checked: no node is made, no value decoded. */
        Parser (const char* begin, const char* endOfText, bool utf8, int deepestNesting, bool buildsTree = true)
            : p (begin), end (endOfText), fullParserNeeded (! utf8), maxDepth (deepestNesting), building (buildsTree)
        {
            if (building)
            {
                names.emplace();
                shortTexts.emplace();
            }
        }

        StateXmlReader::Result parse()
        {
            juce::ValueTree root;

            if (! readDocument (root))
                return { tooDeep ? Outcome::tooDeep : Outcome::refused, {} };

            if (fullParserNeeded)
                return { Outcome::needsFullParser, {} };

            return { Outcome::read, root };
        }

        /** Reads the document as parse does, but leaves the children of the elements two levels
            below the root unread, each found by a scan that only matches its tags, and listed in
            deferred; false when the document or a scan fails. */
        bool readDeferring (juce::ValueTree& root, std::vector<DeferredElement>& deferred)
        {
            deferring = &deferred;
            const auto read = readDocument (root);
            deferring = nullptr;
            return read;
        }

        /** Reads the children of an element deferred by readDeferring, which must end just where
            the scan found its end; false otherwise. The text read is the same as that element's
            in a reading of the whole document, so the children are the same too. */
        bool readDeferred (const DeferredElement& element)
        {
            p = element.contentBegin;
            end = element.elementEnd;

            if (! element.into.isValid())
                return readContent (element.node, element.name, element.nameLength, deferredElementDepth, false) && p == end;

            // Into a node of before: its properties become the element's, in their order, then
            // its children are read where they stand.
            auto into = element.into;
            beginReadingInto();

            for (int i = 0; i < element.node.getNumProperties(); ++i)
            {
                const auto name = element.node.getPropertyName (i);
                storeProperty (into, name, element.node[name]);
            }

            endAttributes (into);
            return readContent (into, element.name, element.nameLength, deferredElementDepth, true) && p == end;
        }

        /** The subtrees of nodes of before that a reading into them left over. */
        std::vector<juce::ValueTree> takeLeftOver() noexcept { return std::move (leftOver); }

        bool needsFullParser() const noexcept   { return fullParserNeeded; }

    private:
        struct OpenElement
        {
            juce::ValueTree node;
            const char* name;
            size_t nameLength;
            bool readsInto = false;   // a node of before: its children are taken where they stand
            int nextChild = 0;
        };

        unsigned char byte() const noexcept            { return (unsigned char) *p; }

        unsigned char byteAt (size_t offset) const noexcept
        {
            return (size_t) (end - p) > offset ? (unsigned char) p[offset] : 0;
        }

        bool startsWith (const char* prefix) const noexcept
        {
            const auto length = std::strlen (prefix);
            return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
        }

        bool isNameByte (unsigned char c) const noexcept
        {
            return nameCharacters[c];
        }

        const char* find (const char* from, const char* terminator) const noexcept
        {
            const auto length = std::strlen (terminator);

            for (auto* at = from; (size_t) (end - at) >= length; ++at)
            {
                at = static_cast<const char*> (std::memchr (at, terminator[0], (size_t) (end - at)));

                if (at == nullptr || (size_t) (end - at) < length)
                    return nullptr;

                if (std::memcmp (at, terminator, length) == 0)
                    return at;
            }

            return nullptr;
        }

        /** Skips the comment, processing instruction or CDATA section that begins at p, up to
            and including its terminator; false when it is left open. */
        bool skipSection()
        {
            struct Section { const char* opening; const char* terminator; };
            static constexpr Section sections[] { { "<!--", "-->" }, { "<?", "?>" }, { "<![CDATA[", "]]>" } };

            for (const auto& section : sections)
            {
                if (! startsWith (section.opening))
                    continue;

                const auto* close = find (p + std::strlen (section.opening), section.terminator);

                if (close == nullptr)
                    return false;

                p = close + std::strlen (section.terminator);
                return true;
            }

            return false;
        }

        bool readDocument (juce::ValueTree& root)
        {
            if (! skipSpaceCommentsAndInstructions() || p == end || byte() != '<')
                return false;

            if (maxDepth < 1)
            {
                tooDeep = true;
                return false;
            }

            bool closed = false;
            return readStartTag (root, closed) && (closed || readContent (root, lastName, lastNameLength, 1, false));
            // The framework stops reading after the root element; so does this reader.
        }

        /** What the framework skips wherever it skips space: space, comments and processing
            instructions (the declaration among them). One left open is refused. */
        bool skipSpaceCommentsAndInstructions()
        {
            for (;;)
            {
                while (p != end && isSpace (byte()))
                    ++p;

                if (startsWith ("<!--") || startsWith ("<?"))
                {
                    if (! skipSection())
                        return false;

                    continue;
                }

                return true;
            }
        }

        /** Reads a name at p: it ends before the first byte that is not a name character. */
        size_t readName()
        {
            const auto* name = p;

            while (p != end && isNameByte (byte()))
                ++p;

            return (size_t) (p - name);
        }

        /** Reads "<name attributes" up to and including ">" or "/>"; into the candidate, when one
            of that name is given, else into a new node. */
        bool readStartTag (juce::ValueTree& node, bool& closed, const juce::ValueTree& candidate = {})
        {
            ++p;

            if (p != end && ! isNameByte (byte()))
            {
                // The framework allows space and comments between "<" and the name.
                fullParserNeeded = true;

                if (! skipSpaceCommentsAndInstructions())
                    return false;
            }

            const auto* name = p;
            const auto nameLength = readName();

            if (nameLength == 0)
                return false;

            if (building)
            {
                const auto& type = names->get (name, nameLength);

                if (candidate.isValid() && candidate.hasType (type))
                {
                    node = candidate;
                    beginReadingInto();
                }
                else
                {
                    node = juce::ValueTree (type);
                }
            }

            lastName = name;
            lastNameLength = nameLength;

            for (;;)
            {
                if (! skipSpaceCommentsAndInstructions() || p == end)
                    return false;

                const auto c = byte();

                if (c == '>')
                {
                    ++p;
                    closed = false;
                    endAttributes (node);
                    return true;
                }

                if (c == '/')
                {
                    if (byteAt (1) != '>')
                        return false;

                    p += 2;
                    closed = true;
                    endAttributes (node);
                    return true;
                }

                if (! isNameByte (c) || ! readAttribute (node))
                    return false;
            }
        }

        bool readAttribute (juce::ValueTree& node)
        {
            const auto* name = p;
            const auto nameLength = readName();

            if (! skipSpaceCommentsAndInstructions() || p == end || byte() != '=')
                return false;

            ++p;

            if (! skipSpaceCommentsAndInstructions() || p == end)
                return false;

            // Given a value without quotes, the framework ends the element there and reads on
            // as if nothing had happened; such a text is refused here.
            const auto quote = byte();

            if (quote != '"' && quote != '\'')
                return false;

            ++p;

            if (building && inRun && keepsTheTextItHolds (node, name, nameLength, (char) quote))
                return true;

            juce::String value;

            if (! readValue ((char) quote, building ? &value : nullptr))
                return false;

            if (building)
                setProperty (node, name, nameLength, value);

            return true;
        }

        static bool isBinaryName (const char* name, size_t nameLength) noexcept
        {
            static constexpr char binaryPrefix[] = "base64:";
            constexpr auto binaryPrefixLength = sizeof (binaryPrefix) - 1;
            return nameLength >= binaryPrefixLength && std::memcmp (name, binaryPrefix, binaryPrefixLength) == 0;
        }

        /** True when the value is text, and that text's bytes are these. */
        static bool holdsText (const juce::var& value, const char* text, size_t length)
        {
            if (! value.isString())
                return false;

            const auto held = value.toString();
            const auto* bytes = held.toRawUTF8();
            return std::strncmp (bytes, text, length) == 0 && bytes[length] == 0;
        }

        /** For a node read into whose properties so far follow the text's attributes: when the
            next property is this attribute's and holds its value's text already (a value with
            no reference in it), steps past the value and its closing quote and leaves the
            property as it stands, which is what setting it would leave. Spares making a text
            for each value that did not change, comparing it and looking the property up again. */
        bool keepsTheTextItHolds (const juce::ValueTree& node, const char* name, size_t nameLength, char quote)
        {
            if (attributeIndex < 0 || isBinaryName (name, nameLength))
                return false;

            const auto* close = p;

            while (close != end && *close != quote && *close != '&')
                ++close;

            if (close == end || *close != quote)
                return false;

            const auto* existing = node.getPropertyPointer (names->get (name, nameLength));

            if (existing == nullptr || (attributeIndex != 0 && existing != nextInTable (lastInRun))
                || ! holdsText (*existing, p, (size_t) (close - p)))
                return false;

            if (attributeIndex == 0)
                firstInRun = existing;

            lastInRun = existing;
            ++attributeIndex;
            p = close + 1;
            return true;
        }

        /** Reads a quoted value up to and including its closing quote, decoded into value when
            one is given. */
        bool readValue (char quote, juce::String* value)
        {
            const auto* start = p;

            while (p != end && *p != quote && *p != '&')
                ++p;

            if (p == end)
                return false;

            if (*p == quote)
            {
                if (value != nullptr)
                    *value = shortTexts->get (start, (size_t) (p - start));

                ++p;
                return true;
            }

            auto* out = value != nullptr ? &decoded : nullptr;

            if (out != nullptr)
                decoded.assign (start, p);

            for (;;)
            {
                if (p == end)
                    return false;

                if (*p == quote)
                {
                    ++p;

                    if (value != nullptr)
                        *value = juce::String (juce::CharPointer_UTF8 (decoded.data()),
                                               juce::CharPointer_UTF8 (decoded.data() + decoded.size()));

                    return true;
                }

                if (*p == '&')
                {
                    if (! readReference (out))
                        return false;

                    continue;
                }

                const auto* run = p;

                while (p != end && *p != quote && *p != '&')
                    ++p;

                if (out != nullptr)
                    decoded.append (run, p);
            }
        }

        /** Reads "&name;" or "&#digits;" or "&#xdigits;" at p; anything else is refused. The
            five named entities (compared as the framework compares them, letters without
            regard to case) and references to the characters 1 to 10FFFF but surrogates are
            decoded into out when given; every other well-formed reference is left to the
            framework, which reads unknown entities and odd numbers its own way. */
        bool readReference (std::string* out)
        {
            ++p;

            if (p != end && byte() == '#')
            {
                ++p;
                const auto hex = p != end && (byte() == 'x' || byte() == 'X');

                if (hex)
                    ++p;

                const auto* digits = p;
                juce::uint64 codePoint = 0;

                for (; p != end && byte() != ';'; ++p)
                {
                    const auto value = hex ? hexDigitValue (byte()) : (byte() >= '0' && byte() <= '9' ? byte() - '0' : -1);

                    if (value < 0)
                        return false;

                    codePoint = juce::jmin ((juce::uint64) 0xffffffffu, codePoint * (hex ? 16u : 10u) + (juce::uint64) value);
                }

                const auto numDigits = (size_t) (p - digits);

                if (p == end || numDigits == 0)
                    return false;

                ++p;

                // The framework reads at most 8 hexadecimal or 12 decimal digits, and writes
                // any number it reads as a character, valid or not.
                if (numDigits > (hex ? 8u : 7u) || codePoint == 0 || codePoint > 0x10ffff
                    || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                    fullParserNeeded = true;
                else if (out != nullptr)
                    appendUtf8 (*out, (juce::uint32) codePoint);

                return true;
            }

            const auto* name = p;
            const auto nameLength = readName();

            if (nameLength == 0 || p == end || byte() != ';')
                return false;

            ++p;

            struct Named { const char* word; char character; };
            static constexpr Named namedEntities[] { { "amp", '&' }, { "quot", '"' }, { "apos", '\'' },
                                                     { "lt", '<' }, { "gt", '>' } };

            for (const auto& entity : namedEntities)
            {
                if (std::strlen (entity.word) == nameLength && equalsIgnoringAsciiCase (name, entity.word, nameLength))
                {
                    if (out != nullptr)
                        *out += entity.character;

                    return true;
                }
            }

            fullParserNeeded = true;
            return true;
        }

        static bool equalsIgnoringAsciiCase (const char* text, const char* lowerCaseWord, size_t length) noexcept
        {
            for (size_t i = 0; i < length; ++i)
            {
                const auto c = (unsigned char) text[i];

                if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != (unsigned char) lowerCaseWord[i])
                    return false;
            }

            return true;
        }

        void setProperty (juce::ValueTree& node, const char* name, size_t nameLength, const juce::String& value)
        {
            const auto before = node.getNumProperties();
            constexpr auto binaryPrefixLength = sizeof ("base64:") - 1;

            if (isBinaryName (name, nameLength))
            {
                // As the framework reads attributes into properties: a "base64:" attribute whose
                // value decodes becomes a block of bytes named without the prefix.
                const juce::String fullName (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (name + nameLength));
                juce::MemoryBlock bytes;

                if (bytes.fromBase64Encoding (value))
                    storeProperty (node, fullName.substring ((int) binaryPrefixLength), juce::var (bytes), before);
                else
                    storeProperty (node, names->get (name, nameLength), value, before);
            }
            else
            {
                storeProperty (node, names->get (name, nameLength), value, before);
            }
        }

        /** Sets a property as the attribute at attributeIndex of a node read into (the property
            there takes the value when it has the name, else the properties from there on go
            first), or adds it to a new node. */
        void storeProperty (juce::ValueTree& node, const juce::Identifier& name, const juce::var& value, int before = -1)
        {
            if (attributeIndex < 0)
            {
                node.setProperty (name, value, nullptr);

                // The framework keeps an attribute given twice as two properties of one name,
                // which a tree's public functions cannot make.
                if (node.getNumProperties() == before)
                    fullParserNeeded = true;

                return;
            }

            // The usual case: the node has each attribute's property, in the text's order. Each
            // is found by name and checked to follow the one before in the node's table, without
            // asking a property's name by its index: that copies the name, whose count all the
            // reading threads share, and they would queue for it.
            if (inRun)
            {
                const auto* existing = node.getPropertyPointer (name);

                if (existing != nullptr && (attributeIndex == 0 || existing == nextInTable (lastInRun)))
                {
                    if (attributeIndex == 0)
                        firstInRun = existing;

                    // The property keeps its place in the table: the pointers stay good.
                    node.setProperty (name, value, nullptr);
                    lastInRun = existing;
                    ++attributeIndex;
                    return;
                }

                placeRunFirst (node);
            }

            // A value of another kind (bytes for text) is set even where it compares equal: the
            // framework compares values with their kinds.
            if (attributeIndex >= node.getNumProperties() || node.getPropertyName (attributeIndex) != name)
                while (node.getNumProperties() > attributeIndex)
                    node.removeProperty (node.getPropertyName (node.getNumProperties() - 1), nullptr);

            node.setProperty (name, value, nullptr);

            // A name given twice set an earlier property again.
            if (node.getNumProperties() <= attributeIndex)
                fullParserNeeded = true;

            ++attributeIndex;
        }

        void beginReadingInto() noexcept
        {
            attributeIndex = 0;
            inRun = true;
            firstInRun = lastInRun = nullptr;
        }

        /** The value after this one in a node's table of properties, which holds them side by
            side. */
        static const juce::var* nextInTable (const juce::var* value) noexcept
        {
            return reinterpret_cast<const juce::var*> (reinterpret_cast<const char*> (value) + sizeof (juce::NamedValueSet::NamedValue));
        }

        /** Ends the run of properties found side by side: afterwards the node's first
            attributeIndex properties are the run's, in its order, as the one-by-one way expects. */
        void placeRunFirst (juce::ValueTree& node)
        {
            inRun = false;

            if (attributeIndex == 0 || node.getPropertyPointer (node.getPropertyName (0)) == firstInRun)
                return;

            // The run stands further down the table: its properties are set again from the start.
            std::vector<std::pair<juce::Identifier, juce::var>> run;
            run.reserve ((size_t) attributeIndex);
            const auto* first = node.getPropertyPointer (node.getPropertyName (0));
            const auto start = (int) ((reinterpret_cast<const char*> (firstInRun) - reinterpret_cast<const char*> (first))
                                      / (std::ptrdiff_t) sizeof (juce::NamedValueSet::NamedValue));

            for (int i = 0; i < attributeIndex; ++i)
            {
                const auto name = node.getPropertyName (start + i);
                run.emplace_back (name, node[name]);
            }

            node.removeAllProperties (nullptr);

            for (const auto& [name, value] : run)
                node.setProperty (name, value, nullptr);
        }

        /** A node read into keeps only the properties its attributes gave it. */
        void endAttributes (juce::ValueTree& node)
        {
            if (attributeIndex < 0)
                return;

            // A run as long as the table is the whole table, in order.
            if (inRun && node.getNumProperties() != attributeIndex)
                placeRunFirst (node);

            while (node.getNumProperties() > attributeIndex)
                node.removeProperty (node.getPropertyName (node.getNumProperties() - 1), nullptr);

            attributeIndex = -1;
            inRun = false;
        }

        /** Children of a node read into from index on, which its text does not have, are left
            over (and freed by the caller, the fast way). */
        void leaveChildrenFrom (juce::ValueTree& node, int index)
        {
            for (auto i = node.getNumChildren(); --i >= index;)
            {
                leftOver.push_back (node.getChild (i));
                node.removeChild (i, nullptr);
            }
        }

        bool readEndTag (const OpenElement& element)
        {
            p += 2;

            if ((size_t) (end - p) < element.nameLength || std::memcmp (p, element.name, element.nameLength) != 0)
                return false;

            p += element.nameLength;

            if (p != end && isNameByte (byte()))
                return false;

            while (p != end && isSpace (byte()))
                ++p;

            if (p == end || byte() != '>')
                return false;

            ++p;
            return true;
        }

        bool skipText()
        {
            for (;;)
            {
                while (p != end && *p != '<' && *p != '&')
                    ++p;

                if (p == end)
                    return false;

                if (*p == '<')
                    return true;

                if (! readReference (nullptr))
                    return false;
            }
        }

        /** Reads the children of an open element, rootDepth levels deep (the document's root
            is 1), up to and including its end tag; into its children of before where they
            stand when readsInto is set. */
        bool readContent (const juce::ValueTree& root, const char* rootName, size_t rootNameLength, int rootDepth,
                          bool readsInto)
        {
            std::vector<OpenElement> open;
            open.push_back ({ root, rootName, rootNameLength, readsInto, 0 });

            while (! open.empty())
            {
                if (! skipSpaceCommentsAndInstructions() || p == end)
                    return false;

                if (byte() != '<')
                {
                    // Text between elements: a tree has no place for it, so the framework drops it.
                    if (! skipText())
                        return false;

                    continue;
                }

                if (byteAt (1) == '/')
                {
                    if (! readEndTag (open.back()))
                        return false;

                    if (open.back().readsInto)
                        leaveChildrenFrom (open.back().node, open.back().nextChild);

                    open.pop_back();
                    continue;
                }

                if (startsWith ("<![CDATA["))
                {
                    if (! skipSection())
                        return false;

                    continue;
                }

                juce::ValueTree child;
                bool closed = false;
                const auto* elementBegin = p;
                auto& parent = open.back();
                juce::ValueTree candidate;

                // A child of before that nothing else holds (its parent and this handle only)
                // is read into.
                if (parent.readsInto && parent.nextChild < parent.node.getNumChildren())
                {
                    candidate = parent.node.getChild (parent.nextChild);

                    if (candidate.getReferenceCount() > 2)
                        candidate = {};
                }

                // The framework's parser recurses once per level: the depth is counted here,
                // where this reading and the framework's agree on what a tag is.
                if (rootDepth + (int) open.size() > maxDepth)
                {
                    tooDeep = true;
                    return false;
                }

                if (! readStartTag (child, closed, candidate))
                    return false;

                const auto readInto = candidate.isValid() && child == candidate;

                if (! parent.readsInto)
                {
                    // Attached after its properties and before its children: each property was
                    // set on a node without parents, and each attachment is one short walk.
                    if (building)
                        parent.node.appendChild (child, nullptr);
                }
                else if (! readInto)
                {
                    if (parent.nextChild < parent.node.getNumChildren())
                        leaveChildrenFrom (parent.node, parent.nextChild);

                    parent.node.appendChild (child, nullptr);
                }

                if (parent.readsInto)
                    ++parent.nextChild;

                if (closed)
                {
                    if (readInto)
                        leaveChildrenFrom (child, 0);

                    continue;
                }

                if (deferring != nullptr && open.size() == 2)
                {
                    const auto* elementEnd = skipElementContent (p);

                    if (elementEnd == nullptr)
                        return false;

                    deferring->push_back ({ child, lastName, lastNameLength, p, elementEnd, elementBegin });
                    p = elementEnd;
                    continue;
                }

                open.push_back ({ child, lastName, lastNameLength, readInto, 0 });
            }

            return true;
        }

        /** Finds the end of an element whose content begins at from, matching its start and
            end tags by nesting alone (quoted attribute values, comments, CDATA sections and
            processing instructions skipped): just after its end tag, or null when the text ends
            first or holds a "<!" that is none of those. What it skips is read afterwards. */
        const char* skipElementContent (const char* from) const noexcept
        {
            int depth = 1;

            for (auto* at = from;;)
            {
                at = static_cast<const char*> (std::memchr (at, '<', (size_t) (end - at)));

                if (at == nullptr || end - at < 2)
                    return nullptr;

                const auto after = [this, at] (const char* terminator, size_t skip) -> const char*
                {
                    const auto* close = find (at + skip, terminator);
                    return close != nullptr ? close + std::strlen (terminator) : nullptr;
                };

                if (at[1] == '!')
                {
                    const auto remaining = (size_t) (end - at);

                    if (remaining >= 4 && std::memcmp (at, "<!--", 4) == 0)
                        at = after ("-->", 4);
                    else if (remaining >= 9 && std::memcmp (at, "<![CDATA[", 9) == 0)
                        at = after ("]]>", 9);
                    else
                        return nullptr;
                }
                else if (at[1] == '?')
                {
                    at = after ("?>", 2);
                }
                else if (at[1] == '/')
                {
                    at = static_cast<const char*> (std::memchr (at, '>', (size_t) (end - at)));

                    if (at != nullptr && --depth == 0)
                        return at + 1;
                }
                else
                {
                    // A start tag: up to the first ">" outside quotes; "/>" closes it at once.
                    char quote = 0;
                    auto* t = at + 1;

                    for (; t != end; ++t)
                    {
                        if (quote != 0)
                            quote = *t == quote ? 0 : quote;
                        else if (*t == '"' || *t == '\'')
                            quote = *t;
                        else if (*t == '>')
                            break;
                    }

                    if (t == end)
                        return nullptr;

                    depth += t[-1] == '/' ? 0 : 1;
                    at = t + 1;
                }

                if (at == nullptr)
                    return nullptr;
            }
        }

        // The elements read apart lie two levels below the root.
        static constexpr int deferredElementDepth = 3;

        const char* p;
        const char* end;
        bool fullParserNeeded;
        const int maxDepth;
        const bool building;
        bool tooDeep = false;
        std::vector<DeferredElement>* deferring = nullptr;
        const char* lastName = nullptr;
        size_t lastNameLength = 0;
        int attributeIndex = -1;   // of the node read into, while its start tag is read
        bool inRun = false;        // so far each attribute's property followed the one before
        const juce::var* firstInRun = nullptr;
        const juce::var* lastInRun = nullptr;
        std::vector<juce::ValueTree> leftOver;
        std::string decoded;
        std::optional<NameTable> names;
        std::optional<ShortTextCache> shortTexts;
    };
}

namespace
{
    constexpr unsigned int mostReadingThreads = 8;

    /** Puts a node to be read into where the element's node stands. The framework walks the
        node's whole subtree when it is attached, as it did when the finder took it out of its
        tree: done at once, that walk finds the subtree still in the cache, where attaching it
        after the reading of every other element would fetch it all again. Nothing else holds
        the tree yet, and the helper threads have not started. */
    void takeElementsPlace (const juce::ValueTree& node, const juce::ValueTree& into)
    {
        auto parent = node.getParent();
        const auto index = parent.indexOf (node);
        parent.removeChild (index, nullptr);
        parent.addChild (into, index, nullptr);
    }

    /** Reads a deferred element, then hands its node to the hook; false when the reading fails. */
    bool readDeferredElement (Parser& parser, const DeferredElement& element, const StateXmlReader::ElementReadHook& afterReading)
    {
        if (! parser.readDeferred (element))
            return false;

        if (afterReading)
        {
            auto node = element.into.isValid() ? element.into : element.node;
            afterReading (node);
        }

        return true;
    }

    /** Reads an element deferred by the skeleton with its parser; false when that fails,
        memory running out among the causes. */
    bool readsAlone (Parser& parser, const DeferredElement& element, const StateXmlReader::ElementReadHook& afterReading) noexcept
    {
        try
        {
            return readDeferredElement (parser, element, afterReading);
        }
        catch (...)
        {
            return false;
        }
    }

    /** Reads a large text on several threads: the calling thread reads the document but the
        children of the elements two levels below the root (a full state's stored variants and
        lanes), which it finds by scanning, and those are then read by it and by helper threads
        together, each element by one thread, into the nodes already in place. The tree is
        the one a reading on one thread makes: each element's children are read from the same
        text. Nothing when any part fails: the caller then reads the text on its own thread,
        which gives the refusal.

        An element the finder knows is not read: its node keeps the attributes only, and the
        result's list of elements names the node to take its place. Its text was read before
        (the finder's node is what reading it gives), so it is read as before, and it ends
        where this scan ends: the scan stops at the element's end and sees nothing past it. */
    std::optional<StateXmlReader::Result> readInParallel (const char* text, const char* end,
                                                          const StateXmlReader::KnownElementFinder& findKnown,
                                                          const StateXmlReader::RecycledElementFinder& findRecycled,
                                                          int maxDepth, unsigned int readingThreads,
                                                          const StateXmlReader::ElementReadHook& afterReading)
    {
        Parser skeleton (text, end, true, maxDepth);
        juce::ValueTree root;
        std::vector<DeferredElement> all;

        if (! skeleton.readDeferring (root, all))
            return std::nullopt;

        std::vector<StateXmlReader::Element> elements;
        std::vector<DeferredElement> deferred;
        elements.reserve (all.size());
        deferred.reserve (all.size());

        // Alone, the calling thread reads each element as soon as its node is in place, while
        // the node read into is still in the cache from being put there; the skeleton's
        // parser, done with the document, reads them with its names and values at hand.
        const auto alone = readingThreads <= 1 || all.size() < 2;
        auto& aloneReader = skeleton;
        auto readAloneFailed = false;

        for (auto& element : all)
        {
            const auto numBytes = (size_t) (element.elementEnd - element.elementBegin);
            auto known = findKnown ? findKnown (element.node, element.elementBegin, numBytes) : juce::ValueTree();

            if (! known.isValid())
            {
                if (findRecycled)
                    element.into = findRecycled (element.node, element.elementBegin, numBytes);

                if (element.into.isValid() && element.into.getType() != element.node.getType())
                    element.into = {};

                if (element.into.isValid())
                    takeElementsPlace (element.node, element.into);

                if (alone && ! readsAlone (aloneReader, element, afterReading))
                    readAloneFailed = true;
                else if (! alone)
                    deferred.push_back (element);

                known = element.into;
            }

            // A node read into stands in the element's place already.
            elements.push_back ({ element.into.isValid() ? element.into : element.node, element.elementBegin, numBytes,
                                  std::move (known) });

            if (readAloneFailed)
                break;
        }

        all.clear();

        std::atomic<size_t> next { 0 };
        std::atomic<bool> failed { readAloneFailed }, fullParserNeeded { false };

        // Nothing may leave a helper thread: memory running out there fails the reading here,
        // and the reading on one thread that follows fails as the caller expects.
        const auto readShare = [&] (Parser& parser) noexcept
        {
            try
            {
                for (auto i = next.fetch_add (1); i < deferred.size() && ! failed.load(); i = next.fetch_add (1))
                    if (! readDeferredElement (parser, deferred[i], afterReading))
                        failed.store (true);

                if (parser.needsFullParser())
                    fullParserNeeded.store (true);

                // What nodes of before held beyond their text is this thread's alone.
                for (auto& over : parser.takeLeftOver())
                    Utility::releaseTree (std::move (over));
            }
            catch (...)
            {
                failed.store (true);
            }
        };

        const auto readShareWithParserOfItsOwn = [&]() noexcept
        {
            try
            {
                Parser parser (text, end, true, maxDepth);
                readShare (parser);
            }
            catch (...)
            {
                failed.store (true);
            }
        };

        if (alone)
        {
            // What is left to do: the full parser's verdict and the leftovers.
            readShare (aloneReader);
        }
        else
        {
            fullParserNeeded.store (skeleton.needsFullParser());
            const auto numHelpers = juce::jmin (mostReadingThreads, readingThreads) - 1;
            std::vector<std::thread> helpers;

            try
            {
                helpers.reserve (numHelpers);

                for (unsigned int i = 0; i < numHelpers && i + 1 < deferred.size(); ++i)
                    helpers.emplace_back (readShareWithParserOfItsOwn);
            }
            catch (...)
            {
                // No more threads to be had: the ones started and this one share the elements.
            }

            readShareWithParserOfItsOwn();

            for (auto& helper : helpers)
                helper.join();
        }

        if (failed.load())
        {
            // Refused texts can be large too: what was read of one goes the fast way.
            deferred.clear();
            elements.clear();
            Utility::releaseTree (std::move (root));
            return std::nullopt;
        }

        if (fullParserNeeded.load())
            return StateXmlReader::Result { Outcome::needsFullParser, {}, {} };

        return StateXmlReader::Result { Outcome::read, root, std::move (elements) };
    }
}

StateXmlReader::Result StateXmlReader::read (const char* text, size_t numBytes, size_t readsInParallelFrom,
                                             const KnownElementFinder& findKnown, int maxDepth,
                                             const RecycledElementFinder& findRecycled, unsigned int readingThreads,
                                             const ElementReadHook& afterReading)
{
    if (text == nullptr)
        return {};

    const char* end = nullptr;
    const auto utf8 = findEndOfUtf8Text (text, numBytes, end);

    // A new instance's state is about 200 KB: starting threads for it would cost more than
    // they save.
    if (utf8 && (size_t) (end - text) >= readsInParallelFrom)
        if (auto result = readInParallel (text, end, findKnown, findRecycled, maxDepth,
                                          readingThreads > 0 ? readingThreads : (unsigned int) juce::jmax (1, Utility::usableCores()),
                                          afterReading))
            return *result;

    return Parser (text, end, utf8, maxDepth).parse();
}

StateXmlReader::Outcome StateXmlReader::check (const char* text, size_t numBytes, int maxDepth)
{
    if (text == nullptr)
        return Outcome::refused;

    const char* end = nullptr;
    const auto utf8 = findEndOfUtf8Text (text, numBytes, end);
    return Parser (text, end, utf8, maxDepth, false).parse().outcome;
}
}
