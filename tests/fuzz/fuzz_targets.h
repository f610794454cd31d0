#pragma once
// What the fuzzers feed the readers, shared by the libFuzzer harnesses
// (harness/) and by the ordinary test that replays every saved finding
// (regressions/<target>/) in the normal builds.
//
// A target reads arbitrary bytes through one reader's public entry points.
// It returns normally when the reader accepted the bytes or refused them
// with the error its interface promises; any other exception escaping it,
// a crash, a hang or a huge allocation is a fault. A broken promise that is
// no crash (an error that does not name the file, a value that changes when
// a file is written back) throws FuzzFault.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quor::fuzz {

class FuzzFault : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct Target {
    const char* name;  // also the harness name (fuzz_<name>) and regressions/<name>/
    void (*run)(const uint8_t* data, size_t size);
};

const std::vector<Target>& targets();
// The target of that name; throws std::invalid_argument when there is none.
const Target& target(const std::string& name);

// Separator of the parts of an "xlsx_parts" input: each part is a name
// line followed by its content; the parts are packed as a stored zip.
inline constexpr const char* PartSeparator = "\n@@@ ";

}  // namespace quor::fuzz
