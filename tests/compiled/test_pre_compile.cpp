// The source generator run in the test process on the fixture workbooks,
// with small templates that show what it fills in where.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compiled/quor_pre_compile.h"
#include "platform/textio.h"
#include "platform/workbook.h"

namespace fs = std::filesystem;

namespace quor {
namespace {

const std::string kFixtures = std::string(QUOR_FIXTURES_DIR) + "/compiled/";
// These fixtures give 19 baseline steps with states at 2 and 13, and 3 option steps with a state
// at 0, as the counts below expect.
const std::string kBaseline = kFixtures + "fixture_Baseline_steps.xlsx";
const std::string kOption = kFixtures + "fixture_option_steps.xlsx";

// Binary mode keeps line endings as written, so CR LF in generated text is compared byte for byte.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeAll(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Makes a fresh folder under the system temp directory. Two random_device draws in the name keep
// concurrent runs apart. The destructor removes everything and passes an error_code, so cleanup
// failures are ignored rather than thrown from a destructor.
class TempFolder {
public:
    explicit TempFolder(const std::string& name = "quor_precompile_test") {
        std::random_device rd;
        path_ = fs::temp_directory_path() / (name + "_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // Returns the path with a trailing "/", the form most tests pass as the generator's folder.
    std::string folder() const { return path_.string() + "/"; }

private:
    fs::path path_;
};

// A template that shows every marker in a line of its own, in mixed case.
const char* kProbeTemplate =
    "first line of the template\n"
    "counts 9999 9998 9997\n"
    "vars (*numvarsBaseline*) (*NumVarsOption*)\n"
    "books \"(*WorkbookBaseline*)\" \"(*workbookoption*)\" \"(*Date*)\"\n"
    "<state-b>\n(*SETSTATEbaseline*)</state-b>\n"
    "<state-o>\n(*SetStateOPTION*)</state-o>\n"
    "<eval-b>\n(*EvaluateBaseline*)</eval-b>\n"
    "<evalstate-b>\n(*EVALUATESTATEBASELINE*)</evalstate-b>\n"
    "<eval-o>\n(*evaluateoption*)</eval-o>\n"
    "<evalstate-o>\n(*EvaluateStateOption*)</evalstate-o>\n"
    "<vars-o>\n(*VARIABLESOPTION*)</vars-o>\n"
    "<bind-o>\n(*_setvarpointerOPTION*)</bind-o>\n"
    "<load-o>\n(*LOADVARSoption*)</load-o>\n"
    "<dump-o>\n(*DumpVarsOption*)</dump-o>\n"
    "<fp-b>(*FingerprintBaseline*)</fp-b>\n"
    "unknown (*NOTAMARKER*) stays\n";

// Returns the text between the first `open` and the next `close` after it; for example,
// "a<x>b</x>" with "<x>" and "</x>" gives "b". If either is absent it returns a "<missing …>"
// string that equals no expected text, so the failing EXPECT shows which section was not filled.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto a = text.find(open);
    const auto b = text.find(close, a == std::string::npos ? 0 : a);
    if (a == std::string::npos || b == std::string::npos) return "<missing " + open + ">";
    return text.substr(a + open.size(), b - a - open.size());
}

// The generator's constructor takes the folder, then the option book, then the baseline, while
// this helper takes the baseline first. The fixed generation time makes the "(*Date*)" marker
// reproducible.
std::string generate(const TempFolder& dir, const std::string& templ, const std::string& baseline,
                     const std::string& option) {
    writeAll(dir.path() / TQuorPreCompile::kTemplateFileName, templ);
    TQuorPreCompile gen(dir.folder(), option, baseline);
    gen.setGenerationTime("2026-12-13 15:00:00");
    gen.Go();
    return readAll(dir.path() / TQuorPreCompile::kUnitFileName);
}

TEST(PreCompile, FillsEveryMarkerInAnyLetterCase) {
    TempFolder dir;
    const std::string out = generate(dir, kProbeTemplate, kBaseline, kOption);

    // The first line names the unit; the rest of the template stays.
    EXPECT_EQ(out.substr(0, out.find('\n')).rfind("// quor_compiled_cost.cpp", 0), 0u) << out.substr(0, 80);
    EXPECT_EQ(out.find("first line of the template"), std::string::npos);
    EXPECT_NE(out.find("unknown (*NOTAMARKER*) stays\n"), std::string::npos);
    // The first "(*" left in the output is the unknown marker. Every known marker was replaced
    // whatever its letter case, and an unknown one is copied untouched.
    EXPECT_EQ(out.find("(*"), out.find("(*NOTAMARKER*)"));

    // 19 baseline steps, 3 option steps, stores up to 19; 33 and 4 names.
    EXPECT_NE(out.find("counts 19 3 19\n"), std::string::npos);
    EXPECT_NE(out.find("vars 33 4\n"), std::string::npos);
    EXPECT_NE(out.find("books \"" + kBaseline + "\" \"" + kOption + "\" \"2026-12-13 15:00:00\""), std::string::npos);

    // State flags, one statement per step in step order; books numbered apart.
    std::string expectB;
    // Every step gets an explicit set call, false included, so a reused object cannot keep a stale
    // flag.
    for (int i = 0; i < 19; ++i)
        expectB += "    _ImAState.set(" + std::to_string(i) + ", " + (i == 2 || i == 13 ? "true" : "false") + ");\n";
    EXPECT_EQ(between(out, "<state-b>\n", "</state-b>"), expectB);
    // The option book numbers its steps from 0 on its own, independent of the baseline's 19.
    EXPECT_EQ(between(out, "<state-o>\n", "</state-o>"),
              "    _ImAState.set(0, true);\n    _ImAState.set(1, false);\n    _ImAState.set(2, false);\n");

    // State steps go to the state code only, ordinary ones to the other.
    const std::string evalB = between(out, "<eval-b>\n", "</eval-b>");
    const std::string stateB = between(out, "<evalstate-b>\n", "</evalstate-b>");
    // Each step's header appears in exactly one of the two bodies, chosen by its state flag.
    for (int i = 0; i < 19; ++i) {
        const std::string head = "// step " + std::to_string(i) + ", row ";
        const bool isState = i == 2 || i == 13;
        EXPECT_EQ(evalB.find(head) != std::string::npos, !isState) << i;
        EXPECT_EQ(stateB.find(head) != std::string::npos, isState) << i;
    }
    // Sheet rows: comment rows and rows with an empty column 1 or 2 take no number.
    EXPECT_NE(evalB.find("// step 0, row 2: gate_prob\n"), std::string::npos);
    // Step 1 is on sheet row 6, so rows 3 to 5 were skipped without taking a step number.
    EXPECT_NE(evalB.find("// step 1, row 6: blank_number_step\n"), std::string::npos);
    EXPECT_NE(stateB.find("// step 2, row 7: state_cost\n"), std::string::npos);
    EXPECT_NE(evalB.find("// step 3, row 8: lower_case_state\n"), std::string::npos);
    EXPECT_NE(evalB.find("// step 18, row 23: number_forms\n"), std::string::npos);

    // The option book's record, binding, loading and dump walk its sorted names.
    EXPECT_EQ(between(out, "<vars-o>\n", "</vars-o>"),
              "    double qv_cost_a = 0.0;\n    double qv_p_gate = 0.0;\n    double qv_q = 0.0;\n"
              "    double qv_rate_js = 0.0;\n"
              "    const double* qp_cost_a = nullptr;\n    const double* qp_p_gate = nullptr;\n"
              "    const double* qp_q = nullptr;\n    const double* qp_rate_js = nullptr;\n");
    // The generated comparisons use the lower-case names. The first match stores the pointer and
    // returns, and a name of no formula matches no line.
    EXPECT_EQ(between(out, "<bind-o>\n", "</bind-o>"),
              "    if (n == \"cost_a\") { v.qp_cost_a = pd; return; }\n"
              "    if (n == \"p_gate\") { v.qp_p_gate = pd; return; }\n"
              "    if (n == \"q\") { v.qp_q = pd; return; }\n"
              "    if (n == \"rate_js\") { v.qp_rate_js = pd; return; }\n");
    // Only bound pointers are read; an unbound name keeps its last loaded value, 0.0 at first.
    EXPECT_EQ(between(out, "<load-o>\n", "</load-o>"),
              "    if (v.qp_cost_a) v.qv_cost_a = *v.qp_cost_a;\n"
              "    if (v.qp_p_gate) v.qv_p_gate = *v.qp_p_gate;\n"
              "    if (v.qp_q) v.qv_q = *v.qp_q;\n"
              "    if (v.qp_rate_js) v.qv_rate_js = *v.qp_rate_js;\n");
    // The dump walks the same sorted names, one line each, as the carried evaluators' dump test
    // expects.
    EXPECT_EQ(between(out, "<dump-o>\n", "</dump-o>"),
              "    dumpLine(s, \"cost_a\", v.qv_cost_a);\n    dumpLine(s, \"p_gate\", v.qv_p_gate);\n"
              "    dumpLine(s, \"q\", v.qv_q);\n    dumpLine(s, \"rate_js\", v.qv_rate_js);\n");

    // The option's gated step with hours: the gate, then cost, O&M and hours.
    EXPECT_EQ(between(out, "<eval-o>\n", "</eval-o>"),
              "    // step 1, row 3: option_gate\n"
              "    calc[1] = static_cast<double>(LD(v.qv_p_gate));\n"
              "    ++TotEval;\n"
              "    if (!(calc[1] <= 0.0)) {\n"
              "        cost[1] = static_cast<double>(LD(v.qv_q) * 3.0L);\n"
              "        ++TotEval;\n"
              "        om[1] = static_cast<double>(LD(v.qv_q) / 4.0L);\n"
              "        ++TotEval;\n"
              "        hours[1] = static_cast<double>(LD(v.qv_q));\n"
              "        ++TotEval;\n"
              "    }\n"
              "    // step 2, row 5: option_shared_name\n"
              "    cost[2] = static_cast<double>(LD(v.qv_cost_a));\n"
              "    ++TotEval;\n"
              "    om[2] = 0.0;\n"
              "    ++TotEval;\n");

    // The fingerprint of the baseline book, as the reader of the rows makes it.
    const auto fp = fingerprintOfWorkbook(kBaseline);
    char hash[32];
    // Formats the hash the way the generator writes it: 0x, 16 zero-padded hex digits and the ull
    // suffix.
    std::snprintf(hash, sizeof hash, "0x%016llxull", static_cast<unsigned long long>(fp.formulaHash));
    EXPECT_EQ(between(out, "<fp-b>", "</fp-b>"), "CompiledCostFingerprint{19, {2, 13}, " + std::string(hash) + "}");
}

// The digits 9999, 9998 and 9997 are replaced only in the template's own text. The same digits
// inside formulas and in the workbook paths pasted into the output stay as they are.
TEST(PreCompile, NumberMarkersStayInWorkbookText) {
    TempFolder dir("quor_9999_9998_9997");
    // The workbooks sit in a folder whose name holds the number markers.
    const fs::path wbDir = dir.path() / "books 9997 9998 9999";
    fs::create_directories(wbDir);
    fs::copy_file(kBaseline, wbDir / "fixture_Baseline_steps.xlsx");
    fs::copy_file(kOption, wbDir / "fixture_option_steps.xlsx");
    const std::string b = (wbDir / "fixture_Baseline_steps.xlsx").string();
    const std::string o = (wbDir / "fixture_option_steps.xlsx").string();
    // The "x" first line is replaced by the header; the bar-separated line tests the count markers
    // without spaces around them.
    const std::string out = generate(dir, std::string("x\n9999|9998|9997\n(*EVALUATEBASELINE*)\n(*WORKBOOKBASELINE*)\n"), b, o);
    EXPECT_NE(out.find("\n19|3|19\n"), std::string::npos);
    // The formulas "x9997 + 9997" and "9998 * 2 - 9999" keep their digits.
    EXPECT_NE(out.find("cost[9] = static_cast<double>(LD(v.qv_x9997) + 9997.0L);"), std::string::npos);
    EXPECT_NE(out.find("om[9] = static_cast<double>(9998.0L * 2.0L - 9999.0L);"), std::string::npos);
    EXPECT_NE(out.find("books 9997 9998 9999/fixture_Baseline_steps.xlsx"), std::string::npos);
}

// Each token is separated by one space. Numbers gain an L suffix so arithmetic runs in long
// double, and an integer also gains ".0", so "010" becomes 010.0L rather than an octal literal.
// Names are lower-cased and wrapped as LD(v.qv_name). Words such as and, or and not are plain
// names, and a unary minus stays a separate "-".
TEST(PreCompile, FormulasBecomeSeparatedFloatingExpressions) {
    struct Case {
        const char* formula;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"1/2", "1.0L / 2.0L"},
        {"010", "010.0L"},
        {"a--b", "LD(v.qv_a) - - LD(v.qv_b)"},
        {"-a*b", "- LD(v.qv_a) * LD(v.qv_b)"},
        {"Cost_A * 2 + X1 / 3.5e2", "LD(v.qv_cost_a) * 2.0L + LD(v.qv_x1) / 3.5e2L"},
        {"  (a+(b))\t", "( LD(v.qv_a) + ( LD(v.qv_b) ) )"},
        // Line breaks typed into a cell (Alt+Enter) and tabs are blanks.
        {"a *\nb", "LD(v.qv_a) * LD(v.qv_b)"},
        {"a\r\n+\r\n(b\t/ 2)\r\n", "LD(v.qv_a) + ( LD(v.qv_b) / 2.0L )"},
        {"1e3 + .5 + 2.", "1e3L + .5L + 2.L"},
        {"and + or * not - xor / int", "LD(v.qv_and) + LD(v.qv_or) * LD(v.qv_not) - LD(v.qv_xor) / LD(v.qv_int)"},
        {"_x__y", "LD(v.qv__x__y)"},
    };
    // The second argument is the location text that starts any error message.
    for (const auto& c : cases) EXPECT_EQ(TQuorPreCompile::translateFormula(c.formula, "here"), c.code) << c.formula;
}

// Anything the grammar lacks is refused with a reason. This covers stray characters (a two-byte
// UTF-8 letter is quoted whole), comment markers seen as misplaced operators, a name followed by a
// bracket taken as a function call, a signed operand right after * or /, signed exponents, and
// malformed numbers.
TEST(PreCompile, RefusesAnythingOutsideTheGrammar) {
    struct Case {
        const char* formula;
        const char* reason;  // part of the message
    };
    const std::vector<Case> cases = {
        {"a % b", "\"%\" is not allowed"},
        {"a\");system(\"rm -rf /\");//", "\"\"\" is not allowed"},
        {"a; b", "\";\" is not allowed"},
        {"a // b", "stands where"},
        {"a /* b */", "\"*\" stands where"},
        {"a < b", "\"<\" is not allowed"},
        {"a^2", "\"^\" is not allowed"},
        {"a[1]", "\"[\" is not allowed"},
        {"{a}", "\"{\" is not allowed"},
        {"\"text\"", "\"\"\" is not allowed"},
        {"a,b", "\",\" is not allowed"},
        {"$10", "\"$\" is not allowed"},
        {"caf\xc3\xa9", "\"\xc3\xa9\" is not allowed"},
        {"a\x01" "b", "control character with code 1"},
        {"a\nb", "operator is missing between \"a\" and \"b\""},
        {"a \\ b", "\"\\\" is not allowed"},
        {"If(a)", "\"If\" is followed by a bracket: a compiled formula calls no function"},
        {"If(a, 1, 0)", "\",\" is not allowed"},
        {"max (a)", "calls no function"},
        {"a * -b", "needs brackets"},
        {"a / +b", "needs brackets"},
        {"1e-5", "signed exponent"},
        {"2E+3", "signed exponent"},
        {"2x", "\"2x\" is not a number"},
        {"1.2.3", "\"1.2.3\" is not a number"},
        {"1e", "\"1e\" is not a number"},
        {"0x10", "\"0x10\" is not a number"},
        {"a b", "operator is missing between \"a\" and \"b\""},
        {"(a) (b)", "operator is missing"},
        {"a +", "the formula ends"},
        {"*a", "\"*\" stands where"},
        {"(a", "bracket is not closed"},
        {"a)", "\")\" closes no bracket"},
        {"()", "are empty"},
        {"   ", "the formula is empty"},
    };
    // Nesting of 100 brackets is accepted and 101 is refused, so the limit is inclusive at 100.
    const std::string deep = std::string(101, '(') + "a" + std::string(101, ')');
    const std::string deepEnough = std::string(100, '(') + "a" + std::string(100, ')');
    EXPECT_NO_THROW((void)TQuorPreCompile::translateFormula(deepEnough, "here"));
    auto all = cases;
    // The c_str pointer stays valid because `deep` outlives the loop.
    all.push_back({deep.c_str(), "nested deeper than 100"});
    for (const auto& c : all) {
        SCOPED_TRACE(c.formula);
        try {
            (void)TQuorPreCompile::translateFormula(c.formula, "\"book.xlsx\", sheet \"Steps\", row 7");
            ADD_FAILURE() << "accepted";
        } catch (const PreCompileError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.reason), std::string::npos) << m;
            // Every message starts with the location given, then the formula quoted as written,
            // before the reason.
            EXPECT_EQ(m.rfind("\"book.xlsx\", sheet \"Steps\", row 7: the formula \"" + std::string(c.formula) + "\"", 0), 0u) << m;
        }
    }
}

