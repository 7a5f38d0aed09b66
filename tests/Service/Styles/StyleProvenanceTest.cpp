/*
 * Checks how a style document's origin stamp is built and read back: the kind it is given, the
 * fields taken from the authoring context, the history of earlier origins and the sentence shown
 * for it. The stamping cases set the calling thread's context, stamp a parsed document and read
 * the result through originOf, so no style library is needed. The context outlives a test, so code
 * that changes it has to put it back, or later cases on the same thread start with foreign values.
 */
#include "Service/Styles/StyleProvenance.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    using Service::OriginAction;

    using selkor::test::parse;

    // With an empty kind the origin keeps its author but has no kind property at all, which is not
    // the same as a property holding an empty text.
    juce::var documentWithOriginKind (const juce::String& kind)
    {
        auto document = parse (R"({"meta": {"origin": {"by": "Someone"}}})");

        // The var returned by operator[] shares the reference-counted object, so setting the
        // property through it changes the document itself.
        if (kind.isNotEmpty())
            document["meta"]["origin"].getDynamicObject()->setProperty ("kind", kind);

        return document;
    }

    // Stamps an empty document and returns the kind it got. A prior kind of "(none)" passes a void
    // var, meaning no earlier document; other texts pass a document whose origin has that kind.
    juce::String stampedKind (OriginAction action, bool isAgent, const juce::String& priorKind)
    {
        // Takes a copy of the whole context, since the flag is then set in place. The copy goes
        // back before the return, so one case's flag does not reach the next.
        auto context = Service::getAuthoringContext();
        Service::authoringContext().isAgent = isAgent;

        auto document = parse ("{}");
        Service::stampOrigin (document, action, priorKind == "(none)" ? juce::var() : documentWithOriginKind (priorKind), {});

        Service::setAuthoringContext (context);
        return Service::originOf (document)["kind"].toString();
    }
}

TEST (StyleProvenance, KindsFollowTheActionTheWriterAndThePriorKind)
{
    struct Case { OriginAction action; bool isAgent; const char* prior, * kind; };

    // A write goes by the writer alone: a person writing over "ai" gives "human". A patch or
    // derive also weighs the prior kind: a person patching "ai" gives "ai-assisted", while an
    // agent patching "ai-assisted" gives "ai". The " AI " case shows that the prior kind is
    // trimmed and its case ignored.
    for (const auto& c : { Case { OriginAction::write, false, "ai", "human" },
                           Case { OriginAction::write, true, "human", "ai" },
                           Case { OriginAction::patch, false, "human", "human" },
                           Case { OriginAction::patch, false, "(none)", "human" },
                           Case { OriginAction::patch, false, "ai", "ai-assisted" },
                           Case { OriginAction::patch, true, "factory", "ai-assisted" },
                           Case { OriginAction::patch, true, "ai-assisted", "ai" },
                           Case { OriginAction::patch, true, "(none)", "ai" },
                           Case { OriginAction::derive, false, "factory", "derived" },
                           Case { OriginAction::derive, false, " AI ", "ai-assisted" },
                           Case { OriginAction::derive, true, "factory", "ai-assisted" } })
    {
        SCOPED_TRACE (juce::String ((int) c.action) + " " + (c.isAgent ? "agent" : "human") + " after " + c.prior);
        EXPECT_EQ (stampedKind (c.action, c.isAgent, c.prior), c.kind);
    }
}

TEST (StyleProvenance, AStampRecordsTheContextAndKeepsEightEarlierOrigins)
{
    auto document = parse (R"({"meta": {"description": "kept"}})");
    const auto previous = parse (R"({"meta": {"origin": {"kind": "factory", "by": "Selkor"}}})");

    // The last argument ends up in basedOn, and the origin of the previous document becomes the
    // only history entry.
    Service::stampOrigin (document, OriginAction::derive, previous, "pop-chords");

    const auto origin = Service::originOf (document);
    EXPECT_EQ (document["meta"]["description"].toString(), "kept");
    EXPECT_EQ (origin["kind"].toString(), "derived");
    EXPECT_EQ (origin["by"].toString(), "Selkor");
    EXPECT_EQ (origin["basedOn"].toString(), "pop-chords");
    EXPECT_EQ (juce::JSON::toString (origin["history"], true), R"([{"kind": "factory", "by": "Selkor"}])");

    const auto at = juce::Time::fromISO8601 (origin["at"].toString());
    // The stamp takes its time from the clock, so it is compared within a minute, on either side,
    // and not exactly.
    EXPECT_LT (std::abs ((juce::Time::getCurrentTime() - at).inSeconds()), 60.0);

    // Ten stamps in a row, each on the last: the oldest earlier origins are dropped.
    auto stamped = parse ("{}");

    // The first stamp has no earlier origin to keep. The last one, "tool 9", is the current origin
    // and leaves "tool 0" to "tool 8" as nine earlier ones; the limit of eight drops "tool 0", so
    // the history runs from "tool 1" to "tool 8", oldest first.
    for (int i = 0; i < 10; ++i)
    {
        auto next = parse ("{}");
        Service::authoringContext().tool = "tool " + juce::String (i);
        Service::stampOrigin (next, OriginAction::patch, stamped, {});
        stamped = next;
    }

    // The loop changed this thread's tool, so the default context is restored before an ASSERT can
    // leave the test early.
    Service::setAuthoringContext ({});

    const auto* history = Service::originOf (stamped)["history"].getArray();
    ASSERT_NE (history, nullptr);
    ASSERT_EQ (history->size(), 8);
    EXPECT_EQ (history->getFirst()["tool"].toString(), "tool 1");
    EXPECT_EQ (history->getLast()["tool"].toString(), "tool 8");
    // Earlier origins are kept flat, without a history of their own; otherwise the record would
    // nest deeper with each stamp.
    EXPECT_FALSE (history->getLast().hasProperty ("history"));

    // Only an object is stamped.
    juce::var array = juce::Array<juce::var>();
    Service::stampOrigin (array, OriginAction::write, {}, {});
    EXPECT_EQ (juce::JSON::toString (array, true), "[]");
}

