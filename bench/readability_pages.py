#!/usr/bin/env python3
"""Main content on public reader-view test pages: token precision and recall of our
Markdown against the readable text expected for each page (its expected.html; the
page's title, which our output writes as its first heading, is not in it and costs a
little precision).

Usage: bench/readability_pages.py BUILD_DIR PAGES_DIR [--json OUT] [--compare OLD.json]

PAGES_DIR holds one folder per page with source.html and expected.html (Mozilla
readability's test/test-pages, used as data). Tokens are lower-cased runs of letters,
digits and marks, but each character of a script written without blanks (Chinese,
Japanese, Thai ...) is a token of its own; both texts are compared in composed form
(NFC) and without soft hyphens. Tokens count as a multiset. The
pages are split in two halves by a hash of their folder's name (the "a" half tunes, the
"b" half is held out); each half's figures are printed, with the pages whose article is
lost (recall < 0.5) or that are mostly chrome (precision < 0.5). Measurements, not a test: it always exits 0 once it has run.
"""
import html.parser
import json
import os
import re
import statistics
import sys

from page_sets import HALF_LABELS, as_seen, convert, half, options, tokens


class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts, self.hidden = [], 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style", "noscript", "template"):
            self.hidden += 1
        self.parts.append(" ")

    def handle_endtag(self, tag):
        if tag in ("script", "style", "noscript", "template"):
            self.hidden = max(0, self.hidden - 1)
        self.parts.append(" ")

    def handle_data(self, data):
        if not self.hidden:
            self.parts.append(data)


def markdown_words(md):
    # Link targets are no words a reader sees (written as <...>, or with \( \) escaped).
    md = re.sub(r"\]\((?:<(?:\\.|[^>\\])*>|(?:\\.|[^)\\])*)(?:\s+\"(?:\\.|[^\"\\])*\")?\)", "]", md)
    md = re.sub(r"<[^>]*>", " ", md)
    md = re.sub(r"\[\^[^\]]*\]:?", " ", md)  # footnote labels
    return tokens(as_seen(md))


def scores(truth, ours):
    want, got = {}, {}
    for w in truth:
        want[w] = want.get(w, 0) + 1
    for w in ours:
        got[w] = got.get(w, 0) + 1
    matched = sum(min(n, want.get(w, 0)) for w, n in got.items())
    return (matched / len(ours) if ours else 0.0, matched / len(truth) if truth else 0.0)


def main():
    args, out_json, compare, _ = options(sys.argv[1:])
    build, pages = args
    tool = os.path.join(build, "vellumo-convert")
    results = {}
    for name in sorted(os.listdir(pages)):
        page = os.path.join(pages, name)
        source = os.path.join(page, "source.html")
        if not os.path.isfile(source):
            continue
        parser = Text()
        parser.feed(open(os.path.join(page, "expected.html"), encoding="utf-8", errors="replace").read())
        truth_text = "".join(parser.parts)
        md = convert(tool, source)
        results[name] = scores(tokens(as_seen(truth_text)), markdown_words(md))
    for name, (p, r) in results.items():
        line = f"{half(name)} {name:45s} precision {p:.3f} recall {r:.3f}"
        if compare and name in compare:
            op, orc = compare[name]
            if abs(p - op) <= 0.0005 and abs(r - orc) <= 0.0005:
                continue  # with --compare, only the pages that moved
            line += f"   (was {op:.3f} {orc:.3f}: {p - op:+.3f} {r - orc:+.3f})"
        print(line)
    for which in ("a", "b", None):
        chosen = [v for n, v in results.items() if which is None or half(n) == which]
        if not chosen:
            continue
        ps = [p for p, _ in chosen]
        rs = [r for _, r in chosen]
        label = HALF_LABELS[which]
        print(
            f"{label:18s} {len(chosen):3d} pages: precision mean {statistics.mean(ps):.3f} "
            f"median {statistics.median(ps):.3f}, recall mean {statistics.mean(rs):.3f} "
            f"median {statistics.median(rs):.3f}; recall < 0.5: {sum(r < 0.5 for r in rs)}, "
            f"precision < 0.5: {sum(p < 0.5 for p in ps)}"
        )
    if out_json:
        json.dump(results, open(out_json, "w"), indent=0)


main()
