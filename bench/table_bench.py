#!/usr/bin/env python3
"""Table benchmark: the tables of public PDFs that come with their expected cells (the
ICDAR 2013 table competition set as tabula-java's test resources carry it: FILE.pdf beside
FILE-str.xml, or FILE-a-str.xml and FILE-b-str.xml for two readings of one document),
read by vellumo-convert and by the naive script (bench/naive_tables.py) in the same run.

Scoring, cell by cell: each expected table is paired with the table of the output whose
words it shares most (one to one); rows and then columns of the two are aligned in order
(the pairing that shares the most words, the most equal cells); a cell counts when its text
equals the expected cell's, blanks aside, empty cells included. Precision is over the cells
of the paired tables, recall over all expected cells; F1 is over the whole set (micro).
Tables are sorted by whether vertical rules part their columns (as vellumo-pdf-rules sees
the page). The documents are split in two halves, alternately by name: the first to tune
on, the second held out. Pages without any expected table are converted one by one
(pdfseparate): a table there is a false table.

usage: bench/table_bench.py BUILD_DIR DATA_DIR [--jobs N] [--json OUT] [--show NAME]
  --show NAME   print the expected and both read tables of one document (e.g. us-012)
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import unicodedata
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))


# --- Expected tables ----------------------------------------------------------------------

def expected_tables(path):
    """[(pages, grid, box)] of one -str.xml: grid rows of cell texts; box (page, x0, y0, x1, y1)
    of its first region in PDF points, origin at the bottom left."""
    out = []
    for table in ET.parse(path).getroot().iter("table"):
        regions = table.findall("region")
        cells, pages, box = [], [], None
        for region in regions:
            page = int(region.get("page"))
            pages.append(page)
            dr = int(region.get("row-increment") or 0) if len(regions) > 1 else 0
            dc = int(region.get("col-increment") or 0) if len(regions) > 1 else 0
            for cell in region.iter("cell"):
                r, c = int(cell.get("start-row")) + dr, int(cell.get("start-col")) + dc
                cells.append((r, c, cell.findtext("content") or ""))
                b = cell.find("bounding-box")
                if b is not None and page == pages[0]:
                    # Some boxes carry a stray letter ("26ß").
                    x0, y0, x1, y1 = (float(re.sub(r"[^0-9.\-]", "", b.get(k))) for k in ("x1", "y1", "x2", "y2"))
                    box = (page, x0, y0, x1, y1) if box is None else (
                        page, min(box[1], x0), min(box[2], y0), max(box[3], x1), max(box[4], y1))
        if not cells:
            continue
        r0 = min(r for r, _, _ in cells)
        c0 = min(c for _, c, _ in cells)
        n_rows = max(r for r, _, _ in cells) - r0 + 1
        n_cols = max(c for _, c, _ in cells) - c0 + 1
        grid = [[""] * n_cols for _ in range(n_rows)]
        for r, c, text in cells:
            grid[r - r0][c - c0] = (grid[r - r0][c - c0] + " " + text).strip()
        out.append((pages, grid, box))
    return out


# --- Tables of a Markdown output ----------------------------------------------------------

def split_row(line):
    line = line.strip()
    if line.startswith("|"):
        line = line[1:]
    if line.endswith("|") and not line.endswith("\\|"):
        line = line[:-1]
    cells, cur, i = [], "", 0
    while i < len(line):
        if line[i] == "\\" and i + 1 < len(line):
            cur += line[i:i + 2]
            i += 2
            continue
        if line[i] == "|":
            cells.append(cur)
            cur = ""
        else:
            cur += line[i]
        i += 1
    cells.append(cur)
    return [unescape(c.strip()) for c in cells]


def unescape(text):
    text = re.sub(r"<br\s*/?>", " ", text)
    return re.sub(r"\\([!-/:-@\[-`{-~])", r"\1", text)


DELIMITER = re.compile(r"^\|?(\s*:?-+:?\s*\|)+\s*:?-*:?\s*\|?$")


def markdown_tables(text):
    tables, rows = [], []
    in_code = False
    for line in text.splitlines() + [""]:
        if line.startswith("```"):
            in_code = not in_code
        if not in_code and line.startswith("|"):
            if not DELIMITER.match(line.strip()):
                rows.append(split_row(line))
            continue
        if rows:
            if rows and not any(rows[0]):
                rows = rows[1:]
            if rows:
                width = max(len(r) for r in rows)
                tables.append([r + [""] * (width - len(r)) for r in rows])
        rows = []
    return tables


# --- Scoring --------------------------------------------------------------------------------

DASHES = str.maketrans({"\u2013": "-", "\u2014": "-", "\u2212": "-", "\u2010": "-", "\u2011": "-",
                        "\u2019": "'", "\u2018": "'", "\u201c": '"', "\u201d": '"', "\u00ad": None})


def norm(text):
    text = unicodedata.normalize("NFKC", text).translate(DASHES)
    text = re.sub(r"\.{3,}|…", "", text)
    return re.sub(r"[\s*_`]", "", text).lower()


def tokens(text):
    return [t for t in (norm(w) for w in unicodedata.normalize("NFKC", text).split()) if t]


def table_tokens(grid):
    return collections.Counter(t for row in grid for cell in row for t in tokens(cell))


def align(n, m, sim):
    """Order-keeping pairs (i, j) of 0..n-1 and 0..m-1 with the largest total sim."""
    best = [[0.0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            s = sim(i, j)
            best[i][j] = max(best[i + 1][j], best[i][j + 1], best[i + 1][j + 1] + s if s > 0 else -1)
    pairs, i, j = [], 0, 0
    while i < n and j < m:
        s = sim(i, j)
        if s > 0 and best[i][j] == best[i + 1][j + 1] + s:
            pairs.append((i, j))
            i, j = i + 1, j + 1
        elif best[i][j] == best[i + 1][j]:
            i += 1
        else:
            j += 1
    return pairs


def cell_match(expected, ours):
    """Cells of `ours` equal to the expected cell they are aligned with."""
    e_rows = [collections.Counter(t for c in r for t in tokens(c)) for r in expected]
    o_rows = [collections.Counter(t for c in r for t in tokens(c)) for r in ours]
    rows = align(len(expected), len(ours), lambda i, j: sum((e_rows[i] & o_rows[j]).values()))
    e_norm = [[norm(c) for c in r] for r in expected]
    o_norm = [[norm(c) for c in r] for r in ours]
    n_e, n_o = len(expected[0]), len(ours[0])
    same = [[0] * n_o for _ in range(n_e)]
    for i, j in rows:
        for a in range(n_e):
            for b in range(n_o):
                if e_norm[i][a] and e_norm[i][a] == o_norm[j][b]:
                    same[a][b] += 1
    cols = align(n_e, n_o, lambda a, b: same[a][b] + 0.001 * (a == b))
    return sum(1 for i, j in rows for a, b in cols if e_norm[i][a] == o_norm[j][b])


def score_document(expected, found):
    """(matched, our cells, expected cells, per-table records) for one reading of a document."""
    e_tok = [table_tokens(g) for _, g, _ in expected]
    f_tok = [table_tokens(g) for g in found]
    candidates = []
    for i, et in enumerate(e_tok):
        for j, ft in enumerate(f_tok):
            shared = sum((et & ft).values())
            total = sum(et.values()) + sum(ft.values())
            if shared and total:
                candidates.append((2 * shared / total, i, j))
    candidates.sort(reverse=True)
    paired, used = {}, set()
    for dice, i, j in candidates:
        if dice < 0.1 or i in paired or j in used:
            continue
        paired[i] = j
        used.add(j)
    records = []
    for i, (_, grid, _) in enumerate(expected):
        cells = len(grid) * len(grid[0])
        if i in paired:
            ours = found[paired[i]]
            records.append({"matched": cell_match(grid, ours), "ours": len(ours) * len(ours[0]),
                            "expected": cells})
        else:
            records.append({"matched": 0, "ours": 0, "expected": cells})
    return records


def f1(records):
    m = sum(r["matched"] for r in records)
    o = sum(r["ours"] for r in records)
    e = sum(r["expected"] for r in records)
    p = m / o if o else 0.0
    r = m / e if e else 0.0
    return (2 * p * r / (p + r) if p + r else 0.0), p, r


# --- Vertical rules -------------------------------------------------------------------------

def page_rules(build, pdf):
    out = subprocess.run([os.path.join(build, "vellumo-pdf-rules"), pdf], capture_output=True, text=True).stdout
    pages, cur = {}, None
    for line in out.splitlines():
        parts = line.split()
        if parts[0] == "page":
            cur = pages[int(parts[1])] = {"height": float(parts[3]), "v": []}
        elif parts[0] == "v" and cur is not None:
            cur["v"].append(tuple(float(p) for p in parts[1:]))
    return pages


def ruled_down(box, pages):
    """Whether a vertical rule inside the table's box runs down most of it."""
    if box is None or box[0] not in pages:
        return False
    page = pages[box[0]]
    x0, x1 = box[1], box[3]
    top, bottom = page["height"] - box[4], page["height"] - box[2]
    for x, y0, y1 in page["v"]:
        if x0 + 3 < x < x1 - 3 and min(y1, bottom) - max(y0, top) >= 0.5 * (bottom - top):
            return True
    return False


