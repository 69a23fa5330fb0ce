#!/usr/bin/env python3
"""Form benchmark: how well a form reads, filled and unfilled, by vellumo-convert and by
`pdftotext -layout` in the same run, over a folder of public PDF forms (AcroForm text
fields; the set used so far: the forms of pdf.js's test/pdfs, pdfplumber's tests/pdfs, Tika's
test documents and format-corpus, see bench/README.md).

Each form is filled by vellumo-pdf-fields with a token of its own in every text field
("fv1", "fv2", ...). A field's label is the printed text next to its box in the unfilled
file (`pdftotext -bbox`): the nearest words left of it on its row, else the words just over
its top. Then, over the text fields with a label:

- values: the share of tokens found in the output of the filled form;
- after label: the share of tokens whose label's words (at least half of them, the nearest
  among them) stand between the value written before it and itself, within 40 words: a
  value right after its own label, not after a row of labels;
- in order: the longest run of tokens in reading order (rows top to bottom, left to right)
  that the output keeps in that order, over all tokens;
- labels in order (unfilled form): the same over the labels found word for word.
Table rows are the output's lines that start with "|" (a form's boxes are no table).
The forms are split in two halves by name (crc32 of the file name, even to tune on, odd held
out); the totals are over fields (micro).

usage: bench/form_bench.py BUILD_DIR FORMS_DIR [--show NAME] [--keep DIR]
"""
import argparse
import html
import os
import re
import subprocess
import sys
import tempfile
import unicodedata
import zlib

TOKEN = re.compile(r"^fv\d+$")


