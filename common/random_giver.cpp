#include "common/random_giver.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/message_sink.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/textio.h"

namespace quor {

TRandomGiver RandomGiver;
bool FixedDraws = false;
bool UseSystemRandom = true;

namespace {

std::string streamPath(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    std::string f = nativePath(folder);
    if (f.back() != '/') f += '/';
    return f + name;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string errnoText() { return std::strerror(errno); }

// Values are stored as little-endian IEEE doubles whatever the host order.
void readStream(const std::string& path, std::vector<double>& out) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) throw std::runtime_error("Cannot open random stream file \"" + path + "\": " + errnoText());
    std::vector<unsigned char> bytes(TRandomGiver::StreamBytes);
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    if (got != bytes.size()) {
        if (std::ferror(f.get()))
            throw std::runtime_error("Cannot read random stream file \"" + path + "\": " + errnoText());
        throw std::runtime_error("Random stream file \"" + path + "\" holds " + std::to_string(got) +
                                 " bytes; 8000000 expected");
    }
    out.resize(TRandomGiver::StreamLength);
    for (std::size_t i = 0; i < out.size(); ++i) {
        uint64_t u = 0;
        for (int b = 7; b >= 0; --b) u = (u << 8) | bytes[i * 8 + static_cast<std::size_t>(b)];
        out[i] = std::bit_cast<double>(u);
    }
}

// Written to a temporary file renamed over the target, so that a process
// killed while writing never leaves a short stream file under its name.
void writeStream(const std::string& path, const std::vector<double>& values) {
    std::vector<unsigned char> bytes(values.size() * 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        uint64_t u = std::bit_cast<uint64_t>(values[i]);
        for (int b = 0; b < 8; ++b) bytes[i * 8 + static_cast<std::size_t>(b)] = static_cast<unsigned char>(u >> (8 * b));
    }
    try {
        replaceFileBytes(path, bytes.data(), bytes.size());
    } catch (const FileError& e) {
        throw RandomStreamWriteError(e.what());
    }
}

// Why an existing pair cannot be read as it stands, or "" when it can: a
// file missing, not a plain file, or shorter than a stream.
std::string pairFault(const std::string& basePath, const std::string& scenPath) {
    for (const std::string* p : {&basePath, &scenPath}) {
        std::error_code ec;
        const auto status = std::filesystem::status(*p, ec);
        if (!std::filesystem::exists(status))
            return "random stream file \"" + *p + "\" is missing";
        if (!std::filesystem::is_regular_file(status))
            return "random stream file \"" + *p + "\" is not a file";
        const auto size = std::filesystem::file_size(*p, ec);
        if (!ec && size < TRandomGiver::StreamBytes)
            return "random stream file \"" + *p + "\" holds " + std::to_string(size) + " bytes; 8000000 expected";
    }
    return {};
}

}  // namespace

double TRandomGiver::storedB() {
    if (!StreamsLoaded() || fBIX < 1 || fBIX > StreamLength)
        throw std::logic_error("The stored random streams are not open");
    double u = fBase[static_cast<std::size_t>(fBIX) - 1];
    if (++fBIX > StreamLength) fBIX = 1;
    return u;
}

double TRandomGiver::storedS() {
    if (!StreamsLoaded() || fSIX < 1 || fSIX > StreamLength)
        throw std::logic_error("The stored random streams are not open");
    double u = fScen[static_cast<std::size_t>(fSIX) - 1];
    if (++fSIX > StreamLength) fSIX = 1;
    return u;
}

void TRandomGiver::resetIndexes() {
    fBIX = 1;
    fSIX = 1;
    fSC = 0;
    fBC = 0;
}

