#!/usr/bin/python3
"""Demo inventory workbook and saved-bins files of the sample builder.

  ../Baseline_NoRep.csv -> ../inventory/Nereon CWS 2016 Q3.xlsx  (sheet "Inventory Characteristics")
                        -> ../Baseline_Bins_High_3300.csv, ../Option_Bins_High_3300.csv
  (../VeskNoRep.csv gives the option file's yearly replacement columns)

The inventory holds one row per system of the demo baseline sample (its
identifier less the replicate suffix "_n"), plus the row "CA3010071" that the
sample builder always leaves out; the sample's record without source already
gives a row whose source is "-". It sits in its own folder because the sample
builder writes its samples beside the inventory, so a run never replaces the
committed pair. Columns read (1-based): 1 identifier, 3 system type,
7 population, 10 connections, 12 source water, 23 treatment flag ("TRUE" /
"FALSE"), 24 size class, 34 first exceedance flag, 36 state, 37 ownership;
the other columns carry plausible filler.

The saved-bins files repeat the sample's lead-line flags, bins and yearly
event columns keyed by the baseline record identifier (the default "LSL
Level" "High" and cut-off "3300" name them); they live in the data folder
where the sample builder looks for them.
"""
import csv
import os

import openpyxl

from demo_common import SourceError, run_main, save_workbook, write_text

YEARS = 60
HEADINGS = {1: "PWSID", 2: "PWS Name", 3: "PWS Type", 4: "Primacy Agency", 5: "Activity", 6: "Owner Type Code",
            7: "Population Served", 8: "Service Area", 9: "Wholesaler", 10: "Service Connections",
            11: "Facilities", 12: "Primary Source", 13: "Purchased", 14: "Seasonal", 23: "CCT",
            24: "Size Category", 34: "First ALE", 35: "EPA Region", 36: "State", 37: "Ownership"}
WIDTH = 37
TYPES = {"1": "Community water system", "2": "Non-Transient non-community system"}
SOURCES = {"GW": "Ground water", "SW": "Surface water", "Ground water": "Ground water",
           "Surface water": "Surface water", "-": "-"}


def read_sample(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def inventory_row(rec, col):
    pid = rec[col["PWSID"]]
    base = pid.rsplit("_", 1)[0]
    row = [None] * WIDTH
    row[0] = base
    row[1] = f"Demo water system {base}"
    row[2] = TYPES.get(rec[col["SystemType"]], TYPES["2"])
    row[3] = rec[col["State"]]
    row[4] = "Active"
    row[5] = "L" if rec[col["Owner"]] == "Public" else "P"
    row[6] = int(rec[col["Population"]])
    row[7] = "Residential area"
    row[8] = "N"
    row[9] = int(rec[col["Connections"]])
    row[10] = max(1, int(rec[col["NumberEPs"]]))
    row[11] = SOURCES[rec[col["SourceWater"]]]
    row[12] = "N"
    row[13] = "N"
    row[22] = "TRUE" if rec[col["CCT"]] == "1" else "FALSE"
    row[23] = int(rec[col["PopCat"]])
    row[33] = "TRUE" if rec[col["First_ale"]] == "1" else "FALSE"
    row[34] = "Region"
    row[35] = rec[col["State"]]
    row[36] = rec[col["Owner"]]
    return row


def build(out):
    header, records = read_sample(os.path.join(out, "Baseline_NoRep.csv"))
    col = {name: i for i, name in enumerate(header)}
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Inventory Characteristics"
    ws.append([HEADINGS.get(c, f"Field {c}") for c in range(1, WIDTH + 1)])
    seen = set()
    for n, rec in enumerate(records, start=2):
        row = inventory_row(rec, col)
        if row[0] in seen:
            raise SourceError("data/Baseline_NoRep.csv", n, 1, f"a second system '{row[0]}' in the inventory")
        seen.add(row[0])
        ws.append(row)
    # The system the sample builder always leaves out.
    excluded = inventory_row(records[0], col)
    excluded[0], excluded[1], excluded[3], excluded[35] = "CA3010071", "Excluded demo system", "CA", "CA"
    ws.append(excluded)
    save_workbook(wb, os.path.join(out, "inventory", "Nereon CWS 2016 Q3.xlsx"))

    years = range(1, YEARS + 1)
    yearly = [f"pp_lsl_replacement_{y}" for y in range(4, YEARS + 1)]
    for p in ("p_source_chng_", "p_source_sig_", "p_treat_change_", "BinChgLSL_", "BinChgNoLSL_"):
        yearly += [p + str(y) for y in years]
    labels = ["PWSID", "LSL", "Bin"] + yearly
    lines = [",".join(labels)] + [",".join(rec[col[c]] for c in labels) for rec in records]
    write_text(os.path.join(out, "Baseline_Bins_High_3300.csv"), "\r\n".join(lines) + "\r\n")

    oheader, orecords = read_sample(os.path.join(out, "VeskNoRep.csv"))
    ocol = {name: i for i, name in enumerate(oheader)}
    by_key = {}
    for rec in orecords:
        pid = rec[ocol["PWSID"]]
        key = pid[:-1] if rec[ocol["Num_Proxies"]] != "0" else pid
        by_key.setdefault(key, rec)
    olabels = ["PWSID", "Bin"] + [f"pp_lsl_replacement_{y}" for y in range(4, YEARS + 1)] + \
        [f"pp_lsl_replaced_vol_pct{y}" for y in years] + [f"BinChgLSL_{y}" for y in years] + \
        [f"BinChgNoLSL_{y}" for y in years]
    source = {lab: ("pp_lsl_replaced_vol_pct_" + lab[len("pp_lsl_replaced_vol_pct"):]
                    if lab.startswith("pp_lsl_replaced_vol_pct") else lab) for lab in olabels}
    lines = [",".join(olabels)]
    for key, rec in by_key.items():
        lines.append(",".join([key] + [rec[ocol[source[lab]]] for lab in olabels[1:]]))
    write_text(os.path.join(out, "Option_Bins_High_3300.csv"), "\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    run_main(build)