def run(cmd, timeout=300):
    p = subprocess.run(cmd, capture_output=True, timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def tokens(text):
    text = unicodedata.normalize("NFKC", text).lower()
    text = re.sub(r"<br\s*/?>", " ", text)
    return re.findall(r"\w+", text)


def words_of(pdf, workdir):
    """{page: [(x0, y0, x1, y1, text)]} from pdftotext -bbox (points, origin top left)."""
    out = os.path.join(workdir, "bbox.html")
    subprocess.run(["pdftotext", "-bbox", pdf, out], capture_output=True, timeout=300)
    pages, page = {}, 0
    if not os.path.exists(out):
        return pages
    for line in open(out, encoding="utf-8", errors="replace"):
        if "<page " in line:
            page += 1
            pages[page] = []
        m = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>', line)
        if m and page:
            pages[page].append(tuple(float(m.group(i)) for i in range(1, 5)) + (html.unescape(m.group(5)),))
    return pages


def fields_of(listing):
    """Text fields that got a token: one per field name, its first widget's box, the token
    it shows (the last one given to a widget of that name)."""
    by_name, order = {}, []
    for line in listing.splitlines():
        f = line.split("\t")
        if len(f) < 9 or f[1] != "Tx" or not TOKEN.match(f[8]):
            continue
        page, (x0, y0, x1, y1), name = int(f[0]), map(float, f[2:6]), f[6]
        if x1 - x0 < 2 or y1 - y0 < 2:
            continue
        if name not in by_name:
            by_name[name] = {"page": page, "box": (x0, y0, x1, y1), "token": f[8]}
            order.append(name)
        else:
            by_name[name]["token"] = f[8]
    return [by_name[n] for n in order]


def alnum(text):
    return any(c.isalnum() for c in text)


def label_of(field, words):
    x0, y0, x1, y1 = field["box"]
    h = y1 - y0
    # Left of the box on its row: upright words that stand mostly within the box's height.
    row = [w for w in words if w[2] <= x0 + 3 and min(w[3], y1) - max(w[1], y0) >= 0.5 * (w[3] - w[1])
           and w[3] - w[1] < 2.5 * max(h, 4)]
    row.sort(key=lambda w: -w[2])
    left, edge = [], x0
    for w in row:
        if left and abs((w[1] + w[3]) - (left[0][1] + left[0][3])) > 4:
            continue  # a label of two lines: its nearest line only
        if edge - w[2] > 3 * max(w[3] - w[1], 4):
            break
        edge = w[0]
        if alnum(w[4]):
            left.append(w)
            if len(left) == 4:
                break
    left.reverse()
    # Over its top: the lowest line of words that start within the box.
    above = [w for w in words if y0 - 16 <= w[3] <= y0 + 2 and x0 - 4 <= w[0] < x1 - 2 and alnum(w[4])]
    if above:
        low = max(w[3] for w in above)
        line = sorted((w for w in words if abs(w[3] - low) < 2.5 and w[0] >= x0 - 4), key=lambda w: w[0])
        top, edge = [], None
        for w in line:
            if edge is not None and w[0] - edge > 2 * max(w[3] - w[1], 4):
                break
            edge = w[2]
            if alnum(w[4]):
                top.append(w)
                if len(top) == 5:
                    break
        above = top
    if left and (x0 - left[-1][2] < 60 or not above):
        chosen, nearest = left, left[-1]
    elif above:
        chosen, nearest = above, above[0]
    else:
        return None
    words = tokens(" ".join(w[4] for w in chosen))
    near = tokens(nearest[4])
    if not words or not near:
        return None
    return {"tokens": words, "nearest": near[-1] if chosen is left else near[0]}


def reading_order(fields):
    def key(f):
        x0, y0, x1, y1 = f["box"]
        return (f["page"], (y0 + y1) / 2, x0)
    rows, out = [], []
    for f in sorted(fields, key=key):
        yc = (f["box"][1] + f["box"][3]) / 2
        if rows and rows[-1][0] == f["page"] and yc - rows[-1][1] <= 5:
            rows[-1][2].append(f)
        else:
            rows.append((f["page"], yc, [f]))
    for _, _, r in rows:
        out.extend(sorted(r, key=lambda f: f["box"][0]))
    return out


def lis(seq):
    import bisect
    tails = []
    for v in seq:
        i = bisect.bisect_left(tails, v)
        if i == len(tails):
            tails.append(v)
        else:
            tails[i] = v
    return len(tails)


def find_phrase(toks, phrase, start=0):
    n = len(phrase)
    for i in range(start, len(toks) - n + 1):
        if toks[i:i + n] == phrase:
            return i
    return -1


def score(fields, filled_text, unfilled_text):
    toks = tokens(filled_text)
    where = {}
    for i, t in enumerate(toks):
        if TOKEN.match(t) and t not in where:
            where[t] = i
    placed = sorted(where.values())
    s = {"fields": len(fields), "values": 0, "after": 0, "order": 0, "labels": 0, "labels_in_order": 0}
    for f in fields:
        p = where.get(f["token"])
        if p is None:
            continue
        s["values"] += 1
        prev = max((q for q in placed if q < p), default=-1)
        window = set(toks[max(prev + 1, p - 40):p])
        lab = f["label"]
        found = sum(1 for t in set(lab["tokens"]) if t in window)
        if lab["nearest"] in window and 2 * found >= len(set(lab["tokens"])):
            s["after"] += 1
    s["order"] = lis([where[f["token"]] for f in fields if f["token"] in where])
    utoks = tokens(unfilled_text)
    seen, positions = set(), []
    for f in fields:
        key = tuple(f["label"]["tokens"])
        if key in seen:
            continue
        seen.add(key)
        s["labels"] += 1
        pos = find_phrase(utoks, list(key))
        if pos >= 0:
            positions.append(pos)
    s["labels_in_order"] = lis(positions)
    return s


def table_rows(text):
    return sum(1 for line in text.splitlines() if line.lstrip().startswith("|"))


def convert(tool, build, pdf):
    if tool == "ours":
        rc, out = run([os.path.join(build, "vellumo-convert"), "--stdout", "-q", "--jobs", "1", pdf])
    else:
        rc, out = run(["pdftotext", "-layout", pdf, "-"])
    return out if rc == 0 else ""


def bench_one(build, pdf, workdir, show):
    name = os.path.splitext(os.path.basename(pdf))[0]
    filled = os.path.join(workdir, name + ".filled.pdf")
    rc, listing = run([os.path.join(build, "vellumo-pdf-fields"), "fill", pdf, filled])
    if rc != 0 or not os.path.exists(filled):
        return None
    words = words_of(pdf, workdir)
    fields = []
    for f in fields_of(listing):
        lab = label_of(f, words.get(f["page"], []))
        if lab:
            f["label"] = lab
            fields.append(f)
    if not fields:
        return None
    fields = reading_order(fields)
    result = {}
    for tool in ("ours", "pdftotext"):
        text_filled = convert(tool, build, filled)
        text_unfilled = convert(tool, build, pdf)
        result[tool] = score(fields, text_filled, text_unfilled)
        result[tool]["tables"] = table_rows(text_filled)
        if show == name:
            print(f"===== {tool}, filled =====\n{text_filled}\n")
    if show == name:
        for f in fields:
            print(f["token"], f["page"], [round(v) for v in f["box"]], " ".join(f["label"]["tokens"]))
    return result


def half(name):
    return "tuned" if zlib.crc32(name.encode()) % 2 == 0 else "held-out"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("forms")
    ap.add_argument("--show")
    ap.add_argument("--keep")
    a = ap.parse_args()
    workdir = a.keep or tempfile.mkdtemp(prefix="form-bench-")
    os.makedirs(workdir, exist_ok=True)
    totals = {}
    cols = ("values", "after", "order", "labels_in_order")
    print(f"{'form':32} {'half':8} {'fields':>6} | " + " | ".join(
        f"{'ours ' + c[:6]:>11} {'ptl ' + c[:6]:>10}" for c in cols) + " | tables")
    for entry in sorted(os.listdir(a.forms)):
        if not entry.lower().endswith(".pdf"):
            continue
        name = os.path.splitext(entry)[0]
        r = bench_one(a.build, os.path.join(a.forms, entry), workdir, a.show)
        if r is None:
            continue
        h = half(entry)
        o, p = r["ours"], r["pdftotext"]
        def ratio(s, c):
            d = s["labels"] if c == "labels_in_order" else s["fields"]
            return s[c] / d if d else 0
        print(f"{name[:32]:32} {h:8} {o['fields']:6} | " + " | ".join(
            f"{ratio(o, c):11.3f} {ratio(p, c):10.3f}" for c in cols) + f" | {o['tables']}")
        for tool in ("ours", "pdftotext"):
            t = totals.setdefault((h, tool), {})
            for k, v in r[tool].items():
                t[k] = t.get(k, 0) + v
    print()
    for h in ("tuned", "held-out"):
        for tool in ("ours", "pdftotext"):
            t = totals.get((h, tool))
            if not t:
                continue
            print(f"{h:8} {tool:9} fields {t['fields']:5}  values {t['values'] / t['fields']:.3f}  after label "
                  f"{t['after'] / t['fields']:.3f}  in order {t['order'] / t['fields']:.3f}  labels in order "
                  f"{t['labels_in_order'] / max(t['labels'], 1):.3f}  table rows {t['tables']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
