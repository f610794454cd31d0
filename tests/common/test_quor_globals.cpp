// Shared enumerations, seeds, tables, the costing record's lines and the
// stream form of text.
#include <gtest/gtest.h>

#include <cmath>

#include "test_util.h"
#include "common/quor_globals.h"
#include "platform/component.h"
#include "platform/string_list.h"
#include "platform/numtext.h"

using namespace quor;

namespace {

using testutil::errorOf;

}  // namespace

// The names are listed in enumeration order, so index i must parse to the i-th TSystemSize and
// that value must print back as the same text. Reordering either the enumeration or its text table
// breaks both checks.
TEST(QuorGlobals, SystemSizeTextFormsRoundTrip) {
    const char* names[] = {"ss0_100",   "ss101_500",  "ss501_1000", "ss1001_3300", "ss3301_10k",
                           "ss10k_50k", "ss50k_100k", "ss100k_1m",  "ss1m"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(StrToSystemSize(names[i]), static_cast<TSystemSize>(i)) << names[i];
        EXPECT_EQ(SystemSizeToStr(static_cast<TSystemSize>(i)), names[i]);
    }
    EXPECT_EQ(StrToSourceWater("GW"), swGroundwater);
    EXPECT_EQ(StrToSourceWater("SW"), swSurfacewater);
    EXPECT_EQ(SourceWaterToStr(swSurfacewater), "SW");
    EXPECT_EQ(StrToOwnership("Public"), oPublic);
    EXPECT_EQ(StrToOwnership("Private"), oPrivate);
    EXPECT_EQ(OwnershipToStr(oPrivate), "Private");
    // The system types have fixed ordinals 0, 1 and 2, so any code that stores them as integers or
    // uses them as indices sees exactly these numbers.
    EXPECT_EQ(static_cast<int>(sysCWS), 0);
    EXPECT_EQ(static_cast<int>(sysNTNC), 1);
    EXPECT_EQ(static_cast<int>(sysTNC), 2);
}

TEST(QuorGlobals, EnumerationTextsAreCaseSensitiveAndExact) {
    struct Case {
        std::string (*convert)(const char*);
        const char* text;
        const char* message;
    };
    // Each case parses the text and then prints the result. The parse throws first, so the print
    // is never reached. The message is a fixed prefix plus the input exactly as given, including a
    // trailing blank or an empty input.
    const Case cases[] = {
        {[](const char* t) { return SystemSizeToStr(StrToSystemSize(t)); }, "SS1M",
         "Invalid System Size string: SS1M"},
        {[](const char* t) { return SystemSizeToStr(StrToSystemSize(t)); }, "ss1m ",
         "Invalid System Size string: ss1m "},
        {[](const char* t) { return SystemSizeToStr(StrToSystemSize(t)); }, "",
         "Invalid System Size string: "},
        {[](const char* t) { return SourceWaterToStr(StrToSourceWater(t)); }, "gw",
         "Invalid Source Water string: gw"},
        {[](const char* t) { return SourceWaterToStr(StrToSourceWater(t)); }, "Ground water",
         "Invalid Source Water string: Ground water"},
        {[](const char* t) { return OwnershipToStr(StrToOwnership(t)); }, "public",
         "Invalid Ownership string: public"},
        {[](const char* t) { return OwnershipToStr(StrToOwnership(t)); }, "PRIVATE",
         "Invalid Ownership string: PRIVATE"},
    };
    // errorOf runs the callable and returns the text of the exception it raises, which is compared
    // with the whole expected message.
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { c.convert(c.text); }), c.message);
    // The enumeration parsers raise EEnumConvertError specifically, so a handler can catch that
    // type.
    EXPECT_THROW(StrToOwnership("x"), EEnumConvertError);
}

TEST(QuorGlobals, PopToSystemSizeBounds) {
    // The upper bound of each band is inclusive. For example, 100 is ss0_100 but 100.5 is
    // ss101_500, so any fraction above a bound moves to the next band. Every value above 1000000,
    // up to 1e12, stays in ss1m.
    const std::pair<double, TSystemSize> cases[] = {
        {0, ss0_100},          {100, ss0_100},         {100.5, ss101_500},   {101, ss101_500},
        {500, ss101_500},      {501, ss501_1000},      {1000, ss501_1000},   {1001, ss1001_3300},
        {3300, ss1001_3300},   {3301, ss3301_10k},     {10000, ss3301_10k},  {10001, ss10k_50k},
        {50000, ss10k_50k},    {50001, ss50k_100k},    {100000, ss50k_100k}, {100001, ss100k_1m},
        {1000000, ss100k_1m},  {1000001, ss1m},        {1e12, ss1m}};
    for (const auto& [pop, size] : cases) EXPECT_EQ(PopToSystemSize(pop), size) << pop;
}

