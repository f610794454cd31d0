/*
 * Keeps a record's values in a plain vector and puts the names in a shared TSampleLayout, which
 * maps each name to its position once. A lookup asks the layout for the position and then indexes
 * values_. Adding or removing a name builds a new layout from a copy of the old names and changes
 * values_ at the same position, so names and values always keep the same length and order.
 */
#include "common/named_values.h"

#include <stdexcept>

namespace quor {

TSampleLayout::TSampleLayout(std::vector<std::string> names) : names_(std::move(names)) {
    index_.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // A repeated name makes try_emplace fail: for {"a","b","a"} the constructor throws at i =
        // 2, naming "a".
        if (!index_.try_emplace(names_[i], static_cast<int32_t>(i)).second)
            throw std::invalid_argument("The sample name \"" + names_[i] + "\" is given twice");
    }
}

int32_t TSampleLayout::IndexOf(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
}

namespace {

const std::shared_ptr<const TSampleLayout>& emptyLayout() {
    // One empty layout, built on first use and shared by every record made without names.
    static const auto none = std::make_shared<const TSampleLayout>(std::vector<std::string>{});
    return none;
}

}  // namespace

TNamedValues::TNamedValues() : layout_(emptyLayout()) {}

TNamedValues::TNamedValues(std::initializer_list<std::pair<std::string, double>> entries) {
    std::vector<std::string> names;
    std::unordered_map<std::string_view, bool> seen;
    for (const auto& [name, value] : entries) {
        // A repeated name is skipped, so {{"x",1},{"x",2}} keeps x = 1.
        if (!seen.try_emplace(name, true).second) continue;
        names.push_back(name);
        values_.push_back(value);
    }
    layout_ = std::make_shared<const TSampleLayout>(std::move(names));
}

TNamedValues::TNamedValues(std::shared_ptr<const TSampleLayout> layout)
    : layout_(layout ? std::move(layout) : emptyLayout()), values_(layout_->size(), 0.0) {}

const double* TNamedValues::find(std::string_view name) const {
    const int32_t i = layout_->IndexOf(name);
    return i < 0 ? nullptr : &values_[static_cast<std::size_t>(i)];
}

double TNamedValues::at(std::string_view name) const {
    if (const double* v = find(name)) return *v;
    throw std::out_of_range("The sample values hold no \"" + std::string(name) + "\"");
}

double& TNamedValues::operator[](std::string_view name) {
    // A name not found goes into a new layout rather than into the shared one. It lands at the old
    // size, which is the same slot that push_back fills in values_.
    if (const int32_t i = layout_->IndexOf(name); i >= 0) return values_[static_cast<std::size_t>(i)];
    std::vector<std::string> names = layout_->Names();
    names.emplace_back(name);
    layout_ = std::make_shared<const TSampleLayout>(std::move(names));
    values_.push_back(0.0);
    return values_.back();
}

bool TNamedValues::erase(std::string_view name) {
    const int32_t i = layout_->IndexOf(name);
    if (i < 0) return false;
    std::vector<std::string> names = layout_->Names();
    // The same index is erased from names and values, so every later name moves down one place in
    // both.
    names.erase(names.begin() + i);
    layout_ = std::make_shared<const TSampleLayout>(std::move(names));
    values_.erase(values_.begin() + i);
    return true;
}

}  // namespace quor
