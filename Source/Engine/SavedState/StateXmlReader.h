#pragma once

// The engine's header includes this one: this one includes only the framework, never Selkor.h.
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <limits>
#include <vector>

namespace selkor
{
/** Reads the XML text of a saved state straight into a value tree: the tree that
    juce::ValueTree::fromXml makes of juce::parseXML's element, without building the element.
    Every attribute becomes a text property, as the framework keeps them ("base64:" attributes
    that decode become blocks of bytes); texts, CDATA sections, comments and processing
    instructions are skipped where the framework skips them; the five named entities (letters
    in any case) and decimal and hexadecimal character references are decoded.

    A text that is not well formed is refused, including the ones the framework's parser reads
    only in part without saying so: an attribute value without quotes, a text that ends before
    the root element is closed, an end tag that names another element, a "&" that starts no
    reference, and a name holding a character above 127 (the framework asks the C library
    whether such a character belongs to a name, and where the locale says no it ends the tag
    there and reads the rest of it as content). Elements nested deeper than maxDepth (the root
    is 1 deep) are refused as too deep: counted here, where the tags are the framework's own,
    since its parser recurses once per level. Of the well-formed texts, the few holding a
    construct the framework reads its own way are left to its parser (needsFullParser): bytes
    that are not UTF-8 (which the caller must make UTF-8 before any parser sees them: the
    framework steps over a broken sequence without looking, past a quote, a "<" or the end),
    an entity other than the five, a character reference to 0, a surrogate, beyond 10FFFF or
    with more than 7 decimal digits, an attribute given twice, and space between "<" and a tag
    name. A character above 127 is never space here.

    The caller bounds the text (size, document type declarations) before calling. The text is
    read up to its first zero byte, as the framework reads it. Any thread but the audio thread;
    a large text is read with helper threads that the call starts and joins. */
class StateXmlReader
{
public:
    enum class Outcome
    {
        read,               // the tree is the document's
        refused,            // not a document the program reads
        tooDeep,            // well formed as far as read, but nested deeper than the cap
        needsFullParser     // well formed as far as read, but only the framework's parser reads it the same way
    };

    /** An element two levels below the root of a text read on several threads, with its text
        (from the "<" of its start tag to just after its end). */
    struct Element
    {
        juce::ValueTree node;
        const char* text;
        size_t numBytes;

        /** The finder's node for this text: node then holds the attributes only, and this is
            to take its place before the tree is used. A node read into is given here too, and
            as node: it stands in the element's place already. */
        juce::ValueTree known;
    };

    /** Asked, for each element two levels below the root of a text read on several threads
        (the node in place with its attributes, and its text), for a node held elsewhere that
        is exactly what reading that text gives: same type, properties of the same values and
        types in the same order, children alike. That element is then not read. An invalid
        tree when there is none. Called on the calling thread. */
    using KnownElementFinder = std::function<juce::ValueTree (const juce::ValueTree& node, const char* text, size_t numBytes)>;

    /** Asked, for each element two levels below the root of a text read on several threads
        that the known finder does not know, for a node to read it into: one of the element's
        type that nothing else holds and that is in no tree. The reading then makes that node
        the element's, taking each of its nodes that nothing else holds where the text has a
        node of the same type at that place (its properties and children made the text's),
        and the node takes the element's place in the tree at once. Reading into nodes of
        before spares allocating and freeing millions of them when one large state replaces
        another of the same shape. An invalid tree when there is none. Called on the calling
        thread. A reading that fails leaves such a node changed in part: the caller must not
        use it as it was. */
    using RecycledElementFinder = KnownElementFinder;

    /** Called for each element two levels below the root of a text read on several threads
        that was read (not for those the known finder knew) once its node, or the node read
        into, holds what the text gives: on the thread that read it, while other threads read
        other elements. It may change that node's subtree, and only read its parent and the
        root, which nothing changes meanwhile. Work on each element's subtree done here finds it
        still in the cache, where a walk after the reading would fetch all of it again. It must
        not throw: the reading then fails. */
    using ElementReadHook = std::function<void (juce::ValueTree& node)>;

    struct Result
    {
        Outcome outcome = Outcome::refused;
        juce::ValueTree tree;

        /** For a text read on several threads: every element two levels below the root, in
            the order of the text. Empty otherwise. */
        std::vector<Element> elements;
    };

    /** From this size on a text is read on several threads: the elements two levels below the
        root (a full state's stored variants, which hold nearly all of it) are read side by side,
        each by one thread, into a tree that is the same as a reading on one thread makes. */
    static constexpr size_t smallestTextReadInParallel = (size_t) 8 * 1024 * 1024;

    /** The reading itself keeps its open elements in a list and takes any depth; a text it
        hands on to the framework's parser (which recurses once per level) is read with that
        parser's cap (see boundedxml::Limits). A text read in parallel is read by at most
        readingThreads threads, the calling one among them; 0 for one per core the calling
        thread may run on (at most 8). With one, the calling thread reads each element two
        levels below the root as soon as the finders have placed its node. */
    static Result read (const char* text, size_t numBytes, size_t readsInParallelFrom = smallestTextReadInParallel,
                        const KnownElementFinder& findKnown = {}, int maxDepth = std::numeric_limits<int>::max(),
                        const RecycledElementFinder& findRecycled = {}, unsigned int readingThreads = 0,
                        const ElementReadHook& afterReading = {});

    /** The same reading without making the tree: whether the text is read, refused, too deep
        or needs the framework's parser. On one thread. */
    static Outcome check (const char* text, size_t numBytes, int maxDepth);
};
}