TEST(QuorGlobals, PWSIdToSeed) {
    // The seed is the last nine non-zero digits of the id, read as a number. Letters, dashes,
    // underscores and zeros are dropped. For example, "CA3010071_1" keeps 3,1,7,1,1 to give 31711,
    // and the trailing letters in "_1a" and "_1c" do not change it. "TX-1-0-2" gives 12, and ten
    // nines give nine nines.
    const std::pair<const char*, int32_t> cases[] = {
        {"CA3010071_1", 31711},
        {"CA3010071_1a", 31711},
        {"CA3010071_1c", 31711},
        {"X12345678912", 345678912},  // 11 non-zero digits: the last 9
        {"123456789", 123456789},
        {"9999999999", 999999999},
        {"0001", 1},
        {"TX-1-0-2", 12},
    };
    for (const auto& [id, seed] : cases) EXPECT_EQ(PWSIdToSeed(id), seed) << id;
    // An id with no non-zero digit (empty, all letters, or only zeros as in "CA000_0a") raises
    // EConvertError. The message quotes the id in double quotes.
    for (const char* id : {"", "ABC", "CA000_0a"}) {
        EXPECT_THROW(PWSIdToSeed(id), EConvertError) << id;
        EXPECT_NE(errorOf([&] { PWSIdToSeed(id); }).find(std::string("\"") + id + "\""),
                  std::string::npos);
    }
}

// The run inputs and the class library raise one conversion error, so a
// handler for either catches both.
static_assert(std::is_base_of_v<std::runtime_error, EConvertError>);

TEST(QuorGlobals, OneConversionErrorForSeedsAndAssignments) {
    // The lambda returns the fixed text "EConvertError" only when that type is caught. For any
    // other exception it returns the message, and it returns "nothing" when no exception is
    // thrown, so a wrong type shows up in the failure output.
    auto kind = [](auto&& f) -> std::string {
        try {
            f();
        } catch (const EConvertError&) {
            return "EConvertError";
        } catch (const std::exception& e) {
            return e.what();
        }
        return "nothing";
    };
    EXPECT_EQ(kind([] { PWSIdToSeed("ABC"); }), "EConvertError");
    // Assigning a TComponent to a TStringList must raise the same EConvertError as a bad seed id,
    // as the static_assert above expects.
    EXPECT_EQ(kind([] {
                  TStringList list;
                  TComponent other;
                  list.Assign(other);
              }),
              "EConvertError");
}

