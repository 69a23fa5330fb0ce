#!/usr/bin/env python3
"""The naive table reader the table benchmark sets beside ours: `pdftotext -layout`, each
line split on runs of two blanks or more; runs of lines of two fields or more are tables
(blank lines inside a run are skipped). Prints them as Markdown tables, one blank line apart.

usage: bench/naive_tables.py FILE.pdf
"""
import re
import subprocess
import sys

text = subprocess.run(["pdftotext", "-layout", sys.argv[1], "-"], capture_output=True, text=True).stdout
tables, rows = [], []
for line in text.replace("\f", "\n").splitlines() + ["end"]:
    fields = [f for f in re.split(r"\s{2,}", line.strip()) if f]
    if len(fields) >= 2:
        rows.append(fields)
    elif fields:
        if len(rows) >= 2:
            tables.append(rows)
        rows = []
for t in tables:
    width = max(len(r) for r in t)
    for i, r in enumerate(t):
        print("| " + " | ".join(f.replace("|", "\\|") for f in r + [""] * (width - len(r))) + " |")
        if i == 0:
            print("|" + " --- |" * width)
    print()