// The bad fixture is refused whether it is passed as the baseline or as the option book. The
// message names the workbook, row 4, column 8 (O&M) and the formula as typed.
TEST(PreCompile, RefusalNamesWorkbookRowAndFormulaAndWritesNothing) {
    TempFolder dir;
    const fs::path unit = dir.path() / TQuorPreCompile::kUnitFileName;
    writeAll(unit, "earlier unit\n");
    writeAll(dir.path() / TQuorPreCompile::kTemplateFileName, kProbeTemplate);
    const std::string bad = kFixtures + "fixture_bad_steps.xlsx";
    for (bool badIsBaseline : {true, false}) {
        SCOPED_TRACE(badIsBaseline);
        TQuorPreCompile gen(dir.folder(), badIsBaseline ? kOption : bad, badIsBaseline ? bad : kBaseline);
        try {
            gen.Go();
            ADD_FAILURE() << "no refusal";
        } catch (const PreCompileError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("\"" + bad + "\""), std::string::npos) << m;
            EXPECT_NE(m.find("row 4, column 8 (O&M)"), std::string::npos) << m;
            EXPECT_NE(m.find("the formula \"a\");system(\"rm -rf /\");//\""), std::string::npos) << m;
        }
        // The earlier unit is unchanged, so nothing is written until both books have translated.
        EXPECT_EQ(readAll(unit), "earlier unit\n");
        // An empty list means the refused run left no temporary file beside the unit.
        EXPECT_TRUE(replacingTempFiles((dir.path() / TQuorPreCompile::kUnitFileName).string()).empty());
    }
}

