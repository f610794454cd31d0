#!/usr/bin/python3
"""Demo entry-point probability workbooks for community (CWS) and
non-transient non-community (NTNCWS) systems.

  make_entry_point_probs.py --sources   rewrites the text sources
                                        (CWSEntryPointProbs.csv, NTNCWSEntryPointProbs.csv)
  make_entry_point_probs.py             builds ../CWSEntryPointProbs.xls and
                                        ../NTNCWSEntryPointProbs.xls from them

Layout read by the run configuration: the active sheet, a header row, then
one row per source water and size class: column 1 a label, column 2 "GW" or
"SW", column 3 the size class "ss0_100" .. "ss100k_1m", columns 4 to 53 the
probabilities of 1 to 50 entry points.

The demo figures: 1 + a Poisson count with a mean that grows with the size
class (ground-water systems draw from more wells, so they have more entry
points), cut at 50 entry points and rounded to 6 decimals (so a row's sum
may miss 1 by a little; the reader rescales rows that miss it by more than
0.0001)."""
import csv
import math
import sys
from pathlib import Path

import xlwt

HERE = Path(__file__).resolve().parent
SIZES = ["ss0_100", "ss101_500", "ss501_1000", "ss1001_3300", "ss3301_10k",
         "ss10k_50k", "ss50k_100k", "ss100k_1m"]
# Mean number of entry points beyond the first, per size class.
EXTRA = {
    "CWS": {"GW": [0.05, 0.12, 0.25, 0.5, 1.0, 2.0, 3.5, 6.0],
            "SW": [0.02, 0.05, 0.1, 0.2, 0.4, 0.8, 1.5, 3.0]},
    "NTNCWS": {"GW": [0.03, 0.08, 0.15, 0.3, 0.6, 1.2, 2.0, 3.0],
               "SW": [0.01, 0.03, 0.06, 0.12, 0.25, 0.5, 1.0, 2.0]},
}


def probs(mean):
    p = [math.exp(-mean) * mean ** j / math.factorial(j) for j in range(50)]
    p[-1] += max(0.0, 1.0 - sum(p))  # the tail goes to 50 entry points
    return [round(v, 6) for v in p]


def write_sources():
    for kind, by_source in EXTRA.items():
        with (HERE / f"{kind}EntryPointProbs.csv").open("w", newline="") as f:
            w = csv.writer(f, lineterminator="\n")
            w.writerow(["Label", "Source", "Size"] + [f"EP{k}" for k in range(1, 51)])
            for source in ("GW", "SW"):
                for size, mean in zip(SIZES, by_source[source]):
                    w.writerow([f"{kind} {source} {size}", source, size] +
                               [f"{v:.6f}".rstrip("0").rstrip(".") for v in probs(mean)])


def build():
    for kind in EXTRA:
        wb = xlwt.Workbook()
        ws = wb.add_sheet("EPProbs")
        with (HERE / f"{kind}EntryPointProbs.csv").open(newline="") as f:
            for r, row in enumerate(csv.reader(f)):
                for c, text in enumerate(row):
                    if r > 0 and c >= 3:
                        ws.write(r, c, float(text))
                    else:
                        ws.write(r, c, text)
        wb.save(str(HERE.parent / f"{kind}EntryPointProbs.xls"))


if __name__ == "__main__":
    if "--sources" in sys.argv:
        write_sources()
    else:
        build()
