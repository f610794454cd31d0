#!/usr/bin/python3
"""Demo state school sampling workbook.

  make_school_data.py --sources   rewrites State_School_Samp_Data.csv
  make_school_data.py             builds ../State_School_Samp_Data.xlsx from it

Layout read by the costing logic (sheet "Sheet1"): rows 1 and 2 headings;
rows 3 to 68 one state, territory or regional authority each, in the order of
the 66 codes below (row 3 AL ... row 68 NN); column 1 the name (not read),
columns 2 to 12 the counts of public secondary, public elementary, private
secondary and private elementary schools and of child-care facilities, then
the probabilities that existing programmes stay in force (optional
programme: public, private; mandatory: public, private; optional and
mandatory for child care); column 13 the code.

The figures are invented: school counts roughly follow each state's size,
the probabilities lie between 0.05 and 0.6."""
import csv
import os
import random
import sys

import openpyxl

from demo_common import HERE, SourceError, run_main, save_workbook

CODES = ["AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS",
         "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC",
         "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY",
         "PR", "GU", "VI", "AS", "MP", "01", "02", "04", "05", "06", "07", "08", "09", "10", "NN"]
FIGURES = ["numb_second_schools_pub", "numb_elem_schools_pub", "numb_second_schools_priv",
           "numb_elem_schools_priv", "numb_daycares", "p_grandfather_opt_pub", "p_grandfather_opt_priv",
           "p_grandfather_mand_pub", "p_grandfather_mand_priv", "p_grandfather_opt_child",
           "p_grandfather_mand_child"]
HEADER = ["Name"] + FIGURES + ["stateabb"]
# Rough size of each jurisdiction in millions of people (regional
# authorities "01" to "10" and the tribal nation "NN" stand for tribal lands).
SIZE = [5, 0.7, 7.3, 3, 39, 5.8, 3.6, 1, 0.7, 21.5, 10.7, 1.4, 1.8, 12.7, 6.8, 3.2, 2.9, 4.5, 4.6, 1.4, 6.2,
        7, 10, 5.7, 3, 6.2, 1.1, 2, 3.1, 1.4, 9.3, 2.1, 20, 10.5, 0.8, 11.8, 4, 4.2, 13, 1.1, 5.1, 0.9, 6.9,
        29, 3.3, 0.6, 8.6, 7.7, 1.8, 5.9, 0.6, 3.2, 0.17, 0.1, 0.05, 0.05, 0.1, 0.1, 0.2, 0.1, 0.15, 0.1, 0.2,
        0.3, 0.1, 0.17]


def write_sources():
    rng = random.Random(20240301)
    with open(os.path.join(HERE, "State_School_Samp_Data.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(HEADER)
        for code, size in zip(CODES, SIZE):
            counts = [round(size * k * rng.uniform(0.8, 1.2)) for k in (45, 140, 12, 45, 300)]
            probs = [round(rng.uniform(lo, hi), 3) for lo, hi in
                     ((0.2, 0.5), (0.1, 0.3), (0.3, 0.6), (0.15, 0.4), (0.05, 0.25), (0.1, 0.35))]
            w.writerow([f"Jurisdiction {code}"] + counts + probs + [code])


def read_checked(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    if rows[0] != HEADER:
        raise SourceError(path, 1, None, "header is not " + ",".join(HEADER))
    if len(rows) - 1 != len(CODES):
        raise SourceError(path, None, None, f"{len(rows) - 1} rows, {len(CODES)} expected (one per code)")
    for r, (row, code) in enumerate(zip(rows[1:], CODES), start=2):
        if len(row) != len(HEADER):
            raise SourceError(path, r, None, f"{len(row)} fields, {len(HEADER)} expected")
        if row[-1] != code:
            raise SourceError(path, r, len(HEADER), f"code '{row[-1]}' where the index order needs '{code}'")
        for c, (name, text) in enumerate(zip(FIGURES, row[1:-1]), start=2):
            try:
                v = float(text)
            except ValueError:
                raise SourceError(path, r, c, f"{name} '{text}' is not a number") from None
            if v < 0 or (name.startswith("p_") and v > 1):
                raise SourceError(path, r, c, f"{name} {text} out of range")
    return rows


def build(out):
    rows = read_checked(os.path.join(HERE, "State_School_Samp_Data.csv"))
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    ws.cell(row=1, column=1, value="State school and child-care sampling data (invented demo figures)")
    for c, name in enumerate(HEADER, start=1):
        ws.cell(row=2, column=c, value=name)
    for r, row in enumerate(rows[1:], start=3):
        ws.cell(row=r, column=1, value=row[0])
        for c, text in enumerate(row[1:-1], start=2):
            v = float(text)
            ws.cell(row=r, column=c, value=int(v) if v.is_integer() and "." not in text else v)
        ws.cell(row=r, column=13, value=row[-1])
    save_workbook(wb, os.path.join(out, "State_School_Samp_Data.xlsx"))


if __name__ == "__main__":
    if "--sources" in sys.argv:
        write_sources()
    else:
        run_main(build)
