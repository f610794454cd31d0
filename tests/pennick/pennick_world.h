#pragma once
// A program folder for the sample builder's tests: data/ holding links to
// the demo reference workbooks, an inventory folder with the fixture
// inventory, and the folder globals pointed at it for the test's length.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/pennick/make_sample.h"
#include "common/quor_globals.h"
#include "test_util.h"

namespace quor::pennicktest {

namespace fs = std::filesystem;

inline const std::string kRepoData = std::string(QUOR_SOURCE_DIR) + "/data/";
inline const std::string kFixtures = std::string(QUOR_FIXTURES_DIR) + "/pennick/";

using quor::testutil::fileBytes;

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Lines of a file without their CR LF.
inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

struct PennickWorld {
    testutil::TempDir dir;
    std::string app, data, inv;
    std::string savedAppFolder;
    fs::path savedCurrentFolder;

    PennickWorld() {
        savedAppFolder = AppFolder;
        // Loading a costing workbook writes its compile-error file in the
        // current folder: each test its own, as tests run side by side.
        savedCurrentFolder = fs::current_path();
        fs::current_path(dir.path);
        app = dir.path.string() + "/";
        data = app + "data/";
        inv = app + "inv/";
        fs::create_directory(data);
        fs::create_directory(inv);
        for (const char* f : {"VLSSystemData.xlsx", "CWSEntryPointProbs.xls", "NTNCWSEntryPointProbs.xls",
                              "Baseline_costing_inputs.xlsx", "CWS_Brevik_costing_inputs.xlsx"})
            fs::create_symlink(kRepoData + f, data + f);
        fs::copy_file(kFixtures + "inventory.xlsx", inv + "inventory.xlsx");
        SetFolderGlobals(app);
    }
    ~PennickWorld() {
        SetFolderGlobals(savedAppFolder);
        fs::current_path(savedCurrentFolder);
    }

    // The window's initial entries with the fixture inputs filled in.
    TMakeSampleInputs inputs() const {
        TMakeSampleInputs in;
        in.ExcelInput = inv + "inventory.xlsx";
        in.BaselineDatabase = kFixtures + "baseline_vars.accdb";
        in.OptionDatabase = kFixtures + "option_vars.accdb";
        in.OptionCostWorkbook = data + "CWS_Brevik_costing_inputs.xlsx";
        return in;
    }
    std::string baseline(const std::string& sample = "NoRep") const { return inv + "Baseline_" + sample + ".csv"; }
    std::string option(const std::string& name = "Vesk5L", const std::string& sample = "NoRep") const {
        return inv + name + sample + ".csv";
    }
    // Files named as the replacing writer names its temporaries
    // (<target>.~tmp.<pid>.<n>).
    std::vector<std::string> temporaryFiles() const {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(dir.path))
            if (e.path().filename().string().find(".~tmp.") != std::string::npos) found.push_back(e.path().string());
        return found;
    }
};

// 13:05 on 7 March 2026.
inline std::tm fixedClock() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 13;
    t.tm_min = 5;
    return t;
}

}  // namespace quor::pennicktest
