// Every input a fuzzing run found (a crash, a hang, a huge allocation or a
// broken promise) is kept under regressions/<target>/ and replayed here
// through the same target, so the fault stays fixed in the ordinary builds.
// A file listed in regressions/open_faults.txt shows a fault not fixed yet:
// it is skipped with its note until the fix lands and the line goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "test_util.h"

namespace quor::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path Regressions = QUOR_FUZZ_REGRESSIONS_DIR;

struct Finding {
    std::string target;
    fs::path file;
};
void PrintTo(const Finding& f, std::ostream* os) { *os << f.target << "/" << f.file.filename().string(); }

std::vector<Finding> findings() {
    std::vector<Finding> out;
    for (const Target& t : targets()) {
        const fs::path dir = Regressions / t.name;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) out.push_back({t.name, entry.path()});
    }
    std::sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) { return a.file < b.file; });
    return out;
}

// "target/file" -> the note that says why it is still open.
std::map<std::string, std::string> openFaults() {
    std::map<std::string, std::string> out;
    std::ifstream in(Regressions / "open_faults.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t blank = line.find(' ');
        out[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    return out;
}

using quor::testutil::fileBytes;

class FuzzRegression : public ::testing::TestWithParam<Finding> {};

TEST_P(FuzzRegression, ReadsWithoutFault) {
    const Finding& f = GetParam();
    const std::string key = f.target + "/" + f.file.filename().string();
    const auto open = openFaults();
    if (auto it = open.find(key); it != open.end()) GTEST_SKIP() << "open fault: " << it->second;
    const std::string bytes = fileBytes(f.file);
    EXPECT_NO_THROW(target(f.target).run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string findingName(const ::testing::TestParamInfo<Finding>& info) {
    std::string name = info.param.target + "_" + info.param.file.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzRegression, ::testing::ValuesIn(findings()), findingName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

// The smallest inputs: nothing at all, and one byte of each kind a reader
// branches on first.
TEST(FuzzTargets, TakeEmptyAndOneByteInputs) {
    const std::string inputs[] = {"", "\n", "[", "\0", "P", "\xD0", "\"", ","};
    for (const Target& t : targets()) {
        for (const std::string& in : inputs) {
            SCOPED_TRACE(std::string(t.name) + " on " + ::testing::PrintToString(in));
            EXPECT_NO_THROW(t.run(reinterpret_cast<const uint8_t*>(in.data()), in.size()));
        }
    }
    EXPECT_THROW(target("no such target"), std::invalid_argument);
}

}  // namespace
}  // namespace quor::fuzz
