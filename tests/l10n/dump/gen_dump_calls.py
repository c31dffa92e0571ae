#!/usr/bin/env python3
"""Writes dump_calls.inc: one call per key through the catalogue's typed members, taking the arguments from a
JSON array (used once, to record the outputs fixture from the generated code before the formatter replaced it)."""
import json
import os
import sys

keys = json.load(open(sys.argv[1], encoding="utf-8"))
CONV = {"int": "a.at(%d).toInteger()", "String": "a.at(%d).toString()", "Object": "QVariant(a.at(%d).toString())"}
out = []
for key in sorted(keys):
    params = ", ".join(CONV[kind] % i for i, (_, kind) in enumerate(keys[key]))
    out.append('    {"%s", [](const AppLocalizations &l, const QJsonArray &a) { Q_UNUSED(a) return l.%s(%s); }},'
               % (key, key, params))
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write("\n".join(out) + "\n")
