#!/usr/bin/python3
"""Demo inventory workbook and saved-bins files of the sample builder.

  ../Baseline_NoRep.csv -> ../inventory/Nereon CWS 2016 Q3.xlsx  (sheet "Inventory Characteristics")
                        -> ../Baseline_Bins_High_3300.csv, ../Option_Bins_High_3300.csv
  (../VeskNoRep.csv gives the option file's yearly replacement columns)

The inventory holds 372 rows, sorted by identifier as an extract is:
- one row per system of the demo baseline sample (71; its identifier less the
  replicate suffix "_n"), among them the record without source ("-");
- 288 invented systems drawn with a fixed seed by PLAN below: many more small
  systems than large ones, community and non-transient non-community systems,
  ground water more often the smaller the system, treatment more often the
  larger, public and private owners, about forty states; a few have
  connection counts an extract really holds (master-metered systems with few
  connections, systems reporting none, non-community systems with many);
- the 12 rows of EDGE: "OH2504412", populations at the proxy cut-off (3300
  and 3301) and at a class boundary, populations below 25, connections 0,
  a non-community system with more than 20 connections, two more rows
  without source;
- the row "CA3010071" that the sample builder always leaves out.
So a run keeps 368 systems (372 less "CA3010071" and the three "-" rows).
The very large systems (size class 9) are the sample's three, whose data
"VLSSystemData.xlsx" and "VLSEntryPointValues.xlsx" hold. Source texts are
the four the model reads ("Ground water", "GW", "Surface water", "SW") or
"-"; states are codes the model's state table knows.

It sits in its own folder because the sample builder writes its samples
beside the inventory, so a run never replaces the committed pair. Columns
read (1-based): 1 identifier, 3 system type, 7 population, 10 connections,
12 source water, 23 treatment flag ("TRUE" / "FALSE"), 24 size class, 34
first exceedance flag, 36 state, 37 ownership; columns 2, 4 to 6, 8, 9, 11,
13, 14 and 35 carry plausible filler, the others are empty.

The saved-bins files hold one line per system a run keeps, keyed by the
identifier of its record in a run without replication (identifier + "_1",
the window's default), so "Use Saved Bins" works on this inventory as it
stands. A system of the demo sample repeats its sample record's lead-line
flag, bin and yearly event columns (the option file those of its option
records); an invented system gets values drawn here. They live in the data
folder, where the sample builder looks for them, named by the default "LSL
Level" "High" and cut-off "3300".
"""
import csv
import math
import os
import random

import openpyxl

from demo_common import SourceError, run_main, save_workbook, write_text

YEARS = 60
SEED = 20161003
HEADINGS = {1: "PWSID", 2: "PWS Name", 3: "PWS Type", 4: "Primacy Agency", 5: "Activity", 6: "Owner Type Code",
            7: "Population Served", 8: "Service Area", 9: "Wholesaler", 10: "Service Connections",
            11: "Facilities", 12: "Primary Source", 13: "Purchased", 14: "Seasonal", 23: "CCT",
            24: "Size Category", 34: "First ALE", 35: "EPA Region", 36: "State", 37: "Ownership"}
WIDTH = 37
TYPES = {1: "Community water system", 2: "Non-Transient non-community system"}
SOURCES = {"GW": "Ground water", "SW": "Surface water", "Ground water": "Ground water",
           "Surface water": "Surface water", "-": "-"}
EXCLUDED = "CA3010071"

# Population ranges of the size classes 1..8 (an upper bound belongs to the
# lower class); class 9 is the sample's very large systems only.
SIZE_RANGES = [(25, 100), (101, 500), (501, 1000), (1001, 3300), (3301, 10000), (10001, 50000),
               (50001, 100000), (100001, 1000000)]
# Invented systems per (system type, size class): 207 community and 81
# non-community systems, most of them serving 500 people or fewer.
PLAN = {(1, 1): 51, (1, 2): 55, (1, 3): 26, (1, 4): 33, (1, 5): 22, (1, 6): 14, (1, 7): 4, (1, 8): 2,
        (2, 1): 33, (2, 2): 30, (2, 3): 8, (2, 4): 7, (2, 5): 3}