// A missing template raises FileError; a missing workbook or one without the steps sheet raises
// WorkbookError. In every case the earlier unit stays as it was.
TEST(PreCompile, MissingFilesRaiseAndWriteNothing) {
    TempFolder dir;
    const fs::path unit = dir.path() / TQuorPreCompile::kUnitFileName;
    writeAll(unit, "earlier unit\n");
    {
        TQuorPreCompile gen(dir.folder(), kOption, kBaseline);  // no template yet
        EXPECT_THROW(gen.Go(), FileError);
    }
    writeAll(dir.path() / TQuorPreCompile::kTemplateFileName, kProbeTemplate);
    {
        TQuorPreCompile gen(dir.folder(), kOption, kFixtures + "no_such_book.xlsx");
        EXPECT_THROW(gen.Go(), WorkbookError);
    }
    {
        TQuorPreCompile gen(dir.folder(), kFixtures + "fixture_no_steps_sheet.xlsx", kBaseline);
        EXPECT_THROW(gen.Go(), WorkbookError);
    }
    EXPECT_EQ(readAll(unit), "earlier unit\n");
}

// A sheet with only its heading yields zero steps and names, empty sections, and a hash equal to
// the offset basis.
TEST(PreCompile, HeadingOnlySheetGivesNoStep) {
    TempFolder dir;
    const std::string empty = kFixtures + "fixture_empty_steps.xlsx";
    const std::string out = generate(dir, kProbeTemplate, empty, empty);
    EXPECT_NE(out.find("counts 0 0 0\n"), std::string::npos);
    EXPECT_NE(out.find("vars 0 0\n"), std::string::npos);
    EXPECT_NE(out.find("<state-b>\n</state-b>"), std::string::npos);
    EXPECT_NE(out.find("<eval-b>\n</eval-b>"), std::string::npos);
    EXPECT_NE(out.find("<evalstate-b>\n</evalstate-b>"), std::string::npos);
    EXPECT_NE(out.find("<vars-o>\n</vars-o>"), std::string::npos);
    EXPECT_NE(out.find("<fp-b>CompiledCostFingerprint{0, {}, 0xcbf29ce484222325ull}</fp-b>"), std::string::npos);
}

