#!/usr/bin/python3
"""Builds the seed corpus of every fuzz target from the project's fixtures.

    make_seeds.py ROOT OUT

ROOT is the source tree, OUT the folder that receives OUT/<target>/ seeds
(emptied first). Seeds come from tests/fixtures/ (wherever a fixture sits,
by its kind), data/, the hand-written tests/fuzz/seeds/<target>/ and the
saved findings tests/fuzz/regressions/<target>/.
"""
import hashlib
import io
import os
import re
import shutil
import sys
import zipfile

PART_SEPARATOR = b"\n@@@ "  # fuzz_targets.h: PartSeparator
MAX_SEED = 1 << 20
# Fixtures that take seconds to read whole (millions of shared strings):
# under the fuzzers' instrumentation one input would pass the 10 s an input
# is given. seeds/xlsx holds smaller packages of the same shapes.
SLOW_FIXTURES = {"shared_strings_64mib.xlsx", "padded_shared_strings.xlsx"}


def files_under(root, *folders):
    for folder in folders:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for name in sorted(filenames):
                yield os.path.join(dirpath, name)


def kind_of(path):
    with open(path, "rb") as f:
        head = f.read(8)
    if head.startswith(b"PK\x03\x04"):
        return "zip"
    if head.startswith(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"):
        return "ole"
    if head[4:8] in (b"Stan",):  # "\0\1\0\0Standard Jet DB" / "Standard ACE DB"
        return "access"
    return os.path.splitext(path)[1].lower()


class Corpus:
    def __init__(self, out):
        self.out = out
        self.count = {}

    def add(self, target, data, hint=""):
        if len(data) > MAX_SEED:
            return
        folder = os.path.join(self.out, target)
        os.makedirs(folder, exist_ok=True)
        name = hashlib.sha1(data).hexdigest()[:16]
        if hint:
            name = re.sub(r"[^A-Za-z0-9_.-]", "_", hint)[:40] + "-" + name
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        self.count[target] = self.count.get(target, 0) + 1


def read(path):
    with open(path, "rb") as f:
        return f.read()


def as_parts(data):
    """An .xlsx package in the form the xlsx_parts target packs again."""
    out = bytearray()
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for info in z.infolist():
            out += PART_SEPARATOR[1:] if not out else PART_SEPARATOR
            out += info.filename.encode("utf-8") + b"\n" + z.read(info)
    return bytes(out)


def formulas_from_steps(path):
    """Formula cells of a costing-steps source table."""
    import csv
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            for column in ("ProbabilityCost", "TotalCost", "Hours", "Labor", "OM"):
                text = (row.get(column) or "").strip()
                if text:
                    yield text


def string_literals(path):
    """Plain C++ string literals of a test source: formulas among them."""
    text = open(path, encoding="utf-8").read()
    for m in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', text):
        s = m.group(1)
        if 0 < len(s) <= 200 and "\\" not in s:
            yield s


def main():
    root, out = sys.argv[1], sys.argv[2]
    shutil.rmtree(out, ignore_errors=True)
    corpus = Corpus(out)
    fixtures = list(files_under(root, "tests/fixtures", "data"))
    for path in fixtures:
        kind = kind_of(path)
        base = os.path.basename(path)
        if base in SLOW_FIXTURES:
            continue
        data = read(path)
        if kind == "zip":
            corpus.add("xlsx", data, base)
            try:
                corpus.add("xlsx_parts", as_parts(data), base)
            except (zipfile.BadZipFile, RuntimeError, NotImplementedError, OSError, EOFError):
                # Damaged, encrypted or oddly compressed fixtures seed the
                # whole-package target only.
                pass
        elif kind == "ole":
            corpus.add("xls", data, base)
        elif kind == "access" or kind in (".accdb", ".mdb"):
            corpus.add("access", data, base)
        elif kind == ".kvc":
            corpus.add("kvc", data, base)
            corpus.add("ini", data, base)
        elif kind == ".ini":
            corpus.add("ini", data, base)
        elif kind in (".txt", ".csv") and "/uncertainty/" in path:
            corpus.add("percentile", data, base)

    # Sample files go in as baseline NUL option pairs; the demo pair is cut
    # to its first lines to keep inputs small (the demo lines are long).
    def head(path, lines):
        return b"".join(read(path).splitlines(keepends=True)[:lines])
    samples = os.path.join(root, "tests/fixtures/samples")
    data = os.path.join(root, "data")
    pairs = [
        (os.path.join(samples, "baseline.csv"), os.path.join(samples, "option.csv")),
        (os.path.join(samples, "baseline.csv"), os.path.join(samples, "option_unpaired.csv")),
        (os.path.join(data, "Baseline_NoRep.csv"), os.path.join(data, "VeskNoRep.csv")),
    ]
    for base, scen in pairs:
        if os.path.exists(base) and os.path.exists(scen):
            corpus.add("samples", head(base, 8) + b"\0" + head(scen, 12), os.path.basename(scen))
            corpus.add("samples", head(scen, 8), os.path.basename(scen) + "-alone")

    for path in files_under(root, "data/sources", "tests/fixtures/compiled"):
        if path.endswith("_steps.csv"):
            try:
                for text in formulas_from_steps(path):
                    corpus.add("formula", text.encode("utf-8"))
            except (UnicodeDecodeError, KeyError):
                pass
    for path in files_under(root, "tests/formula"):
        if path.endswith(".cpp"):
            for text in string_literals(path):
                corpus.add("formula", text.encode("utf-8"))

    for folder in ("tests/fuzz/seeds", "tests/fuzz/regressions"):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for target in sorted(os.listdir(top)):
            if os.path.isdir(os.path.join(top, target)):
                for path in files_under(top, target):
                    corpus.add(target, read(path), os.path.basename(path))
                    if folder.endswith("seeds") and target == "ini":  # a .kvc is an ini file
                        corpus.add("kvc", read(path), os.path.basename(path))

    for target in sorted(corpus.count):
        print(f"{target}: {corpus.count[target]} seeds")


if __name__ == "__main__":
    main()
