#!/usr/bin/python3
"""Builds the demo data set's matched sample pair.

    /usr/bin/python3 data/sources/make_samples.py

data/Baseline_NoRep.csv  baseline sample, one record per water system
data/VeskNoRep.csv       option sample: the same systems in the same order;
                         small community systems are followed by a proxy
                         group (identifier + "a", "b", "c") instead

Invented systems drawn with a fixed seed, so the files come out the same on
every run: community and non-transient non-community systems of every size
class, both sources, public and private owners, systems with and without
lead service lines and corrosion control, in many states. The very large
systems (more than 1,000,000 people) take the identifiers of
VLSSystemData.csv so their data can be found. One record has the source "-"
(a record that is not run). Coverage systems (COVERAGE below) are added so
that every path of the costing logic has a demo system.

Layout: UTF-8 without byte-order mark, CR LF, a header row, the 25 fixed
columns in their fixed order, then named columns: a column for every cost
variable of the side's database (a probability variable also with its raw
value under name + "_r"), the lead levels after a change, and the yearly
columns for years 1 to 60. The pH and dose classes lie in the ranges the
cost equations read (dose 1-3, pH with adjustment 1-3, with orthophosphate
1-5, without treatment 1-4, with both 1-6).
"""
import csv
import os
import random

import make_variable_databases as mvd
from demo_common import SourceError, run_main, write_text

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
SEED = 20240117
YEARS = 60

FIXED = ["PWSID", "SystemType", "Population", "Connections", "SourceWater", "CCT", "PopCat", "State", "Owner",
         "First_ale", "Weight", "NumberEPs", "LSL", "NumberLSLs", "CCTPO4", "CCTPH", "CCTBoth", "BaselinePO4Dose",
         "Baselineph_wPh", "Baselineph_woPh", "Baselineph_woCCT", "Baselineph_wPO4Ph", "Bin", "Small_Correct",
         "Num_Proxies"]
NAMED = ["p_lsl", "p_lsl_r", "perc_lsl", "p_inventory", "p_inventory_r", "p_tap_annual", "p_tap_annual_r",
         "bin_distr", "post_cct_p90_bin1", "post_cct_p90_bin2", "post_ff_p90_bin1", "post_ff_p90_bin2"]
BASE_YEARLY = ["pp_lsl_replacement_", "p_source_chng_", "p_source_sig_", "p_treat_change_", "BinChgLSL_",
               "BinChgNoLSL_"]
OPTION_YEARLY = ["pp_lsl_replaced_vol_pct_"]

# Population ranges of the size classes 1..9 (a population equal to an upper
# bound belongs to the lower class).
SIZE_RANGES = [(25, 100), (101, 500), (501, 1000), (1001, 3300), (3301, 10000), (10001, 50000),
               (50001, 100000), (100001, 1000000), (1000001, 2500000)]
STATES = ["AL", "AZ", "CA", "CO", "CT", "FL", "GA", "IA", "IL", "IN", "KS", "KY", "MA", "MD", "MI", "MN", "MO",
          "NC", "NJ", "NY", "OH", "OK", "OR", "PA", "SC", "TN", "TX", "VA", "WA", "WI"]
SOURCE_TEXTS = {1: ["Ground water", "GW"], 2: ["Surface water", "SW"]}
# Systems per (system type, size class): community systems of every size,
# non-community systems only of the smaller ones.
PLAN = {(1, 1): 6, (1, 2): 6, (1, 3): 5, (1, 4): 6, (1, 5): 5, (1, 6): 5, (1, 7): 4, (1, 8): 4, (1, 9): 3,
        (2, 1): 5, (2, 2): 4, (2, 3): 3, (2, 4): 3, (2, 5): 2}
# Sampling weights: systems represented by one record of each size class.
WEIGHTS = [5200.0, 3100.0, 950.0, 1020.0, 560.0, 420.0, 75.0, 110.0, 1.0]


def num(v):
    if isinstance(v, (int, str)):
        return str(v)
    return format(v, ".15g")


def vls_ids():
    with open(os.path.join(HERE, "VLSSystemData.csv"), newline="", encoding="utf-8") as f:
        return [row["PWSID"] for row in csv.DictReader(f)]


