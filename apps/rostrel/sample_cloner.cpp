/*
 * Runs one Make Sample from the window's eight entries. CheckClonePaths must pass before anything
 * is read. The baseline databases are compared, then the option databases, and both passes add to
 * the same difference and new-variable lists. The baseline sample is then copied before the option
 * sample, because the option copy reads the records the baseline copy saves. Both writers are
 * committed only after both samples are written, so an exception from either copy leaves no new
 * sample in place.
 */
#include "apps/rostrel/sample_cloner.h"

#include <utility>
#include <vector>

#include "apps/rostrel/sample_copy.h"
#include "common/cost_vars.h"
#include "common/random_giver.h"
#include "platform/paths.h"
#include "platform/random.h"

namespace quor {

// The new name is joined as given to the folder part of the source path; it is not checked for
// separators of its own.
std::string NewSamplePath(const std::string& sourceSample, const std::string& newName) {
    return extractFilePath(nativePath(sourceSample)) + nativePath(newName);
}

void CheckClonePaths(const TClonePaths& p) {
    // Each field is paired with the label the window shows, so an error names the entry the user
    // must fill in.
    const std::vector<std::pair<const char*, const std::string*>> entries = {
        {"Source Sample (Baseline)", &p.BaselineSource},
        {"Source Baseline Database", &p.SourceBaselineDatabase},
        {"New Baseline Database", &p.NewBaselineDatabase},
        {"New Baseline Sample", &p.NewBaselineSample},
        {"Source Sample (Option)", &p.OptionSource},
        {"Source Option Database", &p.SourceOptionDatabase},
        {"New Option Database", &p.NewOptionDatabase},
        {"New Option Sample", &p.NewOptionSample}};
    // The first empty entry in this order is the one reported, and the sameFile checks below never
    // see an empty path.
    for (const auto& [field, value] : entries)
        if (value->empty()) throw ECloneSetupError(std::string("No file given in \"") + field + "\"");

    // Every file the run reads, which a new sample must not replace.
    std::vector<std::pair<std::string, std::string>> inputs = {
        {"Source Sample (Baseline)", nativePath(p.BaselineSource)},
        {"Source Sample (Option)", nativePath(p.OptionSource)}};
    // Each of the four databases is listed twice, as given and with its extension changed to
    // ".xlsm". Together with the two source samples that makes ten inputs, and the new databases
    // count because the run reads them.
    for (const auto& [field, db] : {std::pair<const char*, const std::string*>{"Source Baseline Database",
                                                                               &p.SourceBaselineDatabase},
                                    {"New Baseline Database", &p.NewBaselineDatabase},
                                    {"Source Option Database", &p.SourceOptionDatabase},
                                    {"New Option Database", &p.NewOptionDatabase}}) {
        inputs.emplace_back(field, nativePath(*db));
        inputs.emplace_back(std::string("the \".xlsm\" companion of ") + field, changeFileExt(nativePath(*db), ".xlsm"));
    }

    // These targets are built the same way MakeSample builds them, so the check tests the exact
    // paths that will be written.
    const std::string newBaseline = NewSamplePath(p.BaselineSource, p.NewBaselineSample);
    const std::string newOption = NewSamplePath(p.OptionSource, p.NewOptionSample);
    for (const auto& [field, target] : {std::pair<const char*, const std::string*>{"New Baseline Sample", &newBaseline},
                                        {"New Option Sample", &newOption}}) {
        for (const auto& [inputField, input] : inputs)
            if (sameFile(*target, input))
                throw ECloneSetupError(std::string("\"") + field + "\" names the same file as \"" + inputField +
                                       "\" (" + *target + "): the new sample would replace it; choose another name");
    }
    // Two different names pass even when both source samples share a folder. The same name fails
    // when the two sources are in one folder.
    if (sameFile(newBaseline, newOption))
        throw ECloneSetupError("\"New Baseline Sample\" and \"New Option Sample\" name the same file (" + newBaseline +
                               "); choose two names");
}

void MakeSample(const TClonePaths& paths, const TMemoLines& memo) {
    CheckClonePaths(paths);
    // The same inputs give the same files: every run starts the generator
    // from the same seed, as the sample builder does.
    setGlobalRandSeed(1);
    RandomGiver.fBC = 0;
    RandomGiver.fSC = 0;

    // baselineSameNames holds the five fixed names and is lent to both copies; the other three
    // lists are filled by the comparisons.
    TStringList baselineSameNames, slBaselineSame, slDiffVariables, slNewVariables;
    for (TStringList* l : {&baselineSameNames, &slBaselineSame, &slDiffVariables, &slNewVariables})
        MakeIdentifierList(*l);
    for (const char* name : BaselineSameVariableNames) baselineSameNames.Add(name);

    memo("Baseline");
    TComparedDatabases baseline = LoadAndCompareDatabases(true, paths.SourceBaselineDatabase,
                                                          paths.NewBaselineDatabase, slDiffVariables,
                                                          slBaselineSame, memo);
    FindNewVariables(*baseline.SourceVars, *baseline.NewVars, slNewVariables, memo);
    // The baseline copy sees only the baseline pass's findings; the option
    // pass adds its own to the shared lists before any sample is written.
    TStringList baselineDiff, baselineNew;
    // These copies are taken before the option pass appends to the shared lists. Without them the
    // baseline copy would also redraw variables that differ only between the option databases.
    MakeIdentifierList(baselineDiff);
    MakeIdentifierList(baselineNew);
    baselineDiff.AddStrings(slDiffVariables);
    baselineNew.AddStrings(slNewVariables);

    memo("Option");
    // The same slDiffVariables and slBaselineSame are passed again, so the option findings are
    // added to the baseline ones.
    TComparedDatabases option = LoadAndCompareDatabases(false, paths.SourceOptionDatabase, paths.NewOptionDatabase,
                                                        slDiffVariables, slBaselineSame, memo);
    FindNewVariables(*option.SourceVars, *option.NewVars, slNewVariables, memo);

    // The copies keep pointers to this function's locals. That is sound only because both
    // writeSample calls finish before MakeSample returns.
    auto wire = [&](TSampleCopyBase& copy, const std::string& source, const std::string& newName,
                    const TStringList& diff, const TStringList& fresh, const TComparedDatabases& sets) {
        copy.Filename = nativePath(source);
        copy.NewSample = NewSamplePath(source, newName);
        copy.slBaselineSameVariables = &baselineSameNames;
        copy.slDiffVariables = &diff;
        copy.slNewVariables = &fresh;
        copy.SourceCostVars = sets.SourceVars.get();
        copy.NewCostVars = sets.NewVars.get();
    };
    TSourceSample sourceSample;
    wire(sourceSample, paths.BaselineSource, paths.NewBaselineSample, baselineDiff, baselineNew, baseline);
    // The writer is not committed yet and holds the sample in its temporary file.
    std::unique_ptr<ReplacingTextWriter> newBaseline = sourceSample.writeSample();

    TOptionSample optionSample;
    wire(optionSample, paths.OptionSource, paths.NewOptionSample, slDiffVariables, slNewVariables, option);
    // This dictionary is filled by the baseline writeSample above, so the baseline copy must be
    // written before the option copy.
    optionSample.dctBaselineSavedValues = &sourceSample.dctBaselineSavedValues;
    std::unique_ptr<ReplacingTextWriter> newOption = optionSample.writeSample();

    // Both commits run only after both writeSample calls have returned without throwing.
    newBaseline->commit();
    newOption->commit();
}

}  // namespace quor
