#!/usr/bin/python3
"""Demo corrosion-control cost-equation workbook.

  cct_cost_curves.csv -> ../CCTCostEquations.xlsx (sheet "Equations")

The workbook holds one row for every key the four lookups of the costing
logic can form (existing treatment, adjusting it, installing treatment,
find-and-fix): every technology and pH / dose text reachable from the
baseline pH and dose classes, both sources ("GW", "SW"), the three size
categories ("Small", "Medium", "Large") and the three cost-equation levels
("Low", "Mid", "High"). The script enumerates the keys from the constant
tables below; the curves come from cct_cost_curves.csv.

Columns: 1 action, 2 technology, 3 starting pH, 4 ending pH, 5 dose,
6 source, 7 size category, 8 level, 9 cost type, 10 useful life (years),
11 to 20 the coefficients C1 to C10. Key columns are text. A curve of form 1
is C1 * x^C2 (A, B of the source); form 4 is the line C9 * x + C10 (A, B).
The levels scale the curve: Low 0.8, Mid 1, High 1.25.

The figures are invented but of a plausible size for one entry point with
the flow x; every row has a useful life of 15 to 25 years.
"""
import os

import openpyxl

from demo_common import HERE, SourceError, read_csv_rows, run_main, save_workbook

# Baseline pH by source water (1 ground, 2 surface) and class, dose by class.
PH_WPH = {1: [8.2, 8.3, 8.8], 2: [8.2, 8.3, 8.9]}
PH_WOPH = {1: [6.3, 6.6, 7.3, 8.0, 8.6], 2: [6.3, 6.8, 7.4, 7.9, 8.4]}
PH_WPO4PH = {1: [6.3, 6.8, 7.3, 7.8, 8.3, 8.8], 2: [6.3, 6.8, 7.2, 7.7, 8.3, 8.9]}
PH_WOCCT = {1: [7.0, 7.3, 8.0, 8.6], 2: [7.0, 7.4, 7.9, 8.4]}
DOSES = [0.525, 1.5, 2.65]
TARGET_PO4 = 3.2  # the demo databases' constant "targetpo4"

MODIFY = "Modify PH"
PO4_POST = "Add P04 with PH Post Treatment"
PO4_MODIFY = "Add P04 and Modify PH"
OM, RETRO, TOTAL = "Annual O&M", "Capital Retro", "Total Capital"
SOURCES = {1: "GW", 2: "SW"}
SIZES = ["Small", "Medium", "Large"]
LEVELS = {"Low": 0.8, "Mid": 1.0, "High": 1.25}


def t(v):
    """A computed key text: general format, at most 15 significant digits."""
    return format(v, ".15g")


def keys_of_source(s):
    """(action, technology, starting pH, ending pH, dose, cost type) of every
    search the lookups can make for source water s."""
    out = []
    for wph in PH_WPH[s]:
        out.append(("Existing CCT", MODIFY, t(wph - 0.5), t(wph), "", OM))
        for ct in (OM, RETRO):
            out.append(("Adjust CCT", MODIFY, t(wph - 0.5), "9.2", "", ct))
            out.append(("Find & Fix", MODIFY, t(wph - 0.5), "9.4", "", ct))
    for woph in PH_WOPH[s]:
        for dose in DOSES:
            out.append(("Existing CCT", PO4_POST, t(woph), t(woph), t(dose), OM))
        for ct in (OM, RETRO):
            out.append(("Adjust CCT", PO4_POST, t(woph), t(woph), "3.2", ct))
            if woph >= 7.5:
                out.append(("Find & Fix", PO4_POST, t(woph), t(woph), "3.2", ct))
            else:
                out.append(("Find & Fix", PO4_MODIFY, t(woph), "7.5", "3.2", ct))
    for p in PH_WPO4PH[s]:
        for dose in DOSES:
            out.append(("Existing CCT", PO4_MODIFY, t(p - 0.5), t(p), t(dose), OM))
        for ct in (OM, RETRO):
            out.append(("Adjust CCT", PO4_MODIFY, t(p - 0.5), t(p) if p >= 7.2 else "7.2", t(TARGET_PO4), ct))
            out.append(("Find & Fix", PO4_MODIFY, t(p - 0.5), t(p) if p > 7.5 else "7.5", "3.2", ct))
    for v in PH_WOCCT[s]:
        for ct in (RETRO, OM):
            out.append(("Find & Fix", MODIFY, t(v), "9.4", "", ct))
        for ct in (TOTAL, OM):
            if v >= 8.4:
                out.append(("Install CCT", MODIFY, t(v), "9.2", "", ct))
            elif v < 7.2:
                out.append(("Install CCT", PO4_MODIFY, t(v), "7.2", "3.2", ct))
            else:
                out.append(("Install CCT", PO4_POST, t(v), t(v), "3.2", ct))
    return out