// The folder is given without a trailing slash. The unit written there replaces a longer earlier
// file completely.
TEST(PreCompile, FolderWithoutSeparatorAndRewrite) {
    TempFolder dir;
    writeAll(dir.path() / TQuorPreCompile::kTemplateFileName, "x\n(*NUMVARSOPTION*)\n");
    writeAll(dir.path() / TQuorPreCompile::kUnitFileName, "earlier unit, longer than the new one\n");
    TQuorPreCompile gen(dir.path().string(), kOption, kBaseline);  // no "/" at the end
    gen.Go();
    const std::string out = readAll(dir.path() / TQuorPreCompile::kUnitFileName);
    // After the header line the output is exactly "4\n", the option's name count; no tail of the
    // longer old file survives.
    EXPECT_EQ(out.substr(out.find('\n') + 1), "4\n");
    // Backslashes become "/" and one separator is appended if absent; an empty folder stays empty.
    EXPECT_EQ(TQuorPreCompile::folderWithSeparator("a\\b"), "a/b/");
    EXPECT_EQ(TQuorPreCompile::folderWithSeparator("a/b/"), "a/b/");
    EXPECT_EQ(TQuorPreCompile::folderWithSeparator(""), "");
}

// A symbolic link sits at the unit's temporary-file name and points at an unrelated file. The
// generator must replace the link, not write through it, and the unrelated file keeps its text.
TEST(PreCompile, ATemporaryFileLeftByAKilledWriteIsReplacedNotFollowed) {
    TempFolder dir;
    writeAll(dir.path() / TQuorPreCompile::kTemplateFileName, "x\n(*NUMVARSOPTION*)\n");
    const fs::path unit = dir.path() / TQuorPreCompile::kUnitFileName;
    const fs::path outside = dir.path() / "outside.txt";
    writeAll(outside, "not ours\n");
    // Left by a killed write of a process that no longer runs.
    fs::create_symlink(outside, unit.string() + ".~tmp.2147483647.0");
    TQuorPreCompile gen(dir.folder(), kOption, kBaseline);
    gen.Go();
    EXPECT_EQ(readAll(outside), "not ours\n");
    const std::string out = readAll(unit);
    EXPECT_EQ(out.substr(out.find('\n') + 1), "4\n");
    // The temporary name was removed after use, so no leftover remains beside the unit.
    EXPECT_TRUE(replacingTempFiles(unit.string()).empty());
}

