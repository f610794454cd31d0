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
(a record that is not run).

Layout: UTF-8 without byte-order mark, CR LF, a header row, the 25 fixed
columns in their fixed order, then named columns: cost-variable values
(a probability variable also with its raw value under name + "_r"), the
lead levels after a change, and the yearly columns for years 1 to 60.
"""
import csv
import os
import random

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
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(",".join(header) + "\r\n")
        for r in records:
            f.write(",".join(row(r, header)) + "\r\n")


def main():
    rng = random.Random(SEED)
    systems = make_systems(rng)
    base_header = FIXED + NAMED + [p + str(y) for p in BASE_YEARLY for y in range(1, YEARS + 1)
                                   if not (p == "pp_lsl_replacement_" and y < 4)]
    option_header = base_header + [p + str(y) for p in OPTION_YEARLY for y in range(1, YEARS + 1)]
    options = []
    for s in systems:
        options.extend(option_records(s, rng))
    write(os.path.join(DATA, "Baseline_NoRep.csv"), base_header, systems)
    write(os.path.join(DATA, "VeskNoRep.csv"), option_header, options)
    groups = sum(1 for o in options if o["Num_Proxies"] and o["PWSID"].endswith("a"))
    print(f"{len(systems)} baseline records, {len(options)} option records, {groups} proxy groups")


if __name__ == "__main__":
    main()