# --- Running the tools ----------------------------------------------------------------------

def run(cmd):
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
        return done.stdout
    except subprocess.TimeoutExpired:
        return ""


def ours(build, pdf):
    return run([os.path.join(build, "vellumo-convert"), "--stdout", "-q", "--jobs", "1", pdf])


def naive(pdf):
    return run([sys.executable, os.path.join(HERE, "naive_tables.py"), pdf])


def page_count(pdf):
    info = run(["pdfinfo", pdf])
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(m.group(1)) if m else 0


def prose_pages(build, pdf, pages, tmp):
    """Tables that each tool finds on each of the given pages read alone."""
    out = []
    for p in pages:
        single = os.path.join(tmp, f"{os.path.basename(pdf)[:-4]}-p{p}.pdf")
        subprocess.run(["pdfseparate", "-f", str(p), "-l", str(p), pdf, single], capture_output=True)
        if not os.path.exists(single):
            continue
        out.append((p, len(markdown_tables(ours(build, single))), len(markdown_tables(naive(single)))))
    return out


def documents(data):
    """{name: (pdf, [str.xml readings])}, by name."""
    docs = {}
    for root, _, files in os.walk(data):
        for f in files:
            m = re.match(r"(.*?)([ab])?-str\.xml$", f)
            if not m:
                continue
            pdf = os.path.join(root, m.group(1) + (m.group(2) or "") + ".pdf")
            if not os.path.exists(pdf):
                pdf = os.path.join(root, m.group(1) + "a.pdf")
            if not os.path.exists(pdf):
                pdf = os.path.join(root, m.group(1) + ".pdf")
            if os.path.exists(pdf):
                docs.setdefault(m.group(1), (pdf, []))[1].append(os.path.join(root, f))
    return dict(sorted(docs.items()))


