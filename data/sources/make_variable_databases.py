#!/usr/bin/python3
"""Builds the demo data set's two variable databases and their companions.

    /usr/bin/python3 data/sources/make_variable_databases.py

Writes, for the baseline side and for the option side ("Vesk"):
  data/sources/<db>_InputDesc.csv, data/sources/<db>_InputValues.csv  (the tables as text)
  data/<db>.accdb        (tables "InputDesc" and "InputValues", made by access-writer)
  data/<db>.xlsm         (sheet "Data Request", variable names in column 5 from row 3)
with <db> = Baseline_DataRequest and Vesk_DataRequest_VLS.

Which variables a side holds:
  - every name the costing logic reaches by name (well_known_variables.txt),
  - every identifier used in a formula of the side's costing-logic workbook
    (baseline_costing_steps.csv, cws_brevik_costing_steps.csv),
  less the computed variables every set creates itself (computed_variables.txt;
  a database holding one of those would be refused as a duplicate) and less
  the names whose values come from the sample files only (SAMPLE_ONLY: they
  are listed on the companion's sheet and so become zero variables that the
  sample columns override).

The figures are invented but kept in plausible ranges: hours and counts grow
with the system size class, unit costs are triangular around a typical
value, probabilities are uniform within narrow ranges. The option side takes
the baseline's definition ("BaselineSame" = "Y") except where the option
changes it (OPTION_CHANGES) and for the names only the option workbook uses.

The access-writer tool is looked for in shared/tools beside the repository
(ACCESS_WRITER overrides); SOURCE_DATE_EPOCH is fixed so the databases come
out byte for byte the same on every run, and the companions get fixed zip
dates for the same reason.
"""
import csv
import io
import os
import re
import subprocess

import openpyxl

from demo_common import SourceError, run_main, save_workbook, write_text

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
REPO = os.path.dirname(DATA)

SIZES = range(1, 10)          # size classes 1..9
SOURCES = (1, 2)              # 1 ground water, 2 surface water
FLAGS = (0, 1)                # LSL, CCT
TYPES = (1, 2)                # 1 CWS, 2 NTNCWS
# Typical population of each size class (for counts that follow the size).
SIZE_POP = [50, 300, 750, 2150, 6650, 30000, 75000, 550000, 2000000]
# How labour hours grow with the size class.
SIZE_SCALE = [1.0, 1.2, 1.5, 2.0, 3.0, 5.0, 8.0, 12.0, 20.0]

SAMPLE_ONLY = ["post_cct_p90_bin1", "post_cct_p90_bin2", "post_ff_p90_bin1", "post_ff_p90_bin2"]


def read_list(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip()]


IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
FORMULA_COLUMNS = ("ProbabilityCost", "TotalCost", "Hours", "Labor", "OM")