TEST (StyleProvenance, TheContextIsPerThreadAndItsTextsAreClipped)
{
    Service::AuthoringContext context;
    context.by = "";
    context.agent = "helper";
    context.isAgent = true;
    // Trimming has to come before clipping: clipped first, the two leading blanks would count
    // towards the 2000 and only 1998 letters would remain.
    context.brief = "  " + juce::String::repeatedString ("b", 2100) + "  ";
    context.reasoning = "because";
    context.sources = "a book";
    context.sourcesVerified = true;
    Service::setAuthoringContext (context);

    juce::String otherThreadsAuthor;
    // A new thread starts with the default context, whatever was set here. The join has to come
    // before the text is read, because the lambda writes it by reference.
    std::thread other ([&] { otherThreadsAuthor = Service::getAuthoringContext().by; });
    other.join();
    EXPECT_EQ (otherThreadsAuthor, "Selkor");

    // Sources count only with a basis.
    auto withoutBasis = parse ("{}");
    Service::stampOrigin (withoutBasis, OriginAction::write, {}, {});
    auto origin = Service::originOf (withoutBasis);
    EXPECT_EQ (origin["by"].toString(), "Selkor");
    EXPECT_EQ (origin["agent"].toString(), "helper");
    EXPECT_EQ (origin["brief"].toString(), juce::String::repeatedString ("b", 2000));
    EXPECT_EQ (origin["reasoning"].toString(), "because");
    EXPECT_FALSE (origin.hasProperty ("sources"));
    EXPECT_FALSE (origin.hasProperty ("sourcesVerified"));
    EXPECT_FALSE (origin.hasProperty ("basis"));

    context.basis = { "a", "b" };
    Service::setAuthoringContext (context);

    auto withBasis = parse ("{}");
    Service::stampOrigin (withBasis, OriginAction::write, {}, {});
    origin = Service::originOf (withBasis);
    EXPECT_EQ (juce::JSON::toString (origin["basis"], true), R"(["a", "b"])");
    EXPECT_EQ (origin["sources"].toString(), "a book");
    EXPECT_TRUE ((bool) origin["sourcesVerified"]);

    Service::setAuthoringContext ({});
    EXPECT_EQ (Service::getAuthoringContext().by, "Selkor");
    EXPECT_FALSE (Service::getAuthoringContext().isAgent);
}

TEST (StyleProvenance, KindNamesReadBackTrimmedAndIgnoringCase)
{
    // Walks the kinds as integers, so a kind numbered after provenanceDerived is covered only once
    // this bound is moved.
    for (int kind = Service::provenanceFactory; kind <= Service::provenanceDerived; ++kind)
        EXPECT_EQ ((int) Service::provenanceKindFromName (" " + Service::provenanceKindName (kind).toUpperCase() + " "), kind);

    EXPECT_EQ (Service::provenanceKindName (Service::provenanceNone), "");
    EXPECT_EQ (Service::provenanceKindFromName ("robot"), Service::provenanceNone);
    EXPECT_EQ (Service::provenanceKindFromName (""), Service::provenanceNone);
}

TEST (StyleProvenance, TextsNameTheKindAuthorDateAndParent)
{
    struct Case { const char* origin, * text; };

    // The brackets hold whichever of author, date and parent are present, and are left out when
    // there are none. An unknown kind, a missing kind or an origin that is not an object gives an
    // empty text, even where an author is named.
    for (const auto& c : {
             Case { R"({"kind": "human", "by": "Ana", "at": "2024-05-01T10:00:00.000+02:00"})", "Written by hand (Ana, 2024-05-01)" },
             Case { R"({"kind": "human", "by": "", "at": "2024-05-01T10:00:00.000+02:00"})", "Written by hand (2024-05-01)" },
             Case { R"({"kind": "factory"})", "Ships with Selkor" },
             Case { R"({"kind": "ai", "by": "Selkor"})", "AI-written (Selkor)" },
             Case { R"({"kind": "ai-assisted"})", "AI-assisted" },
             Case { R"({"kind": "derived", "inheritedFrom": "base"})", "Saved from another style (inherited from base)" },
             Case { R"({"kind": "robot", "by": "Ana"})", "" },
             Case { R"({"by": "Ana"})", "" },
             Case { "[]", "" } })
    {
        SCOPED_TRACE (c.origin);
        EXPECT_EQ (Service::provenanceTextOf (parse (c.origin)), c.text);
    }
}
