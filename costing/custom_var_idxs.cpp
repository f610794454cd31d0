/*
 * Builds one table from the entry list, pairing each record field (as a pointer to member) with
 * its name and identifier, and answers lookups over it. Match goes through a hash map keyed by
 * identifier and built on first use. Reset and IdentifierOf walk the table in order. The map's
 * keys view the table's string literals, so they stay valid for the program's life.
 */
#include "costing/custom_var_idxs.h"

#include <array>
#include <string>
#include <unordered_map>

namespace quor {

namespace {

#define QUOR_CVI_RENAMED(entry, identifier) TCustomVarIdxs::Entry{&TCustomVarIdxs::entry, #entry, #identifier},
#define QUOR_CVI_SAME(entry) TCustomVarIdxs::Entry{&TCustomVarIdxs::entry, #entry, #entry},
const TCustomVarIdxs::Entry kEntries[] = {QUOR_CUSTOM_VAR_IDXS(QUOR_CVI_RENAMED, QUOR_CVI_SAME)};
#undef QUOR_CVI_RENAMED
#undef QUOR_CVI_SAME

// Stops the build if the list and Count disagree, such as after adding an entry without raising
// Count.
static_assert(std::size(kEntries) == TCustomVarIdxs::Count, "the list holds one entry per well-known variable");

const std::unordered_map<std::string_view, TCustomVarIdxs::Member>& byIdentifier() {
    // Built once, on the first Match; if two entries shared an identifier, emplace would keep the
    // earlier one.
    static const auto map = [] {
        std::unordered_map<std::string_view, TCustomVarIdxs::Member> m;
        for (const auto& e : kEntries) m.emplace(e.identifier, e.member);
        return m;
    }();
    return map;
}

}  // namespace

std::span<const TCustomVarIdxs::Entry> TCustomVarIdxs::Entries() { return kEntries; }

void TCustomVarIdxs::Reset() {
    for (const auto& e : kEntries) this->*e.member = -1;
}

bool TCustomVarIdxs::Match(std::string_view identifier, int32_t index) {
    const auto& map = byIdentifier();
    auto it = map.find(identifier);
    if (it == map.end()) return false;
    this->*(it->second) = index;
    return true;
}

std::string_view TCustomVarIdxs::IdentifierOf(Member member) {
    for (const auto& e : kEntries)
        if (e.member == member) return e.identifier;
    return "?";
}

}  // namespace quor
