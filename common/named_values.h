#pragma once
// A sample record's named values: a value for each name of the record's file.
//
// Every record of one sample file carries the same names in the same order,
// so the names live once per file (TSampleLayout) and a record holds only its
// values, by position. A consumer that matches names against its own (the
// cost variables) does so once per layout and then reads values by position;
// a layout never changes once made, so its address identifies it for as long
// as a record holds it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quor {

class TSampleLayout {
public:
    // Names must be distinct.
    explicit TSampleLayout(std::vector<std::string> names);

    const std::vector<std::string>& Names() const { return names_; }
    std::size_t size() const { return names_.size(); }
    // The name's position, or -1.
    int32_t IndexOf(std::string_view name) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> names_;
    std::unordered_map<std::string, int32_t, Hash, std::equal_to<>> index_;
};

class TNamedValues {
public:
    // No names.
    TNamedValues();
    // The names in the order given, each with its value; a name given again
    // keeps its first value.
    TNamedValues(std::initializer_list<std::pair<std::string, double>> entries);
    // Every name of the layout, each with the value 0.
    explicit TNamedValues(std::shared_ptr<const TSampleLayout> layout);

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    std::size_t count(std::string_view name) const { return layout_->IndexOf(name) >= 0 ? 1 : 0; }
    // The name's value, or null.
    const double* find(std::string_view name) const;
    // Throws std::out_of_range for a name the record does not hold.
    double at(std::string_view name) const;
    // The name's value, added as 0 when the record lacks the name. Adding
    // or removing a name gives this record a layout of its own: records
    // that shared the old one keep it.
    double& operator[](std::string_view name);
    // Removes the name; false when the record lacks it.
    bool erase(std::string_view name);

    const std::shared_ptr<const TSampleLayout>& Layout() const { return layout_; }
    const std::vector<std::string>& Names() const { return layout_->Names(); }
    // Values by layout position. Their addresses stay while no name is added
    // or removed.
    std::span<const double> Values() const { return values_; }
    std::span<double> Values() { return values_; }

private:
    std::shared_ptr<const TSampleLayout> layout_;
    std::vector<double> values_;
};

}  // namespace quor