# Share of ground-water systems per size class.
GROUND = {1: [0.86, 0.83, 0.76, 0.66, 0.52, 0.38, 0.28, 0.2], 2: [0.92, 0.9, 0.85, 0.8, 0.7]}
# Share with corrosion-control treatment, and of publicly owned systems.
TREATED = {1: [0.15, 0.2, 0.3, 0.45, 0.6, 0.75, 0.85, 0.9], 2: [0.1, 0.12, 0.15, 0.2, 0.25]}
PUBLIC = {1: [0.25, 0.35, 0.55, 0.7, 0.8, 0.85, 0.9, 0.9], 2: [0.3, 0.3, 0.35, 0.4, 0.4]}
# State, EPA region and a weight (states with many systems more often).
STATES = [("AK", "10", 1), ("AL", "04", 1), ("AR", "06", 1), ("AZ", "09", 2), ("CA", "09", 4), ("CO", "08", 1),
          ("CT", "01", 1), ("FL", "04", 3), ("GA", "04", 2), ("IA", "07", 2), ("ID", "10", 1), ("IL", "05", 3),
          ("IN", "05", 2), ("KS", "07", 1), ("KY", "04", 1), ("LA", "06", 2), ("MA", "01", 1), ("MD", "03", 1),
          ("ME", "01", 1), ("MI", "05", 3), ("MN", "05", 2), ("MO", "07", 2), ("MT", "08", 1), ("NC", "04", 3),
          ("ND", "08", 1), ("NE", "07", 1), ("NH", "01", 1), ("NJ", "02", 1), ("NM", "06", 1), ("NY", "02", 4),
          ("OH", "05", 3), ("OK", "06", 2), ("OR", "10", 2), ("PA", "03", 4), ("SC", "04", 1), ("TN", "04", 1),
          ("TX", "06", 5), ("UT", "08", 1), ("VA", "03", 2), ("VT", "01", 1), ("WA", "10", 3), ("WI", "05", 2),
          ("WV", "03", 1), ("PR", "02", 1)]
REGION = {s: r for s, r, _ in STATES}
NON_COMMUNITY_AREAS = ["School", "Industrial/agricultural", "Day care center", "Medical facility", "Office park"]

# Hand-picked rows: identifier, type, population, connections, source text,
# size class, CCT, state, owner; the reason in the comment.
EDGE = [
    ("OH2504412", 1, 68250, 24480, "Surface water", 7, True, "OH", "Public"),  # 30 entry points
    ("KS2031650", 1, 3300, 1210, "Ground water", 4, False, "KS", "Public"),  # at the proxy cut-off
    ("NE3104417", 1, 3301, 1187, "GW", 5, True, "NE", "Public"),  # one above it
    ("GA1210039", 1, 100, 41, "Ground water", 1, False, "GA", "Private"),  # top of class 1
    ("MT0004421", 1, 18, 7, "Ground water", 1, False, "MT", "Private"),  # below 25, ratio 25/7
    ("ID7200135", 1, 22, 9, "GW", 1, False, "ID", "Private"),  # below 25, ratio 25/9
    ("ME0091217", 2, 12, 1, "Ground water", 1, False, "ME", "Private"),  # below 25, one connection
    ("LA1073005", 1, 240, 0, "Ground water", 2, False, "LA", "Private"),  # no connections reported
    ("NM3512211", 1, 1850, 4, "Surface water", 4, True, "NM", "Public"),  # master-metered, ratio 462.5
    ("VT0020974", 2, 900, 35, "Ground water", 3, False, "VT", "Public"),  # campus: more than 20 connections
    ("AR0000513", 1, 640, 230, "-", 3, False, "AR", "Public"),  # source not on record
    ("WV3302816", 2, 60, 2, "-", 1, False, "WV", "Private"),  # source not on record
]


