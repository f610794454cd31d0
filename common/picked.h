#pragma once
// Output-category definitions: a name and five groups of flags that select
// the water systems a category gathers, with the category's description, its
// filter text and the stream form the run configuration file stores.
#include <array>
#include <string>

#include "common/quor_globals.h"

namespace quor {

// Flag counts per group. Flags count from 1; element 0 of each array is unused.
inline constexpr int PickedSizeFlags = 11;    // 1..9 size classes; 10, 11 no class
inline constexpr int PickedRegionFlags = 11;  // 1..10 regions; 11 no region
inline constexpr int PickedOwnerFlags = 2;    // 1 private, 2 public
inline constexpr int PickedSourceFlags = 2;   // 1 ground, 2 surface
inline constexpr int PickedSysTypeFlags = 2;  // 1 community, 2 non-transient non-community

// Names and filter texts per flag ("" where a flag has none).
extern const std::array<std::string, PickedSizeFlags + 1> SizeCatNames;
extern const std::array<std::string, PickedSizeFlags + 1> SizeCatFilters;
extern const std::array<std::string, PickedRegionFlags + 1> RegionCatNames;
extern const std::array<std::string, PickedRegionFlags + 1> RegionCatFilters;
extern const std::array<std::string, PickedOwnerFlags + 1> OwnerCatNames;
extern const std::array<std::string, PickedOwnerFlags + 1> OwnerCatFilters;
extern const std::array<std::string, PickedSourceFlags + 1> SourceCatNames;
extern const std::array<std::string, PickedSourceFlags + 1> SourceCatFilters;
extern const std::array<std::string, PickedSysTypeFlags + 1> SysTypeCatNames;
extern const std::array<std::string, PickedSysTypeFlags + 1> SysTypeCatFilters;

class TPicked {
public:
    std::string Name;
    std::array<bool, PickedSizeFlags + 1> Size{};
    std::array<bool, PickedRegionFlags + 1> Region{};
    std::array<bool, PickedOwnerFlags + 1> Owner{};
    std::array<bool, PickedSourceFlags + 1> Source{};
    std::array<bool, PickedSysTypeFlags + 1> SysType{};

    // The names of the set flags, group by group (Size, Region, Owner,
    // Source, SysType), joined by ","; ignores Name.
    std::string GetName() const;
    // Each group's set flags' filters joined by " or " inside "(" and ")",
    // the non-empty groups joined by " AND "; "" when no flag is set.
    std::string GetFilter() const;

    // Stream form: the name as a stream string, then 11 size, 2 owner,
    // 11 region and 2 source flag bytes (0 or 1). The system-type flags are
    // not stored.
    void SaveToStream(BinaryWriter& stream) const;
    // Reads the stream form into Name, Size, Owner, Region and Source (any
    // non-zero byte is set); SysType keeps its flags. Throws FileError when
    // the stream ends inside the definition.
    void LoadFromStream(BinaryReader& stream);

    // Bytes the stream form of this definition takes.
    size_t StreamSize() const;
};

}  // namespace quor