def formula_identifiers(csv_name):
    """Identifiers of the formulas of every step row (function names excluded)."""
    names = []
    with open(os.path.join(HERE, csv_name), newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            if not row["CostNo"] or not row["CostName"]:
                continue
            for col in FORMULA_COLUMNS:
                text = row.get(col) or ""
                for m in IDENT.finditer(text):
                    rest = text[m.end():].lstrip()
                    if rest.startswith("("):
                        continue
                    if m.group(0) not in names:
                        names.append(m.group(0))
    return names


# ---------------------------------------------------------------- definitions
# A definition: (description, dependencies, distribution, params) where the
# dependencies are letters of "S" size, "W" source water, "L" lead lines,
# "C" corrosion control, "T" system type, and params maps a stratum dict
# (sz, src, lsl, cct, typ) to the row's values.

def const(v):
    return ("Constant", lambda s: {"XValue": v(s) if callable(v) else v})


def tri(lo, ml, hi):
    def f(s):
        a, b, c = (x(s) if callable(x) else x for x in (lo, ml, hi))
        return {"MinValue": a, "MostLikely": b, "MaxValue": c}
    return ("TRIANGULAR", f)


def uni(lo, hi):
    def f(s):
        a, b = (x(s) if callable(x) else x for x in (lo, hi))
        return {"MinValue": a, "MaxValue": b}
    return ("UNIFORM", f)


def custom(points):
    return ("CUSTOM", lambda s: {"Custom": points(s) if callable(points) else points})


def beta(a, b):
    """A beta distribution on 0 to 1 (alpha in MinValue, beta in MaxValue)."""
    return ("BETA", lambda s: {"MinValue": a, "MaxValue": b})


def by_size(values):
    return lambda s: values[s["sz"] - 1]


def scaled(base):
    return lambda s: round(base * SIZE_SCALE[s["sz"] - 1], 2)


def d(desc, deps, dist):
    return (desc, deps, dist[0], dist[1])


HOURS = {  # typical hours per event for the smallest systems
    "hrs_tap_sample": 0.5, "hrs_source_sample": 1, "hrs_wqp_sample": 0.5, "hrs_cct_study": 16,
    "hrs_lslr_notice": 0.25, "hrs_lslr_plan": 8, "hrs_pe_prep": 4, "hrs_notice_letter": 0.1,
    "hrs_admin_record": 2, "hrs_admin_report": 2, "hrs_admin_certify": 0.5, "hrs_admin_posting": 0.5,
    "hrs_inventory": 10,
    "hrs_school_sample": 2, "hrs_school_followup": 3, "hrs_lslr_report": 2, "hrs_cct_routine": 3,
    "hrs_pou_admin": 6, "hrs_act_wqp_op": 1, "hrs_tap_site_plan": 4, "hrs_source_review": 6, "hrs_cct_recommend": 12,
    "hrs_admin_training": 8,
}
# The state programmes' staff hours a year, all programmes together: the state
# steps are priced once a run at a neutral stratum (every code 0), so these
# cannot depend on a system's size.
STATE_HOURS = {
    "hrs_state_admin": 24000, "hrs_state_review_tap": 6000, "hrs_state_review_cct": 4000, "hrs_state_data": 8000,
    "hrs_state_inventory": 12000, "hrs_state_plan_review": 9000, "hrs_state_school": 5000,
}
COSTS = {  # typical unit costs, dollars
    "cost_tap_lab": 35, "cost_wqp_lab": 60, "cost_source_lab": 80, "cost_cct_study_small": 18000,
    "cost_cct_study_large": 95000, "cost_lslr_system": 4200, "cost_lslr_hh": 3300,
    "cost_lslr_flush_kit": 25, "cost_pe_mailing": 0.85, "cost_postage": 0.6,
    "cost_inventory_per_conn": 12, "cost_act_wqp": 150, "cost_inventory_check": 40, "cost_paper_check": 15,
    "cost_lslr_excavation": 900,
}
COUNTS = {  # by size class 1..9
    "numb_tap_samples": [5, 5, 10, 20, 40, 60, 60, 100, 100],
    "numb_tap_samples_reduced": [5, 5, 5, 10, 20, 30, 30, 50, 50],
    "numb_wqp_samples": [2, 2, 2, 2, 4, 6, 8, 10, 12],
    "numb_samp_customer": [1, 2, 4, 10, 25, 60, 120, 400, 1200],
    "numb_reduced_tap": [5, 5, 5, 10, 20, 30, 30, 50, 50],
    "numb_reduced_wqp": [1, 1, 1, 1, 2, 3, 4, 5, 6],
    "numb_enhance_wqp": [2, 2, 3, 4, 6, 8, 10, 14, 20],
    "numb_daycares": [0, 0, 1, 2, 5, 18, 40, 190, 620],
    "numb_conn": [18, 110, 280, 780, 2400, 10800, 27000, 198000, 720000],
}

# Most hours and unit costs are constants; these few are drawn.
DRAWN = {"hrs_state_admin", "hrs_tap_sample", "hrs_cct_study", "hrs_lslr_plan", "cost_tap_lab", "cost_lslr_system",
         "cost_lslr_hh", "cost_cct_study_small", "cost_cct_study_large"}

EXPLICIT = {
    # Households and flows
    "numb_hh": d("People per household", "", const(2.6)),
    "hh_consumption": d("Household water use, thousand gallons a day", "", tri(0.18, 0.25, 0.32)),
    "annual_pou_cost_hh": d("Annual point-of-use cost per household", "", const(111)),
    # Lead service lines
    "p_lsl": d("Probability that the system has lead service lines", "ST",
               uni(by_size([0.05, 0.08, 0.12, 0.2, 0.3, 0.45, 0.55, 0.65, 0.7]),
                   by_size([0.1, 0.14, 0.2, 0.3, 0.4, 0.55, 0.65, 0.75, 0.8]))),
    "perc_lsl": d("Share of connections served by a lead line", "S",
                  uni(by_size([0.05, 0.05, 0.06, 0.08, 0.1, 0.12, 0.15, 0.18, 0.2]),
                      by_size([0.15, 0.15, 0.18, 0.2, 0.22, 0.25, 0.28, 0.3, 0.32]))),
    "pp_lsl_replaced_one": d("Yearly replacement rate from year 4", "", uni(0.02, 0.04)),
    "pp_lsl_replaced_two": d("Yearly replacement rate, years 19 to 24 of an option schedule", "", uni(0.01, 0.03)),
    "pp_lsl_replaced_three": d("Yearly replacement rate, year 25 on of an option schedule", "", uni(0.005, 0.015)),
    "pp_lsl_replaced_vol_goal": d("System share of goal-based replacement cost", "", uni(0.4, 0.6)),
    "pp_lsl_replaced_vol_pct": d("Yearly goal-based replacement rate", "", uni(0.01, 0.03)),
    "lslr_goal_one": d("Replacement goal, first period", "", const(0.03)),
    "lslr_goal_two": d("Replacement goal, second period", "", const(0.02)),
    "lslr_goal_three": d("Replacement goal, third period", "", const(0.01)),
    "lslr_green_rate": d("Replacement rate that counts as meeting the goal", "", const(0.05)),
    "pp_lslr_partial": d("Share of replacements that are partial", "", uni(0.1, 0.25)),
    "pp_cust_init_lslr": d("Share of customers asking for a replacement", "", uni(0.002, 0.01)),
    "pp_inventory_unknown": d("Share of connections of unknown material", "S",
                              uni(by_size([0.3, 0.3, 0.28, 0.25, 0.22, 0.2, 0.18, 0.15, 0.12]),
                                  by_size([0.5, 0.5, 0.45, 0.42, 0.4, 0.36, 0.32, 0.28, 0.25]))),
    # Lead levels
    # Constants inside their bins at the breakpoints 10 and 15 (in thousandths).
    "dist_lead_base_bin1": d("Baseline 90th-percentile lead level in bin 1, mg/L", "", const(0.025)),
    "dist_lead_base_bin2": d("Baseline 90th-percentile lead level in bin 2, mg/L", "", const(0.0125)),
    "dist_lead_base_bin3": d("Baseline 90th-percentile lead level in bin 3, mg/L", "", const(0.005)),
    "bin_distr": d("Bin of the 90th-percentile lead level", "", custom("0.08,0.12,0.8")),
    "p_bin3_nonzero": d("Probability that a bin 3 system has measurable lead", "", uni(0.55, 0.7)),
    "pbin1": d("Probability of lead bin 1 at baseline", "", const(0.08)),
    "pbin2": d("Probability of lead bin 2 at baseline", "", const(0.12)),
    "pbin3": d("Probability of lead bin 3 at baseline", "", const(0.8)),
    "padjbin1": d("Probability of lead bin 1 under the option", "", const(0.05)),
    "padjbin2": d("Probability of lead bin 2 under the option", "", const(0.1)),
    "padjbin3": d("Probability of lead bin 3 under the option", "", const(0.85)),
    "rnd_p90_error": d("Error of a 90th-percentile lead measurement, ug/L", "", uni(-1.5, 1.5)),
    "pp_above_al_bin_one": d("Share of tap sites above the action level, bin 1", "", uni(0.12, 0.2)),
    "pp_above_al_bin_two": d("Share of tap sites above the action level, bin 2", "", uni(0.04, 0.08)),
    "pp_above_al_bin_three": d("Share of tap sites above the action level, bin 3", "", uni(0.0, 0.02)),
    "p_lead_ale": d("Probability of a lead action level exceedance", "LC",
                    uni(lambda s: 0.02 + 0.04 * s["lsl"] - 0.01 * s["cct"],
                        lambda s: 0.04 + 0.06 * s["lsl"] - 0.015 * s["cct"])),
    "p_copper_ale": d("Probability of a copper action level exceedance", "C",
                      uni(lambda s: 0.02 - 0.01 * s["cct"], lambda s: 0.04 - 0.015 * s["cct"])),
    "p_lead_ale_one": d("Probability of a lead exceedance, bin 1", "", const(0.6)),
    "p_lead_ale_two": d("Probability of a lead exceedance, bin 2", "", const(0.2)),
    "p_lead_ale_three": d("Probability of a lead exceedance, bin 3", "", const(0.02)),
    # Baseline treatment
    "pbaseph": d("Probability that the baseline treatment is pH adjustment", "W",
                 const(lambda s: 0.45 if s["src"] == 1 else 0.25)),
    "pbasepo4": d("Probability that the baseline treatment is orthophosphate", "W",
                  const(lambda s: 0.3 if s["src"] == 1 else 0.35)),
    "pbasephpo4": d("Probability that the baseline treatment is both", "W",
                    const(lambda s: 0.25 if s["src"] == 1 else 0.4)),
    # Classes of the sample's fixed columns: dose 1-3, pH with adjustment 1-3,
    # with orthophosphate 1-5, without treatment 1-4, with both 1-6.
    "baselinepo4dose": d("Baseline orthophosphate dose class", "", custom("0.3,0.45,0.25")),
    "baselineph_w": d("Baseline pH class with treatment", "", custom("0.2,0.4,0.3,0.1")),
    "baselineph_wo": d("Baseline pH class without treatment", "", custom("0.25,0.35,0.25,0.15")),
    "baselineph_wph": d("Baseline pH class with pH adjustment", "", custom("0.3,0.45,0.25")),
    "baselineph_woph": d("Baseline pH class without pH adjustment", "", custom("0.1,0.2,0.3,0.25,0.15")),
    "baselineph_wocct": d("Baseline pH class without treatment", "W",
                          custom(lambda s: "0.15,0.35,0.35,0.15" if s["src"] == 1 else "0.1,0.3,0.4,0.2")),
    "baselineph_wpo4ph": d("Baseline pH class with orthophosphate and pH adjustment", "",
                           custom("0.1,0.15,0.25,0.25,0.15,0.1")),
    "targetph": d("Target pH of adjusted treatment", "", const(7.8)),
    "targetpo4": d("Target orthophosphate dose, mg/L", "", const(3.2)),
    "p_cct_study": d("A treatment study precedes a treatment change (1 yes)", "S",
                     const(by_size([0, 0, 0, 1, 1, 1, 1, 1, 1]))),
    "pws_large": d("Large system (more than 50,000 people)", "S", const(by_size([0, 0, 0, 0, 0, 0, 1, 1, 1]))),
    # Sampling
    "p_tap_nine": d("Probability of nine-year tap sampling", "S",
                    const(by_size([0.3, 0.25, 0.2, 0.1, 0.05, 0, 0, 0, 0]))),
    "p_tap_annual": d("Probability of annual tap sampling", "S",
                      const(by_size([0.2, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5, 0.5]))),
    "p_tap_triennial": d("Probability of triennial tap sampling", "S",
                         const(by_size([0.5, 0.55, 0.55, 0.6, 0.6, 0.6, 0.55, 0.5, 0.5]))),
    "p_wqp_annual": d("Probability of annual water quality monitoring", "", const(0.3)),
    "p_wqp_triennial": d("Probability of triennial water quality monitoring", "", const(0.5)),
    "p_wqp_six_red": d("Probability of reduced six-monthly monitoring", "", const(0.2)),
    "p_inventory": d("Probability that the system has an inventory", "S",
                     const(by_size([0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9]))),
    "num_vol_leadtap_samples_per_k": d("Voluntary lead tap samples per 1,000 people", "", const(2)),
    "p_vol_leadtap_prog": d("Probability of a voluntary lead tap programme", "", uni(0.05, 0.15)),
    # Yearly events (scaled by entry points)
    "p_source_chng": d("Yearly probability of a source change", "W",
                       uni(lambda s: 0.004 if s["src"] == 1 else 0.002, lambda s: 0.01 if s["src"] == 1 else 0.006)),
    "p_source_sig": d("Probability that a source change is significant", "", uni(0.2, 0.4)),
    "p_treat_change": d("Yearly probability of a treatment change", "W",
                        uni(lambda s: 0.003 if s["src"] == 1 else 0.006, lambda s: 0.008 if s["src"] == 1 else 0.015)),
    # Labour rates
    "rate_op": d("Loaded hourly rate of system staff, dollars", "S",
                 tri(by_size([32, 33, 35, 37, 40, 43, 46, 50, 54]), by_size([38, 39, 41, 44, 47, 50, 54, 58, 63]),
                     by_size([46, 47, 50, 53, 56, 60, 64, 69, 75]))),
    "rate_js": d("Loaded hourly rate of state staff, dollars", "", tri(48, 55, 64)),
    # Shares
    "pp_copper_share": d("Share of installations due to copper", "", uni(0.1, 0.2)),
    "pp_om_share": d("Share of continued O&M counted for the rule", "", uni(0.05, 0.15)),
    "pp_overlap_find_fix": d("Probability of find-and-fix work in a year", "", uni(0.05, 0.12)),
    "pp_quor_test": d("Share of systems testing above the trigger level", "", uni(0.1, 0.2)),
    "pp_quor_test_yes": d("Share of those that confirm the result", "", uni(0.4, 0.6)),
    "fail_nm_1_2_3": d("Replacement shortfall allowance, years 1 to 3", "", const(0)),
    # The five variables an option sample keeps equal to its baseline sample.
    "cost_pickup_samp": d("Cost of picking up a customer sample, dollars", "", tri(8, 12, 18)),
    "cost_commercial_lab": d("Commercial laboratory cost of a lead sample, dollars", "", tri(25, 32, 45)),
    "numb_ha": d("Health agencies a system informs", "S", const(by_size([1, 1, 1, 2, 2, 3, 4, 6, 10]))),
    "numb_quor_other_org": d("Other organisations a system informs", "S", const(by_size([1, 1, 2, 2, 3, 5, 8, 12, 20]))),
    "pp_hh_return_samp": d("Share of households returning a sample", "", beta(4, 6)),
    "pp_lslr_paper": d("Share of lead lines known only from records", "", beta(2, 18)),
}
for _n, _v in COUNTS.items():
    EXPLICIT[_n] = d("Count by size class", "S", const(by_size(_v)))


def default_definition(name):
    if name in EXPLICIT:
        return EXPLICIT[name]
    if name in STATE_HOURS:
        base = STATE_HOURS[name]
        if name in DRAWN:
            return d("State staff hours a year", "", tri(base * 0.75, base, base * 1.5))
        return d("State staff hours a year", "", const(base))
    if name.startswith("hrs_state_"):
        raise SourceError("data/sources/make_variable_databases.py", None, None,
                          f"state variable '{name}' has no yearly hours in STATE_HOURS")
    if name.startswith("hrs_"):
        base = HOURS.get(name, 2)
        if name in DRAWN:
            return d("Staff hours", "S", tri(scaled(base * 0.75), scaled(base), scaled(base * 1.5)))
        return d("Staff hours", "S", const(scaled(base)))
    if name.startswith("cost_"):
        base = COSTS.get(name, 50)
        if name in DRAWN:
            return d("Unit cost, dollars", "", tri(round(base * 0.8, 4), base, round(base * 1.3, 4)))
        return d("Unit cost, dollars", "", const(base))
    if name.startswith("b_") or name.startswith("fail_nm"):
        return d("Decision flag set by the costing logic", "", const(0))
    if name.startswith("pp_"):
        return d("Share", "", const(0.2))
    if name.lower().startswith("p_"):
        return d("Probability", "", const(0.02))
    if name.startswith("numb_"):
        return d("Count", "S", const(by_size([1, 1, 1, 1, 2, 3, 4, 5, 6])))
    raise SourceError("data/sources/make_variable_databases.py", None, None, f"no definition for variable '{name}'")


# The option ("Vesk") changes these definitions; every other shared name is
# marked the same as the baseline.
OPTION_CHANGES = {
    "pp_lsl_replaced_one": d("Yearly full replacement rate under the option, years 4 to 18", "", uni(0.08, 0.1)),
    "pp_lsl_replaced_two": d("Yearly full replacement rate under the option, years 19 to 24", "", uni(0.08, 0.1)),
    "pp_lsl_replaced_three": d("Yearly full replacement rate under the option, year 25 on", "", uni(0.05, 0.08)),
    "pp_lslr_partial": d("Share of replacements that are partial under the option", "", uni(0.0, 0.05)),
    "p_tap_nine": d("Probability of nine-year tap sampling under the option", "", const(0)),
    "numb_tap_samples": d("Tap samples under the option", "S",
                          const(by_size([5, 10, 20, 40, 60, 80, 80, 120, 120]))),
}


def strata(deps):
    dims = [("S", "sz", SIZES), ("W", "src", SOURCES), ("L", "lsl", FLAGS), ("C", "cct", FLAGS), ("T", "typ", TYPES)]
    out = [{}]
    for letter, key, values in dims:
        if letter in deps:
            out = [dict(s, **{key: v}) for s in out for v in values]
    return out


def fmt(v):
    if v is None or v == "":
        return ""
    if isinstance(v, str):
        return v
    return format(float(v), ".10g")


DESC_HEADER = ["ID_Name", "Description", "SystemSizeDep", "SourceWaterDep", "LSLDep", "CCTDep",
               "SystemTypeDep", "Distribution", "BaselineSame"]
VALUE_HEADER = ["ID_Name", "SystemSize:LONG", "SourceWater:LONG", "LSL:LONG", "CCT:LONG", "SystemType:LONG",
                "XValue:DOUBLE", "MinValue:DOUBLE", "MaxValue:DOUBLE", "MostLikely:DOUBLE", "Custom"]


def tables(names, definitions, same):
    desc_rows, value_rows = [], []
    for name in names:
        desc, deps, dist, params = definitions[name]
        yn = lambda letter: "Y" if letter in deps else "N"
        desc_rows.append([name, desc, yn("S"), yn("W"), yn("L"), yn("C"), yn("T"), dist,
                          "Y" if name in same else "N"])
        for s in strata(deps):
            p = params(s)
            value_rows.append([name, fmt(s.get("sz")), fmt(s.get("src")), fmt(s.get("lsl")), fmt(s.get("cct")),
                               fmt(s.get("typ")), fmt(p.get("XValue")), fmt(p.get("MinValue")),
                               fmt(p.get("MaxValue")), fmt(p.get("MostLikely")), fmt(p.get("Custom"))])
    return desc_rows, value_rows


def write_csv(path, header, rows):
    buf = io.StringIO()
    w = csv.writer(buf, lineterminator="\n")
    w.writerow(header)
    w.writerows(rows)
    write_text(path, buf.getvalue())


def access_writer():
    aw = os.environ.get("ACCESS_WRITER")
    if aw:
        return aw
    for up in (os.path.join(REPO, "..", "shared"), os.path.join(REPO, "..", "..", "shared"), "/work/shared"):
        cand = os.path.join(up, "tools", "access-writer", "access-writer")
        if os.access(cand, os.X_OK):
            return cand
    raise SourceError("data/sources/make_variable_databases.py", None, None, "access-writer not found; set ACCESS_WRITER")


def write_companion(path, rows):
    wb = openpyxl.Workbook()
    sheet = wb.active
    sheet.title = "Data Request"
    sheet["A1"] = "Data Request: cost variables of the costing logic"
    for col, heading in enumerate(["Category", "Description", "Units", "Source", "Variable Name"], start=1):
        sheet.cell(row=2, column=col, value=heading)
    for r, (category, desc, units, name) in enumerate(rows, start=3):
        sheet.cell(row=r, column=1, value=category)
        sheet.cell(row=r, column=2, value=desc)
        sheet.cell(row=r, column=3, value=units)
        sheet.cell(row=r, column=4, value="Demo data set (invented figures)")
        sheet.cell(row=r, column=5, value=name)
    save_workbook(wb, path)


def category(name):
    for prefix, cat in (("hrs_", "Labour"), ("rate_", "Labour"), ("cost_", "Unit costs"), ("numb_", "Counts"),
                        ("b_", "Decisions"), ("pp_", "Shares"), ("p_", "Probabilities"), ("dist_", "Lead levels")):
        if name.startswith(prefix):
            return cat
    return "Other"


def write_database(db_path, desc_csv, values_csv):
    os.makedirs(os.path.dirname(db_path), exist_ok=True)
    env = dict(os.environ)
    env.setdefault("SOURCE_DATE_EPOCH", "1704067200")
    done = subprocess.run([access_writer(), db_path, "InputDesc=" + desc_csv, "InputValues=" + values_csv],
                          env=env, capture_output=True, text=True)
    if done.returncode:
        raise SourceError(desc_csv, None, None, "access-writer: " + done.stderr.strip())


# The parameter columns each distribution needs in every value row.
NEEDED = {"Constant": ("XValue",), "UNIFORM": ("MinValue", "MaxValue"), "BETA": ("MinValue", "MaxValue"),
          "TRIANGULAR": ("MinValue", "MaxValue", "MostLikely"), "CUSTOM": ("Custom",)}


def check_tables(values_csv, desc_rows, value_rows):
    """Every described variable has exactly one value row per stratum of its
    dependencies, each holding the parameters of its distribution; a fault is
    named by the InputValues row (the header is row 1) and column."""
    rows_of = {}
    for n, row in enumerate(value_rows, start=2):
        rows_of.setdefault(row[0], []).append((n, row))
    keys = [h.split(":")[0] for h in VALUE_HEADER]
    for desc in desc_rows:
        name, deps = desc[0], {k for k, flag in zip("SWLCT", desc[2:7]) if flag == "Y"}
        want = strata("".join(deps))
        got = rows_of.get(name, [])
        if len(got) != len(want):
            raise SourceError(values_csv, got[0][0] if got else None, "ID_Name",
                              f"'{name}' has {len(got)} value rows for {len(want)} strata")
        seen = set()
        for n, row in got:
            stratum = tuple(row[1:6])
            if stratum in seen:
                raise SourceError(values_csv, n, "ID_Name", f"'{name}' has a second row for one stratum")
            seen.add(stratum)
            for col in NEEDED.get(desc[7], ()):
                if row[keys.index(col)] == "":
                    raise SourceError(values_csv, n, col, f"'{name}' ({desc[7]}) lacks its {col}")


def build_side(out, db, names, definitions, same, tables_dir, quiet=False):
    desc_rows, value_rows = tables(names, definitions, same)
    check_tables(os.path.join(tables_dir, db + "_InputValues.csv"), desc_rows, value_rows)
    desc_csv = os.path.join(tables_dir, db + "_InputDesc.csv")
    values_csv = os.path.join(tables_dir, db + "_InputValues.csv")
    write_csv(desc_csv, DESC_HEADER, desc_rows)
    write_csv(values_csv, VALUE_HEADER, value_rows)
    write_database(os.path.join(out, db + ".accdb"), desc_csv, values_csv)
    companion = [(category(n), definitions[n][0], "", n) for n in names]
    companion += [("Sample values", "Lead level after the change, read from the sample", "ug/L", n)
                  for n in SAMPLE_ONLY]
    write_companion(os.path.join(out, db + ".xlsm"), companion)
    if not quiet:
        print(f"{db}: {len(names)} variables, {len(value_rows)} value rows, "
              f"{sum(1 for n in names if n in same)} same as baseline")


# The changed databases of data/rostrel/ (a run of the sample cloner against
# the defaults): one description changed, the value of "numb_ha" changed and
# one new variable.
ROSTREL_DESCRIPTION = ("hrs_state_admin", "State staff hours to administer the rule (revised estimate)")
ROSTREL_NUMB_HA = const(by_size([2, 2, 2, 3, 3, 4, 5, 8, 12]))
ROSTREL_NEW = ("cost_courier_samp", d("Courier cost of a sample sent to a laboratory, dollars", "", tri(6, 9, 14)))


def side_definitions():
    computed = set(read_list("computed_variables.txt"))
    well_known = read_list("well_known_variables.txt")
    extra = ["pbin1", "pbin2", "pbin3", "padjbin1", "padjbin2", "padjbin3", "p_source_sig",
             "baselineph_wph", "baselineph_woph", "baselineph_wocct", "baselineph_wpo4ph"]

    def side_names(workbook_csv):
        names = []
        for n in well_known + extra + formula_identifiers(workbook_csv):
            if n in computed or n in SAMPLE_ONLY or n in names:
                continue
            names.append(n)
        return names

    base_names = side_names("baseline_costing_steps.csv")
    option_names = side_names("cws_brevik_costing_steps.csv")
    base_defs = {n: default_definition(n) for n in base_names}
    option_defs = {n: OPTION_CHANGES.get(n) or default_definition(n) for n in option_names}
    same = {n for n in option_names if n in base_defs and n not in OPTION_CHANGES}
    return (base_names, base_defs), (option_names, option_defs), same


def rostrel_copy(names, defs):
    desc = dict(defs)
    old = desc[ROSTREL_DESCRIPTION[0]]
    desc[ROSTREL_DESCRIPTION[0]] = (ROSTREL_DESCRIPTION[1],) + old[1:]
    old = desc["numb_ha"]
    desc["numb_ha"] = (old[0], old[1], ROSTREL_NUMB_HA[0], ROSTREL_NUMB_HA[1])
    desc[ROSTREL_NEW[0]] = ROSTREL_NEW[1]
    return names + [ROSTREL_NEW[0]], desc


def build(out):
    (base_names, base_defs), (option_names, option_defs), same = side_definitions()
    tables_dir = HERE if out == DATA else os.path.join(out, "sources")
    build_side(out, "Baseline_DataRequest", base_names, base_defs, set(), tables_dir)
    build_side(out, "Vesk_DataRequest_VLS", option_names, option_defs, same, tables_dir)
    rostrel = os.path.join(out, "rostrel")
    rostrel_tables = os.path.join(tables_dir, "rostrel")
    names, defs = rostrel_copy(base_names, base_defs)
    build_side(rostrel, "Baseline_DataRequest", names, defs, set(), rostrel_tables, quiet=True)
    names, defs = rostrel_copy(option_names, option_defs)
    build_side(rostrel, "Vesk_DataRequest_VLS", names, defs, same | {ROSTREL_NEW[0]}, rostrel_tables, quiet=True)


if __name__ == "__main__":
    run_main(build)
