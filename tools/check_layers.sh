#!/usr/bin/env bash
# Keeps the layers pointing one way: app/core and app/shared serve the features and the application, never the
# other way round. Refuses, in any file under app/core or app/shared,
#   - an #include of a header of app/features or app/app ("features/...", "app/..."), and
#   - an area (CMakeLists.txt) that DEPENDS on an area declared under app/features or app/app.
# What a start-up step creates and connects in the features belongs to the composition root, app/app/startup.
# Run by `tools/dev.sh test`; see docs/ARCHITECTURE.md, "Start-up".
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'PY'
import os, re, sys

LOWER = ["app/core", "app/shared"]
UPPER = ["app/features", "app/app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]((?:features|app)/[^">]+)[">]', re.M)
AREA = re.compile(r"velmora_area\(\s*([A-Za-z0-9_]+)")
DEPENDS = re.compile(r"\bDEPENDS\b([^)]*?)(?:\bLIBS\b|\bQML_|\bSOURCES\b|\bALONE\b|\bBATCH\b|\)|$)", re.S)


def files(roots, keep):
    for root in roots:
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                if keep(name):
                    yield os.path.join(folder, name)


def strip_comments(text):
    return re.sub(r"#[^\n]*", "", text)


upper_areas = set()
for path in files(UPPER, lambda n: n == "CMakeLists.txt"):
    upper_areas.update(AREA.findall(strip_comments(open(path, encoding="utf-8").read())))

faults = []
for path in files(LOWER, lambda n: n.endswith((".h", ".hpp", ".cpp", ".cc", ".cpp.in", ".h.in"))):
    text = open(path, encoding="utf-8", errors="replace").read()
    for m in INCLUDE.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        faults.append(f"{path}:{line}: includes {m.group(1)}, a header above the core")
for path in files(LOWER, lambda n: n == "CMakeLists.txt"):
    text = strip_comments(open(path, encoding="utf-8").read())
    for m in DEPENDS.finditer(text):
        for name in m.group(1).split():
            if name in upper_areas:
                line = text.count("\n", 0, m.start()) + 1
                faults.append(f"{path}:{line}: depends on {name}, an area above the core")

if faults:
    print("check_layers: app/core and app/shared must not depend on app/features or app/app;"
          " wire features together in app/app/startup instead:", file=sys.stderr)
    for fault in faults:
        print("  " + fault, file=sys.stderr)
    sys.exit(1)
print(f"check_layers: ok ({len(upper_areas)} areas above the core, none used below it)")
PY
