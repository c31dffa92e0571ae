#!/usr/bin/env python3
"""Writes one language of the welcome novel from a plain source file into app/assets/welcome_novel/<lang>/.

The source (tools/welcome_novel/text/<lang>.txt) holds the manifest fields as "key: value" lines up to a line
"---", then the chapters, each starting with a line "# <chapter title>". An image line is written as it stands.
Usage: write_language.py <lang> [<lang> ...]
"""
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def write(lang: str) -> None:
    source = (ROOT / "tools/welcome_novel/text" / f"{lang}.txt").read_text(encoding="utf-8")
    head, _, body = source.partition("\n---\n")
    fields = {}
    for line in head.splitlines():
        if line.strip():
            key, _, value = line.partition(":")
            fields[key.strip()] = value.strip()
    chapters = []
    current = None
    for line in body.splitlines():
        if line.startswith("# "):
            current = {"title": line[2:].strip(), "lines": []}
            chapters.append(current)
        elif current is not None:
            current["lines"].append(line)
    if len(chapters) != 5:
        raise SystemExit(f"{lang}: {len(chapters)} chapters, expected 5")
    out = ROOT / "app/assets/welcome_novel" / lang
    out.mkdir(parents=True, exist_ok=True)
    listed = []
    for i, chapter in enumerate(chapters):
        name = f"{i + 1:02d}.txt"
        text = "\n".join(chapter["lines"]).strip() + "\n"
        (out / name).write_text(text, encoding="utf-8")
        listed.append({"idx": i + 1, "title": chapter["title"], "file": name})
    manifest = {
        "title": fields["title"],
        "author": fields["author"],
        "status": "completed",
        "synopsis": fields["synopsis"],
        "tags": [t.strip() for t in fields["tags"].split(",")],
        "chapters": listed,
    }
    (out / "manifest.json").write_text(json.dumps(manifest, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")
    print(f"{lang}: {len(chapters)} chapters")


if __name__ == "__main__":
    for name in sys.argv[1:]:
        write(name)