def make_systems(rng):
    systems = []
    used = set()
    large = vls_ids()
    rng.shuffle(large)
    for (stype, size), count in sorted(PLAN.items()):
        for _ in range(count):
            lo, hi = SIZE_RANGES[size - 1]
            pop = int(round(rng.uniform(lo, hi)))
            if size == 9:
                pwsid = large.pop() + "_1"
                state = pwsid[:2]
            else:
                state = rng.choice(STATES)
                while True:
                    pwsid = f"{state}{rng.randint(1000, 9999999):07d}_{rng.randint(1, 4)}"
                    if pwsid not in used:
                        break
            used.add(pwsid)
            src = 2 if rng.random() < (0.15 + 0.07 * size) else 1
            lsl = 1 if stype == 1 and rng.random() < (0.1 + 0.07 * size) else 0
            cct = 1 if rng.random() < (0.1 + 0.1 * size) else 0
            conn = max(1, int(round(pop / rng.uniform(2.4, 3.0))))
            perc = round(rng.uniform(0.05, 0.3), 4) if lsl else 0.0
            bin_ = rng.choices([1, 2, 3], weights=[0.08, 0.12, 0.8])[0]
            eps = 1 if size <= 3 else rng.randint(1, min(size * 2, 12))
            if size == 9:
                eps = rng.randint(6, 40)
            kind = rng.choice(["PO4", "PH", "Both"]) if cct else ""
            s = {
                "PWSID": pwsid, "SystemType": stype, "Population": pop, "Connections": conn,
                "SourceWater": rng.choice(SOURCE_TEXTS[src]), "CCT": cct, "PopCat": size, "State": state,
                "Owner": "Public" if rng.random() < (0.45 + 0.05 * size) else "Private",
                "First_ale": 1 if bin_ == 1 and rng.random() < 0.7 else 0,
                "Weight": round(WEIGHTS[size - 1] * rng.uniform(0.8, 1.2) / (2 if stype == 2 else 1), 3),
                "NumberEPs": eps, "LSL": lsl, "NumberLSLs": round(conn * perc, 1) if lsl else 0,
                "CCTPO4": 1 if kind == "PO4" else 0, "CCTPH": 1 if kind == "PH" else 0,
                "CCTBoth": 1 if kind == "Both" else 0,
                "BaselinePO4Dose": rng.randint(1, 4) if kind in ("PO4", "Both") else 0,
                "Baselineph_wPh": rng.randint(1, 4), "Baselineph_woPh": rng.randint(1, 4),
                "Baselineph_woCCT": rng.randint(1, 4), "Baselineph_wPO4Ph": rng.randint(1, 4),
                "Bin": bin_, "Small_Correct": 0, "Num_Proxies": 0,
                "size": size, "src": src,
            }
            u = rng.random()
            s["p_lsl"] = lsl
            s["p_lsl_r"] = round(rng.uniform(0.05, 0.7), 6)
            s["perc_lsl"] = perc
            s["p_inventory_r"] = round(0.2 + 0.08 * size, 6)
            s["p_inventory"] = 1 if u <= s["p_inventory_r"] else 0
            s["p_tap_annual_r"] = round(0.15 + 0.04 * size, 6)
            s["p_tap_annual"] = 1 if rng.random() <= s["p_tap_annual_r"] else 0
            s["bin_distr"] = bin_
            p90 = {1: rng.uniform(16, 40), 2: rng.uniform(10.5, 15), 3: rng.uniform(0.5, 9.8)}[bin_]
            s["post_cct_p90_bin1"] = round(p90 * rng.uniform(0.45, 0.7), 3)
            s["post_cct_p90_bin2"] = round(p90 * rng.uniform(0.6, 0.85), 3)
            s["post_ff_p90_bin1"] = round(p90 * rng.uniform(0.8, 0.95), 3)
            s["post_ff_p90_bin2"] = round(p90 * rng.uniform(0.85, 1.0), 3)
            rate = round(rng.uniform(0.02, 0.04), 4) if lsl else 0.0
            yearly = {}
            for y in range(1, YEARS + 1):
                yearly[f"pp_lsl_replacement_{y}"] = rate if y >= 4 else 0.0
                chng = 1 if rng.random() < 0.006 * eps ** 0.5 else 0
                yearly[f"p_source_chng_{y}"] = chng
                yearly[f"p_source_sig_{y}"] = 1 if chng and rng.random() < 0.3 else 0
                yearly[f"p_treat_change_{y}"] = 1 if rng.random() < 0.005 else 0
                yearly[f"BinChgLSL_{y}"] = 1 if lsl and rng.random() < 0.01 else 0
                yearly[f"BinChgNoLSL_{y}"] = 1 if rng.random() < 0.005 else 0
            s["yearly"] = yearly
            systems.append(s)
    # One record whose source is unknown: read, but not run.
    systems[7]["SourceWater"] = "-"
    return systems


