#pragma once
// Writes .xls workbooks for the workbook-reading benchmark and the memory
// tests: a compound file holding one BIFF8 workbook stream, written as it
// is made (a whole sheet of numbers is a 100 MB file, never held), and a
// sheet of `rows` rows of `cols` numbers in MULRK records after the sheet's
// DIMENSIONS, as spreadsheet programs write a sheet of numbers. The value
// of any cell is given by generatedXlsNumber, not by reading the file.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace quor::testgen {

// Whole numbers below 2^29, so that each is an RK value of its own.
inline double generatedXlsNumber(int row, int col) { return row * 1000.0 + col; }

inline void putLe16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void putLe32(std::string& s, uint32_t v) {
    putLe16(s, v & 0xFFFF);
    putLe16(s, v >> 16);
}

// Appends a BIFF record: type, length, data.
inline void appendBiffRecord(std::string& s, uint32_t type, const std::string& data) {
    putLe16(s, type);
    putLe16(s, static_cast<uint32_t>(data.size()));
    s += data;
}

// The data of a BIFF8 BOF record of a workbook's globals (5) or a sheet (0x10).
inline std::string biff8Bof(uint32_t kind) {
    std::string d;
    putLe16(d, 0x0600);
    putLe16(d, kind);
    putLe16(d, 0x0DBB);
    putLe16(d, 0x07CC);
    putLe32(d, 0x41);
    putLe32(d, 0x06);
    return d;
}

// Writes a version 4 compound file (4096-byte sectors) whose root holds one
// stream, "Workbook", of `size` bytes: `fill(out)` writes them, exactly.
// The stream is at least 4096 bytes (smaller ones live in the mini stream)
// and its allocation table fits the header's 109 entries (up to 450 MB).
template <class Fill>
void writeCompoundFile(const std::string& path, uint64_t size, Fill fill) {
    constexpr uint32_t kSector = 4096, kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFat = 0xFFFFFFFD;
    if (size < kSector) throw std::invalid_argument("a workbook stream of fewer than 4096 bytes");
    const uint64_t streamSectors = (size + kSector - 1) / kSector;
    uint32_t fatSectors = 1;
    while (uint64_t{fatSectors} * (kSector / 4) < fatSectors + 1 + streamSectors) ++fatSectors;
    if (fatSectors > 109) throw std::invalid_argument("a workbook stream too large for the header's table");
    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0');
    putLe16(header, 0x3E);
    putLe16(header, 4);
    putLe16(header, 0xFFFE);
    putLe16(header, 12);
    putLe16(header, 6);
    header += std::string(6, '\0');
    // Directory sectors, FAT sectors, first directory sector, transaction,
    // mini stream cutoff, mini FAT start and count, DIFAT start and count.
    for (uint32_t v : {1u, fatSectors, fatSectors, 0u, kSector, kEnd, 0u, kEnd, 0u}) putLe32(header, v);
    for (uint32_t i = 0; i < 109; ++i) putLe32(header, i < fatSectors ? i : kFree);
    header.resize(kSector, '\0');
    std::string fat;
    for (uint32_t i = 0; i < fatSectors; ++i) putLe32(fat, kFat);
    putLe32(fat, kEnd);  // the directory
    for (uint64_t i = 0; i < streamSectors; ++i)
        putLe32(fat, i + 1 < streamSectors ? static_cast<uint32_t>(fatSectors + 2 + i) : kEnd);
    fat.resize(size_t{fatSectors} * kSector, '\xFF');
    auto entry = [&](const std::string& name, uint32_t type, uint32_t child, uint32_t start, uint32_t bytes) {
        std::string e;
        for (char c : name) putLe16(e, static_cast<unsigned char>(c));
        e.resize(64, '\0');
        putLe16(e, static_cast<uint32_t>(2 * (name.size() + 1)));
        e += static_cast<char>(type);
        e += '\1';
        putLe32(e, kFree);
        putLe32(e, kFree);
        putLe32(e, child);
        e.resize(116, '\0');
        putLe32(e, start);
        putLe32(e, bytes);
        putLe32(e, 0);
        return e;
    };
    std::string dir = entry("Root Entry", 5, 1, kEnd, 0) +
                      entry("Workbook", 2, kFree, fatSectors + 1, static_cast<uint32_t>(size));
    dir.resize(kSector, '\0');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header << fat << dir;
    const auto start = out.tellp();
    fill(out);
    if (static_cast<uint64_t>(out.tellp() - start) != size) throw std::logic_error("the stream's size is not as stated");
    out << std::string(static_cast<size_t>(streamSectors * kSector - size), '\0');
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// Writes a BIFF8 workbook of one worksheet, "Data": `rows` rows (at most
// 65,536) of `cols` numbers (at most 256), each row one MULRK record, after
// a DIMENSIONS record stating them.
inline void writeLargeXls(const std::string& path, int rows, int cols) {
    if (rows < 1 || rows > 65536 || cols < 1 || cols > 256) throw std::invalid_argument("no .xls sheet of that size");
    std::string globals;
    appendBiffRecord(globals, 0x0809, biff8Bof(0x0005));
    const size_t boundAt = globals.size();
    std::string bound;
    putLe32(bound, 0);  // the sheet's offset, set below
    bound += std::string("\0\0\4\0", 4) + "Data";
    appendBiffRecord(globals, 0x0085, bound);
    appendBiffRecord(globals, 0x000A, "");
    const uint32_t sheetAt = static_cast<uint32_t>(globals.size());
    for (int i = 0; i < 4; ++i) globals[boundAt + 4 + i] = static_cast<char>((sheetAt >> (8 * i)) & 0xFF);

    std::string head;
    appendBiffRecord(head, 0x0809, biff8Bof(0x0010));
    std::string dims;
    putLe32(dims, 0);
    putLe32(dims, static_cast<uint32_t>(rows));
    putLe16(dims, 0);
    putLe16(dims, static_cast<uint32_t>(cols));
    putLe16(dims, 0);
    appendBiffRecord(head, 0x0200, dims);
    const uint64_t rowBytes = 4 + 4 + 6 * uint64_t(cols) + 2;
    std::string tail;
    appendBiffRecord(tail, 0x000A, "");
    const uint64_t used = globals.size() + head.size() + rows * rowBytes + tail.size();
    const uint64_t size = std::max<uint64_t>(used, 4096);  // zeros after the last EOF are never read
    writeCompoundFile(path, size, [&](std::ostream& out) {
        out << globals << head;
        std::string rec;
        for (int r = 1; r <= rows; ++r) {
            rec.clear();
            std::string d;
            putLe16(d, static_cast<uint32_t>(r - 1));
            putLe16(d, 0);
            for (int c = 1; c <= cols; ++c) {
                putLe16(d, 15);  // the style: the default cell style
                // An RK holding a whole number: the number shifted by 2, flag 2.
                putLe32(d, (static_cast<uint32_t>(generatedXlsNumber(r, c)) << 2) | 2);
            }
            putLe16(d, static_cast<uint32_t>(cols - 1));
            appendBiffRecord(rec, 0x00BD, d);
            out << rec;
        }
        out << tail << std::string(static_cast<size_t>(size - used), '\0');
    });
}

}  // namespace quor::testgen