bool TRandomGiver::Open(const std::string& folder) {
    const std::string basePath = streamPath(folder, BaseFileName);
    const std::string scenPath = streamPath(folder, ScenFileName);
    std::error_code ec;
    if (!std::filesystem::exists(basePath, ec)) {
        const bool loneScen = std::filesystem::exists(scenPath, ec);
        MakeSaveOpen(folder);
        if (loneScen)
            fNotes.push_back("Random stream file \"" + scenPath + "\" was found without \"" + basePath +
                             "\": both were made again");
        return true;
    }
    // A pair cut short by a process killed while making it (or by a full
    // disk) is made again as a missing one is; only a pair that is whole
    // but cannot be read stops the start.
    if (const std::string fault = pairFault(basePath, scenPath); !fault.empty()) {
        const std::string note = "The " + fault + ": both random stream files were made again";
        MakeSaveOpen(folder);
        fNotes.push_back(note);
        return true;
    }
    std::vector<double> base, scen;
    readStream(basePath, base);
    readStream(scenPath, scen);
    fBase = std::move(base);
    fScen = std::move(scen);
    resetIndexes();
    return true;
}

void TRandomGiver::generate() {
    fBase.assign(StreamLength, 0.0);
    fScen.assign(StreamLength, 0.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(StreamLength); ++i) {
        fBase[i] = globalRandom();
        fScen[i] = globalRandom();
    }
}

void TRandomGiver::MakeSaveOpen(const std::string& folder) {
    generate();
    // Until the files are written and read back, the made streams serve.
    resetIndexes();
    const std::string basePath = streamPath(folder, BaseFileName);
    const std::string scenPath = streamPath(folder, ScenFileName);
    try {
        // "b2.rnd" last: a process killed between the two leaves the earlier
        // "b2.rnd", and when that was missing or short, as it is on a first
        // start, the next start makes both again.
        writeStream(scenPath, fScen);
        writeStream(basePath, fBase);
    } catch (const RandomStreamWriteError& e) {
        // A lone or short "b2.rnd" left from before would promise a pair
        // that is not there; without it the next start makes both anew.
        std::error_code ec;
        if (std::filesystem::is_regular_file(basePath, ec)) std::filesystem::remove(basePath, ec);
        if (std::filesystem::is_regular_file(scenPath, ec)) std::filesystem::remove(scenPath, ec);
        throw RandomStreamWriteError("Random stream files \"" + basePath + "\" and \"" + scenPath +
                                     "\" cannot be made: " + e.what());
    }
    std::vector<double> base, scen;
    readStream(streamPath(folder, BaseFileName), base);
    readStream(streamPath(folder, ScenFileName), scen);
    fBase = std::move(base);
    fScen = std::move(scen);
    resetIndexes();
}

void TRandomGiver::Clear() {
    fNotes.clear();
    std::vector<double>().swap(fBase);
    std::vector<double>().swap(fScen);
    fBIX = fSIX = fSC = fBC = 0;
}

int32_t DrawRoundedInt(int32_t Lo, int32_t Hi, bool IsBaseline) {
    if (FixedDraws) return Lo;
    double u = IsBaseline ? RandomGiver.GetB() : RandomGiver.GetS();
    long double v = static_cast<long double>(Lo) +
                    (static_cast<long double>(Hi) - static_cast<long double>(Lo)) * static_cast<long double>(u);
    // v lies between Lo and Hi, so it always fits; the check guards the rule
    // that no double reaches an integer unchecked.
    auto r = roundToInt32(v);
    if (!r) throw std::logic_error("DrawRoundedInt: result out of range");
    return *r;
}

void randomGiverStartUp(const std::string& folder) {
    FixedDraws = false;
    UseSystemRandom = true;
    RandomGiver.Clear();
    try {
        RandomGiver.Open(folder);
    } catch (const RandomStreamWriteError& e) {
        // The stored streams are never drawn from while UseSystemRandom is
        // set, so a read-only folder must not stop the program.
        showMessage(std::string(e.what()) + "; going on with the random streams in memory only",
                    MessageKind::Warning);
    }
}

void randomGiverShutDown() { RandomGiver.Clear(); }

}  // namespace quor
