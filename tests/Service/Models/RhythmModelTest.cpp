/*
 * Checks RhythmModel from its bytes to the sequences it generates. ModelBytes and the fixture
 * files supply models in the three format versions; parse or loadFromFile either accepts them or
 * leaves the model unloaded. On a loaded model, lookupBackoff finds the outcomes for a context,
 * sampleOutcome picks one of them, and sampleNext joins the two steps. generateSequence repeats
 * this, feeding each symbol back into the history. The robustness tests also measure allocations,
 * because counts in a broken file must not decide how much memory is taken.
 */
#include "Service/Models/RhythmModel.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Support/AllocationCounter.h"
#include "Support/LogCapture.h"
#include "Support/RhythmModelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    using selkor::RhythmModel;

    /** Model bytes put together field by field, little-endian, so a test can say exactly where
        a file goes wrong. */
    struct ModelBytes
    {
        std::vector<std::uint8_t> bytes;

        // The text is measured with strlen, so a zero byte cannot be written this way; zero
        // padding needs u8 (0).
        ModelBytes& raw (const char* text) { bytes.insert (bytes.end(), text, text + std::strlen (text)); return *this; }
        ModelBytes& u8 (int value) { bytes.push_back ((std::uint8_t) value); return *this; }
        ModelBytes& u16 (int value) { return u8 (value & 0xff).u8 ((value >> 8) & 0xff); }

        ModelBytes& u32 (std::uint32_t value)
        {
            // Lowest byte first: 0x01020304 is written as 04 03 02 01.
            for (int shift = 0; shift < 32; shift += 8)
                u8 ((int) ((value >> shift) & 0xff));

            return *this;
        }

        ModelBytes& f32 (float value)
        {
            std::uint32_t bits;
            // Copies the bit pattern of the float, so the file gets its four bytes rather than a
            // number converted to an integer.
            std::memcpy (&bits, &value, sizeof (bits));
            return u32 (bits);
        }

        // One length byte and then the characters, with no terminator: "all" takes four bytes.
        ModelBytes& name (const char* text) { return u8 ((int) std::strlen (text)).raw (text); }

        /** A version 1 or 2 entry. */
        ModelBytes& entry (const char* key, std::initializer_list<RhythmModel::Outcome> outcomes)
        {
            name (key).u8 ((int) outcomes.size());

            for (const auto& outcome : outcomes)
                u8 (outcome.symbol).f32 (outcome.weight);

            return *this;
        }

        /** "QRIP", the version, S 1 and C 1, then the style "all" and (version 2) the column "BD". */
        static ModelBytes header (int version = 2)
        {
            ModelBytes model;
            model.raw ("QRIP").u16 (version).u8 (1).u8 (1).name ("all");

            if (version == 2)
                model.name ("BD");

            return model;
        }

        std::uint32_t size() const { return (std::uint32_t) bytes.size(); }

        // Returns a shortened copy and leaves the original whole, so one good model can serve
        // several cut-off cases. The size must not exceed the number of bytes held.
        ModelBytes truncated (size_t size) const { return { { bytes.begin(), bytes.begin() + (long) size } }; }
    };

    bool parses (RhythmModel& model, const ModelBytes& bytes)
    {
        return model.parse (bytes.bytes.data(), bytes.bytes.size());
    }

    std::string symbolsOf (const std::optional<RhythmModel::OutcomeList>& outcomes)
    {
        if (! outcomes.has_value())
            return "<none>";

        std::string symbols;

        for (const auto& outcome : *outcomes)
            symbols += juce::String (juce::String::charToString ((juce::juce_wchar) outcome.symbol)
                                     + ":" + juce::String (outcome.weight) + " ").toStdString();

        return symbols;
    }

    /** A version 2 model of one style and one column "BD" whose table is given. */
    RhythmModel modelWithTable (const std::vector<std::pair<std::string, RhythmModel::Outcomes>>& table)
    {
        auto bytes = ModelBytes::header();
        bytes.u32 ((std::uint32_t) table.size());

        for (const auto& [key, outcomes] : table)
        {
            // The key goes through c_str, so it must not contain a zero byte, and its length has
            // to fit the single length byte.
            bytes.name (key.c_str()).u8 ((int) outcomes.size());

            for (const auto& outcome : outcomes)
                bytes.u8 (outcome.symbol).f32 (outcome.weight);
        }

        RhythmModel model;
        // EXPECT is needed here because the ASSERT macros return without a value, which a function
        // that returns a model does not allow. After a failure the caller goes on with an unloaded
        // model.
        EXPECT_TRUE (parses (model, bytes));
        return model;
    }

    class RhythmModelFiles : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp keeps the test body from running, so a failed fixture
            // writer is reported with its own output instead of as a row of missing files.
            ASSERT_TRUE (fixtures.written) << fixtures.writerOutput;
        }

        const selkor::test::RhythmModelFixtures& fixtures = selkor::test::RhythmModelFixtures::get();
    };

    using RhythmModelRobustness = RhythmModelFiles;
}

