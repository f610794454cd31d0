/*
 * Holds each flag's label and filter clause and turns a TPicked's flag groups into a description,
 * a filter expression and a byte stream. GetName and GetFilter walk the groups in the order Size,
 * Region, Owner, Source, SysType, skipping element 0 and any flag whose text is empty. The stream
 * takes a different order, Size, Owner, Region, Source, and has no SysType. LoadFromStream must
 * read the groups in exactly the order SaveToStream writes them.
 */
#include "common/picked.h"

#include "platform/numtext.h"

namespace quor {

// Size flags 10 and 11 have empty texts, so setting them changes neither the name nor the filter.
const std::array<std::string, PickedSizeFlags + 1> SizeCatNames = {
    "",
    "Less than 100",
    "100 to 500",
    "500 to 1000",
    "1000 to 3300",
    "3300 to 10000",
    "10000 to 50000",
    "50000 to 100000",
    "100000 to 1000000",
    "Greater than 1000000",
    "",
    ""};

const std::array<std::string, PickedSizeFlags + 1> SizeCatFilters = {
    "",
    "(Population<=100)",
    "(Population>100) AND (Population<=500)",
    "(Population>500) AND (Population<=1000)",
    "(Population>1000) AND (Population<=3300)",
    "(Population>3300) AND (Population<=10000)",
    "(Population>10000) AND (Population<=50000)",
    "(Population>50000) AND (Population<=100000)",
    "(Population>100000) AND (Population<=1000000)",
    "Population>1000000",
    "",
    ""};

// Region flag 11 has empty texts, so setting it selects nothing extra.
const std::array<std::string, PickedRegionFlags + 1> RegionCatNames = {
    "",
    " 1 - Region 1",
    " 2 - Region 2",
    " 3 - Region 3",
    " 4 - Region 4",
    " 5 - Region 5",
    " 6 - Region 6",
    " 7 - Region 7",
    " 8 - Region 8",
    " 9 - Region 9",
    "10 - Region 10",
    ""};

const std::array<std::string, PickedRegionFlags + 1> RegionCatFilters = {
    "",
    "(TamsaRegion=1)",
    "(TamsaRegion=2)",
    "(TamsaRegion=3)",
    "(TamsaRegion=4)",
    "(TamsaRegion=5)",
    "(TamsaRegion=6)",
    "(TamsaRegion=7)",
    "(TamsaRegion=8)",
    "(TamsaRegion=9)",
    "(TamsaRegion=10)",
    ""};

const std::array<std::string, PickedOwnerFlags + 1> OwnerCatNames = {"", "Private", "Public"};
const std::array<std::string, PickedOwnerFlags + 1> OwnerCatFilters = {
    "", "(Ownership='Private')", "(Ownership='Public')"};

const std::array<std::string, PickedSourceFlags + 1> SourceCatNames = {"", "Ground", "Surface"};
const std::array<std::string, PickedSourceFlags + 1> SourceCatFilters = {
    "", "(SourceWater='GW')", "(SourceWater='SW')"};

const std::array<std::string, PickedSysTypeFlags + 1> SysTypeCatNames = {"", "CWS", "NTNCWS"};
const std::array<std::string, PickedSysTypeFlags + 1> SysTypeCatFilters = {
    "", "(SystemType='CWS')", "(SystemType='NTNCWS')"};

namespace {

// Appends the names of a group's set flags; flags without a name add nothing.
template <size_t N>
void appendNames(std::string& out, const std::array<bool, N>& flags,
                 const std::array<std::string, N>& names) {
    // The loop starts at 1 because element 0 of every flag array is unused.
    for (size_t i = 1; i < N; ++i) {
        if (!flags[i] || names[i].empty()) continue;
        if (!out.empty()) out += ',';
        out += names[i];
    }
}

template <size_t N>
std::string groupFilter(const std::array<bool, N>& flags, const std::array<std::string, N>& filters) {
    std::string s;
    for (size_t i = 1; i < N; ++i) {
        if (!flags[i] || filters[i].empty()) continue;
        // With both owner flags set this gives "((Ownership='Private') or (Ownership='Public'))".
        // With no usable flag it gives "", which GetFilter then skips.
        s += s.empty() ? "(" : " or ";
        s += filters[i];
    }
    if (!s.empty()) s += ')';
    return s;
}

template <size_t N>
void writeFlags(BinaryWriter& w, const std::array<bool, N>& flags) {
    for (size_t i = 1; i < N; ++i) w.u8(flags[i] ? 1 : 0);
}

template <size_t N>
void readFlags(BinaryReader& r, std::array<bool, N>& flags) {
    for (size_t i = 1; i < N; ++i) flags[i] = r.u8() != 0;
}

// There is one byte per stored flag: 11 + 2 + 11 + 2 = 26. This matches what the four writeFlags
// calls emit.
constexpr size_t kFlagBytes = PickedSizeFlags + PickedOwnerFlags + PickedRegionFlags + PickedSourceFlags;

}  // namespace

std::string TPicked::GetName() const {
    std::string s;
    appendNames(s, Size, SizeCatNames);
    appendNames(s, Region, RegionCatNames);
    appendNames(s, Owner, OwnerCatNames);
    appendNames(s, Source, SourceCatNames);
    appendNames(s, SysType, SysTypeCatNames);
    return s;
}

std::string TPicked::GetFilter() const {
    std::string result;
    // Example: size flag 1 and owner flag 2 give "((Population<=100)) AND ((Ownership='Public'))".
    for (const std::string& g :
         {groupFilter(Size, SizeCatFilters), groupFilter(Region, RegionCatFilters),
          groupFilter(Owner, OwnerCatFilters), groupFilter(Source, SourceCatFilters),
          groupFilter(SysType, SysTypeCatFilters)}) {
        if (g.empty()) continue;
        if (!result.empty()) result += " AND ";
        result += g;
    }
    return result;
}

void TPicked::SaveToStream(BinaryWriter& stream) const {
    WriteStreamString(stream, Name);
    writeFlags(stream, Size);
    writeFlags(stream, Owner);
    writeFlags(stream, Region);
    writeFlags(stream, Source);
}

void TPicked::LoadFromStream(BinaryReader& stream) {
    std::string name = ReadStreamString(stream);
    // The length check comes before any assignment, so a stream that is too short leaves Name and
    // all flags as they were. The name bytes are still consumed.
    if (stream.remaining() < kFlagBytes)
        throw FileError("The stream ends inside the flags of the category definition \"" + name + "\"");
    Name = std::move(name);
    readFlags(stream, Size);
    readFlags(stream, Owner);
    readFlags(stream, Region);
    readFlags(stream, Source);
}

// The name counts two bytes per UTF-16 unit plus 4, then the 26 flag bytes. For example, "Small"
// gives 4 + 10 + 26 = 40.
size_t TPicked::StreamSize() const { return 4 + 2 * utf8ToUtf16(Name).size() + kFlagBytes; }

}  // namespace quor
