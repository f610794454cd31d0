// Output-category definitions: names, filter texts and the stream form.
#include <gtest/gtest.h>

#include "common/picked.h"

using namespace quor;

namespace {

// The tests check TPicked, which holds a stored name and flag arrays for size, region, owner,
// source and system type. From the set flags it builds a display name and a filter text, and it
// has a binary stream form. The helper make sets flags from lists of indices. The tests then
// compare the GetName and GetFilter texts, the exact bytes SaveToStream writes, StreamSize, and
// loads through BinaryReader. A loaded definition matches the saved one except for the system-type
// flags, which the stream does not hold. A truncated stream makes LoadFromStream throw FileError
// and leaves the target unchanged.
struct Flags {
    std::vector<int> size, region, owner, source, systype;
};

// Each index is used unchecked as an array position, so callers pass only indices the arrays hold;
// 1 is the lowest used in every case here. The name goes into the Name field only, and GetName
// does not read it.
TPicked make(const Flags& f, std::string name = {}) {
    TPicked p;
    p.Name = std::move(name);
    for (int i : f.size) p.Size[static_cast<size_t>(i)] = true;
    for (int i : f.region) p.Region[static_cast<size_t>(i)] = true;
    for (int i : f.owner) p.Owner[static_cast<size_t>(i)] = true;
    for (int i : f.source) p.Source[static_cast<size_t>(i)] = true;
    for (int i : f.systype) p.SysType[static_cast<size_t>(i)] = true;
    return p;
}

}  // namespace

TEST(Picked, NamesAndFilters) {
    struct Case {
        Flags flags;
        const char* name;
        const char* filter;
    };
    // Within one group the flags are joined with " or ", and the groups are joined with " AND " in
    // size, owner, source, system-type order. The 3/10/11 and 10/11 cases show that size flags 10
    // and 11 and region flag 11 add nothing to either text. With only those set, both texts are
    // empty.
    const Case cases[] = {
        {{{1}, {}, {1}, {1}, {1}},
         "Less than 100,Private,Ground,CWS",
         "((Population<=100)) AND ((Ownership='Private')) AND ((SourceWater='GW')) AND "
         "((SystemType='CWS'))"},
        {{{1, 2}, {}, {}, {}, {}},
         "Less than 100,100 to 500",
         "((Population<=100) or (Population>100) AND (Population<=500))"},
        {{{9}, {}, {}, {}, {}}, "Greater than 1000000", "(Population>1000000)"},
        {{{}, {}, {2}, {2}, {}}, "Public,Surface", "((Ownership='Public')) AND ((SourceWater='SW'))"},
        {{{}, {1, 10}, {}, {}, {2}},
         " 1 - Region 1,10 - Region 10,NTNCWS",
         "((TamsaRegion=1) or (TamsaRegion=10)) AND ((SystemType='NTNCWS'))"},
        {{{3, 10, 11}, {11}, {}, {}, {}}, "500 to 1000", "((Population>500) AND (Population<=1000))"},
        {{{10, 11}, {11}, {}, {}, {}}, "", ""},
        {{{}, {}, {}, {}, {}}, "", ""},
        {{{}, {}, {1, 2}, {}, {1, 2}},
         "Private,Public,CWS,NTNCWS",
         "((Ownership='Private') or (Ownership='Public')) AND ((SystemType='CWS') or "
         "(SystemType='NTNCWS'))"},
    };
    for (const auto& c : cases) {
        // Every case passes the name "ignored", yet the expected names come from the flags alone,
        // which shows that GetName builds its text from the flags and not from Name.
        const TPicked p = make(c.flags, "ignored");
        EXPECT_EQ(p.GetName(), c.name);
        // The expected name is streamed with the failure so that a wrong filter can be traced to
        // its case.
        EXPECT_EQ(p.GetFilter(), c.filter) << c.name;
    }
}

// A default definition has every flag clear, so there is nothing to name or filter and both texts
// are empty.
TEST(Picked, CreatedEmpty) {
    TPicked p;
    EXPECT_EQ(p.Name, "");
    EXPECT_EQ(p.GetName(), "");
    EXPECT_EQ(p.GetFilter(), "");
    for (bool b : p.Size) EXPECT_FALSE(b);
    for (bool b : p.SysType) EXPECT_FALSE(b);
}