def option_records(s, rng):
    """The option records of one baseline system: a proxy group for a small
    community system, otherwise one record with the same identifier."""
    vol = round(rng.uniform(0.05, 0.1), 4) if s["LSL"] else 0.0
    base = dict(s)
    base["yearly"] = dict(s["yearly"])
    for y in range(1, YEARS + 1):
        base["yearly"][f"pp_lsl_replaced_vol_pct_{y}"] = vol if y >= 4 else 0.0
    small = s["SystemType"] == 1 and s["Population"] <= 3300 and s["SourceWater"] != "-"
    if not small or rng.random() < 0.4:
        return [base]
    # Alternatives of a small system: 1 replace lead lines (only with lead
    # lines), 2 corrosion control, 3 point-of-use devices.
    alternatives = [1, 2, 3] if s["LSL"] else [2, 3]
    members = []
    for letter, alt in zip("abc", alternatives):
        m = dict(base)
        m["PWSID"] = s["PWSID"] + letter
        m["Small_Correct"] = alt
        m["Num_Proxies"] = len(alternatives)
        members.append(m)
    return members


def row(s, columns):
    out = []
    for c in columns:
        v = s["yearly"][c] if c in s["yearly"] else s[c]
        out.append(num(v))
    return out


def write(path, header, records):
    lines = [",".join(header)] + [",".join(row(r, header)) for r in records]
    write_text(path, "\r\n".join(lines) + "\r\n")


# Class ranges of the fixed columns the corrosion-control cost equations read.
CLASS_RANGES = {"Baselineph_wPh": 3, "Baselineph_woPh": 5, "Baselineph_woCCT": 4, "Baselineph_wPO4Ph": 6,
                "BaselinePO4Dose": 3}


def fit_classes(s):
    """Brings the drawn pH and dose classes into their ranges without taking
    further draws (so every other figure of the seeded stream stays)."""
    for name, top in CLASS_RANGES.items():
        if s[name]:
            s[name] = (s[name] - 1) % top + 1


# Systems added so that every path of the costing logic has a demo system
# (coverage table of check-demo-data): lead bins 1 to 3, each treatment kind,
# each branch of new treatment (pH class without treatment: GW 4 = 8.6 pH
# adjustment, GW 1 = 7.0 orthophosphate with pH adjustment, GW 3 = 8.0 and
# SW 2 = 7.4 orthophosphate), a proxy group of three and one of two, a
# non-community system, a source change in year 6 and the states MO and ND.
COVERAGE = [
    dict(PWSID="MO4200001_1", SystemType=1, Population=2800, size=4, src=1, CCT=1, kind="PH", LSL=1, Bin=1,
         State="MO", Owner="Public", source_change=6),
    dict(PWSID="ND3800002_1", SystemType=1, Population=7400, size=5, src=2, CCT=1, kind="PO4", LSL=0, Bin=2,
         State="ND", Owner="Public"),
    dict(PWSID="OH3900003_1", SystemType=1, Population=31000, size=6, src=1, CCT=1, kind="Both", LSL=1, Bin=3,
         State="OH", Owner="Private"),
    dict(PWSID="TX4800004_1", SystemType=1, Population=8200, size=5, src=1, CCT=0, LSL=0, Bin=1, woCCT=4,
         State="TX", Owner="Public"),
    dict(PWSID="WI5500005_1", SystemType=1, Population=900, size=3, src=2, CCT=0, LSL=1, Bin=1, woCCT=2,
         State="WI", Owner="Public"),
    dict(PWSID="NC3700006_1", SystemType=1, Population=2100, size=4, src=1, CCT=0, LSL=0, Bin=2, woCCT=1,
         State="NC", Owner="Private"),
    dict(PWSID="VA5100007_1", SystemType=1, Population=24000, size=6, src=1, CCT=0, LSL=1, Bin=1, woCCT=3,
         State="VA", Owner="Public"),
    dict(PWSID="KS2000008_1", SystemType=1, Population=640, size=3, src=1, CCT=0, LSL=1, Bin=1, woCCT=2,
         State="KS", Owner="Public", proxies=3),
    dict(PWSID="IA1900009_1", SystemType=1, Population=310, size=2, src=1, CCT=1, kind="PO4", LSL=0, Bin=1,
         State="IA", Owner="Private", proxies=2),
    dict(PWSID="MN2700010_1", SystemType=2, Population=450, size=2, src=2, CCT=0, LSL=0, Bin=2, woCCT=3,
         State="MN", Owner="Private"),
]


