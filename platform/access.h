#pragma once
// Tables of Access databases (.accdb, .mdb), read row by row through the
// dataset interface the variable readers use, and an in-memory table with
// the same interface for tests and generated data.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quor {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A forward-only cursor over one table. A field is addressed by its name,
// compared without regard to ASCII case. An empty (NULL) cell reads as ""
// or 0. A missing field throws DatabaseError naming the field and table, and
// so does reading a field when no row is current (eof).
//
// Text of the Access column types: Double and Single give the fewest digits
// that read back to the same value, plain from 0.0001 up to below 1E15 and
// else in "E" form ("0.1", "-25000000000", "1E-300", "1E15"; "INF", "NAN"),
// while fieldDouble returns the stored value exactly; integers give
// their decimal digits; Currency and Decimal give their exact decimal text
// without trailing zeros ("1995.5"); Yes/No gives "1" or "0" (a NULL Yes/No
// is "0"); Date/Time gives "YYYY-MM-DD HH:MM:SS" for years 100 to 9999 (a
// date outside them gives its day count as number text), and
// fieldDouble gives its stored day count (days since 1899-12-30, the time
// as fraction); Text and Memo give their UTF-8 text, a NULL and an empty
// string alike ""; Binary gives its bytes; OLE objects read as "".
class Dataset {
public:
    virtual ~Dataset() = default;
    virtual void first() = 0;
    virtual bool eof() const = 0;
    virtual void next() = 0;
    virtual std::string fieldText(const std::string& field) const = 0;
    // An empty cell reads as 0; a real is truncated toward zero. Text that
    // is no number, or a value int64 cannot hold, throws DatabaseError naming
    // the table, the row (from 1) and the field.
    virtual int64_t fieldInt(const std::string& field) const = 0;
    // An empty cell reads as 0; text that is no number throws DatabaseError
    // naming the table, the row (from 1) and the field.
    virtual double fieldDouble(const std::string& field) const = 0;
    virtual bool hasField(const std::string& field) const = 0;
    virtual std::vector<std::string> fieldNames() const = 0;
    virtual const std::string& tableName() const = 0;
};

// Limits on reading an Access file. The Access library trusts the file, so
// it reads each database in a separate process (this program, started again
// in a reading mode before main() runs): a damaged file that makes it crash,
// loop or take memory without end gives a DatabaseError naming the file.
// The reader is ended when it works kAccessReadCpuSeconds of processor time
// without sending anything (a sound file gives its catalog or the next rows
// within milliseconds), when it sends nothing at all for
// kAccessReadWallSeconds (a loaded machine may hold a process up for
// seconds, so this one is generous), or when it takes more than
// kAccessReadMemoryBytes. Its warnings are not shown unless the environment
// variable QUOR_ACCESS_MESSAGES is set.
//
// All the reading processes of one opened database together may work
// kAccessDatabaseCpuSeconds of processor time: a damaged file could
// otherwise cost the per-process limit once for every table it names.
// Past it, the request under way and every later one end in a
// DatabaseError naming the file. A sound variable database takes a
// fraction of a second (three reading processes of about a tenth of a
// second each, nearly all of it the process start).
constexpr int kAccessReadCpuSeconds = 5;
constexpr int kAccessDatabaseCpuSeconds = 5;
constexpr int kAccessReadWallSeconds = 60;
constexpr uint64_t kAccessReadMemoryBytes = uint64_t{2} << 30;

// How a reading process is told apart from the program itself: it is
// started with this as its first argument, its reply pipe as descriptor 3
// and the asking process's id in its environment, and only the asking side
// gives all three. A process started with this argument never runs main():
// it reads and ends, or, when the process that asked is gone (or it was not
// started as a reader at all), it ends at once with
// kAccessReaderOrphanStatus, having opened and written nothing. Any other
// process drops the reader's variables it may have inherited before main(),
// so they reach neither the program nor anything it starts.
constexpr const char* kAccessReaderArgument = "--quor-access-reader-7c1e94d2";
constexpr int kAccessReaderOrphanStatus = 4;

// A reading process runs in a process group of its own, so that a signal
// sent to the program's group (^C or a hang-up at a terminal, kill -TERM
// -PGID) reaches the program alone: the program decides whether to stop,
// and a read under way finishes. The reader still ends with the program
// (it has the kernel kill it when its parent ends) and when the waiting
// side kills it. A reader killed by SIGINT, SIGTERM or SIGHUP (sent to it
// by its id) gives a DatabaseError saying its reading process was stopped
// by that signal; one ended by any other signal has met a fault in the
// Access library, and its file is called damaged. With QUOR_ACCESS_MESSAGES
// set and a terminal on standard error, the reader writes to it from a
// background group: after "stty tostop" the terminal stops it, until it is
// ended for giving no answer.
//
// For tests: when an observer is set, it is called in the asking process
// with the id of each reading process as soon as that has started (in its
// own process group, running this program), before anything of its reply
// is read. It may stop, signal and continue the reader, but not wait for
// its end. nullptr (the default) calls nothing.
using AccessReaderObserver = void (*)(int pid);
void setAccessReaderObserver(AccessReaderObserver observer);

// An Access database opened by its path (never a connection string): the
// file named is the only file read. open reads the table names and
// openTable reads the whole table into memory, each in a reading process
// of its own (see above), so datasets stay valid after the database object
// is gone.
class AccessDatabase {
public:
    // Throws DatabaseError naming the file when it is missing or not Access.
    static std::unique_ptr<AccessDatabase> open(const std::string& path);
    // The same with another budget of processor time for all its reading
    // processes together, in seconds.
    static std::unique_ptr<AccessDatabase> open(const std::string& path, double cpuBudgetSeconds);
    virtual ~AccessDatabase() = default;
    virtual std::vector<std::string> tableNames() const = 0;
    // Reads the named table (name compared without regard to ASCII case).
    // Throws DatabaseError naming the table and file when it is absent.
    virtual std::unique_ptr<Dataset> openTable(const std::string& table) const = 0;
    const std::string& path() const { return path_; }

protected:
    explicit AccessDatabase(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// A table held in memory: columns named once, rows of texts (nullopt-free:
// an empty string stands for NULL).
class MemoryDataset : public Dataset {
public:
    // Throws DatabaseError when two column names differ only in ASCII case.
    MemoryDataset(std::string tableName, std::vector<std::string> columns);
    void addRow(std::vector<std::string> cells);  // throws on a wrong cell count

    void first() override;
    bool eof() const override;
    void next() override;
    std::string fieldText(const std::string& field) const override;
    int64_t fieldInt(const std::string& field) const override;
    double fieldDouble(const std::string& field) const override;
    bool hasField(const std::string& field) const override;
    std::vector<std::string> fieldNames() const override;
    const std::string& tableName() const override { return table_; }
    size_t rowCount() const { return rows_.size(); }

private:
    size_t column(const std::string& field) const;
    std::string table_;
    std::vector<std::string> columns_;
    std::vector<std::vector<std::string>> rows_;
    size_t pos_ = 0;
};

}  // namespace quor
