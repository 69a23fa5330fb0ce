#!/usr/bin/env python3
"""Benchmark peer: every sheet of a workbook as a Markdown table, read with openpyxl in
read-only mode (cached values), written the straightforward way."""
import sys

from openpyxl import load_workbook


def cell_text(value):
    if value is None:
        return ""
    return str(value).replace("|", "\\|").replace("\n", "<br>")


def main(path):
    book = load_workbook(path, read_only=True, data_only=True)
    out = sys.stdout
    for sheet in book.worksheets:
        out.write(f"## {sheet.title}\n\n")
        first = True
        for row in sheet.iter_rows(values_only=True):
            out.write("| " + " | ".join(cell_text(v) for v in row) + " |\n")
            if first:
                out.write("|" + " --- |" * len(row) + "\n")
                first = False
        out.write("\n")
    book.close()


if __name__ == "__main__":
    main(sys.argv[1])
