#!/usr/bin/python3
"""Demo very-large-system workbook: builds ../VLSSystemData.xlsx (sheet
"Inputs") from VLSSystemData.csv beside this script.

Layout read by the model: row 1 headings; then one row per very large
system (more than 1,000,000 people): column 1 the 9 characters that begin
the system's sample identifiers, column 2 connections, column 3 lead service
lines ("NA" where unknown, kept as text), column 4 the baseline
90th-percentile lead level, column 5 entry points.

The demo figures are invented: connections of a few hundred thousand, lead
service lines from none known to a large share of the connections, 90th
percentiles between 2 and 15 and entry-point counts from 4 to 52."""
import csv
import datetime
import zipfile
from pathlib import Path

import openpyxl


def fix_zip_times(path):
    """Rewrites the package with fixed entry times so that a rebuild gives
    the same bytes."""
    with zipfile.ZipFile(path) as z:
        entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), data,
                       compress_type=zipfile.ZIP_DEFLATED)

HERE = Path(__file__).resolve().parent


def typed(field):
    if field == "":
        return None
    try:
        return float(field) if "." in field else int(field)
    except ValueError:
        return field


def build():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Inputs"
    with (HERE / "VLSSystemData.csv").open(newline="") as f:
        for r, row in enumerate(csv.reader(f), start=1):
            for c, field in enumerate(row, start=1):
                value = field if r == 1 else typed(field)
                if value is not None:
                    ws.cell(row=r, column=c, value=value)
    stamp = datetime.datetime(2020, 1, 1)
    wb.properties.created = stamp
    wb.properties.modified = stamp
    wb.save(HERE.parent / "VLSSystemData.xlsx")
    fix_zip_times(HERE.parent / "VLSSystemData.xlsx")


if __name__ == "__main__":
    build()
