// A sample record's named values: names shared by layout, values by place.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/named_values.h"

using namespace quor;

TEST(NamedValues, RecordsOfOneLayoutKeepTheirOwnValuesAndNamesChangeOnlyTheirOwnLayout) {
    auto layout = std::make_shared<const TSampleLayout>(std::vector<std::string>{"a", "b", "c"});
    TNamedValues one(layout), two(layout);
    one["b"] = 2;
    two["b"] = 7;
    EXPECT_EQ(one.at("b"), 2);
    EXPECT_EQ(two.at("b"), 7);
    EXPECT_EQ(one.at("a"), 0);  // a layout's records start at 0
    EXPECT_EQ(one.Layout(), two.Layout());

    // Adding or removing a name leaves the other record's names alone.
    two["d"] = 4;
    EXPECT_TRUE(two.erase("a"));
    EXPECT_FALSE(two.erase("a"));
    EXPECT_NE(two.Layout(), layout);
    EXPECT_EQ(two.Names(), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(two.at("b"), 7);
    EXPECT_EQ(two.at("d"), 4);
    EXPECT_EQ(one.Layout(), layout);
    EXPECT_EQ(one.size(), 3u);
    EXPECT_EQ(one.find("d"), nullptr);
    EXPECT_THROW((void)one.at("d"), std::out_of_range);
}

TEST(NamedValues, AListKeepsItsOrderAndTheFirstValueOfANameGivenTwice) {
    const TNamedValues v = {{"x", 1}, {"y", 2}, {"x", 3}};
    EXPECT_EQ(v.Names(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(v.at("x"), 1);
    EXPECT_EQ(v.Values()[1], 2);
    EXPECT_TRUE(TNamedValues{}.empty());
    EXPECT_THROW(TSampleLayout({"a", "a"}), std::invalid_argument);
}