def coverage_systems(rng):
    out = []
    for c in COVERAGE:
        size, src, lsl = c["size"], c["src"], c["LSL"]
        pop = c["Population"]
        conn = max(1, round(pop / 2.7))
        kind = c.get("kind", "")
        s = {
            "PWSID": c["PWSID"], "SystemType": c["SystemType"], "Population": pop, "Connections": conn,
            "SourceWater": SOURCE_TEXTS[src][size % 2], "CCT": c["CCT"], "PopCat": size, "State": c["State"],
            "Owner": c["Owner"], "First_ale": 1 if c["Bin"] == 1 else 0,
            "Weight": round(WEIGHTS[size - 1] / (2 if c["SystemType"] == 2 else 1), 3),
            "NumberEPs": 1 if size <= 3 else 2, "LSL": lsl, "NumberLSLs": round(conn * 0.12, 1) if lsl else 0,
            "CCTPO4": 1 if kind == "PO4" else 0, "CCTPH": 1 if kind == "PH" else 0,
            "CCTBoth": 1 if kind == "Both" else 0, "BaselinePO4Dose": 2 if kind in ("PO4", "Both") else 0,
            "Baselineph_wPh": 2, "Baselineph_woPh": 3, "Baselineph_woCCT": c.get("woCCT", 2),
            "Baselineph_wPO4Ph": 4, "Bin": c["Bin"], "Small_Correct": 0, "Num_Proxies": 0,
            "size": size, "src": src, "proxies": c.get("proxies", 0),
            "p_lsl": lsl, "p_lsl_r": 0.4 if lsl else 0.1, "perc_lsl": 0.12 if lsl else 0.0,
            "p_inventory": 1, "p_inventory_r": round(0.2 + 0.08 * size, 6), "p_tap_annual": 0,
            "p_tap_annual_r": round(0.15 + 0.04 * size, 6), "bin_distr": c["Bin"],
        }
        p90 = {1: 24.0, 2: 12.5, 3: 4.0}[c["Bin"]]
        s["post_cct_p90_bin1"] = round(p90 * 0.55, 3)
        s["post_cct_p90_bin2"] = round(p90 * 0.7, 3)
        s["post_ff_p90_bin1"] = round(p90 * 0.85, 3)
        s["post_ff_p90_bin2"] = round(p90 * 0.9, 3)
        yearly = {}
        for y in range(1, YEARS + 1):
            yearly[f"pp_lsl_replacement_{y}"] = 0.03 if lsl and y >= 4 else 0.0
            change = 1 if y == c.get("source_change") else 0
            yearly[f"p_source_chng_{y}"] = change
            yearly[f"p_source_sig_{y}"] = change
            yearly[f"p_treat_change_{y}"] = 0
            yearly[f"BinChgLSL_{y}"] = 2 if change else 0
            yearly[f"BinChgNoLSL_{y}"] = 2 if change else 0
        s["yearly"] = yearly
        out.append(s)
    return out


def coverage_option_records(s):
    base = dict(s)
    base["yearly"] = dict(s["yearly"])
    for y in range(1, YEARS + 1):
        base["yearly"][f"pp_lsl_replaced_vol_pct_{y}"] = 0.07 if s["LSL"] and y >= 4 else 0.0
    n = s["proxies"]
    if not n:
        return [base]
    alternatives = [1, 2, 3] if n == 3 else [2, 3]
    members = []
    for letter, alt in zip("abc", alternatives):
        m = dict(base)
        m["PWSID"] = s["PWSID"] + letter
        m["Small_Correct"] = alt
        m["Num_Proxies"] = n
        members.append(m)
    return members


# ------------------------------------------------------- cost-variable columns
# Every variable of a side's database gets a column, drawn per system from its
# definition the way the sample builder would write it: the current value (a
# lead level in thousandths), and for a probability variable (name beginning
# "p_") also the raw draw under name + "_r". Exclusive choices (tap and water
# quality monitoring schedules) name one member only.
CHAINS = [("p_tap_nine", "p_tap_annual", "p_tap_triennial"), ("p_wqp_annual", "p_wqp_triennial", "p_wqp_six_red")]


def draw(dist, params, rng):
    if dist == "Constant":
        return params["XValue"]
    if dist == "UNIFORM":
        return rng.uniform(params["MinValue"], params["MaxValue"])
    if dist == "TRIANGULAR":
        return rng.triangular(params["MinValue"], params["MaxValue"], params["MostLikely"])
    if dist == "BETA":
        return rng.betavariate(params["MinValue"], params["MaxValue"])
    if dist == "CUSTOM":
        points = [float(x) for x in params["Custom"].split(",")]
        u, total = rng.random(), 0.0
        for k, p in enumerate(points, start=1):
            total += p
            if u <= total:
                return k
        return len(points)
    raise SourceError("data/sources/make_variable_databases.py", None, None, f"no sample draw for '{dist}'")


