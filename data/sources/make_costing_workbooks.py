#!/usr/bin/python3
"""Builds the two default costing-logic workbooks from their text sources.

    /usr/bin/python3 data/sources/make_costing_workbooks.py

data/sources/baseline_costing_steps.csv    -> data/Baseline_costing_inputs.xlsx
data/sources/cws_brevik_costing_steps.csv  -> data/CWS_Brevik_costing_inputs.xlsx

Each CSV names the columns it fills; the sheet "Steps" gets the full 27-column
layout (columns 3, 12 to 15 and 20 carry notes only). Step numbers, bins and
single years are written as numbers, everything else as text. The files are
byte-for-byte reproducible: fixed document dates and zip entry times.

The sources are checked before anything is written; a fault stops the build
naming file, row and column:
  - formulas hold numbers, lower-case identifiers, + - * / and brackets only,
    and every identifier is a variable the side's database gets (or one the
    costing logic computes);
  - a go/no-go formula (column 4) reads only 0/1 flags and gives 0 or 1 for
    every combination of them;
  - every counted row has whole numbers in the four bin columns, a name in
    column 18 and a year in one of the forms the loader reads;
  - the option workbook names every aggregate the cost totals add up.
"""
import csv
import itertools
import os
import re

import openpyxl

from demo_common import HERE, SourceError, run_main, save_workbook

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

# The aggregates the cost totals add up by name; the "_PWS" variants come from
# these by themselves, "..._P_PWS" from "..._P".
TOTAL_AGGREGATES = [
    "LSL Replacement System Study Total", "LSL Replacement System Capital Voluntary Total",
    "LSL Replacement System Capital Mandatory Total", "LSL Replacement System Ancillary Voluntary Total",
    "LSL Replacement System Ancillary Mandatory Total", "LSL Replacement System Capital Requested Total",
    "LSL Replacement System Ancillary Requested Total", "LSL Replacement Failure System Total",
    "System Lead WQP Monitoring Total", "System Sourcewater Monitoring Total",
    "System Lead Install CCT Ancillary Total", "System Lead Install CCT Total",
    "System Lead Action Level Modify CCT Total", "System Lead Trigger Level Modify CCT Total",
    "System Lead Action Level Modify CCT Ancillary Total", "System Lead Trigger Level Modify CCT Ancillary Total",
    "System Lead CCT Routine Costs Total", "System Continued CCT Total", "System LSL Inventory Total",
    "System Lead Tap Sampling Total", "System Lead Public Education Total", "System POU Total", "System Admin Total",
    "System Copper WQP Monitoring Total", "System POU Ancillary Total",
    "System School and Day Care Tap Sampling and Public Education",
    "System School and Day Care Tap Sampling Follow-Up", "System Find and Fix Total Ancillary",
    "System Find and Fix Total", "System Lead Install CCT Total_P", "System Lead Modify CCT Total_P",
    "System Find and Fix Total_P", "System Lead Modify CCT Ancillary Total", "System Lead Modify CCT Total",
    "cct_install_cost_umra", "cct_modify_cost_umra", "cct_findfix_cost_umra",
    "LSL Replacement Household Voluntary Total", "LSL Replacement Household Mandatory Total", "Total State Admin",
]

TOKEN = re.compile(r"\s*(?:(\d+(?:\.\d+)?)|([A-Za-z_][A-Za-z0-9_]*)|([-+*/()]))")
IDENT = re.compile(r"[a-z_][a-z0-9_]*")


def read_list(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip()]


def is_flag(name):
    """Variables that hold 0 or 1 in every year: the decisions and programme
    flags the costing logic sets, and the probability variables, which the
    run turns into 0 or 1 (the grandfathering probabilities come from the
    school data as they are)."""
    if name.startswith("p_grandfather"):
        return False
    return name.startswith(("b_", "p_", "school_", "fail_nm", "pws_"))


def tokens(path, n, col, text):
    out, pos, depth = [], 0, 0
    stripped = text.rstrip()
    while pos < len(stripped):
        m = TOKEN.match(stripped, pos)
        if not m or m.end() == pos:
            raise SourceError(path, n, col, f"'{stripped[pos:].strip()[:20]}' is outside the formula grammar")
        num, ident, op = m.groups()
        if ident is not None and not IDENT.fullmatch(ident):
            raise SourceError(path, n, col, f"identifier '{ident}' is not lower case")
        if op == "(":
            depth += 1
        elif op == ")":
            depth -= 1
            if depth < 0:
                raise SourceError(path, n, col, "a closing bracket without its opening one")
        out.append((num, ident, op))
        pos = m.end()
    if depth:
        raise SourceError(path, n, col, "an opening bracket is not closed")
    return out


