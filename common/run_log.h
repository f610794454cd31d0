#pragma once
// The log of one run: text lines added while a run is built and executed,
// written as a text file when it ends, and a list of tagged extras.
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textio.h"

namespace quor {

class TRunLog {
public:
    TRunLog() = default;

    // Adds "mm-dd-yy hh:mm:ss", two blanks and the text, stamped with the
    // current local date and time.
    void TimeText(std::string_view text);
    // Adds the text as one line.
    void Text(std::string_view text);
    // Adds each line of the list in order.
    void Strings(const std::vector<std::string>& lines);
    // Adds the text as one line and hands it to OnNotice when one is set: a
    // fault the run passes over, which whoever watches the run should see as
    // it happens rather than only in the log at the end.
    void Notice(std::string_view text);
    // Where Notice's lines also go (none: only into the log); called in the
    // thread that adds the line.
    std::function<void(const std::string&)> OnNotice;

    // Writes one line per entry (an entry holding line breaks gives one per
    // part), each ended by CR LF, in the Windows-1252 code page, to a temporary file that then replaces the file (a link
    // there is replaced, not followed). Throws FileError naming the file
    // when it cannot be written; the lines stay in the log and an earlier
    // file of that name stays as it was.
    void WriteIt(const std::string& fileName) const;
    // The same, after what the file already holds (kept byte for byte, and
    // followed by a line break when it ends without one): for a run refused
    // or failed before it starts, whose name may be that of an earlier run
    // whose outputs, and so its log, still stand.
    void WriteAfter(const std::string& fileName) const;

    // Adds tag + "!" + html to the extras.
    void AddExtra(std::string_view tag, std::string_view html);
    // The text after the first "!" of the first extra whose tag equals the
    // given one without regard to ASCII case; "Unknown" when none does.
    std::string GetExtra(std::string_view tag) const;
    // Every log line followed by "<br>".
    std::string HTMLLog() const;

    // The log's text, then the extras' text, each as a stream string (a
    // list's text is its lines each followed by CR LF).
    void SaveToStream(BinaryWriter& stream) const;
    // Replaces the lines and then the extras with two stream strings split
    // at line breaks. Throws FileError when the stream ends early; then
    // nothing is replaced.
    void LoadFromStream(BinaryReader& stream);

    const std::vector<std::string>& Lines() const { return fLog; }
    const std::vector<std::string>& Extras() const { return fExtras; }
    size_t Count() const { return fLog.size(); }
    void Clear() { fLog.clear(); }

    // "mm-dd-yy hh:mm:ss" of a broken-down local time.
    static std::string StampText(const std::tm& when);

private:
    std::vector<std::string> fLog;
    std::vector<std::string> fExtras;
};

// Splits a text into lines at CR LF, CR or LF; a final line break adds no
// empty line; "" gives no line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace quor
