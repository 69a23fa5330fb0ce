"""What the scripts over public page sets share: their options, the split of a set into a
tuned half and a held-out half, and running our converter on one page."""
import hashlib
import json
import re
import subprocess
import unicodedata


def half(name):
    """"a" (the half rules are tuned on) or "b" (held out), by a hash of the page's name."""
    return "a" if hashlib.md5(name.encode("utf-8")).digest()[0] % 2 == 0 else "b"


HALF_LABELS = {"a": "half a (tuned)", "b": "half b (held out)", None: "all"}


def options(argv, flags=()):
    """The positional arguments, the --json file, the --compare figures and the given flags."""
    args = list(argv)
    out_json = compare = None
    if "--json" in args:
        i = args.index("--json")
        out_json = args[i + 1]
        del args[i : i + 2]
    if "--compare" in args:
        i = args.index("--compare")
        compare = json.load(open(args[i + 1]))
        del args[i : i + 2]
    present = {flag: flag in args for flag in flags}
    args = [a for a in args if a not in flags]
    return args, out_json, compare, present


def convert(tool, path):
    """Our Markdown of one page."""
    return subprocess.run([tool, "--stdout", "-q", path], capture_output=True).stdout.decode("utf-8", "replace")


# Scripts written without blanks between words (Han, kana, Thai, Lao, Khmer, Myanmar):
# each of their characters (with the marks on it) counts as a token, as no word boundary
# can be read from the text itself.
UNSPACED = (
    "\u0e00-\u0eff\u1000-\u109f\u1780-\u17ff\u3040-\u30ff\u31f0-\u31ff\u3400-\u4dbf"
    "\u4e00-\u9fff\uf900-\ufaff\uff66-\uff9f\U00020000-\U0003ffff"
)


def _mark_ranges():
    """A character class of the combining marks (vowel signs and viramas belong to words)."""
    out, start = [], None
    for c in range(0x300, 0x110000):
        mark = unicodedata.category(chr(c)).startswith("M")
        if mark and start is None:
            start = c
        elif not mark and start is not None:
            out.append(f"{re.escape(chr(start))}-{re.escape(chr(c - 1))}")
            start = None
    return "".join(out)


MARKS = _mark_ranges()
TOKEN = re.compile(f"[{UNSPACED}][{MARKS}]*|(?:[^\\W_{UNSPACED}]|[{MARKS}])+")


def as_seen(text):
    """The text as a reader sees it: in composed form (NFC), so that the same letters
    compare equal, and without soft hyphens."""
    return unicodedata.normalize("NFC", text).replace("\u00ad", "")


def tokens(text):
    """Lower-cased words (runs of letters, digits and marks), one token per character in
    scripts written without blanks."""
    return TOKEN.findall(text.lower())