TEST_F (RhythmModelFiles, TheThreeVersionsOfOneSetOfTablesGiveTheSameLookups)
{
    struct Lookup { int style, column; std::string context, symbols; };

    const Lookup lookups[] {
        { 0, 0, "^", "1:3 0:1 " },
        { 0, 0, "^1", "2:1 " },                   // backs off to "1"
        { 0, 0, "^0", "5:0.5 " },                 // backs off to the empty key
        { 0, 1, "^1010-0110-1", "1:2 2:0.25 " },  // one leading character dropped
        { 0, 1, "^1", "<none>" },                 // no empty key in this table
        { 1, 0, "^1", "5:1 " },
        { 1, 0, "1", "<none>" },
        { 1, 1, "", "<none>" },
        { 0, 2, "", "<none>" },                   // no third column
        { 2, 0, "", "<none>" },                   // no third style
        { -1, 0, "", "<none>" },
        { 0, -1, "", "<none>" },
    };

    for (int version = 1; version <= 3; ++version)
    {
        SCOPED_TRACE (version);
        RhythmModel model;
        ASSERT_TRUE (model.loadFromFile (fixtures.file ("shared-v" + juce::String (version) + ".bin")));
        EXPECT_TRUE (model.isLoaded());
        EXPECT_EQ (model.getVersion(), version);
        EXPECT_EQ (model.getStyleNames(), (juce::StringArray { "all", "rock" }));
        // Version 1 stores no column names, only their number, so the list is empty while the
        // column count is still 2.
        const auto columns = version == 1 ? juce::StringArray() : juce::StringArray ("BD", "SD");
        EXPECT_EQ (model.getColumnNames(), columns);
        EXPECT_EQ (model.getColumnCount(), 2);
        EXPECT_EQ (model.styleIndex ("rock"), 1);
        // Style names are matched with their case; an unknown name gives -1.
        EXPECT_EQ (model.styleIndex ("Rock"), -1);

        for (const auto& lookup : lookups)
        {
            SCOPED_TRACE (lookup.context + " in " + std::to_string (lookup.style) + "/" + std::to_string (lookup.column));
            EXPECT_EQ (symbolsOf (model.lookupBackoff (lookup.style, lookup.column, lookup.context)), lookup.symbols);
        }
    }
}

TEST_F (RhythmModelFiles, ModelFilesAreNamedByTheTrainingSetLetter)
{
    selkor::test::TemporaryFolder models { "selkor-rhythm-model-folder" };
    // The override outlives this test unless it is cleared, which the last line does. The checks
    // in the loop are EXPECTs, so a failed one still reaches that line.
    selkor::setModelsFolderOverride (models.folder.getFullPathName());

    struct Case { const char* letter; const char* file; };

    // The letter is trimmed and " b " becomes B, while "d" shows that case does not matter. An
    // unknown letter, an empty string or more than one letter falls back to the X file.
    for (auto c : { Case { " b ", "Rhythm-B.bin" }, Case { "A", "Rhythm-A.bin" }, Case { "d", "Rhythm-D.bin" },
                    Case { "X", "Rhythm-X.bin" }, Case { "Q", "Rhythm-X.bin" }, Case { "", "Rhythm-X.bin" },
                    Case { "AB", "Rhythm-X.bin" } })
    {
        SCOPED_TRACE (c.letter);
        EXPECT_EQ (selkor::rhythmModelFile (c.letter), models.folder.getChildFile (c.file));
    }

    selkor::setModelsFolderOverride ({});
}

