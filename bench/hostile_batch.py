#!/usr/bin/env python3
"""The hostile files of the second red-team round, all in one batch with the default pool.

Generates the inputs (workbooks of a few KB that expand to 450 MiB of Markdown, an archive
of four of them, a page of 200 000 nested lists, equations of a million runs, groups and
formulas nested past every limit, PDF pages of 60 000 letters or 20 000 links, the same
source listed 4 000 times, 3 000 index.html pages, a 249-byte stem, a self-looping link
where an output should go ...), converts them with

    vellumo-convert -q -o OUT --files-from LIST

and samples, every 10 ms, the resident memory of the whole process tree (the program and
its workers, added up). It prints the peak beside the machine's memory: the batch must stay
under a third of it. Public files that reproduce other faults of the round can be added
with --public DIR (every PDF and ZIP in DIR joins the batch): the fuzzed JBIG2 PDFs beside
the issues (repro/), pdf.js's test file bomb_giant.pdf, yauzl's test/failure/unexpected
EOF.zip. A measurement, not a test: it exits 0 once the batch ran.

usage: bench/hostile_batch.py BUILD_DIR [--keep] [--public DIR]...
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_NS = "http://schemas.openxmlformats.org/package/2006/relationships"


def write_zip(path, parts, first_stored=None):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        if first_stored:
            z.writestr(zipfile.ZipInfo(first_stored[0]), first_stored[1], zipfile.ZIP_STORED)
        for name, data in parts:
            z.writestr(name, data)


def rels(*items):
    body = "".join(f'<Relationship Id="{i}" Type="{REL_NS}/{t}" Target="{target}"/>' for i, t, target in items)
    return f'<Relationships xmlns="{PKG_NS}">{body}</Relationships>'


def string_bomb_workbook(path, cells=450, string_bytes=1 << 20):
    """One shared string of 1 MiB shown in 450 cells: 450 MiB of Markdown from 6 KB."""
    rows = "".join(f'<row r="{i}"><c r="A{i}" t="s"><v>0</v></c></row>' for i in range(1, cells + 1))
    write_zip(path, [
        ("_rels/.rels", rels(("r1", "officeDocument", "xl/workbook.xml"))),
        ("xl/workbook.xml", f'<workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}"><sheets>'
                            '<sheet name="S" sheetId="1" r:id="s1"/></sheets></workbook>'),
        ("xl/_rels/workbook.xml.rels", rels(("s1", "worksheet", "worksheets/sheet1.xml"),
                                            ("t1", "sharedStrings", "sharedStrings.xml"))),
        ("xl/worksheets/sheet1.xml", f'<worksheet xmlns="{MAIN_NS}"><sheetData>{rows}</sheetData></worksheet>'),
        ("xl/sharedStrings.xml", f'<sst xmlns="{MAIN_NS}"><si><t>{"x" * string_bytes}</t></si></sst>'),
    ])


W_NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
       'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"'


def docx(path, body):
    write_zip(path, [
        ("[Content_Types].xml",
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.'
         'wordprocessingml.document.main+xml"/></Types>'),
        ("_rels/.rels", rels(("r1", "officeDocument", "word/document.xml"))),
        ("word/document.xml", f"<w:document {W_NS}><w:body>{body}</w:body></w:document>"),
    ])


def epub(path, chapters, spine_suffix=""):
    manifest = "".join(f'<item id="c{i}" href="c{i}.xhtml{spine_suffix}" media-type="application/xhtml+xml"/>'
                       for i in range(len(chapters)))
    spine = "".join(f'<itemref idref="c{i}"/>' for i in range(len(chapters)))
    parts = [
        ("META-INF/container.xml",
         '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
         '<rootfile full-path="content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>'),
        ("content.opf",
         '<package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata '
         'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Hostile</dc:title></metadata>'
         f'<manifest>{manifest}</manifest><spine>{spine}</spine></package>'),
    ]
    for i, body in enumerate(chapters):
        parts.append((f"c{i}.xhtml", '<html xmlns="http://www.w3.org/1999/xhtml"><body>' + body + "</body></html>"))
    write_zip(path, parts, first_stored=("mimetype", "application/epub+zip"))


def pptx_nested_groups(path, depth):
    ns = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
          f'xmlns:r="{REL_NS}" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
    group = '<p:grpSp><p:nvGrpSpPr><p:cNvPr id="2" name="g"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
    shape = ('<p:sp><p:nvSpPr><p:cNvPr id="3" name="t"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>'
             '<p:txBody><a:bodyPr/><a:p><a:r><a:t>deep inside</a:t></a:r></a:p></p:txBody></p:sp>')
    tree = group * depth + shape + "</p:grpSp>" * depth
    write_zip(path, [
        ("_rels/.rels", rels(("r1", "officeDocument", "ppt/presentation.xml"))),
        ("ppt/presentation.xml", f'<p:presentation {ns}><p:sldIdLst><p:sldId id="256" r:id="s1"/>'
                                 '</p:sldIdLst></p:presentation>'),
        ("ppt/_rels/presentation.xml.rels", rels(("s1", "slide", "slides/slide1.xml"))),
        ("ppt/slides/slide1.xml", f"<p:sld {ns}><p:cSld><p:spTree>{tree}</p:spTree></p:cSld></p:sld>"),
    ])


def pdf(path, content, annots=()):
    """One page with Helvetica, the content stream and the given annotation dictionaries."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>"]
    first_annot = 6
    annot_refs = " ".join(f"{first_annot + i} 0 R" for i in range(len(annots)))
    objects.append("<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                   f"/Contents 5 0 R /Annots [{annot_refs}] >>")
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    data = zlib.compress(content.encode("latin-1"))
    objects.append(f"<< /Length {len(data)} /Filter /FlateDecode >>")
    objects.extend(annots)
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n{body}\n".encode("latin-1")
        if i == 5:
            out += b"stream\n" + data + b"\nendstream\n"
        out += b"endobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for o in offsets:
        out += f"{o:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


TEXT_LINE = "BT /F1 12 Tf 72 720 Td (A page of text that must be kept.) Tj ET\n"


def make_inputs(folder, out):
    """Writes the inputs into `folder`; returns the list of sources in batch order."""
    files = []

    def add(name):
        path = os.path.join(folder, name)
        files.append(path)
        return path

    # A slow page first, so that the workbooks behind it finish while it holds the batch up.
    with open(add("nested-lists.html"), "w") as f:
        f.write("<html><body>" + "<ul><li>x" * 200_000 + "</body></html>")
    string_bomb_workbook(add("bomb-00.xlsx"))
    for i in range(1, 12):
        shutil.copy(files[1], add(f"bomb-{i:02}.xlsx"))
    with open(files[1], "rb") as f:
        bomb = f.read()
    write_zip(add("four-bombs.zip"), [(f"b{i}.xlsx", bomb) for i in range(4)])

    docx(add("equation-million-runs.docx"),
         "<w:p><m:oMath>" + "<m:r><m:t>x</m:t></m:r>" * 1_000_000 + "</m:oMath></w:p>")
    deep = "<m:r><m:t>innermost</m:t></m:r>"
    for _ in range(40):
        deep = f"<m:f><m:num>{deep}</m:num><m:den><m:r><m:t>2</m:t></m:r></m:den></m:f>"
    docx(add("math-40-deep.docx"), f"<w:p><m:oMath>{deep}</m:oMath></w:p>")
    epub(add("mathml-million-mi.epub"),
         ['<p><math xmlns="http://www.w3.org/1998/Math/MathML"><mrow>' + "<mi>x</mi>" * 1_000_000 + "</mrow></math></p>"])
    epub(add("spine-fragment.epub"), ["<p>chapter behind a fragment</p>"], spine_suffix="#frag")
    pptx_nested_groups(add("groups-100000-deep.pptx"), 100_000)
    with open(add("doctype-subset.html"), "w") as f:
        f.write('<!DOCTYPE html [ <!ENTITY e "entity"> ]><html><body><p>after the subset</p></body></html>')
    with open(add("doctype-subset.xml"), "w") as f:
        f.write('<?xml version="1.0"?><!DOCTYPE r [ <!ENTITY e "entity"> ]><r><p>after the subset</p></r>')

    letters = "".join(f"BT /F1 1 Tf 1 0 0 1 {72 + i * 0.01:.2f} 400 Tm (a) Tj ET\n" for i in range(60_000))
    pdf(add("letters-60000.pdf"), TEXT_LINE + letters)
    links = [f"<< /Type /Annot /Subtype /Link /Rect [{72 + i % 400} {100 + i // 400 * 10} "
             f"{80 + i % 400} {108 + i // 400 * 10}] /Border [0 0 0] /A << /S /URI /URI (http://example.com/{i}) >> >>"
             for i in range(20_000)]
    pdf(add("links-20000.pdf"), TEXT_LINE, links)

    with open(add("y" * 249 + ".txt"), "w") as f:
        f.write("a stem whose .md fits but whose .part would not\n")
    with open(add("loop.txt"), "w") as f:
        f.write("its output name is a link to itself\n")
    os.symlink("loop.md", os.path.join(out, "loop.md"))

    with open(os.path.join(folder, "same.txt"), "w") as f:
        f.write("one source listed many times\n")
    files.extend([os.path.join(folder, "same.txt")] * 4000)
    for i in range(3000):
        page = os.path.join(folder, "site", f"p{i}")
        os.makedirs(page)
        with open(os.path.join(page, "index.html"), "w") as f:
            f.write(f"<html><body><p>page {i}</p></body></html>")
        files.append(os.path.join(page, "index.html"))
    return files


def descendants(pid):
    """The process and its descendants, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    args = sys.argv[1:]
    if not args or not os.path.isdir(args[0]):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build, keep, public = os.path.abspath(args[0]), False, []
    rest = args[1:]
    while rest:
        a = rest.pop(0)
        if a == "--keep":
            keep = True
        elif a == "--public" and rest:
            public.append(rest.pop(0))
        else:
            print(__doc__.strip().splitlines()[-1], file=sys.stderr)
            return 2

    work = tempfile.mkdtemp(prefix="vellumo-hostile-")
    try:
        inputs, out = os.path.join(work, "in"), os.path.join(work, "out")
        os.makedirs(inputs)
        os.makedirs(out)
        files = make_inputs(inputs, out)
        for folder in public:
            for name in sorted(os.listdir(folder)):
                if name.lower().endswith((".pdf", ".zip")):
                    files.insert(1, os.path.join(os.path.abspath(folder), name))
        with open(os.path.join(work, "list"), "w") as f:
            f.write("".join(p + "\n" for p in files))

        with open("/proc/meminfo") as f:
            total_kib = int(f.readline().split()[1])
        start = time.monotonic()
        with open(os.path.join(work, "err"), "w") as err:
            cli = subprocess.Popen([os.path.join(build, "vellumo-convert"), "-q", "-o", out, "--files-from",
                                    os.path.join(work, "list")], stdout=subprocess.DEVNULL, stderr=err)
            peak, samples = 0, 0
            while cli.poll() is None:
                peak = max(peak, sum(resident_kib(p) for p in descendants(cli.pid)))
                samples += 1
                time.sleep(0.01)
        wall = time.monotonic() - start
        with open(os.path.join(work, "err")) as f:
            lines = f.read().splitlines()

        public_count = sum(1 for p in files if any(p.startswith(os.path.abspath(d) + os.sep) for d in public))
        print(f"sources: {len(files)} ({public_count} public files)")
        print(f"status: {cli.returncode}  wall: {wall:.1f} s  samples: {samples}")
        print(f"peak resident memory of the whole tree: {peak / 1024:.0f} MiB of {total_kib / 1024:.0f} MiB "
              f"({100 * peak / total_kib:.1f} %; a third is {total_kib / 3072:.0f} MiB)")
        print("under a third of the machine's memory: " + ("yes" if peak < total_kib / 3 else "NO"))
        print("outcome: " + (lines[0] if lines else "(nothing on standard error)"))
        for line in lines[1:]:
            print("  " + line)
    finally:
        if keep:
            print(f"kept: {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
