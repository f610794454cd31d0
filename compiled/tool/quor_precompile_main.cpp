// quor_precompile SOURCE_FOLDER BASELINE_WORKBOOK OPTION_WORKBOOK
// Writes SOURCE_FOLDER/quor_compiled_cost.cpp from the template in that folder
// and the "Steps" sheets of the two costing-logic workbooks. The new
// evaluators take effect at the next build.
#include <exception>
#include <iostream>

#include "compiled/quor_pre_compile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: quor_precompile SOURCE_FOLDER BASELINE_WORKBOOK OPTION_WORKBOOK\n"
                     "  writes SOURCE_FOLDER/" << quor::TQuorPreCompile::kUnitFileName << " from SOURCE_FOLDER/"
                  << quor::TQuorPreCompile::kTemplateFileName << " and the two workbooks\n";
        return 2;
    }
    try {
        quor::TQuorPreCompile gen(argv[1], argv[3], argv[2]);
        gen.Go();
    } catch (const std::exception& e) {
        std::cerr << "quor_precompile: " << e.what() << "\n";
        return 1;
    }
    std::cout << "done\n";
    return 0;
}