TEST(Picked, StreamForm) {
    // Bytes written by hand from the layout: count, UTF-16LE name, 11 size,
    // 2 owner, 11 region, 2 source flags.
    const TPicked p = make({{1, 9, 11}, {2, 10}, {2}, {1, 2}, {1}}, "Ab");
    BinaryWriter w;
    p.SaveToStream(w);
    // The first four bytes hold 4, the byte count of the two-character name at two bytes each.
    std::vector<uint8_t> expected = {4, 0, 0, 0, 'A', 0, 'b', 0};
    // Flag positions 1 to 11 are written and position 0 is not. A set flag is written as byte 1.
    for (int i = 1; i <= 11; ++i) expected.push_back(i == 1 || i == 9 || i == 11);
    expected.insert(expected.end(), {0, 1});  // owner: private clear, public set
    // The region block comes after the owner block in the stream, although name and filter texts
    // list region before owner.
    for (int i = 1; i <= 11; ++i) expected.push_back(i == 2 || i == 10);
    expected.insert(expected.end(), {1, 1});
    EXPECT_EQ(w.data(), expected);
    EXPECT_EQ(w.data().size(), p.StreamSize());
    // 4 count bytes, 11 size, 2 owner, 11 region and 2 source make the 30 fixed bytes, plus 4 name
    // bytes: 34.
    EXPECT_EQ(w.data().size(), 30u + 4u);

    TPicked q;
    q.SysType[2] = true;  // kept: the stream does not hold system-type flags
    BinaryReader r(w.data());
    q.LoadFromStream(r);
    // Nothing is left unread, so a load consumes exactly what a save wrote and records can follow
    // one another in one stream.
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(q.Name, "Ab");
    EXPECT_EQ(q.Size, p.Size);
    EXPECT_EQ(q.Region, p.Region);
    EXPECT_EQ(q.Owner, p.Owner);
    EXPECT_EQ(q.Source, p.Source);
    EXPECT_FALSE(q.SysType[1]);
    EXPECT_TRUE(q.SysType[2]);
}

// Two definitions are written back to back and read back in order. Because system types are not
// stored, a definition that chose only a system type loads with an empty filter, and the full one
// loses its CWS term.
TEST(Picked, RoundTripLosesSystemTypes) {
    const TPicked onlyType = make({{}, {}, {}, {}, {1}}, "  1) CWS");
    const TPicked full = make({{1}, {}, {1}, {1}, {1}}, "  5) Less than 100,Private,Ground,CWS");
    BinaryWriter w;
    onlyType.SaveToStream(w);
    full.SaveToStream(w);
    BinaryReader r(w.data());
    TPicked a, b;
    a.LoadFromStream(r);
    b.LoadFromStream(r);
    // The name keeps its leading spaces and numbering exactly as stored.
    EXPECT_EQ(a.Name, "  1) CWS");
    EXPECT_EQ(a.GetFilter(), "");
    EXPECT_EQ(b.Name, full.Name);
    EXPECT_EQ(b.GetFilter(),
              "((Population<=100)) AND ((Ownership='Private')) AND ((SourceWater='GW'))");
}

TEST(Picked, EmptyNameAndNonZeroFlagBytes) {
    TPicked p;
    BinaryWriter w;
    p.SaveToStream(w);
    // An empty name writes a zero count and no name bytes, so only the 30 fixed bytes appear, all
    // zero.
    EXPECT_EQ(w.data(), std::vector<uint8_t>(30, 0));

    std::vector<uint8_t> bytes(30, 0);
    // With no name bytes, offset 4 is the first size flag, 4 + 11 the first owner flag, 4 + 13 the
    // first region flag and 4 + 24 the first source flag.
    bytes[4] = 7;         // size flag 1
    bytes[4 + 11] = 255;  // owner flag 1
    bytes[4 + 13] = 2;    // region flag 1
    bytes[4 + 24] = 1;    // source flag 1
    BinaryReader r(bytes);
    TPicked q;
    q.LoadFromStream(r);
    // Any non-zero byte (7, 255, 2) loads as a set flag.
    EXPECT_TRUE(q.Size[1]);
    EXPECT_TRUE(q.Owner[1]);
    EXPECT_TRUE(q.Region[1]);
    EXPECT_TRUE(q.Source[1]);
    // The name lists size, region, owner and source in that order, which differs from the stream
    // order of size, owner, region and source.
    EXPECT_EQ(q.GetName(), "Less than 100, 1 - Region 1,Private,Ground");
}

TEST(Picked, TruncatedStreamIsAnErrorAndKeepsTheDefinition) {
    const TPicked p = make({{2}, {}, {}, {}, {}}, "Name");
    BinaryWriter w;
    p.SaveToStream(w);
    // The cuts fall inside the count (2), inside the name bytes (6), inside the size flags (12),
    // and one byte short of the end.
    for (size_t cut : {size_t{2}, size_t{6}, size_t{12}, w.data().size() - 1}) {
        std::vector<uint8_t> part(w.data().begin(), w.data().begin() + static_cast<long>(cut));
        BinaryReader r(part);
        TPicked q = make({{5}, {}, {}, {}, {}}, "Old");
        // The failing load must leave the target's name and flags as they were before the call.
        EXPECT_THROW(q.LoadFromStream(r), FileError) << cut;
        EXPECT_EQ(q.Name, "Old");
        EXPECT_TRUE(q.Size[5]);
    }
}
