#!/usr/bin/python3
"""Builds the two default costing-logic workbooks from their text sources.

    /usr/bin/python3 data/sources/make_costing_workbooks.py

data/sources/baseline_costing_steps.csv    -> data/Baseline_costing_inputs.xlsx
data/sources/cws_brevik_costing_steps.csv  -> data/CWS_Brevik_costing_inputs.xlsx

Each CSV names the columns it fills; the sheet "Steps" gets the full 27-column
layout (columns 3, 12 to 15 and 20 carry notes only). Step numbers, bins and
single years are written as numbers, everything else as text. The files are
byte-for-byte reproducible: fixed document dates and zip entry times.
"""
import csv
import datetime
import io
import os
import sys
import zipfile

import openpyxl

COLUMNS = [
    "CostNo", "CostName", "Description", "ProbabilityCost", "TotalCost", "Hours", "Labor", "OM",
    "Domain", "OutputCostGroup", "Frequency", "Source", "Units", "Basis", "Reviewed", "ICRRow",
    "Agglomerator1", "Agglomerator2", "Year", "YearNote", "AgglomeratorICR", "IncludeCost",
    "VLSEpLevel", "Bin1", "Bin2", "Bin3", "Bin4",
]
NUMERIC = {"CostNo", "Year", "Bin1", "Bin2", "Bin3", "Bin4"}
# Formula columns that hold a plain constant are written as numbers, as a
# workbook author would type them.
FORMULA_COLUMNS = {"ProbabilityCost", "TotalCost", "Hours", "OM"}
FIXED_TIME = datetime.datetime(2024, 1, 1, 0, 0, 0)


def cell_value(name, text):
    """A cell from its source text. "#num:" forces a number, "#text:" a text."""
    if text.startswith("#num:"):
        v = float(text[5:])
        return int(v) if v.is_integer() and "." not in text[5:] else v
    if text.startswith("#text:"):
        return text[6:]
    if name in NUMERIC and text.strip().lstrip("-").isdigit():
        return int(text)
    if name in FORMULA_COLUMNS and text.isdigit() and (text == "0" or not text.startswith("0")):
        return int(text)
    return text if text != "" else None


def read_rows(csv_path):
    with open(csv_path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    for r in rows:
        unknown = set(r) - set(COLUMNS)
        if unknown:
            sys.exit(f"{csv_path}: unknown columns {sorted(unknown)}")
    return rows


def write_workbook(rows, xlsx_path, sheet="Steps"):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = sheet
    ws.append(COLUMNS)
    for r in rows:
        ws.append([cell_value(c, r.get(c, "") or "") for c in COLUMNS])
    wb.properties.created = FIXED_TIME
    wb.properties.modified = FIXED_TIME
    wb.properties.creator = "make_costing_workbooks.py"
    buf = io.BytesIO()
    wb.save(buf)
    # Rewrite the zip with fixed entry times so that the same sources give
    # the same bytes.
    src = zipfile.ZipFile(io.BytesIO(buf.getvalue()))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            zi = zipfile.ZipInfo(info.filename, date_time=(2024, 1, 1, 0, 0, 0))
            zi.compress_type = zipfile.ZIP_DEFLATED
            zi.external_attr = 0o600 << 16
            dst.writestr(zi, data)
    with open(xlsx_path, "wb") as f:
        f.write(out.getvalue())


def build(csv_path, xlsx_path):
    write_workbook(read_rows(csv_path), xlsx_path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    data = os.path.dirname(here)
    build(os.path.join(here, "baseline_costing_steps.csv"), os.path.join(data, "Baseline_costing_inputs.xlsx"))
    build(os.path.join(here, "cws_brevik_costing_steps.csv"), os.path.join(data, "CWS_Brevik_costing_inputs.xlsx"))


if __name__ == "__main__":
    main()