// Names collect into one lower-cased set across calls, so "COST_A" and "cost_a" add nothing new.
// Tokens starting with a digit, such as 9_z and 1E5, are not names.
TEST(PreCompile, CollectIdentifiers) {
    TQuorPreCompile gen("", "", "");
    gen.CollectIdentifiers("Cost_A * 2 + x1 / 3.5e2");
    EXPECT_EQ(gen.identifiers(), (std::set<std::string>{"cost_a", "x1"}));
    gen.CollectIdentifiers("COST_A + cost_a");
    EXPECT_EQ(gen.identifiers(), (std::set<std::string>{"cost_a", "x1"}));
    gen.CollectIdentifiers("_Z9 + 9_z + b2 + 1E5");
    EXPECT_EQ(gen.identifiers(), (std::set<std::string>{"_z9", "b2", "cost_a", "x1"}));
}

TEST(PreCompile, StepNamesAreCleanedForComments) {
    struct Case {
        const char* name;
        const char* comment;
    };
    const std::vector<Case> cases = {
        {"plain_name", "plain_name"},
        {"ends with a backslash \\", "ends with a backslash /"},
        {"line\r\nbreak", "line  break"},
        {"close */ open /* here", "close * / open / * here"},
        {"tri?" "?/graph", "tri? ?/graph"},
        {"caf\xc3\xa9", "caf__"},
    };
    for (const auto& c : cases) EXPECT_EQ(TQuorPreCompile::cleanComment(c.name), c.comment) << c.name;
}

