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
points), cut at 50 entry points and kept in millionths; what the rounding
leaves over goes to the likeliest count, so every row sums to exactly 1."""
import csv
import math
import os
import sys
from decimal import Decimal

import xlwt

from demo_common import HERE, SourceError, run_main, save_xls

SIZES = ["ss0_100", "ss101_500", "ss501_1000", "ss1001_3300", "ss3301_10k",
         "ss10k_50k", "ss50k_100k", "ss100k_1m"]
# Mean number of entry points beyond the first, per size class.
EXTRA = {
    "CWS": {"GW": [0.05, 0.12, 0.25, 0.5, 1.0, 2.0, 3.5, 6.0],
            "SW": [0.02, 0.05, 0.1, 0.2, 0.4, 0.8, 1.5, 3.0]},
    "NTNCWS": {"GW": [0.03, 0.08, 0.15, 0.3, 0.6, 1.2, 2.0, 3.0],
               "SW": [0.01, 0.03, 0.06, 0.12, 0.25, 0.5, 1.0, 2.0]},
}
MILLION = 1000000


def probs(mean):
    p = [math.exp(-mean) * mean ** j / math.factorial(j) for j in range(50)]
    units = [round(v * MILLION) for v in p]
    units[units.index(max(units))] += MILLION - sum(units)
    return units


def write_sources():
    for kind, by_source in EXTRA.items():
        with open(os.path.join(HERE, f"{kind}EntryPointProbs.csv"), "w", newline="") as f:
            w = csv.writer(f, lineterminator="\n")
            w.writerow(["Label", "Source", "Size"] + [f"EP{k}" for k in range(1, 51)])
            for source in ("GW", "SW"):
                for size, mean in zip(SIZES, by_source[source]):
                    w.writerow([f"{kind} {source} {size}", source, size] +
                               [str(Decimal(u) / MILLION) if u else "0" for u in probs(mean)])


def read_checked(path):
    """The rows of one source, checked: 16 rows (both sources, eight size
    classes), 50 probabilities each, none negative, each row summing to 1."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    if len(rows) != 17:
        raise SourceError(path, None, None, f"{len(rows) - 1} rows, 16 expected (GW and SW, 8 size classes)")
    for r, row in enumerate(rows[1:], start=2):
        if len(row) != 53:
            raise SourceError(path, r, None, f"{len(row)} fields, 53 expected")
        if row[1] not in ("GW", "SW"):
            raise SourceError(path, r, 2, f"source '{row[1]}' is not GW or SW")
        if row[2] not in SIZES:
            raise SourceError(path, r, 3, f"size class '{row[2]}' is not one of {', '.join(SIZES)}")
        total = Decimal(0)
        for c, text in enumerate(row[3:], start=4):
            try:
                v = Decimal(text)
            except Exception:
                raise SourceError(path, r, c, f"'{text}' is not a number") from None
            if v < 0 or v > 1:
                raise SourceError(path, r, c, f"probability {text} outside 0 to 1")
            total += v
        if total != 1:
            raise SourceError(path, r, None, f"probabilities sum to {total}, not 1")
    return rows


def build(out):
    for kind in EXTRA:
        rows = read_checked(os.path.join(HERE, f"{kind}EntryPointProbs.csv"))
        wb = xlwt.Workbook()
        ws = wb.add_sheet("EPProbs")
        for r, row in enumerate(rows):
            for c, text in enumerate(row):
                ws.write(r, c, float(text) if r > 0 and c >= 3 else text)
        save_xls(wb, os.path.join(out, f"{kind}EntryPointProbs.xls"))


if __name__ == "__main__":
    if "--sources" in sys.argv:
        write_sources()
    else:
        run_main(build)
