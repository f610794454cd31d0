#pragma once
// Writes a large plain .xlsx for the workbook-reading benchmark and the
// large-sheet test: `rows` rows of `cols` columns; column 1 holds a shared
// text, column 2 a Boolean, the other columns numbers. The expected content
// of any cell is given by the functions below, not by reading the file.
#include <zip.h>

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quor::testgen {

inline std::string generatedText(int row) { return "system " + std::to_string(row % 997); }
inline bool generatedBoolean(int row) { return row % 3 == 0; }
inline double generatedNumber(int row, int col) { return row * 0.25 + col * 1000.0 + (col % 7) * 1e-3; }

inline std::string columnLetters(int col) {
    std::string s;
    for (int c = col; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

// Writes the parts (contents, under the names of the same position) as one
// zip package; the strings must stay alive until it returns.
// The package's relationships: its main part is "xl/workbook.xml".
inline const char* const kPackageRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

inline void writeZipPackage(const std::string& path, const std::vector<std::string>& names,
                            const std::vector<std::string>& parts) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("cannot create " + path);
    for (size_t i = 0; i < parts.size(); ++i) {
        zip_source_t* src = zip_source_buffer(z, parts[i].data(), parts[i].size(), 0);
        if (!src || zip_file_add(z, names[i].c_str(), src, ZIP_FL_OVERWRITE) < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            throw std::runtime_error("cannot write " + path);
        }
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw std::runtime_error("cannot write " + path);
    }
}

// Writes a workbook of one sheet: the sheet's XML and, when not empty, the
// shared strings' XML, with the package parts that bind them.
inline void writeOneSheetXlsx(const std::string& path, const std::string& sheetName, std::string sheetXml,
                              std::string sharedStringsXml = {}) {
    const bool shared = !sharedStringsXml.empty();
    std::vector<std::string> parts;  // must outlive zip_close
    std::vector<std::string> names;
    parts.push_back(
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" "
                    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    "<Override PartName=\"/xl/workbook.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>") +
        (shared ? "<Override PartName=\"/xl/sharedStrings.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                : "") +
        "</Types>");
    names.push_back("[Content_Types].xml");
    parts.push_back(kPackageRelationships);
    names.push_back("_rels/.rels");
    parts.push_back(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"" +
        sheetName + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    names.push_back("xl/workbook.xml");
    parts.push_back(
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                    "Target=\"worksheets/sheet1.xml\"/>") +
        (shared ? "<Relationship Id=\"rId2\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                  "Target=\"sharedStrings.xml\"/>"
                : "") +
        "</Relationships>");
    names.push_back("xl/_rels/workbook.xml.rels");
    if (shared) {
        parts.push_back(std::move(sharedStringsXml));
        names.push_back("xl/sharedStrings.xml");
    }
    parts.push_back(std::move(sheetXml));
    names.push_back("xl/worksheets/sheet1.xml");
    writeZipPackage(path, names, parts);
}

inline void writeLargeXlsx(const std::string& path, int rows, int cols) {
    // Shared strings: text i is generatedText(i) for i < 997.
    std::string sst =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (int i = 0; i < 997; ++i) sst += "<si><t>" + generatedText(i) + "</t></si>";
    sst += "</sst>";

    std::vector<std::string> letters;
    for (int c = 1; c <= cols; ++c) letters.push_back(columnLetters(c));
    std::string sheet;
    sheet.reserve(static_cast<size_t>(rows) * static_cast<size_t>(cols) * 36);
    sheet +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    char num[64];
    for (int r = 1; r <= rows; ++r) {
        const std::string rs = std::to_string(r);
        sheet += "<row r=\"" + rs + "\">";
        for (int c = 1; c <= cols; ++c) {
            sheet += "<c r=\"" + letters[static_cast<size_t>(c) - 1] + rs + "\"";
            if (c == 1) {
                sheet += " t=\"s\"><v>" + std::to_string(r % 997) + "</v></c>";
            } else if (c == 2) {
                sheet += std::string(" t=\"b\"><v>") + (generatedBoolean(r) ? "1" : "0") + "</v></c>";
            } else {
                auto res = std::to_chars(num, num + sizeof num, generatedNumber(r, c));
                sheet += "><v>";
                sheet.append(num, res.ptr);
                sheet += "</v></c>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    writeOneSheetXlsx(path, "Data", std::move(sheet), std::move(sst));
}

// Writes a workbook of `sheets` sheets, for the many-sheets benchmark and
// test. Sheet k (1 to `sheets`) is named "Sheet k" and refers to the
// relationship "rId<sheets + 1 - k>"; the relationships are listed in the
// other order, so no sheet finds its own where a walk in step would. Every
// tenth sheet's id is listed twice, first with the target
// "worksheets/wrong.xml": the last relationship of an id counts. With
// `withParts`, the part of sheet k ("worksheets/s<k>.xml") holds k in A1,
// and the wrong part -1; without, only the workbook and its relationships
// are written (opening reads no sheet). A last sheet "Orphan" names an id
// no relationship has.
inline void writeManySheetsXlsx(const std::string& path, int sheets, bool withParts) {
    std::vector<std::string> parts;  // must outlive zip_close
    std::vector<std::string> names;
    parts.push_back(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    names.push_back("[Content_Types].xml");
    parts.push_back(kPackageRelationships);
    names.push_back("_rels/.rels");
    std::string wb =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    for (int k = 1; k <= sheets; ++k)
        wb += "<sheet name=\"Sheet " + std::to_string(k) + "\" sheetId=\"" + std::to_string(k) + "\" r:id=\"rId" +
              std::to_string(sheets + 1 - k) + "\"/>";
    wb += "<sheet name=\"Orphan\" sheetId=\"" + std::to_string(sheets + 1) + "\" r:id=\"rIdNone\"/></sheets></workbook>";
    parts.push_back(std::move(wb));
    names.push_back("xl/workbook.xml");
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int k = sheets; k >= 1; --k) {
        const std::string id = "rId" + std::to_string(sheets + 1 - k);
        if (k % 10 == 0)
            rels += "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"worksheets/wrong.xml\"/>";
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"worksheets/s" + std::to_string(k) +
                ".xml\"/>";
    }
    rels += "</Relationships>";
    parts.push_back(std::move(rels));
    names.push_back("xl/_rels/workbook.xml.rels");
    if (withParts) {
        auto sheetHolding = [](int value) {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                   "<row r=\"1\"><c r=\"A1\"><v>" +
                   std::to_string(value) + "</v></c></row></sheetData></worksheet>";
        };
        for (int k = 1; k <= sheets; ++k) {
            parts.push_back(sheetHolding(k));
            names.push_back("xl/worksheets/s" + std::to_string(k) + ".xml");
        }
        parts.push_back(sheetHolding(-1));
        names.push_back("xl/worksheets/wrong.xml");
    }
    writeZipPackage(path, names, parts);
}

// A full-height export: `rows` rows of `cols` amounts (up to 999.99, in
// cents), a dimension stated as writers state it, and every row and cell
// with its reference. The sheet's XML is about 33 bytes a cell.
inline double exportedNumber(int row, int col) {
    return static_cast<double>((static_cast<uint32_t>(row) * 7u + static_cast<uint32_t>(col) * 13u) % 100000u) / 100.0;
}

inline void writeExportXlsx(const std::string& path, int rows, int cols) {
    std::vector<std::string> letters;
    for (int c = 1; c <= cols; ++c) letters.push_back(columnLetters(c));
    std::string sheet;
    sheet.reserve(static_cast<size_t>(rows) * (static_cast<size_t>(cols) * 34 + 20) + 256);
    sheet += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension ref=\"A1:" +
             letters.back() + std::to_string(rows) + "\"/><sheetData>";
    char num[64];
    for (int r = 1; r <= rows; ++r) {
        const std::string rs = std::to_string(r);
        sheet += "<row r=\"" + rs + "\">";
        for (int c = 1; c <= cols; ++c) {
            sheet += "<c r=\"";
            sheet += letters[static_cast<size_t>(c) - 1];
            sheet += rs;
            sheet += "\"><v>";
            auto res = std::to_chars(num, num + sizeof num, exportedNumber(r, c));
            sheet.append(num, res.ptr);
            sheet += "</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    writeOneSheetXlsx(path, "Data", std::move(sheet));
}

}  // namespace quor::testgen
