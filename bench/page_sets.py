"""What the scripts over public page sets share: their options, the split of a set into a
tuned half and a held-out half, and running our converter on one page."""
import hashlib
import json
import subprocess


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
