#!/usr/bin/python3
"""Demo very-large-system workbooks (more than 1,000,000 people served):

  VLSSystemData.csv       -> ../VLSSystemData.xlsx        (sheet "Inputs")
  VLSEntryPointValues.csv -> ../VLSEntryPointValues.xlsx  (sheet "Inputs")

VLSSystemData: row 1 headings; then one row per very large system: column 1
the 9 characters that begin the system's sample identifiers, column 2
connections, column 3 lead service lines ("NA" where unknown, kept as text),
column 4 the baseline 90th-percentile lead level, column 5 entry points.

VLSEntryPointValues: row 1 headings; then one row per entry point of a very
large system of the samples: column 1 the system's 9 characters, 2 "p_b3",
3 a label (not read), 4 to 8 the pH classes without treatment (1-4), with pH
adjustment (1-3), with orthophosphate and pH adjustment (1-6), with
orthophosphate alone (1-5) and the dose class (1-3), 9 treatment, 10 lead
service lines ("1" marks an entry point with lines), 11 entry points the row
stands for, 12 to 14 the treatment kind (both, pH, orthophosphate; one of
them set when column 9 is 1), 15 population.

The figures are invented: connections of a few hundred thousand, lead
service lines from none known to a large share of the connections, 90th
percentiles between 2 and 15 and entry-point counts from 4 to 52; each
sample system of size 9 has three entry points whose populations add up to
the system's."""
import csv
import os

import openpyxl

from demo_common import HERE, SourceError, run_main, save_workbook

EP_CLASSES = {"Baselineph_woCCT": 4, "Baselineph_wPh": 3, "Baselineph_wPO4Ph": 6, "Baselineph_woPh": 5,
              "BaselinePO4Dose": 3}
EP_FLAGS = ["p_b3", "CCT", "LSL", "CCTBoth", "CCTPH", "CCTPO4"]


def typed(field):
    if field == "":
        return None
    try:
        return float(field) if "." in field else int(field)
    except ValueError:
        return field


def read(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))


def check_entry_points(path, rows, systems):
    header = rows[0]
    col = {name: i for i, name in enumerate(header)}
    for r, row in enumerate(rows[1:], start=2):
        if len(row) != len(header):
            raise SourceError(path, r, None, f"{len(row)} fields, {len(header)} expected")
        if row[0] not in systems:
            raise SourceError(path, r, 1, f"system '{row[0]}' is not a row of VLSSystemData.csv")
        for name, top in EP_CLASSES.items():
            v = row[col[name]]
            if not v.isdigit() or not 1 <= int(v) <= top:
                raise SourceError(path, r, col[name] + 1, f"{name} '{v}' outside 1 to {top}")
        for name in EP_FLAGS:
            if row[col[name]] not in ("0", "1"):
                raise SourceError(path, r, col[name] + 1, f"{name} '{row[col[name]]}' is not 0 or 1")
        kinds = sum(int(row[col[n]]) for n in ("CCTBoth", "CCTPH", "CCTPO4"))
        if kinds != int(row[col["CCT"]]):
            raise SourceError(path, r, col["CCT"] + 1,
                              "a treated entry point names exactly one treatment kind, an untreated one none")
        for name in ("NumberEPs", "Population"):
            if not row[col[name]].isdigit() or int(row[col[name]]) < 1:
                raise SourceError(path, r, col[name] + 1, f"{name} '{row[col[name]]}' is not a positive count")


def write_sheet(rows, path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Inputs"
    for r, row in enumerate(rows, start=1):
        for c, field in enumerate(row, start=1):
            value = field if r == 1 else typed(field)
            if value is not None:
                ws.cell(row=r, column=c, value=value)
    save_workbook(wb, path)


def build(out):
    systems = read(os.path.join(HERE, "VLSSystemData.csv"))
    ids = {row[0] for row in systems[1:]}
    for r, row in enumerate(systems[1:], start=2):
        if len(row[0]) != 9:
            raise SourceError(os.path.join(HERE, "VLSSystemData.csv"), r, 1, f"'{row[0]}' is not 9 characters")
    entry_points = read(os.path.join(HERE, "VLSEntryPointValues.csv"))
    check_entry_points(os.path.join(HERE, "VLSEntryPointValues.csv"), entry_points, ids)
    write_sheet(systems, os.path.join(out, "VLSSystemData.xlsx"))
    write_sheet(entry_points, os.path.join(out, "VLSEntryPointValues.xlsx"))


if __name__ == "__main__":
    run_main(build)