// Reads a C string literal's inside back, as a compiler would.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            EXPECT_NE(s[i], '"') << "unescaped quote in " << s;
            // Every byte outside printable ASCII must reach the output as an escape.
            EXPECT_TRUE(s[i] >= 0x20 && s[i] < 0x7F) << "raw byte in " << s;
            out += s[i];
            continue;
        }
        ++i;
        // Octal escapes are read as exactly three digits, so the generator must always write
        // three. For example, "\0121" is byte 10 followed by the character '1'.
        if (s[i] >= '0' && s[i] <= '7') {
            int v = 0;
            for (int k = 0; k < 3; ++k) v = v * 8 + (s[i + static_cast<std::size_t>(k)] - '0');
            out += static_cast<char>(v);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

TEST(PreCompile, PathsAreEscaped) {
    const std::vector<std::string> paths = {
        "C:\\Quor\\data\\Baseline_costing_inputs.xlsx",
        "/home/q\"uote/\"); system(\"x\"); //.xlsx",
        "/tmp/new\nline/tab\there/?" "?=/caf\xc3\xa9/1.xlsx",
        "/tmp/octal\0017/after",
    };
    for (const auto& p : paths) {
        const std::string lit = TQuorPreCompile::escapeStringLiteral(p);
        EXPECT_EQ(unescape(lit), p) << lit;
    }
    // Worked example: the backslash and quote are doubled with a backslash, and the newline before
    // '1' becomes the three-digit \012.
    EXPECT_EQ(TQuorPreCompile::escapeStringLiteral("a\\b\"c\n1"), "a\\\\b\\\"c\\0121");

    // Through Go, with a workbook in a folder whose name needs escaping.
    TempFolder dir;
    const fs::path wbDir = dir.path() / "we\"ird ?" "? caf\xc3\xa9";
    fs::create_directories(wbDir);
    fs::copy_file(kOption, wbDir / "o.xlsx");
    const std::string o = (wbDir / "o.xlsx").string();
    const std::string out = generate(dir, "x\n[(*WORKBOOKOPTION*)]\n", kBaseline, o);
    EXPECT_EQ(unescape(between(out, "[", "]")), o);
}


// Formula cells holding numbers: the formula is the text the cell shows (as
// the costing steps read it), and a number format that shows anything but
// the cell's own value is refused rather than compiled. The rows are the
// table FORMATTED of make_fixtures.py; the shown texts are worked out from
// each value and format by hand.
struct FormattedCase {
    const char* name;
    int column;         // the formula cell holding a value; 0 for none read
    const char* shown;  // its displayed text
    // True when shownValueProblem finds nothing wrong with the cell.
    bool accepted;
};
// The order must match the fixture's rows, since the test pairs them by index.
const std::vector<FormattedCase> kFormatted = {
    {"general_number", 5, "0.5", true},
    {"two_decimals_exact", 5, "2.00", true},
    {"two_decimals_rounded", 5, "1.01", false},
    {"date", 5, "5/11/2009", false},
    {"bracket_negative", 5, "(1.50)", false},
    {"percent", 5, "50%", false},
    {"grouping", 5, "1,234", false},
    {"truth_value", 8, "TRUE", false},
    {"negative_general", 5, "-2.25", true},
    {"hours_kept", 6, "3.0", true},
    {"hours_not_kept", 0, "", true},
    {"probability_rounded", 4, "0.3", false},
    {"third", 5, "0.333333333333333", true},
    {"large", 8, "1E20", true},
};

// Maps a sheet column to the formula it feeds: 4 probability, 5 total cost, 6 hours, 8 O&M.
std::string formulaOfColumn(const CompiledStepRow& r, int column) {
    switch (column) {
        case 4: return r.probability;
        case 5: return r.totalCost;
        case 6: return r.hours;
        case 8: return r.om;
        default: return "<no column>";
    }
}

TEST(PreCompileFormattedCells, ANumberMustShowItsOwnValue) {
    const auto rows = readCompiledStepRows(kFixtures + "fixture_formatted_steps.xlsx");
    ASSERT_EQ(rows.size(), kFormatted.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& c = kFormatted[k];
        const auto& r = rows[k];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.name, c.name);
        if (c.column == 0) {
            EXPECT_TRUE(r.valueCells.empty());
            EXPECT_EQ(r.hours, "");  // column 16 is not "Y": the hours cell is not read
            continue;
        }
        ASSERT_EQ(r.valueCells.size(), 1u);
        const auto& cell = r.valueCells[0];
        EXPECT_EQ(cell.column, c.column);
        EXPECT_EQ(cell.shown, c.shown);
        // The row's formula is the displayed text, not the stored number.
        EXPECT_EQ(formulaOfColumn(r, c.column), c.shown);  // the displayed text is the formula
        const std::string problem = shownValueProblem(cell);
        EXPECT_EQ(problem.empty(), c.accepted) << problem;
        if (!c.accepted) {
            // A refusal must quote the displayed text so the cell can be found.
            EXPECT_NE(problem.find(std::string(c.shown)), std::string::npos) << problem;
        }
    }
    // Text cells are formulas as they stand, whatever they look like.
    EXPECT_EQ(shownValueProblem({5, false, 1.005, "1.005"}), "");
    // Surrounding blanks and a trailing zero still show the value 0.1. A text differing by 1e-13,
    // or an empty text, is refused.
    EXPECT_EQ(shownValueProblem({5, false, 0.1, " 0.10 "}), "");
    EXPECT_NE(shownValueProblem({5, false, 0.1, "0.1000000000001"}), "");
    EXPECT_NE(shownValueProblem({5, false, 1, ""}), "");
}