def check_gate(path, n, text, toks):
    names = sorted({i for _, i, _ in toks if i})
    for name in names:
        if not is_flag(name):
            raise SourceError(path, n, "ProbabilityCost", f"'{name}' is not a 0/1 flag and cannot open a step")
    expr = "".join(num or ident or op for num, ident, op in toks)
    for values in itertools.product((0, 1), repeat=len(names)):
        env = dict(zip(names, values))
        try:
            v = eval(compile(expr, "<gate>", "eval"), {"__builtins__": {}}, env)
        except (ZeroDivisionError, SyntaxError) as e:
            raise SourceError(path, n, "ProbabilityCost", f"'{text}' cannot be evaluated: {e}") from None
        if v not in (0, 1):
            raise SourceError(path, n, "ProbabilityCost", f"'{text}' gives {v} for {env}; a gate gives 0 or 1 only")


def check_year(path, n, text):
    if text == "" or text.isdigit() and 1 <= int(text) <= 100:
        return
    for sep in ("-", ":", ",", ";"):
        if sep in text:
            parts = text.split(sep) if sep in ",;" else text.split(sep, 1)
            if all(p.strip().isdigit() and 1 <= int(p) <= 100 for p in parts):
                return
            break
    raise SourceError(path, n, "Year", f"'{text}' is no year form of years 1 to 100")


def check_rows(path, rows, known):
    """Checks the counted rows of one side; returns the column-18 names."""
    aggregates = set()
    for n, r in rows:
        if not r["CostNo"] or not r["CostName"] or r["CostName"].startswith("#"):
            continue
        for col in ("Bin1", "Bin2", "Bin3", "Bin4"):
            if not r[col].lstrip("-").isdigit():
                raise SourceError(path, n, col, f"'{r[col]}' is not a whole number")
        if not r["Agglomerator2"].strip():
            raise SourceError(path, n, "Agglomerator2", "a counted row names its aggregate")
        if r["Agglomerator2"] != r["Agglomerator2"].strip() or r["Agglomerator1"] != r["Agglomerator1"].strip():
            raise SourceError(path, n, "Agglomerator2", "an aggregate name with leading or trailing blanks")
        aggregates.add(r["Agglomerator2"])
        check_year(path, n, r["Year"])
        for col in ("ProbabilityCost", "TotalCost", "Hours", "Labor", "OM"):
            text = r.get(col) or ""
            if not text.strip():
                continue
            toks = tokens(path, n, col, text)
            for _, ident, _ in toks:
                if ident and ident not in known:
                    raise SourceError(path, n, col, f"'{ident}' is no variable of this side")
            if col == "ProbabilityCost":
                check_gate(path, n, text, toks)
    return aggregates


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


def read_numbered_rows(csv_path):
    """The rows of a source with their sheet row numbers (the header is row 1)."""
    with open(csv_path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        unknown = set(reader.fieldnames or []) - set(COLUMNS)
        if unknown:
            raise SourceError(csv_path, 1, None, f"unknown columns {sorted(unknown)}")
        return [(n, {k: (v or "") for k, v in r.items()}) for n, r in enumerate(reader, start=2)]


def read_rows(csv_path):
    return [r for _, r in read_numbered_rows(csv_path)]


def write_workbook(rows, xlsx_path, sheet="Steps"):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = sheet
    ws.append(COLUMNS)
    for r in rows:
        ws.append([cell_value(c, r.get(c, "") or "") for c in COLUMNS])
    save_workbook(wb, xlsx_path, creator="make_costing_workbooks.py")


def known_variables():
    """Names a formula may read: what the variable databases define (see
    make_variable_databases.py) and what the costing logic computes."""
    import make_variable_databases as mvd
    names = set(read_list("computed_variables.txt")) | set(read_list("well_known_variables.txt"))

    class Known(set):
        def __contains__(self, name):
            if set.__contains__(self, name):
                return True
            try:
                mvd.default_definition(name)
                return True
            except SourceError:
                return False
    return Known(names)


def build(out):
    known = known_variables()
    sides = [("baseline_costing_steps.csv", "Baseline_costing_inputs.xlsx"),
             ("cws_brevik_costing_steps.csv", "CWS_Brevik_costing_inputs.xlsx")]
    checked = []
    for csv_name, xlsx_name in sides:
        path = os.path.join(HERE, csv_name)
        rows = read_numbered_rows(path)
        aggregates = check_rows(path, rows, known)
        checked.append((rows, xlsx_name, path, aggregates))
    _, _, option_path, option_aggregates = checked[1]
    missing = [a for a in TOTAL_AGGREGATES if a not in option_aggregates]
    if missing:
        raise SourceError(option_path, None, "Agglomerator2", "no row names the aggregates " + "; ".join(missing))
    for rows, xlsx_name, _, _ in checked:
        write_workbook([r for _, r in rows], os.path.join(out, xlsx_name))


if __name__ == "__main__":
    run_main(build)
