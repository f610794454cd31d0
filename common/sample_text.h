#pragma once
// Reading the comma-separated sample texts line by line (the sample
// builder's own baseline sample and saved-bins files, the cloner's source
// samples): UTF-8 unless a byte-order mark says otherwise, split at commas
// only (no quoting: the sample writers never quote).
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// A sample text that cannot be read or does not hold what its reader needs.
// The message names the file and the line; Line() is 0 when the file itself
// could not be opened.
class ESampleFileError : public std::runtime_error {
public:
    ESampleFileError(const std::string& what, std::string fileName, int64_t line)
        : std::runtime_error(what), fFileName(std::move(fileName)), fLine(line) {}
    const std::string& FileName() const { return fFileName; }
    int64_t Line() const { return fLine; }

private:
    std::string fFileName;
    int64_t fLine;
};

// Fields of one line split at every comma; "" gives one empty field.
std::vector<std::string> splitAtCommas(std::string_view line);
void splitAtCommas(std::string_view line, std::vector<std::string>& fields);

// Appends a Double as the samples write it: formatGeneral's text, found
// directly for whole numbers and for magnitudes written without exponent.
void appendSampleNumber(std::string& out, double v);

// Streams the lines of a text file. UTF-8 (a mark is skipped) is read as it
// comes; a file with a UTF-16 mark is decoded whole, as such files are small.
// Lines end with CR LF, LF or CR.
class TSampleLineReader {
public:
    // Throws ESampleFileError naming the file when it cannot be opened.
    explicit TSampleLineReader(const std::string& path);
    // The next line without its end; false at the end of the file. Throws
    // ESampleFileError naming the file and the last line read when the file
    // cannot be read on.
    bool next(std::string& line);
    // Number of the line last returned (the first is 1).
    int64_t lineNumber() const { return line_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::ifstream in_;
    bool decoded_ = false;  // the whole text sits in text_
    std::string text_;
    size_t pos_ = 0;
    int64_t line_ = 0;
};

}  // namespace quor
