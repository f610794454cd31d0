#include "common/run_log.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "common/quor_globals.h"
#include "platform/numtext.h"

namespace quor {

std::string TRunLog::StampText(const std::tm& when) {
    auto two = [](int v) {
        // Each field is shown in two digits; the year by its last two.
        v %= 100;
        if (v < 0) v += 100;
        return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
    };
    return two(when.tm_mon + 1) + "-" + two(when.tm_mday) + "-" + two(when.tm_year + 1900) + " " +
           two(when.tm_hour) + ":" + two(when.tm_min) + ":" + two(when.tm_sec);
}

void TRunLog::TimeText(std::string_view text) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    fLog.push_back(StampText(local) + "  " + std::string(text));
}

void TRunLog::Text(std::string_view text) { fLog.emplace_back(text); }

void TRunLog::Notice(std::string_view text) {
    // A copy: the listener may add lines of its own.
    const std::string line(text);
    fLog.push_back(line);
    if (OnNotice) OnNotice(line);
}

void TRunLog::Strings(const std::vector<std::string>& lines) {
    fLog.insert(fLog.end(), lines.begin(), lines.end());
}

namespace {

// The lines of the log as they go to its file. An entry holding line breaks
// (a message quoting a reader's text) becomes a line per part, so that
// every line of the file ends in CR LF however the entry's parts ended.
std::vector<std::string> fileLines(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    out.reserve(log.size());
    for (const std::string& entry : log) {
        if (entry.find_first_of("\r\n") == std::string::npos) {
            out.push_back(entry);
            continue;
        }
        std::vector<std::string> parts = splitLines(entry);
        if (parts.empty()) parts.emplace_back();
        for (std::string& part : parts) out.push_back(std::move(part));
    }
    return out;
}

}  // namespace

void TRunLog::WriteIt(const std::string& fileName) const {
    // Written whole beside the target and renamed over it: a failed or
    // killed write keeps the previous log, and a link in the target's place
    // is replaced rather than written through.
    ReplacingTextWriter w(fileName, TextEncoding::Ansi1252, Durability::Rerunnable);
    for (const std::string& line : fileLines(fLog)) w.writeLine(line);
    w.commit();
}

void TRunLog::WriteAfter(const std::string& fileName) const {
    if (!fileExists(fileName)) {
        WriteIt(fileName);
        return;
    }
    const std::vector<uint8_t> earlier = readFileBytes(fileName);
    // An earlier log cut off within its last line (or ended by hand without
    // a line break) still has what follows begin on a line of its own.
    std::string added = earlier.empty() || earlier.back() == '\n' || earlier.back() == '\r' ? "" : "\r\n";
    for (const std::string& line : fileLines(fLog)) added += encodeText(line, TextEncoding::Ansi1252) + "\r\n";
    const std::span<const uint8_t> parts[] = {
        earlier, {reinterpret_cast<const uint8_t*>(added.data()), added.size()}};
    replaceFileBytes(fileName, parts, Durability::Rerunnable);
}

void TRunLog::AddExtra(std::string_view tag, std::string_view html) {
    fExtras.push_back(std::string(tag) + "!" + std::string(html));
}

std::string TRunLog::GetExtra(std::string_view tag) const {
    for (const std::string& e : fExtras) {
        const size_t bang = e.find('!');
        const std::string_view key = bang == std::string::npos ? std::string_view{} : std::string_view(e).substr(0, bang);
        if (sameTextAscii(key, tag)) return bang == std::string::npos ? e : e.substr(bang + 1);
    }
    return "Unknown";
}

std::string TRunLog::HTMLLog() const {
    std::string s;
    for (const std::string& line : fLog) s += line + "<br>";
    return s;
}

namespace {

std::string listText(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& line : lines) s += line + "\r\n";
    return s;
}

}  // namespace

void TRunLog::SaveToStream(BinaryWriter& stream) const {
    WriteStreamString(stream, listText(fLog));
    WriteStreamString(stream, listText(fExtras));
}

void TRunLog::LoadFromStream(BinaryReader& stream) {
    std::string log = ReadStreamString(stream);
    std::string extras = ReadStreamString(stream);
    fLog = SplitLines(log);
    fExtras = SplitLines(extras);
}

std::vector<std::string> SplitLines(std::string_view text) { return splitLines(text); }

}  // namespace quor