def process(build, name, pdf, readings, tmp):
    found = {"ours": markdown_tables(ours(build, pdf)), "naive": markdown_tables(naive(pdf))}
    rules = page_rules(build, pdf)
    best = {}
    for tool, tables in found.items():
        for path in readings:
            expected = expected_tables(path)
            records = score_document(expected, tables)
            for rec, (_, grid, box) in zip(records, expected):
                rec["ruled"] = ruled_down(box, rules)
            if tool not in best or f1(records)[0] > f1(best[tool])[0]:
                best[tool] = records
    with_tables = {p for path in readings for pages, _, _ in expected_tables(path) for p in pages}
    prose = [p for p in range(1, page_count(pdf) + 1) if p not in with_tables]
    return name, best, prose_pages(build, pdf, prose, tmp), found


def show(name, pdf, readings, found):
    for path in readings:
        print(f"== expected ({os.path.basename(path)})")
        for _, grid, _ in expected_tables(path):
            for row in grid:
                print(" | ".join(row).replace("\n", " "))
            print()
    for tool in ("ours", "naive"):
        print(f"== {tool}")
        for grid in found[tool]:
            for row in grid:
                print(" | ".join(row))
            print()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("data")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--json")
    ap.add_argument("--show")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    docs = documents(a.data)
    if not docs:
        sys.exit(f"table_bench: no FILE-str.xml beside a FILE.pdf under {a.data}")
    names = list(docs)
    half = {n: ("tune" if i % 2 == 0 else "held-out") for i, n in enumerate(names)}
    results = {}
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        wanted = [a.show] if a.show else names
        jobs = [pool.submit(process, build, n, docs[n][0], docs[n][1], tmp) for n in wanted if n in docs]
        for job in jobs:
            name, best, prose, found = job.result()
            results[name] = {"half": half[name], "tables": best, "prose": prose}
            if a.show:
                show(name, docs[name][0], docs[name][1], found)
                for tool in ("ours", "naive"):
                    print(tool, best[tool])

    def figures(tool, pick):
        recs = [r for n, res in results.items() if pick(n) for r in res["tables"][tool]]
        recs_borderless = [r for r in recs if not r["ruled"]]
        recs_ruled = [r for r in recs if r["ruled"]]
        found = sum(1 for r in recs if r["ours"])
        return recs, f1(recs), f1(recs_ruled), f1(recs_borderless), found

    print(f"table benchmark: {len(results)} documents, cell F1 (precision / recall); "
          "columns: all tables, ruled into columns, without vertical rules")
    print(f"{'set':10} {'tool':6} {'tables':>6} {'found':>5} {'all':>18} {'ruled down':>18} {'no vertical rules':>18}")
    summary = {}
    for label, pick in (("tune", lambda n: half[n] == "tune"), ("held-out", lambda n: half[n] == "held-out"),
                        ("all", lambda n: True)):
        for tool in ("ours", "naive"):
            recs, all_, ruled, borderless, found = figures(tool, pick)
            if not recs:
                continue
            n_ruled = sum(1 for r in recs if r["ruled"])
            cell = lambda f: f"{f[0]:.3f} ({f[1]:.2f}/{f[2]:.2f})"
            print(f"{label:10} {tool:6} {len(recs):>6} {found:>5} {cell(all_):>18} "
                  f"{cell(ruled) + f' n={n_ruled}':>18} {cell(borderless) + f' n={len(recs) - n_ruled}':>18}")
            summary[f"{label}/{tool}"] = {"f1": all_[0], "ruled": ruled[0], "borderless": borderless[0],
                                          "tables": len(recs), "found": found}
    prose = [(n, p, o, nv) for n, res in results.items() for p, o, nv in res["prose"]]
    false_ours = [(n, p, o) for n, p, o, _ in prose if o]
    print(f"prose-only pages: {len(prose)}; with a table of ours: {len(false_ours)} "
          f"{' '.join(f'{n}:p{p}' for n, p, _ in false_ours)}; of the naive script: "
          f"{sum(1 for *_, nv in prose if nv)}")
    worst = sorted(((f1(res["tables"]["ours"])[0] - f1(res["tables"]["naive"])[0], n) for n, res in results.items()))
    print("documents where ours is furthest behind the naive script: " +
          ", ".join(f"{n} ({d:+.2f})" for d, n in worst[:8] if d < 0))
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"summary": summary, "documents": results}, f, indent=1)


if __name__ == "__main__":
    main()