def variable_values(s, names, defs, rng, keep):
    stratum = {"sz": s["size"], "src": s["src"], "lsl": s["LSL"], "cct": s["CCT"],
               "typ": 1 if s["SystemType"] == 1 else 2}
    out = {}
    for name in names:
        if name in keep:
            continue
        _, deps, dist, params = defs[name]
        st = {k: v for k, v in stratum.items() if {"sz": "S", "src": "W", "lsl": "L", "cct": "C", "typ": "T"}[k] in deps}
        v = draw(dist, params(st), rng)
        if name.startswith("dist_lead_base_bin"):
            v *= 1000
        if name.lower().startswith("p_"):
            out[name + "_r"] = round(v, 6) if isinstance(v, float) else v
            v = v if v in (0, 1) else (1 if rng.random() < v else 0)
        out[name] = round(v, 6) if isinstance(v, float) else v
    for chain in CHAINS:
        if any(out.get(m) == 1 for m in chain):
            seen = False
            for m in chain:
                if m in out:
                    if seen:
                        out[m] = 0
                    seen = seen or out[m] == 1
    return out


def variable_columns(names, keep):
    cols = []
    for n in names:
        if n in keep:
            continue
        cols.append(n)
        if n.lower().startswith("p_"):
            cols.append(n + "_r")
    return cols


def check_records(path, records):
    """The fixed columns the costing logic indexes with: classes in range, a
    treated system with exactly one treatment kind, flags 0 or 1."""
    for n, r in enumerate(records, start=2):
        for name, top in CLASS_RANGES.items():
            low = 0 if name == "BaselinePO4Dose" else 1
            if not low <= r[name] <= top:
                raise SourceError(path, n, name, f"class {r[name]} outside {low} to {top}")
        for name in ("CCT", "LSL", "First_ale", "CCTPO4", "CCTPH", "CCTBoth"):
            if r[name] not in (0, 1):
                raise SourceError(path, n, name, f"{r[name]} is not 0 or 1")
        if r["CCTPO4"] + r["CCTPH"] + r["CCTBoth"] != r["CCT"]:
            raise SourceError(path, n, "CCT", "a treated system names exactly one treatment kind, an untreated one none")
        if r["CCT"] and (r["CCTPO4"] or r["CCTBoth"]) and r["BaselinePO4Dose"] < 1:
            raise SourceError(path, n, "BaselinePO4Dose", "an orthophosphate treatment without its dose class")
        if r["Bin"] not in (1, 2, 3):
            raise SourceError(path, n, "Bin", f"bin {r['Bin']} is not 1, 2 or 3")


def build(out):
    (base_names, base_defs), (option_names, option_defs), same = mvd.side_definitions()
    keep = set(NAMED)
    rng = random.Random(SEED)
    vrng = random.Random(SEED + 1)  # the variable columns draw apart from the systems' stream
    systems = make_systems(rng)
    covered = coverage_systems(rng)
    for s in systems + covered:
        fit_classes(s)
        s.update(variable_values(s, base_names, base_defs, vrng, keep))
    options = []
    for s in systems:
        options.extend(option_records(s, rng))
    for s in covered:
        options.extend(coverage_option_records(s))
    systems += covered
    for o in options:
        o.update(variable_values(o, option_names, option_defs, vrng, keep | same))
    check_records(os.path.join(out, "Baseline_NoRep.csv"), systems)
    check_records(os.path.join(out, "VeskNoRep.csv"), options)
    base_header = FIXED + NAMED + variable_columns(base_names, keep) + \
        [p + str(y) for p in BASE_YEARLY for y in range(1, YEARS + 1) if not (p == "pp_lsl_replacement_" and y < 4)]
    option_header = FIXED + NAMED + variable_columns(option_names, keep) + \
        [p + str(y) for p in BASE_YEARLY for y in range(1, YEARS + 1) if not (p == "pp_lsl_replacement_" and y < 4)] + \
        [p + str(y) for p in OPTION_YEARLY for y in range(1, YEARS + 1)]
    write(os.path.join(out, "Baseline_NoRep.csv"), base_header, systems)
    write(os.path.join(out, "VeskNoRep.csv"), option_header, options)


if __name__ == "__main__":
    run_main(build)
