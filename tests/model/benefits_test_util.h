#pragma once
// A run configuration in a scratch program folder, side tables filled by
// hand, and the tiny case's hand-checked figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/quor_config.h"
#include "model/benefits.h"
#include "platform/numtext.h"
#include "platform/textio.h"
#include "test_util.h"

namespace quor::bentest {

// A program folder under /tmp with its user/ folder, the folder globals
// pointing at it while the object lives, and a configuration loaded from a
// .kvc holding YearsOfOutput 8 and the given extra [General] lines.
struct BenefitEnv {
    testutil::TempDir dir;
    std::string savedApp;
    std::unique_ptr<TQuorConfig> config;

    explicit BenefitEnv(const std::string& extraGeneral = "", int yearsOfOutput = 8) {
        savedApp = AppFolder;
        SetFolderGlobals(dir.path.string());
        std::filesystem::create_directory(dir.path / "user");
        config = std::make_unique<TQuorConfig>();
        const std::string kvc = dir.file("run.kvc");
        std::ofstream(kvc) << "[General]\r\nYearsOfOutput=" << yearsOfOutput << "\r\nRunName=Tiny\r\n"
                           << "OptionName=Opt A\r\n" << extraGeneral;
        config->Load(kvc);
    }
    ~BenefitEnv() {
        if (savedApp.empty()) {
            AppFolder = DataFolder = UserFolder = HelpFolder = "";
        } else {
            SetFolderGlobals(savedApp);
        }
    }
    std::string user(const std::string& name) const { return (dir.path / "user" / name).string(); }
    std::vector<std::string> userFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path / "user"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// One side's costing-step tables as the cost engine leaves them: 61 years of
// moves and populations (60 years of analysis), 101 years of levels.
struct SideTables {
    TYearlyMovementMicro micro = TYearlyMovementMicro(61);
    TYearlyMovement bins = TYearlyMovement(61);
    TMovementMicro total{};
    std::vector<double> cct = std::vector<double>(101, 0.0);
    std::vector<double> lsl = std::vector<double>(101, 0.0);

    void move(int yr, int from, int to, double n) {
        micro[static_cast<size_t>(yr)][static_cast<size_t>(from)][static_cast<size_t>(to)] += n;
        total[static_cast<size_t>(from)][static_cast<size_t>(to)] += n;
    }
    TSideBinTables view() const { return TSideBinTables{micro, bins, total, cct, lsl}; }
};

// The tiny case: 1000 persons 1 -> 3 (lead line, P90LSL 20: mandatory) and
// 500 persons 1 -> 13 (corrosion control, P90CCT 12: BP1) in year 1 of a
// community system of 10,000 people, 2,000 of them in bin 1 and 8,000 in
// bin 3 at the start.
inline SideTables tinySide() {
    SideTables t;
    t.move(1, 1, 3, 1000);
    t.move(1, 1, 13, 500);
    t.cct[1] = 12;
    t.lsl[1] = 20;
    t.bins[0][1] = 2000;
    t.bins[0][3] = 8000;
    for (size_t y = 1; y < t.bins.size(); ++y) {
        t.bins[y][1] = 500;
        t.bins[y][3] = 9000;
        t.bins[y][13] = 500;
    }
    return t;
}

inline TCostGenRec tinyRecord(int population = 10000, int systemType = 1) {
    TCostGenRec r;
    r.PWSid = "TINY001";
    r.Population = population;
    r.SystemType = systemType;
    return r;
}

// tests/fixtures/benefits/tiny_case_expected.txt, written by tiny_case.py:
// "variant key value".
inline std::map<std::string, std::string> tinyExpected(const std::string& variant) {
    std::ifstream in(std::string(QUOR_FIXTURES_DIR) + "/benefits/tiny_case_expected.txt");
    EXPECT_TRUE(in) << "tiny_case_expected.txt";
    std::map<std::string, std::string> m;
    std::string v, key, value;
    while (in >> v >> key >> value)
        if (v == variant) m[key] = value;
    return m;
}

inline double num(const std::string& s) {
    auto v = parseDouble(s);
    EXPECT_TRUE(v) << s;
    return v ? *v : 0;
}

// A file written as UTF-16LE with CR LF line ends, as lines of UTF-8.
inline std::vector<std::string> readUtf16Lines(const std::string& path) {
    const std::vector<uint8_t> bytes = readFileBytes(path);
    EXPECT_EQ(bytes.size() % 2, 0u) << path;
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    const std::string text = utf16ToUtf8(units);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << path << ": a line without CR LF";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace quor::bentest
