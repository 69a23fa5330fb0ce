#!/usr/bin/env python3
"""Main content on public extraction test pages that name, for each page, sentences its
article must contain and sentences of its chrome it must not: precision and recall of
those sentences in our output, over all pages and per page.

Usage: bench/trafilatura_pages.py BUILD_DIR SET_DIR [--json OUT] [--compare OLD.json] [--list]

SET_DIR holds evaldata.json (page address -> {"file", "with": [...], "without": [...]})
and the pages in cache/ or eval/ beside it (trafilatura's tests/evaldata.json,
tests/cache and tests/eval, used as data only). Our Markdown is rendered to plain text
(cmark-gfm to HTML, tags dropped, entities decoded, blanks collapsed) and each sentence,
blanks collapsed likewise, is looked up in it (both in composed form, NFC, and without
soft hyphens). A "with" sentence found is a true positive, one missing a
false negative; a "without" sentence found is a false positive. Precision is TP / (TP +
FP), recall TP / (TP + FN), summed over the pages; the same sums weighted by each
sentence's tokens (as bench/readability_pages.py counts them: words, or characters of
scripts written without blanks) give the token precision and recall; a page counts
as lost when it finds fewer than half of its "with" sentences, as mostly chrome when its
own precision is below 0.5. The pages are split in two halves by a hash of their file
name (the "a" half tunes, the "b" half is held out): each half is summed separately.
`--list` prints every page; otherwise only the pages that miss something.
Measurements, not a test: it always exits 0 once it has run.
"""
import html.parser
import json
import os
import re
import subprocess
import sys

from page_sets import HALF_LABELS, as_seen, convert, half, options, tokens


class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []

    def handle_starttag(self, tag, attrs):
        if tag in ("p", "li", "h1", "h2", "h3", "h4", "h5", "h6", "td", "th", "tr", "br", "pre", "blockquote"):
            self.parts.append(" ")

    def handle_endtag(self, tag):
        self.handle_starttag(tag, [])

    def handle_data(self, data):
        self.parts.append(data)


def blanks(text):
    return re.sub(r"\s+", " ", text).strip()


def markdown_text(md):
    rendered = subprocess.run(
        ["cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e", "autolink"],
        input=md.encode("utf-8"),
        capture_output=True,
    ).stdout.decode("utf-8", "replace")
    parser = Text()
    parser.feed(rendered)
    return blanks(as_seen("".join(parser.parts)))


def measures(tp, fn, fp):
    p = tp / (tp + fp) if tp + fp else 0.0
    rc = tp / (tp + fn) if tp + fn else 0.0
    return p, rc, (2 * p * rc / (p + rc) if p + rc else 0.0)


def main():
    args, out_json, compare, flags = options(sys.argv[1:], ("--list",))
    show_all = flags["--list"]
    build, folder = args
    tool = os.path.join(build, "vellumo-convert")
    pages = json.load(open(os.path.join(folder, "evaldata.json"), encoding="utf-8"))
    results = {}
    for address, page in sorted(pages.items(), key=lambda kv: kv[1]["file"]):
        path = next(
            (os.path.join(folder, sub, page["file"]) for sub in ("cache", "eval")
             if os.path.isfile(os.path.join(folder, sub, page["file"]))),
            None,
        )
        if path is None:
            continue
        text = markdown_text(convert(tool, path))
        with_ = page.get("with", [])
        without = page.get("without", [])
        found = [blanks(as_seen(s)) in text for s in with_]
        chrome = [blanks(as_seen(s)) in text for s in without]
        size = lambda s: len(tokens(as_seen(s)))
        results[page["file"]] = {
            "tp": sum(found),
            "fn": len(found) - sum(found),
            "fp": sum(chrome),
            "tp_tokens": sum(size(s) for s, f in zip(with_, found) if f),
            "fn_tokens": sum(size(s) for s, f in zip(with_, found) if not f),
            "fp_tokens": sum(size(s) for s, f in zip(without, chrome) if f),
            "missed": [s for s, f in zip(page.get("with", []), found) if not f],
            "kept": [s for s, f in zip(page.get("without", []), chrome) if f],
        }
    for name, r in results.items():
        line = f"{half(name)} {name:60s} tp {r['tp']} fn {r['fn']} fp {r['fp']}"
        moved = False
        if compare and name in compare:
            o = compare[name]
            moved = (o["tp"], o["fn"], o["fp"]) != (r["tp"], r["fn"], r["fp"])
            if moved:
                line += f"   (was tp {o['tp']} fn {o['fn']} fp {o['fp']})"
        if show_all or moved or r["fn"] or r["fp"]:
            print(line)
            for s in r["missed"]:
                print(f"      missed: {s[:100]}")
            for s in r["kept"]:
                print(f"      kept:   {s[:100]}")
    for which in ("a", "b", None):
        chosen = [r for n, r in results.items() if which is None or half(n) == which]
        if not chosen:
            continue
        tp = sum(r["tp"] for r in chosen)
        fn = sum(r["fn"] for r in chosen)
        fp = sum(r["fp"] for r in chosen)
        p, rc, f1 = measures(tp, fn, fp)
        tokens_p, tokens_r, tokens_f1 = measures(
            *(sum(r.get(k, 0) for r in chosen) for k in ("tp_tokens", "fn_tokens", "fp_tokens"))
        )
        lost = sum(1 for r in chosen if r["tp"] + r["fn"] and r["tp"] * 2 < r["tp"] + r["fn"])
        chromy = sum(1 for r in chosen if r["tp"] + r["fp"] and r["tp"] * 2 < r["tp"] + r["fp"])
        label = HALF_LABELS[which]
        print(
            f"{label:18s} {len(chosen):4d} pages: precision {p:.3f} recall {rc:.3f} F1 {f1:.3f}; "
            f"tokens: precision {tokens_p:.3f} recall {tokens_r:.3f} F1 {tokens_f1:.3f}; "
            f"pages lost (recall < 0.5) {lost}, mostly chrome (precision < 0.5) {chromy}"
        )
    if out_json:
        json.dump(results, open(out_json, "w"), indent=0)


main()
