#!/usr/bin/env python3
"""Checks the catalogue data of every offered language against English.

    tools/l10n/check_data.py [--require-complete] [--list-missing] [--data DIR]

Always an error: a message that does not parse, names an argument its key does not declare, leaves out an
argument English uses, or lacks a plural (or one of its forms) that English has. A key without a message in a
language is an error only with --require-complete; otherwise it is counted and reported.
Deliberate differences that a language's own text needs are listed in exceptions.json beside the data.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import messages  # noqa: E402
from gen_l10n import DATA, load_data, validate  # noqa: E402


def load_exceptions(data):
    path = os.path.join(data, "exceptions.json")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        table = json.load(f)
    return {(entry["language"], entry["key"]): entry for entry in table}


def compare(code, key, english, message, exceptions):
    exception = exceptions.get((code, key), {})
    problems = []
    en_nodes = messages.parse(english)
    nodes = messages.parse(message)
    allowed_missing = set(exception.get("unusedArguments", []))
    missing_args = messages.used_arguments(en_nodes) - messages.used_arguments(nodes) - allowed_missing
    for name in sorted(missing_args):
        problems.append("leaves out {%s}" % name)
    if not exception.get("ownPluralForms"):
        theirs = messages.plural_forms(nodes)
        for arg, forms in sorted(messages.plural_forms(en_nodes).items()):
            if arg not in theirs:
                problems.append("has no plural on {%s}" % arg)
            else:
                lacking = sorted(forms - theirs[arg])
                if lacking:
                    problems.append("plural on {%s} lacks %s" % (arg, ", ".join(lacking)))
    return ["%s: %s %s" % (code, key, p) for p in problems]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--require-complete", action="store_true")
    parser.add_argument("--list-missing", action="store_true")
    parser.add_argument("--data", default=DATA)
    opts = parser.parse_args()

    keys, texts = load_data(opts.data)
    errors = validate(keys, texts)
    exceptions = load_exceptions(opts.data)
    english = texts["en"]
    missing = {}
    for code in texts:
        if code == "en":
            continue
        table = texts[code]
        missing[code] = sorted(k for k in keys if k not in table)
        for key, message in sorted(table.items()):
            if key in keys and key in english:
                try:
                    errors += compare(code, key, english[key], message, exceptions)
                except messages.MessageError:
                    pass  # reported by validate()
    for (code, key), entry in sorted(exceptions.items()):
        if key not in keys:
            errors.append("exceptions.json: %s is not a key" % key)
    total_missing = sum(len(v) for v in missing.values())
    for code, keys_missing in missing.items():
        if keys_missing:
            print("%s: %d of %d keys have no text yet" % (code, len(keys_missing), len(keys)))
            if opts.list_missing:
                print("  " + "\n  ".join(keys_missing))
    for e in errors:
        print(e)
    if errors:
        print("catalogue data: %d error(s)" % len(errors))
        return 1
    if total_missing and opts.require_complete:
        print("catalogue data: %d missing text(s); every offered language needs every key" % total_missing)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