def read_sample(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def inventory_row(ident, name, stype, state, owner_code, pop, area, wholesaler, conn, facilities, source, purchased,
                  cct, size, first_ale, owner):
    row = [None] * WIDTH
    row[0] = ident
    row[1] = name
    row[2] = TYPES[stype]
    row[3] = state
    row[4] = "Active"
    row[5] = owner_code
    row[6] = pop
    row[7] = area
    row[8] = wholesaler
    row[9] = conn
    row[10] = facilities
    row[11] = source
    row[12] = purchased
    row[13] = "N"
    row[22] = "TRUE" if cct else "FALSE"
    row[23] = size
    row[33] = "TRUE" if first_ale else "FALSE"
    row[34] = "Region " + REGION.get(state, "09")
    row[35] = state
    row[36] = owner
    return row


def sample_row(rec, col):
    """The inventory row of a demo sample record."""
    base = rec[col["PWSID"]].rsplit("_", 1)[0]
    stype = 1 if rec[col["SystemType"]] == "1" else 2
    public = rec[col["Owner"]] == "Public"
    return inventory_row(base, f"Demo water system {base}", stype, rec[col["State"]], "L" if public else "P",
                         int(rec[col["Population"]]), "Residential area", "N", int(rec[col["Connections"]]),
                         max(1, int(rec[col["NumberEPs"]])), SOURCES[rec[col["SourceWater"]]], "N",
                         rec[col["CCT"]] == "1", int(rec[col["PopCat"]]), rec[col["First_ale"]] == "1",
                         rec[col["Owner"]])


def pick_state(rng):
    return rng.choices([s for s, _, _ in STATES], weights=[w for _, _, w in STATES])[0]


def new_id(rng, state, used):
    while True:
        ident = f"{state}{rng.randint(1000, 9999999):07d}"
        if ident not in used:
            used.add(ident)
            return ident


def drawn_rows(rng, used):
    """The invented systems of PLAN."""
    rows = []
    for (stype, size), count in sorted(PLAN.items()):
        lo, hi = SIZE_RANGES[size - 1]
        for _ in range(count):
            state = pick_state(rng)
            ident = new_id(rng, state, used)
            # Log-uniform within the class: more systems near its lower bound.
            pop = min(hi, max(lo, int(round(math.exp(rng.uniform(math.log(lo), math.log(hi)))))))
            ground = rng.random() < GROUND[stype][size - 1]
            source = ("Ground water" if ground else "Surface water") if rng.random() < 0.85 else ("GW" if ground else "SW")
            cct = rng.random() < TREATED[stype][size - 1]
            public = rng.random() < PUBLIC[stype][size - 1]
            u = rng.random()
            if stype == 1:
                if u < 0.02:
                    conn = 0  # none reported
                elif u < 0.06:
                    conn = max(1, int(round(pop / rng.uniform(8, 60))))  # master-metered
                else:
                    conn = max(1, int(round(pop / rng.uniform(2.3, 3.3))))
                area = "Mobile home park" if size <= 2 and rng.random() < 0.15 else "Residential area"
            else:
                conn = 0 if u < 0.05 else (rng.randint(7, 40) if u < 0.15 else rng.randint(1, 6))
                area = rng.choice(NON_COMMUNITY_AREAS)
            facilities = rng.randint(1, 2) if size <= 3 else rng.randint(1, 2 * size)
            wholesaler = "Y" if stype == 1 and size >= 6 and rng.random() < 0.25 else "N"
            purchased = "Y" if rng.random() < 0.1 else "N"
            first_ale = rng.random() < (0.12 if size <= 3 else 0.08)
            owner_code = rng.choice("LLLMS") if public else "P"
            rows.append(inventory_row(ident, f"Demo water system {ident}", stype, state, owner_code, pop, area,
                                      wholesaler, conn, facilities, source, purchased, cct, size, first_ale,
                                      "Public" if public else "Private"))
    return rows


def edge_rows(used):
    rows = []
    for ident, stype, pop, conn, source, size, cct, state, owner in EDGE:
        if ident in used:
            raise SourceError("data/sources/make_inventory.py", None, None, f"identifier '{ident}' used twice")
        used.add(ident)
        area = "Residential area" if stype == 1 else "School"
        rows.append(inventory_row(ident, f"Demo water system {ident}", stype, state,
                                  "L" if owner == "Public" else "P", pop, area, "N", conn, 1, source, "N", cct, size,
                                  False, owner))
    return rows


def kept(row):
    return row[0] != EXCLUDED and row[11] != "-"


def number(v):
    return str(v) if isinstance(v, int) else format(v, ".15g")


def drawn_yearly(rng, row):
    """Saved lead-line flag, bin and yearly events of an invented system, in
    the ranges of the demo sample: baseline values and the option's."""
    stype, size, facilities = (1 if row[2] == TYPES[1] else 2), row[23], row[10]
    lsl = 1 if rng.random() < ((0.1 + 0.07 * size) if stype == 1 else 0.05) else 0
    bin_ = rng.choices([1, 2, 3], weights=[0.08, 0.12, 0.8])[0]
    rate = round(rng.uniform(0.02, 0.04), 4) if lsl else 0.0
    vol = round(rng.uniform(0.05, 0.1), 4) if lsl else 0.0
    base = {"LSL": lsl, "Bin": bin_}
    option = {"Bin": bin_ - 1 if lsl and bin_ > 1 and rng.random() < 0.3 else bin_}
    for y in range(1, YEARS + 1):
        base[f"pp_lsl_replacement_{y}"] = option[f"pp_lsl_replacement_{y}"] = rate if y >= 4 else 0.0
        chng = 1 if rng.random() < 0.006 * facilities ** 0.5 else 0
        base[f"p_source_chng_{y}"] = chng
        base[f"p_source_sig_{y}"] = 1 if chng and rng.random() < 0.3 else 0
        base[f"p_treat_change_{y}"] = 1 if rng.random() < 0.005 else 0
        changed = chng or base[f"p_treat_change_{y}"]
        base[f"BinChgLSL_{y}"] = option[f"BinChgLSL_{y}"] = rng.randint(1, 3) if changed else 0
        base[f"BinChgNoLSL_{y}"] = option[f"BinChgNoLSL_{y}"] = rng.randint(2, 3) if changed else 0
        option[f"pp_lsl_replaced_vol_pct{y}"] = vol if y >= 4 else 0.0
    return ({k: number(v) for k, v in base.items()}, {k: number(v) for k, v in option.items()})


def build(out):
    header, records = read_sample(os.path.join(out, "Baseline_NoRep.csv"))
    col = {name: i for i, name in enumerate(header)}
    oheader, orecords = read_sample(os.path.join(out, "VeskNoRep.csv"))
    ocol = {name: i for i, name in enumerate(oheader)}

    rows, used = [], {EXCLUDED}
    base_saved, option_saved = {}, {}
    for n, rec in enumerate(records, start=2):
        row = sample_row(rec, col)
        if row[0] in used:
            raise SourceError("data/Baseline_NoRep.csv", n, 1, f"a second system '{row[0]}' in the inventory")
        used.add(row[0])
        rows.append(row)
        base_saved[row[0]] = {c: rec[col[c]] for c in header}
    for rec in orecords:
        pid = rec[ocol["PWSID"]]
        sample_id = pid[:-1] if rec[ocol["Num_Proxies"]] != "0" else pid
        base = sample_id.rsplit("_", 1)[0]
        values = {c: rec[ocol[c]] for c in oheader}
        for y in range(1, YEARS + 1):
            values[f"pp_lsl_replaced_vol_pct{y}"] = values[f"pp_lsl_replaced_vol_pct_{y}"]
        option_saved.setdefault(base, values)

    rng = random.Random(SEED)
    drawn = drawn_rows(rng, used)
    rows += drawn + edge_rows(used)
    bins_rng = random.Random(SEED + 1)  # the saved values draw apart from the systems' stream
    for row in drawn + rows[-len(EDGE):]:
        base_saved[row[0]], option_saved[row[0]] = drawn_yearly(bins_rng, row)

    # The system the sample builder always leaves out: a copy of the first
    # sample system under its own identifier.
    excluded = sample_row(records[0], col)
    excluded[0], excluded[1], excluded[3], excluded[34], excluded[35] = \
        EXCLUDED, "Excluded demo system", "CA", "Region 09", "CA"
    rows.append(excluded)
    rows.sort(key=lambda r: r[0])

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Inventory Characteristics"
    ws.append([HEADINGS.get(c, f"Field {c}") for c in range(1, WIDTH + 1)])
    for row in rows:
        ws.append(row)
    save_workbook(wb, os.path.join(out, "inventory", "Nereon CWS 2016 Q3.xlsx"))

    years = range(1, YEARS + 1)
    yearly = [f"pp_lsl_replacement_{y}" for y in range(4, YEARS + 1)]
    for p in ("p_source_chng_", "p_source_sig_", "p_treat_change_", "BinChgLSL_", "BinChgNoLSL_"):
        yearly += [p + str(y) for y in years]
    labels = ["PWSID", "LSL", "Bin"] + yearly
    lines = [",".join(labels)]
    for row in filter(kept, rows):
        saved = base_saved[row[0]]
        lines.append(",".join([row[0] + "_1"] + [saved[c] for c in labels[1:]]))
    write_text(os.path.join(out, "Baseline_Bins_High_3300.csv"), "\r\n".join(lines) + "\r\n")

    olabels = ["PWSID", "Bin"] + [f"pp_lsl_replacement_{y}" for y in range(4, YEARS + 1)] + \
        [f"pp_lsl_replaced_vol_pct{y}" for y in years] + [f"BinChgLSL_{y}" for y in years] + \
        [f"BinChgNoLSL_{y}" for y in years]
    lines = [",".join(olabels)]
    for row in filter(kept, rows):
        saved = option_saved[row[0]]
        lines.append(",".join([row[0] + "_1"] + [saved[c] for c in olabels[1:]]))
    write_text(os.path.join(out, "Option_Bins_High_3300.csv"), "\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    run_main(build)