def read_curves(path):
    _, rows = read_csv_rows(path)
    curves = {}
    for n, row in rows:
        tech, ct, size = row["Technology"], row["CostType"], row["SizeCategory"]
        if tech not in (MODIFY, PO4_POST, PO4_MODIFY):
            raise SourceError(path, n, "Technology", f"unknown technology '{tech}'")
        if ct not in (OM, RETRO, TOTAL):
            raise SourceError(path, n, "CostType", f"unknown cost type '{ct}'")
        if size not in SIZES:
            raise SourceError(path, n, "SizeCategory", f"size category '{size}' is not Small, Medium or Large")
        try:
            life, form, a, b = int(row["UsefulLife"]), int(row["Form"]), float(row["A"]), float(row["B"])
        except ValueError as e:
            raise SourceError(path, n, None, f"not a number: {e}") from None
        if not 15 <= life <= 25:
            raise SourceError(path, n, "UsefulLife", f"useful life {life} outside 15 to 25 years")
        if form not in (1, 4) or a <= 0:
            raise SourceError(path, n, "Form", "a curve is of form 1 or 4 with a positive first coefficient")
        if (tech, ct, size) in curves:
            raise SourceError(path, n, None, f"second curve for {tech}, {ct}, {size}")
        curves[(tech, ct, size)] = (life, form, a, b)
    for tech in (MODIFY, PO4_POST, PO4_MODIFY):
        for ct in (OM, RETRO, TOTAL):
            for size in SIZES:
                if (tech, ct, size) not in curves:
                    raise SourceError(path, None, None, f"no curve for {tech}, {ct}, {size}")
    return curves


def rows():
    """Every distinct key once, in a fixed order."""
    seen = set()
    for s, code in SOURCES.items():
        for action, tech, start, end, dose, ct in keys_of_source(s):
            for size in SIZES:
                for level in LEVELS:
                    key = (tech, code, size, level, ct, start, end, dose)
                    if key in seen:
                        continue
                    seen.add(key)
                    yield action, tech, start, end, dose, code, size, level, ct


def build(out):
    curves = read_curves(os.path.join(HERE, "cct_cost_curves.csv"))
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Equations"
    ws.append(["Action", "Technology", "StartingPH", "EndingPH", "PO4Dose", "SourceWater", "SizeCategory",
               "CompLevel", "CostType", "UsefulLife"] + [f"C{k}" for k in range(1, 11)])
    for action, tech, start, end, dose, code, size, level, ct in rows():
        life, form, a, b = curves[(tech, ct, size)]
        c = [0] * 10
        scale = LEVELS[level]
        if form == 1:
            c[0], c[1] = round(a * scale, 2), b
        else:
            c[8], c[9] = round(a * scale, 2), round(b * scale, 2)
        ws.append([action, tech, start, end, dose or None, code, size, level, ct, life] + c)
    # Key columns are text even where they look like numbers.
    for row in ws.iter_rows(min_row=2, min_col=3, max_col=5):
        for cell in row:
            if cell.value is not None:
                cell.data_type = "s"
    save_workbook(wb, os.path.join(out, "CCTCostEquations.xlsx"))


if __name__ == "__main__":
    run_main(build)