// Of the rows that show other than their value, only the first (row 4) is reported, and the
// earlier unit stays untouched.
TEST(PreCompileFormattedCells, GeneratorRefusesAFormatThatChangesTheValue) {
    TempFolder dir;
    const fs::path unit = dir.path() / TQuorPreCompile::kUnitFileName;
    writeAll(unit, "earlier unit\n");
    writeAll(dir.path() / TQuorPreCompile::kTemplateFileName, kProbeTemplate);
    const std::string bad = kFixtures + "fixture_formatted_steps.xlsx";
    TQuorPreCompile gen(dir.folder(), kOption, bad);
    try {
        gen.Go();
        ADD_FAILURE() << "no refusal";
    } catch (const PreCompileError& e) {
        const std::string m = e.what();
        // The first such row: 1.005 formatted "0.00" in column 5 of row 4.
        EXPECT_NE(m.find("\"" + bad + "\", sheet \"Steps\", row 4, column 5 (total cost): "
                         "the cell holds the number 1.005 but shows \"1.01\""),
                  std::string::npos)
            << m;
    }
    EXPECT_EQ(readAll(unit), "earlier unit\n");
}

// Accepted numbers compile from their displayed text, so "2.00" gives 2.00L and "1E20" gives
// 1E20L. A negative number becomes a unary minus with its own space.
TEST(PreCompileFormattedCells, NumbersShowingTheirValueCompileAsShown) {
    TempFolder dir;
    const std::string out = generate(dir, kProbeTemplate, kBaseline, kFixtures + "fixture_formatted_ok_steps.xlsx");
    const std::string eval = between(out, "<eval-o>\n", "</eval-o>");
    for (const char* line : {
             "    cost[0] = static_cast<double>(0.5L);\n",
             "    cost[1] = static_cast<double>(2.00L);\n",
             "    cost[2] = static_cast<double>(- 2.25L);\n",
             "    hours[3] = static_cast<double>(3.0L);\n",
             "    cost[5] = static_cast<double>(0.333333333333333L);\n",
             "    om[6] = static_cast<double>(1E20L);\n",
         }) {
        EXPECT_NE(eval.find(line), std::string::npos) << line << eval;
    }
    // A step whose hours cell is not read gets no hours statement at all.
    EXPECT_EQ(eval.find("hours[4]"), std::string::npos) << eval;
    // The second count is 7, the number of steps in the formatted fixture used as the option book.
    EXPECT_NE(out.find("counts 19 7 19\n"), std::string::npos);
}

}  // namespace
}  // namespace quor