TEST(QuorGlobals, StripProxyLetter) {
    // Only one trailing lowercase letter is removed. "1c" loses the c, while an uppercase letter,
    // a digit or a dash stays. "X_1ab" loses only the b, and a lone "z" becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"CA3010071_1c", "CA3010071_1"}, {"CA3010071_1C", "CA3010071_1C"},
        {"CA3010071_12", "CA3010071_12"}, {"X_1ab", "X_1a"},
        {"", ""},                          {"z", ""},
        {"a1-", "a1-"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(StripProxyLetter(in), out) << in;
}

TEST(QuorGlobals, DiscountFactors) {
    // Expected values: the exact power of 1 + r, r the double nearest to the
    // rate and the sum kept exact (as it is in extended precision), rounded
    // once to a double; computed with Python's Fraction:
    // float((1 + Fraction(0.03)) ** 100). The true 1.03^100 is
    // 19.2186319808562477...; the double sum 1 + 0.03 = 1.03000000000000002665
    // would give 19.218631980856298, fourteen steps of a double away.
    SetDiscountFactors(0.03);
    // Entry t holds (1 + r) to the power t, and entry 0 is exactly 1 for every rate.
    const std::pair<int, double> at3[] = {{0, 1.0},
                                          {1, 1.03},
                                          {2, 1.0609},
                                          {10, 1.343916379344122},
                                          {30, 2.4272624711896604},
                                          {50, 4.38390601870709},
                                          {100, 19.218631980856244}};
    for (const auto& [t, f] : at3) EXPECT_EQ(DiscountFactors[static_cast<size_t>(t)], f) << t;
    EXPECT_NEAR(DiscountFactors[100], 19.2186319808562477, 4e-15);  // one step of a double near 19
    // Setting a new rate overwrites the whole table, so every entry checked below comes from 0.07
    // with nothing left from 0.03.
    SetDiscountFactors(0.07);
    const std::pair<int, double> at7[] = {{1, 1.07},
                                          {10, 1.9671513572895654},
                                          {30, 7.612255042662031},
                                          {50, 29.45702506307133},
                                          {100, 867.7163255664125}};
    for (const auto& [t, f] : at7) EXPECT_EQ(DiscountFactors[static_cast<size_t>(t)], f) << t;
    SetDiscountFactors(0.0);
    // With a rate of zero, every entry of the table, not just the checked indices, must equal
    // exactly 1.0.
    for (double f : DiscountFactors) EXPECT_EQ(f, 1.0);
}

TEST(QuorGlobals, IntPower) {
    // IntPower takes a long double base and an integer exponent. A negative exponent gives the
    // reciprocal (2^-2 = 0.25), a zero exponent gives 1, and an odd power of a negative base keeps
    // the sign.
    EXPECT_EQ(IntPower(2.0L, 10), 1024.0L);
    EXPECT_EQ(IntPower(2.0L, -2), 0.25L);
    EXPECT_EQ(IntPower(5.0L, 0), 1.0L);
    EXPECT_EQ(IntPower(-3.0L, 3), -27.0L);
}

TEST(QuorGlobals, BinMoveKinds) {
    // InitBinMoveKinds fills the whole 17 by 17 table, indexed by first index f and second index
    // t, with the values 0, 1 or 2.
    InitBinMoveKinds();
    const int ones[][2] = {{1, 13}, {2, 14}, {3, 15}, {4, 13}, {7, 14}, {10, 15}};
    const int twos[][2] = {{1, 3},   {1, 15},  {1, 16}, {2, 3},   {2, 15}, {2, 16}, {3, 16},
                           {4, 10},  {4, 15},  {4, 16}, {7, 10},  {7, 15}, {7, 16}, {10, 16},
                           {13, 15}, {13, 16}, {14, 15}, {14, 16}, {15, 16}};
    // The zero-initialized expectation means any cell not listed in ones or twos must be exactly
    // 0.
    double expected[17][17] = {};
    for (const auto& c : ones) expected[c[0]][c[1]] = 1.0;
    for (const auto& c : twos) expected[c[0]][c[1]] = 2.0;
    int count1 = 0, count2 = 0;
    for (int f = 0; f <= 16; ++f)
        for (int t = 0; t <= 16; ++t) {
            const double v = BinMoveKinds[static_cast<size_t>(f)][static_cast<size_t>(t)];
            EXPECT_EQ(v, expected[f][t]) << f << "," << t;
            count1 += v == 1.0;
            count2 += v == 2.0;
        }
    // The counts confirm that the table holds exactly 6 ones and 19 twos and nothing else
    // non-zero.
    EXPECT_EQ(count1, 6);
    EXPECT_EQ(count2, 19);
    // [1][13] is 1 while [13][1] is 0, so the order of the two indices matters.
    EXPECT_EQ(BinMoveKinds[13][1], 0.0);  // not symmetric
}

TEST(QuorGlobals, FolderGlobals) {
    // SetFolderGlobals adds a missing trailing '/', and data/, user/ and help/ are derived from
    // AppFolder.
    SetFolderGlobals("/opt/quor");
    EXPECT_EQ(AppFolder, "/opt/quor/");
    EXPECT_EQ(DataFolder, "/opt/quor/data/");
    EXPECT_EQ(UserFolder, "/opt/quor/user/");
    EXPECT_EQ(HelpFolder, "/opt/quor/help/");
    // Backslashes become '/', and a trailing separator already present is not doubled.
    SetFolderGlobals("C:\\Quor\\");
    EXPECT_EQ(AppFolder, "C:/Quor/");
    EXPECT_EQ(DataFolder, "C:/Quor/data/");
    // The executable's folder is not known in advance, so only its form is checked: it is
    // non-empty, it ends in '/', and DataFolder is derived from it.
    SetFolderGlobalsFromExecutable();
    ASSERT_FALSE(AppFolder.empty());
    EXPECT_EQ(AppFolder.back(), '/');
    EXPECT_EQ(DataFolder, AppFolder + "data/");
}

TEST(QuorGlobals, CostGenRecHeader) {
    const std::string h = TCostGenRec::HeaderString();
    // The header text must match byte for byte, including the blank after some commas, because it
    // heads the lines produced by DataString.
    EXPECT_EQ(h,
              "PWSid,SourceWater,SystemSize,Ownership,SystemType,EntryPoints,AvgRevenue, "
              "PWSAnnualRevenue,Population,CostCapital,SamplingWeight,LSL, CCT,Connections,"
              "NumProxies,First_ale,DFlowEP,AFlowEP,NumberLSLs,CCTPO4, CCTPH, CCTBoth,"
              "BaselinePO4Dose,Baselineph_wPh,Baselineph_woPh,Baselineph_woCCT, "
              "Baselineph_wPO4ph,P90_base");
    int commas = 0, blanks = 0;
    for (size_t i = 0; i < h.size(); ++i) {
        commas += h[i] == ',';
        blanks += h[i] == ' ';
    }
    // The 27 commas mean 28 field names, which matches the 28 values in the data line below.
    EXPECT_EQ(commas, 27);  // 28 fields
    EXPECT_EQ(blanks, 5);
}

TEST(QuorGlobals, CostGenRecDataLine) {
    TCostGenRec r;
    r.PWSid = "CA3010071_1";
    r.SourceWater = 2;
    r.SystemSize = 4;
    r.Ownership = 1;
    r.SystemType = 1;
    r.EntryPoints = 3;
    r.AvgRevenue = 12.5;
    r.PWSAnnualRevenue = 1234567.25;
    r.Population = 3200;
    r.CostCapital = 0.039;
    TSingleArray pops{1.0f, 2.0f};
    // InflatedPops, fBaseVars and fScenVars are set but add no field to the line, which has 28
    // values in header order.
    r.InflatedPops = &pops;
    r.SamplingWeight = 1.5;
    r.LSL = 1;
    r.CCT = 0;
    r.Connections = 1100;
    r.NumProxies = 2;
    r.First_ale = 1;
    r.DFlowEP = 0.404054;
    r.AFlowEP = 0.00001;
    r.NumberLSLs = 250;
    r.CCTPO4 = 1;
    r.CCTPH = 0;
    r.CCTBoth = -1;
    r.BaselinePO4Dose = 2;
    r.Baselineph_wPh = 7;
    r.Baselineph_woPh = 8;
    r.Baselineph_woCCT = 6;
    r.Baselineph_wPO4ph = 9;
    TNamedValues vars{{"x", 1.0}};
    r.fBaseVars = &vars;
    r.fScenVars = &vars;
    r.P90_base = 0.1 + 0.2;  // 0.30000000000000004: 15 digits give 0.3
    // Numbers are written compactly: 12.5 and 1234567.25 appear as given, and 0.00001 is written
    // in exponent form as 1E-5.
    const std::string expected =
        "CA3010071_1,2,4,1,1,3,12.5,1234567.25,3200,0.039,1.5,1,0,1100,2,1,0.404054,1E-5,250,"
        "1,0,-1,2,7,8,6,9,0.3";
    EXPECT_EQ(r.DataString(), expected);
    // The line keeps its 28 fields whatever the process-wide separator is.
    processNumberFormat().decimalSeparator = ',';
    EXPECT_EQ(r.DataString(), expected);
    // The process-wide separator is set back to '.' so that later tests in the same process format
    // numbers as before.
    processNumberFormat().decimalSeparator = '.';
    TCostGenRec copy = r;  // a plain record copied by value
    EXPECT_EQ(copy.DataString(), expected);
}

// A stream string is a 4-byte little-endian count of bytes followed by UTF-16 little-endian code
// units. For example, "abc" gives a count of 6 for three 2-byte units. UTF-8 text is converted on
// write and back on read.
TEST(QuorGlobals, StreamStrings) {
    struct Case {
        std::string text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"", {0, 0, 0, 0}},
        {"abc", {6, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}},
        {"\xC3\xA9\xE2\x82\xAC", {4, 0, 0, 0, 0xE9, 0x00, 0xAC, 0x20}},        // e-acute, euro
        {"\xF0\x9F\x98\x80", {4, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}},            // a surrogate pair
    };
    for (const auto& c : cases) {
        BinaryWriter w;
        WriteStreamString(w, c.text);
        EXPECT_EQ(w.data(), c.bytes) << c.text;
        BinaryReader r(w.data());
        EXPECT_EQ(ReadStreamString(r), c.text);
        // A read must consume exactly the bytes that were written, leaving nothing behind.
        EXPECT_EQ(r.remaining(), 0u);
    }
    // A negative count reads as the empty text; an odd count reads count div 2 units.
    {
        // The four 0xFF bytes read as the signed count -1, which yields the empty text. The
        // following 'x',0 unit stays unread, so 2 bytes remain.
        const std::vector<uint8_t> neg = {0xFF, 0xFF, 0xFF, 0xFF, 'x', 0};
        BinaryReader r(neg);
        EXPECT_EQ(ReadStreamString(r), "");
        EXPECT_EQ(r.remaining(), 2u);
        // A count of 3 reads one 2-byte unit ('x'), and the odd byte 'y' is left in the reader.
        const std::vector<uint8_t> odd = {3, 0, 0, 0, 'x', 0, 'y'};
        BinaryReader r2(odd);
        EXPECT_EQ(ReadStreamString(r2), "x");
        EXPECT_EQ(r2.remaining(), 1u);
    }
    // A stream that ends early is an error, not a read past the end.
    for (const std::vector<uint8_t>& cut : {std::vector<uint8_t>{6, 0},
                                            std::vector<uint8_t>{6, 0, 0, 0, 'a', 0},
                                            std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}}) {
        // The three cuts are a count with only two bytes, a count of 6 followed by only one unit,
        // and a huge count (0x7FFFFFFF) followed by two bytes. Each must raise FileError.
        BinaryReader r(cut);
        EXPECT_THROW(ReadStreamString(r), FileError);
    }
}
