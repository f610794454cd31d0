"""Helpers shared by the demo data set's build scripts.

Every file is written whole or not at all: the bytes go to a temporary name
in the target folder and are renamed over the target only when complete, so
a build that stops on a bad source leaves the committed files as they were.

Workbooks come out byte for byte the same on every build: the document dates
are taken from SOURCE_DATE_EPOCH (fixed by data/sources/build) and every zip
entry gets that time too.
"""
import datetime
import io
import os
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
REPO = os.path.dirname(DATA)

# 2024-01-01 00:00:00 UTC unless the caller fixed another time.
DEFAULT_EPOCH = 1704067200


class SourceError(Exception):
    """A fault in a text source, named by file, row and column."""

    def __init__(self, path, row=None, column=None, message=""):
        where = os.path.relpath(path, REPO) if os.path.isabs(path) else path
        if row is not None:
            where += f": row {row}"
        if column is not None:
            where += f", column {column}"
        super().__init__(f"{where}: {message}")


def epoch():
    return int(os.environ.get("SOURCE_DATE_EPOCH", DEFAULT_EPOCH))


def fixed_time():
    return datetime.datetime.fromtimestamp(epoch(), datetime.timezone.utc).replace(tzinfo=None)


def zip_time():
    t = fixed_time()
    return (max(t.year, 1980), t.month, t.day, t.hour, t.minute, t.second - t.second % 2)


def output_dir():
    """The folder the built files go to: data/ unless DEMO_DATA_OUT names another."""
    return os.environ.get("DEMO_DATA_OUT") or DATA


def write_bytes(path, data):
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix=".building-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


def write_text(path, text):
    write_bytes(path, text.encode("utf-8"))


def fixed_zip(raw):
    """The zip package `raw` again with fixed entry times and attributes."""
    src = zipfile.ZipFile(io.BytesIO(raw))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            entry = zipfile.ZipInfo(info.filename, date_time=zip_time())
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o600 << 16
            dst.writestr(entry, src.read(info.filename))
    return out.getvalue()


def save_workbook(wb, path, creator="demo data set"):
    """Saves an openpyxl workbook reproducibly and atomically."""
    wb.properties.created = fixed_time()
    wb.properties.modified = fixed_time()
    wb.properties.creator = creator
    buf = io.BytesIO()
    wb.save(buf)
    write_bytes(path, fixed_zip(buf.getvalue()))


def save_xls(wb, path):
    """Saves an xlwt workbook atomically (the format carries no dates)."""
    buf = io.BytesIO()
    wb.save(buf)
    write_bytes(path, buf.getvalue())


def read_csv_rows(path):
    """Rows of a CSV source as dictionaries, with their sheet-style row numbers
    (the header is row 1)."""
    import csv
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        rows = []
        for n, row in enumerate(reader, start=2):
            if None in row:
                raise SourceError(path, n, None, "more fields than the header names")
            rows.append((n, row))
        return reader.fieldnames or [], rows


def run_main(build):
    """Runs one script's build into the output folder, a source fault ending
    the script with its message and status 1."""
    try:
        build(output_dir())
    except SourceError as e:
        sys.exit(f"{os.path.basename(sys.argv[0])}: {e}")