TEST_F (RhythmModelRobustness, FilesThatBreakTheLayoutAreRefusedAtTheFieldTheyBreak)
{
    // A version 3 model of one style, one column and one table of one entry: key "^" (K 2),
    // blob offset 0, blob ("1", 1).
    auto version3 = [] (std::uint32_t tableOffsetShift, std::uint32_t blobOffset, int keyWidth = 2)
    {
        ModelBytes bytes;
        bytes.raw ("QRIP").u16 (3).u8 (1).u8 (1).u8 (keyWidth).name ("all").name ("BD");
        // The 16 bytes before it are magic, version, S, C, K and the two names. The directory has
        // one offset of 4 bytes, so the table starts at 20: its count at 20, the key at 24, the
        // blob offset at 26 and the blob at 30, in 36 bytes.
        const auto tableOffset = bytes.size() + 4;
        // The key is shorter than K, so a zero byte fills it up to the fixed width. Blob offsets
        // count from the end of the tables, not from the start of the file.
        bytes.u32 (tableOffset + tableOffsetShift).u32 (1).raw ("^").u8 (0).u32 (blobOffset).u8 (1).u8 ('1').f32 (1.0f);
        return bytes;
    };

    auto good2 = ModelBytes::header();
    good2.u32 (1).entry ("^", { { '1', 1.0f } });
    auto good1 = ModelBytes::header (1);
    good1.u32 (0);

    struct Case { const char* what; ModelBytes bytes; bool accepted; };

    // The truncated cases walk through the 16 bytes of good1: 5 cuts the version in half, 6 and 7
    // lose S and C, and 10 leaves one character of a three-character name. In version 3, a shift
    // of 15 puts the table at byte 35, where its 4-byte count cannot fit, and blob offset 6 is the
    // first byte behind the 6-byte blob.
    const Case cases[] {
        { "version 2", good2, true },
        { "version 1", good1, true },
        { "version 3", version3 (0, 0), true },
        { "3 bytes", ModelBytes().raw ("QRI"), false },
        { "wrong magic", ModelBytes().raw ("QRIX").u16 (1).u8 (1).u8 (1).name ("all").u32 (0), false },
        { "5 bytes", good1.truncated (5), false },
        { "6 bytes", good1.truncated (6), false },
        { "7 bytes", good1.truncated (7), false },
        { "8 bytes of version 1, S 1, C 1: no style name", good1.truncated (8), false },
        { "style name past the end", good1.truncated (10), false },
        { "version 0", ModelBytes().raw ("QRIP").u16 (0).u8 (1).u8 (1).name ("all").u32 (0), false },
        { "version 4", ModelBytes().raw ("QRIP").u16 (4).u8 (1).u8 (1).name ("all").u32 (0), false },
        { "S 0", ModelBytes().raw ("QRIP").u16 (1).u8 (0).u8 (1).u32 (0), false },
        { "C 0", ModelBytes().raw ("QRIP").u16 (1).u8 (1).u8 (0).name ("all"), false },
        { "version 3 without K", ModelBytes().raw ("QRIP").u16 (3).u8 (1).u8 (1), false },
        { "version 3 with K 0", version3 (0, 0, 0), false },
        { "column name missing", ModelBytes().raw ("QRIP").u16 (2).u8 (1).u8 (1).name ("all"), false },
        { "table count missing", ModelBytes::header(), false },
        { "key without a byte after it", ModelBytes::header().u32 (1).name ("^"), false },
        { "missing outcome byte", good2.truncated (good2.bytes.size() - 1), false },
        { "second outcome missing", ModelBytes::header().u32 (1).name ("^").u8 (2).u8 ('1').f32 (1.0f), false },
        { "version 3 table offset past the end", version3 (1000, 0), false },
        { "version 3 table offset on the last bytes", version3 (15, 0), false },
        { "version 3 blob past the end", version3 (0, 1000), false },
        { "version 3 blob on the end", version3 (0, 6), false },
        { "version 3 outcome past the end", version3 (0, 0).truncated (version3 (0, 0).bytes.size() - 2), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RhythmModel model;

        // A model that was loaded before is unloaded by a refused file.
        ASSERT_TRUE (parses (model, good2));
        // The model holds good2 at this point, so a refusal that merely returned false would leave
        // the old tables and names in place and fail the checks below.
        EXPECT_EQ (parses (model, c.bytes), c.accepted);
        EXPECT_EQ (model.isLoaded(), c.accepted);

        if (! c.accepted)
        {
            EXPECT_FALSE (model.lookupBackoff (0, 0, "^").has_value());
            EXPECT_TRUE (model.getStyleNames().isEmpty());
        }
    }
}

TEST_F (RhythmModelRobustness, AKeyStoredTwiceKeepsTheFirstOutcomes)
{
    auto version2 = ModelBytes::header();
    // The second entry has other outcomes, and more of them, so replacing the first list or
    // merging the two would show in the result.
    version2.u32 (2).entry ("^", { { '1', 1.0f } }).entry ("^", { { '2', 1.0f }, { '5', 1.0f } });

    ModelBytes version3;
    version3.raw ("QRIP").u16 (3).u8 (1).u8 (1).u8 (1).name ("all").name ("BD");
    const auto tableOffset = version3.size() + 4;
    // The first outcome list takes 6 bytes (count, symbol, 4-byte weight), so the second starts at
    // blob offset 6.
    version3.u32 (tableOffset).u32 (2).raw ("^").u32 (0).raw ("^").u32 (6)
        .u8 (1).u8 ('1').f32 (1.0f).u8 (1).u8 ('2').f32 (1.0f);

    for (const auto* bytes : { &version2, &version3 })
    {
        RhythmModel model;
        ASSERT_TRUE (parses (model, *bytes));
        EXPECT_EQ (symbolsOf (model.lookupBackoff (0, 0, "^")), "1:1 ");
    }
}

TEST_F (RhythmModelRobustness, AHugeEntryCountFailsAtOnceWithoutALargeAllocation)
{
    // 40-byte files whose single table declares 4294967295 entries.
    auto version2 = ModelBytes::header();
    version2.u32 (0xffffffffu);

    // Zeros can be read as entries of two bytes each, an empty key and no outcomes. The 21 bytes
    // of padding hold ten of them, far from the declared count.
    while (version2.size() < 40)
        version2.u8 (0);

    ModelBytes version3;
    version3.raw ("QRIP").u16 (3).u8 (1).u8 (1).u8 (4).name ("all").name ("BD");
    // The size is still 16 when the argument is worked out, so the offset is 20, just behind
    // itself. That leaves 16 bytes after the count: room for two entries of K 4 and a 4-byte
    // offset.
    version3.u32 (version3.size() + 4).u32 (0xffffffffu);

    while (version3.size() < 40)
        version3.u8 (0);

    for (const auto* bytes : { &version2, &version3 })
    {
        ASSERT_EQ (bytes->size(), 40u);
        RhythmModel model;
        int allocations = 0;

        {
            // The inner block keeps the count to the parse, and only this thread is counted. The
            // result is copied out before the counter goes away.
            const selkor::test::CountedAllocations counted (selkor::test::CountedAllocations::Threads::thisOne);
            EXPECT_FALSE (parses (model, *bytes));
            allocations = counted.count();
        }

        // The names, the table list and at most a few entries: nothing sized by the count.
        EXPECT_LT (allocations, 40);
        EXPECT_FALSE (model.isLoaded());
    }
}

namespace
{
    /** A version 3 model of under 1 MB: styles x columns tables (empty names, keys one byte
        wide) whose directory points every table at one block of the given entries, each entry's
        blob offset 0, and one blob of the given outcomes after them. */
    ModelBytes sharedBlockModel (int styles, int columns, std::uint32_t entries, int outcomes)
    {
        // Styles, columns and outcomes are each written as one byte, so 255 is the most that can
        // be asked for. K is 1.
        ModelBytes model;
        model.raw ("QRIP").u16 (3).u8 (styles).u8 (columns).u8 (1);

        for (int n = 0; n < styles + columns; ++n)
            model.name ("");

        // The directory is not written yet, so its 4 bytes per table are added to the current
        // size. With 255 styles and 255 columns that is 519 + 260100 = 260619.
        const auto block = model.size() + 4 * (std::uint32_t) (styles * columns);

        for (int t = 0; t < styles * columns; ++t)
            model.u32 (block);

        model.u32 (entries);

        // Only 26 different keys exist; entry 26 is "a" again. The counts in the file are
        // therefore much larger than the number of keys a table could keep.
        for (std::uint32_t e = 0; e < entries; ++e)
            model.u8 ('a' + (int) (e % 26)).u32 (0);

        model.u8 (outcomes);

        for (int o = 0; o < outcomes; ++o)
            model.u8 ('1').f32 (1.0f);

        return model;
    }
}

TEST_F (RhythmModelRobustness, CountsThatTheFileCannotHoldAreRefusedWithoutALargeAllocation)
{
    struct Case { const char* name; int styles, columns; std::uint32_t entries; int outcomes; const char* problem; };

    // The first case comes to 760624 bytes but claims about 6.5 billion entries, since each table
    // on its own fits the file and only their sum does not. The second has one modest table, and
    // the excess appears only when entries are multiplied by outcomes.
    const Case cases[] {
        // 65025 tables of 100000 entries each: the old reading reserved room for every one.
        { "every table points at one block", 255, 255, 100000, 0, "tables claim more entries" },
        // 150000 keys sharing one list of 255 outcomes: 38 million outcomes from 760 kB.
        { "every key points at one outcome list", 1, 1, 150000, 255, "keys claim more outcomes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = sharedBlockModel (c.styles, c.columns, c.entries, c.outcomes);
        ASSERT_LT (bytes.size(), 1024u * 1024u);

        RhythmModel model;
        juce::String problem;
        // Starts as true, so the check below passes only when parse itself returned false.
        bool parsed = true;
        int allocations = 0;
        std::size_t largest = 0;

        {
            const selkor::test::CountedAllocations counted (selkor::test::CountedAllocations::Threads::thisOne);
            parsed = model.parse (bytes.bytes.data(), bytes.bytes.size(), &problem);
            allocations = counted.count();
            largest = counted.largestBytes();
        }

        EXPECT_FALSE (parsed);
        EXPECT_FALSE (model.isLoaded());
        EXPECT_TRUE (problem.contains (c.problem)) << problem;
        // The names, the empty table list and a few hundred entries at most.
        EXPECT_LT (allocations, 5000);
        // The number of allocations alone would miss one huge reservation, so the largest single
        // one is limited as well.
        EXPECT_LT (largest, (std::size_t) 64 * 1024 * 1024);
    }
}

TEST_F (RhythmModelRobustness, ARefusedFileGetsOneLineNamingItAndTheProblem)
{
    selkor::test::TemporaryFolder folder { "selkor-rhythm-model-shared-block" };
    const auto file = folder.folder.getChildFile ("Rhythm-A.bin");
    const auto bytes = sharedBlockModel (255, 255, 100000, 0);
    ASSERT_TRUE (file.replaceWithData (bytes.bytes.data(), bytes.bytes.size()));

    // Capturing starts after the file is written and before it is loaded, so the single line
    // expected here comes from the load.
    const selkor::test::ScopedLogCapture log;
    RhythmModel model;

    EXPECT_FALSE (model.loadFromFile (file));
    ASSERT_EQ (log.getLines().size(), 1) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (log.getLines()[0].contains (file.getFullPathName()));
    EXPECT_TRUE (log.getLines()[0].contains ("tables claim more entries than the file holds"));
}

TEST_F (RhythmModelRobustness, MissingAndEmptyFilesAreRefused)
{
    selkor::test::TemporaryFolder folder { "selkor-rhythm-model-missing" };
    RhythmModel model;
    EXPECT_FALSE (model.loadFromFile (folder.folder.getChildFile ("Rhythm-A.bin")));

    const auto empty = folder.folder.getChildFile ("empty.bin");
    ASSERT_TRUE (empty.replaceWithData ("", 0));
    EXPECT_FALSE (model.loadFromFile (empty));
    // A null pointer is refused even though the size given with it is not zero.
    EXPECT_FALSE (model.parse (nullptr, 12));
    EXPECT_FALSE (model.isLoaded());
}

//==============================================================================
TEST_F (RhythmModelFiles, OutcomesArePickedBySinglePrecisionDrawsAtATemperature)
{
    const RhythmModel::Outcomes outcomes { { '1', 3.0f }, { '0', 1.0f } };
    const auto rows = fixtures.firstDoubles();
    ASSERT_EQ (rows.size(), 6u);

    for (const auto& [seed, draw] : rows)
    {
        SCOPED_TRACE (seed);
        // The fixture's draw must equal the first double of a generator with the same seed; only
        // then can it predict the picks below.
        EXPECT_DOUBLE_EQ (juce::Random (seed).nextDouble(), draw);

        // Two generators with the same seed, because sampling moves a generator on and both
        // temperatures are to be judged by the same first draw.
        juce::Random atOne (seed), atHalf (seed);
        // The draw is held against running shares in list order: '1' has 3 of 4 and covers
        // everything below 0.75, '0' takes the rest.
        EXPECT_EQ ((char) RhythmModel::sampleOutcome (outcomes, 1.0f, atOne), draw < 0.75 ? '1' : '0');
        // 0.5 squares the weights: 9 to 1.
        EXPECT_EQ ((char) RhythmModel::sampleOutcome (outcomes, 0.5f, atHalf), draw < 0.9 ? '1' : '0');
    }
}

TEST_F (RhythmModelFiles, ASingleOutcomeDrawsNothingAndAnEmptyListGivesZero)
{
    juce::Random sampled (99), untouched (99);
    EXPECT_EQ ((char) RhythmModel::sampleOutcome (RhythmModel::Outcomes { { '5', 0.1f } }, 1.0f, sampled), '5');
    EXPECT_EQ ((int) RhythmModel::sampleOutcome ({}, 1.0f, sampled), 0);
    // Both generators began with seed 99, so equal next numbers prove that neither call above took
    // a draw.
    EXPECT_EQ (sampled.nextInt(), untouched.nextInt());

    // Weights that do not add up (NaN) give the last outcome, never an out-of-range pick.
    juce::Random random (5);
    EXPECT_EQ ((char) RhythmModel::sampleOutcome (RhythmModel::Outcomes { { '1', std::nanf ("") }, { '2', 1.0f } }, 1.0f, random), '2');
}

TEST_F (RhythmModelFiles, BackOffDropsOneLeadingCharacterAtATimeDownToTheEmptyKey)
{
    const std::string context = "^1010-0110-1";

    // The table holds every suffix of the context up to a length, each with its own symbol; the
    // lookup finds the longest.
    for (size_t longest = 0; longest < context.size(); ++longest)
    {
        std::vector<std::pair<std::string, RhythmModel::Outcomes>> table;

        // Each suffix length has its own letter, 'a' for the empty key, 'b' for one character and
        // so on. With longest 3 the keys are "", "1", "-1" and "0-1", and the answer must be 'd'.
        // The whole context is never stored, so each lookup has to back off.
        for (size_t length = 0; length <= longest; ++length)
            table.push_back ({ context.substr (context.size() - length), { { (std::uint8_t) ('a' + length), 1.0f } } });

        const auto model = modelWithTable (table);
        SCOPED_TRACE (context.substr (context.size() - longest));
        EXPECT_EQ (symbolsOf (model.lookupBackoff (0, 0, context)),
                   juce::String::charToString ((juce::juce_wchar) ('a' + longest)).toStdString() + ":1 ");

        juce::Random random (1);
        EXPECT_EQ ((int) model.sampleNext (0, 0, context, 1.0f, random), (int) ('a' + longest));
    }

    juce::Random random (1);
    // No suffix of the context equals "2" and there is no empty key, so sampleNext reports 0
    // instead of a symbol.
    EXPECT_EQ ((int) modelWithTable ({ { "2", { { '1', 1.0f } } } }).sampleNext (0, 0, context, 1.0f, random), 0);
}

TEST_F (RhythmModelFiles, TheContextIsTheWholeHistoryUntilItIsLongerThanTheContextLength)
{
    // Every full history maps to "1"; only the empty key gives "2".
    constexpr int count = 40;
    std::vector<std::pair<std::string, RhythmModel::Outcomes>> table { { "", { { '2', 1.0f } } } };
    std::vector<size_t> historyLengths;
    std::string history = "^";

    while ((int) historyLengths.size() < count)
    {
        // Mirrors the dash that follows every four symbols: with the leading "^", a group is
        // complete at size 5, 10, 15 and so on. The recorded lengths therefore run 1, 2, 3, 4, 6,
        // 7, 8, 9, 11.
        if (history.size() % 5 == 0)
        {
            history += '-';
            continue;
        }

        historyLengths.push_back (history.size());
        table.push_back ({ history, { { '1', 1.0f } } });
        history += '1';
    }

    const auto model = modelWithTable (table);
    juce::Random random (3);
    const auto values = model.generateSequence (0, 0, count, 32, 1.0f, random, "^");
    ASSERT_EQ (values.size(), (size_t) count);

    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE (i);
        // A history longer than 32 loses its leading "^". The stored keys other than the empty one
        // begin with that character, so no suffix matches and the back-off ends at the empty key,
        // which gives 2.
        EXPECT_EQ (values[(size_t) i], historyLengths[(size_t) i] <= 32 ? 1 : 2);
    }

    // Makes sure that the run went past the limit; the last recorded length is 49.
    EXPECT_GT (historyLengths.back(), 32u);
}

TEST_F (RhythmModelFiles, ADashFollowsEveryFourSymbols)
{
    // The stored keys begin with "^", so only the exact history matches. Without a dash after
    // "^1111" the sequence would end at four values; with it the ninth value is 3, and the next
    // history is not stored, which ends the run short of the 16 asked for.
    const auto model = modelWithTable ({ { "^", { { '1', 1.0f } } },
                                         { "^1", { { '1', 1.0f } } },
                                         { "^11", { { '1', 1.0f } } },
                                         { "^111", { { '1', 1.0f } } },
                                         { "^1111-", { { '2', 1.0f } } },
                                         { "^1111-2", { { '1', 1.0f } } },
                                         { "^1111-21", { { '1', 1.0f } } },
                                         { "^1111-211", { { '1', 1.0f } } },
                                         { "^1111-2111-", { { '3', 1.0f } } } });
    juce::Random random (3);
    EXPECT_EQ (model.generateSequence (0, 0, 16, 32, 1.0f, random, "^"), (std::vector<int> { 1, 1, 1, 1, 2, 1, 1, 1, 3 }));
}

TEST_F (RhythmModelFiles, SequencesStopWhereTheTablesRunDry)
{
    struct Case { const char* what; std::vector<std::pair<std::string, RhythmModel::Outcomes>> table; std::vector<int> values; };

    // Symbol 0 is the byte zero, not the character '0', and it ends the sequence without being
    // added to it. In the second case "^1" backs off to "1", whose symbol 0 stops the run after
    // one value. An empty list and a context not found stop it in the same way; a table that never
    // runs dry is limited by the count of 6.
    const Case cases[] {
        { "symbol 0", { { "", { { 0, 1.0f } } } }, {} },
        { "symbol 0 after a hit", { { "^", { { '1', 1.0f } } }, { "1", { { 0, 1.0f } } } }, { 1 } },
        { "empty list", { { "^", { { '2', 1.0f } } }, { "", {} } }, { 2 } },
        { "nothing found", { { "^", { { '5', 1.0f } } } }, { 5 } },
        { "never dry", { { "", { { '1', 1.0f } } } }, { 1, 1, 1, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto model = modelWithTable (c.table);
        juce::Random random (3);
        EXPECT_EQ (model.generateSequence (0, 0, 6, 32, 1.0f, random, "^"), c.values);
    }

    RhythmModel fullRun;
    ASSERT_TRUE (fullRun.loadFromFile (fixtures.file ("full-with-all.bin")));
    juce::Random random (3);
    // 16 values are asked for, but this table ends the sequence after ten.
    EXPECT_EQ (fullRun.generateSequence (0, 1, 16, 32, 1.0f, random, "^"), std::vector<int> (10, 1));
    EXPECT_TRUE (fullRun.generateSequence (0, 1, 0, 32, 1.0f, random, "^").empty());
    EXPECT_TRUE (fullRun.generateSequence (0, 4, 16, 32, 1.0f, random, "^").empty());
    // Generating from a model that was never loaded gives an empty sequence.
    EXPECT_TRUE (RhythmModel().generateSequence (0, 0, 16, 32, 1.0f, random, "^").empty());
}
