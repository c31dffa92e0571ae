#!/usr/bin/env python3
"""Checks the catalogue data of every offered language against English.

    tools/l10n/check_data.py [--require-complete] [--list-missing] [--data DIR] [--given FILE]

Always an error: a message that does not parse, names an argument its key does not declare, leaves out an
argument English uses, or lacks a plural (or one of its forms) that English has; in French, Indonesian and
Japanese, also a text that breaks the language's writing rules (WRITING_RULES: a quotation mark, apostrophe or
ellipsis it never writes, or two renderings of one term in one text). A key without a message in a language is an
error only with --require-complete; otherwise it is counted and reported.
Deliberate differences that a language's own text needs are listed in exceptions.json beside the data.

With --given, every text of that file ({"texts": {language: {key: message}}, "exceptions": [{language, key, why}]},
the texts the product copy fixes word for word) must be what the data says, character for character: both messages
are rendered for the same arguments (every count from a table that reaches each plural form of the twelve
languages, every text argument by its name) and must agree. A listed exception keeps the data's own text.
"""

import argparse
import itertools
import json
import os
import re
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
    # Every plural carries each category the language's whole numbers fall into (Russian one, few and many), so
    # no count reads "21 глав" or "5 файла" through a form meant for another.
    # Where English has no "one" on a count (a text only shown for several, or no plural at all), a language whose "one" is only 1
    # (or 0 and 1) may leave it out too; Russian's "one" also holds 21, 31, ... and stays needed.
    needed = {messages.plural_category(code, n) for n in range(0, 1000)}
    english_forms = messages.plural_forms(en_nodes)
    for arg, forms in sorted(messages.plural_forms(nodes).items()):
        if exception.get("ownPluralForms") and code == "ru":
            continue  # a text kept in English, with the English forms
        wanted = set(needed)
        if code != "ru" and ("one" not in english_forms.get(arg, set()) or exception.get("ownPluralForms")):
            wanted.discard("one")
        lacking = sorted(wanted - forms - {"other"})
        if lacking:
            problems.append("plural on {%s} lacks %s, which %s needs" % (arg, ", ".join(lacking), code))
    # Where a language's "one" also holds 0 (French, Portuguese), a one form without a zero form is shown for 0
    # too: a fixed "1" there would read "1 roman" when there is none, so the form must show the count.
    if messages.plural_category(code, 0) == "one":
        for node in messages.walk(nodes):
            if node[0] == "plural" and "one" in node[2] and "zero" not in node[2]:
                text = "".join(part[1] for part in node[2]["one"] if part[0] == "text")
                if re.search(r"(?<![\w])1(?![\w])", text):
                    problems.append("one form on {%s} writes a fixed 1, which %s also shows for 0" % (node[1], code))
    return ["%s: %s %s" % (code, key, p) for p in problems]


# Counts that reach every form a message can choose among: exact 0, 1 and 2, and each CLDR category of the
# twelve languages (Russian one/few/many by the last digits, French/Portuguese/Spanish many at a million).
PROBE_COUNTS = (0, 1, 2, 3, 4, 5, 11, 12, 14, 21, 22, 25, 101, 111, 1234, 1000000)


def renderings(language, message, args):
    """What a message shows across the probe counts, plus every plural's other form (which a Russian whole
    number never reaches)."""
    nodes = messages.parse(message)
    ints = [name for name, kind in args if kind == "int"]
    values = {name: "<%s>" % name for name, kind in args if kind != "int"}
    combos = itertools.product(PROBE_COUNTS, repeat=len(ints)) if len(ints) <= 2 else \
        [(n,) * len(ints) for n in PROBE_COUNTS]
    shown = []
    for combo in combos:
        shown.append(messages.render(nodes, language, dict(values, **dict(zip(ints, combo)))))
    shown.append(messages.render(nodes, language, dict(values, **{n: 7 for n in ints}), all_other=True))
    return shown


# Writing rules each language keeps in every text: characters it never writes, and pairs of renderings of one term
# of which a text takes only one (a reader meets one word for one thing). Checked on the message's own pieces, not
# its values. Each rule: (what, pattern that must not match) or (what, pattern, pattern) that must not both match.
# Japanese counts web-novel chapters with 話 and companion chapters with 章; 話 inside 会話, 話者, 話す... is not a
# counter.
_JA_CHAPTER_WA = r"(?<![会電世])話(?![しすせそさ者題])"
WRITING_RULES = {
    "fr": [
        ("curly or straight double quotation marks (French quotes with « »)", r'[“”"]'),
        ("three full stops for an ellipsis", r"\.\.\."),
        ("both the straight and the typographic apostrophe", r"'", r"’"),
    ],
    "id": [
        ("an apostrophe", r"['’]"),
        ("three full stops for an ellipsis", r"\.\.\."),
        ("both straight and typographic double quotation marks", r'"', r"[“”]"),
        ("both pustaka and perpustakaan for the library", r"(?i)(?<!per)pustaka", r"(?i)perpustakaan"),
    ],
    "ja": [
        ("a half-width question mark", r"\?"),
        ("double corner brackets", r"[『』]"),
        ("full-width digits", r"[０-９]"),
        ("three full stops for an ellipsis", r"\.\.\."),
        ("both 小説 and 作品 for a novel", r"小説", r"作品"),
        ("both 話 and 章 for a chapter", _JA_CHAPTER_WA, r"章"),
    ],
}


def check_writing(code, key, message):
    rules = WRITING_RULES.get(code)
    if not rules:
        return []
    text = "\n".join(node[1] for node in messages.walk(messages.parse(message)) if node[0] == "text")
    problems = []
    for rule in rules:
        what, patterns = rule[0], rule[1:]
        if all(re.search(pattern, text) for pattern in patterns):
            problems.append("%s: %s writes %s" % (code, key, what))
    return problems


def check_given(path, keys, texts):
    """Differences between the data and the texts that are fixed word for word."""
    with open(path, encoding="utf-8") as f:
        given = json.load(f)
    kept = {(e["language"], e["key"]) for e in given.get("exceptions", [])}
    errors = []
    for code, table in sorted(given["texts"].items()):
        data = texts.get(code)
        if data is None:
            errors.append("given texts: %s is not an offered language" % code)
            continue
        for key, text in sorted(table.items()):
            if key not in keys:
                errors.append("given texts: %s %s is not a key" % (code, key))
            elif (code, key) in kept:
                continue
            elif key not in data:
                errors.append("%s: %s has no text; it must read %r" % (code, key, text))
            else:
                try:
                    same = renderings(code, text, keys[key]) == renderings(code, data[key], keys[key])
                except messages.MessageError as e:
                    errors.append("given texts: %s %s does not parse (%s)" % (code, key, e))
                    continue
                if not same:
                    errors.append("%s: %s differs from its given text\n  given: %r\n  data:  %r"
                                  % (code, key, text, data[key]))
    for code, key in sorted(kept):
        if key not in given["texts"].get(code, {}):
            errors.append("given texts: the exception for %s %s names no given text" % (code, key))
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--require-complete", action="store_true")
    parser.add_argument("--list-missing", action="store_true")
    parser.add_argument("--data", default=DATA)
    parser.add_argument("--given", help="the texts fixed word for word, which the data must hold exactly")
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
                    errors += check_writing(code, key, message)
                except messages.MessageError:
                    pass  # reported by validate()
    if opts.given:
        errors += check_given(opts.given, keys, texts)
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
