#!/usr/bin/env bash
# Fails when the committed generated table code differs from what its declarations produce.
# Run by `tools/dev.sh test`; fix a failure with `python3 tools/tablegen/tablegen.py` and commit the result.
set -euo pipefail
cd "$(dirname "$0")/.."
DECL=app/core/database/tables/decl
GENERATED=app/core/database/tables/generated
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! python3 tools/tablegen/test_tablegen.py >"$tmp.log" 2>&1; then
    cat "$tmp.log" >&2
    rm -f "$tmp.log"
    echo "check_tablegen: the generator's own checks failed (tools/tablegen/test_tablegen.py)" >&2
    exit 1
fi
rm -f "$tmp.log"
if ! python3 tools/tablegen/tablegen.py --decl "$DECL" --out "$tmp"; then
    echo "check_tablegen: the table declarations in $DECL do not generate (see the error above)" >&2
    exit 1
fi
mkdir "$tmp/again"
python3 tools/tablegen/tablegen.py --decl "$DECL" --out "$tmp/again"
if ! diff -r -q --exclude=again "$tmp" "$tmp/again" >/dev/null; then
    echo "check_tablegen: two runs of the generator gave different output; it must be deterministic" >&2
    exit 1
fi
rm -rf "$tmp/again"
if ! diff -r -u "$GENERATED" "$tmp" >"$tmp.diff" 2>&1; then
    echo "check_tablegen: $GENERATED is out of date with the declarations in $DECL." >&2
    echo "check_tablegen: run 'python3 tools/tablegen/tablegen.py' and commit the generated files. Differences:" >&2
    head -n 60 "$tmp.diff" >&2
    rm -f "$tmp.diff"
    exit 1
fi
rm -f "$tmp.diff"
