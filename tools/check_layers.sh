#!/usr/bin/env bash
# Keeps the layers pointing one way. From the bottom: app/core, app/shared and app/l10n (the foundation, one
# layer), then app/features, then the composition root app/app. A file or an area uses only its own layer and
# the ones below it, and a feature uses another feature only along a declared path. Refused:
#   - an #include ("..." or <...>, by the tree's own path "features/..." or a relative one "../../features/...")
#     of a header in a higher layer, or of another feature's header that none of the including file's areas
#     depends on (directly or through other areas);
#   - an area (CMakeLists.txt) whose DEPENDS or LIBS, or a target_link_libraries() in an area's folder, names an
#     area of a higher layer; a target_link_libraries() of a feature's folder that names another feature's area
#     none of the folder's areas depends on;
#   - a QML import, of a module ("import Velmora.X") or of a folder ("import \"../../app\""), of a higher layer;
#     and in app/features, an import of another feature's module or folder that the importing file's areas do
#     not depend on.
# The web engine is a library of its own (target `web`, sources in app/core/webview/engine), loaded by the
# application on first use, never linked: also refused are
#   - an area, or any target but `web`, that names Qt WebEngine or Qt WebChannel (LIBS, target_link_libraries),
#     or that links `web`;
#   - an include of a Qt WebEngine or Qt WebChannel header outside the engine library's folder, and in that
#     folder an include of any header of the tree but the interface, core/webview/web_engine.h;
#   - a QML import of QtWebEngine or QtWebChannel (the module would load the engine with the view).
# A file belongs to the areas that list it in SOURCES, else to the areas of the nearest folder that declares
# any. What a start-up step creates and connects in the features belongs to the composition root,
# app/app/startup. Run by `tools/dev.sh test`, after a self-test that plants one fault of each kind in a scratch
# tree and requires each to be found. Usage: tools/check_layers.sh [ROOT] (default: this checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'PY'
import os, re, sys, textwrap

sys.path.insert(0, "tools/checks")
from lint import self_test, verdict  # noqa: E402

LEVELS = [("app/core", 0), ("app/shared", 0), ("app/l10n", 0), ("app/features", 1), ("app/app", 2)]
NAMES = {0: "the foundation (app/core, app/shared, app/l10n)", 1: "the features", 2: "the composition root"}
INCLUDE = re.compile(r'^[ \t]*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
IMPORT = re.compile(r"^[ \t]*import\s+([A-Za-z][A-Za-z0-9_.]*)", re.M)
FOLDER_IMPORT = re.compile(r'^[ \t]*import\s+"([^"]+)"', re.M)
AREA = re.compile(r"velmora_area\(\s*([A-Za-z0-9_]+)")
LINK = re.compile(r"target_link_libraries\(\s*([A-Za-z0-9_${}]+)")
KEYWORDS = {"SOURCES", "DEPENDS", "LIBS", "QML_URI", "QML_FILES", "QML_REGISTER", "ALONE", "BATCH",
            "QML_RESOURCES", "RESOURCES", "QML_DEPENDS", "QML_IMPORTS"}
LINK_KEYWORDS = {"PRIVATE", "PUBLIC", "INTERFACE"}
ENGINE_DIR = "app/core/webview/engine"
ENGINE_TARGET = "web"
ENGINE_INTERFACE = "core/webview/web_engine.h"
ENGINE_QT = re.compile(r"^Qt6?::(WebEngine|WebChannel)")
ENGINE_HEADER = re.compile(r"^(QtWebEngine|QtWebChannel|QWebEngine|QWebChannel)")
ENGINE_IMPORT = re.compile(r"^(QtWebEngine|QtWebChannel)(\.|$)")


def level_of(rel):
    for prefix, level in LEVELS:
        if rel == prefix or rel.startswith(prefix + "/"):
            return level
    return None


def feature_of(rel):
    parts = rel.split("/")
    return parts[2] if len(parts) > 2 and parts[:2] == ["app", "features"] else None


def strip_comments(text):
    return re.sub(r"#[^\n]*", "", text)


def blocks(pattern, text):
    for m in pattern.finditer(text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        yield m.group(1), text[m.end():i - 1], m.start()


def keyword_values(block, key):
    values, current = [], None
    for word in block.split():
        if word in KEYWORDS:
            current = word
        elif current == key:
            values.append(word)
    return values


def check(root):
    faults = []
    areas = {}  # name -> (folder, level, depends, libs, uris, line)
    sources = {}  # file (tree path) -> the areas that list it
    folder_areas = {}
    links = []  # (folder, target, names, line)
    for folder, _, names in os.walk(os.path.join(root, "app")):
        if "CMakeLists.txt" not in names:
            continue
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        text = strip_comments(open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8").read())
        for name, block, start in blocks(AREA, text):
            areas[name] = (rel, level_of(rel), keyword_values(block, "DEPENDS"), keyword_values(block, "LIBS"),
                           keyword_values(block, "QML_URI"), text.count("\n", 0, start) + 1)
            folder_areas.setdefault(rel, []).append(name)
            for source in keyword_values(block, "SOURCES") + keyword_values(block, "ALONE"):
                if "$" not in source:
                    sources.setdefault(os.path.normpath(rel + "/" + source).replace(os.sep, "/"), set()).add(name)
        for target, block, start in blocks(LINK, text):
            named = [w for w in block.split() if w not in LINK_KEYWORDS]
            links.append((rel, target, named, text.count("\n", 0, start) + 1))
    # A target_link_libraries() of an area is one more declared dependency of it.
    edges = {name: list(a[2]) + list(a[3]) for name, a in areas.items()}
    for _, target, named, _ in links:
        if target in edges:
            edges[target] += named

    closure = {}

    def reach(name):
        if name not in closure:
            closure[name] = set()
            todo = list(edges.get(name, []))
            while todo:
                other = todo.pop()
                if other in closure[name] or other not in areas:
                    continue
                closure[name].add(other)
                todo.extend(edges[other])
        return closure[name]

    def folder_owners(folder):
        while folder.startswith("app"):
            if folder in folder_areas:
                return folder_areas[folder]
            folder = os.path.dirname(folder)
        return []

    def owners(rel):
        return sorted(sources.get(rel) or folder_owners(os.path.dirname(rel)))

    def declared(mine, theirs):
        return any(t in mine or any(t in reach(a) for a in mine) for t in theirs)

    # The web engine library is loaded, never linked, and only it links the engine.
    for name, (rel, _, depends, libs, _, line) in sorted(areas.items()):
        for other in depends + libs:
            if ENGINE_QT.match(other) or other == ENGINE_TARGET:
                faults.append(f"{rel}/CMakeLists.txt:{line}: {name} names {other}: only the web engine library "
                              f"({ENGINE_TARGET}) links the engine, and the application loads it")
    for rel, target, named, line in links:
        for other in named:
            if (ENGINE_QT.match(other) and target != ENGINE_TARGET) or other == ENGINE_TARGET:
                faults.append(f"{rel}/CMakeLists.txt:{line}: {target} links {other}: only the web engine library "
                              f"({ENGINE_TARGET}) links the engine, and the application loads it")

    # Areas: DEPENDS, LIBS and linked libraries point down or sideways, never up.
    for name, (rel, level, depends, libs, _, line) in sorted(areas.items()):
        if level is None:
            continue
        for other in depends + libs:
            if other in areas and areas[other][1] is not None and areas[other][1] > level:
                faults.append(f"{rel}/CMakeLists.txt:{line}: {name} names {other}, an area of "
                              f"{NAMES[areas[other][1]]}, above {NAMES[level]}")
    for rel, target, named, line in links:
        level = level_of(rel)
        if level is None:
            continue
        mine = [target] if target in areas else folder_owners(rel)
        for other in named:
            if other not in areas or areas[other][1] is None:
                continue
            orel, olevel = areas[other][0], areas[other][1]
            if olevel > level:
                faults.append(f"{rel}/CMakeLists.txt:{line}: {target} links {other}, an area of {NAMES[olevel]}, "
                              f"above {NAMES[level]}")
            elif target not in areas and level == 1 and olevel == 1 and feature_of(orel) != feature_of(rel) \
                    and not declared(mine, [other]):
                faults.append(f"{rel}/CMakeLists.txt:{line}: {target} links {other}, which none of the folder's "
                              f"areas ({', '.join(sorted(mine)) or 'none'}) depends on")

    # Includes, quoted or angle-bracketed, by the tree's path or a relative one.
    for folder, _, names in os.walk(os.path.join(root, "app")):
        for fname in sorted(names):
            if not fname.endswith((".h", ".hpp", ".cpp", ".cc", ".cpp.in", ".h.in")):
                continue
            path = os.path.join(folder, fname)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            level = level_of(rel)
            if level is None:
                continue
            text = open(path, encoding="utf-8", errors="replace").read()
            for m in INCLUDE.finditer(text):
                target = m.group(1) or m.group(2)
                if target.startswith("."):
                    resolved = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
                else:
                    resolved = "app/" + target
                tlevel = level_of(resolved)
                line = text.count("\n", 0, m.start()) + 1
                in_engine = rel.startswith(ENGINE_DIR + "/")
                if ENGINE_HEADER.match(target) and not in_engine:
                    faults.append(f"{rel}:{line}: includes {target}, a header of the web engine, which only its "
                                  f"library ({ENGINE_DIR}) uses")
                    continue
                if in_engine and (m.group(1) or os.path.exists(os.path.join(root, resolved))) \
                        and level_of(resolved) is not None and resolved != "app/" + ENGINE_INTERFACE:
                    faults.append(f"{rel}:{line}: includes {target}: the web engine library links nothing of the "
                                  f"application and includes only {ENGINE_INTERFACE}")
                    continue
                if tlevel is not None and tlevel > level:
                    faults.append(f"{rel}:{line}: includes {target}, a header of {NAMES[tlevel]}, "
                                  f"above {NAMES[level]}")
                elif level == 1 and tlevel == 1 and feature_of(resolved) != feature_of(rel):
                    mine, theirs = owners(rel), owners(resolved)
                    if theirs and not declared(mine, theirs):
                        faults.append(f"{rel}:{line}: includes {target} ({', '.join(theirs)}), which none of its "
                                      f"areas ({', '.join(mine) or 'none'}) depends on")

    # QML imports, of modules and of folders.
    uri_area = {}
    for name, (_, _, _, _, uris, _) in areas.items():
        for uri in uris:
            uri_area[uri] = name

    def import_fault(rel, line, what, theirs, orel):
        level, olevel = level_of(rel), level_of(orel)
        mine = owners(rel)
        if olevel is not None and level is not None and olevel > level:
            return f"{rel}:{line}: imports {what}, {NAMES[olevel]}, above {NAMES[level]}"
        if level == 1 and olevel == 1 and feature_of(orel) != feature_of(rel) and theirs \
                and not declared(mine, theirs):
            return (f"{rel}:{line}: imports {what} ({', '.join(theirs)}), which none of its areas "
                    f"({', '.join(mine) or 'none'}) depends on")
        return None

    for folder, _, names in os.walk(os.path.join(root, "app")):
        for fname in sorted(names):
            if not fname.endswith(".qml"):
                continue
            path = os.path.join(folder, fname)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if level_of(rel) is None:
                continue
            text = open(path, encoding="utf-8", errors="replace").read()
            for m in IMPORT.finditer(text):
                uri = m.group(1)
                if ENGINE_IMPORT.match(uri):
                    faults.append(f"{rel}:{text.count(chr(10), 0, m.start()) + 1}: imports {uri}, which would load "
                                  f"the web engine with the view; pages are shown through Velmora.WebView")
                    continue
                if uri in uri_area:
                    other = uri_area[uri]
                    fault = import_fault(rel, text.count("\n", 0, m.start()) + 1, f"{uri}, a module of",
                                         [other], areas[other][0])
                    if fault:
                        faults.append(fault)
            for m in FOLDER_IMPORT.finditer(text):
                target = m.group(1)
                if ":" in target:  # a resource or a URL: not a folder of the tree
                    continue
                resolved = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
                fault = import_fault(rel, text.count("\n", 0, m.start()) + 1, f'"{target}", a folder of',
                                     folder_owners(resolved), resolved)
                if fault:
                    faults.append(fault)
    return faults, len(areas)

def planted_faults():
    # One fault of each kind in a scratch tree; each must be reported, and the clean tree must pass.
    files = {
        "app/core/base/CMakeLists.txt": "velmora_area(vm_base\n  SOURCES base.h\n  QML_URI Velmora.Base)\n",
        "app/core/base/base.h": '#include "core/base/other.h"\n',
        "app/features/one/CMakeLists.txt": "velmora_area(vm_one\n  SOURCES one.h\n  QML_URI Velmora.One\n"
                                           "  QML_FILES One.qml\n  DEPENDS vm_base)\n",
        "app/features/one/one.h": "",
        "app/features/one/One.qml": "import QtQuick\nimport Velmora.Base\nItem {}\n",
        "app/features/two/CMakeLists.txt": "velmora_area(vm_two\n  SOURCES two.h\n  QML_URI Velmora.Two\n"
                                           "  QML_FILES Two.qml\n  DEPENDS vm_one vm_base)\n",
        "app/features/two/two.h": '#include "features/one/one.h"\n',
        "app/features/two/Two.qml": 'import Velmora.One\nimport "../one"\nItem {}\n',
        "app/features/two/two.cpp": '#include "features/two/two.h"\n#include <QString>\n#include <features/one/one.h>\n',
        "app/app/CMakeLists.txt": "velmora_area(vm_root\n  SOURCES root.h\n  QML_URI Velmora.Root\n  DEPENDS vm_two)\n"
                                  "target_link_libraries(vm_root PRIVATE vm_one)\n",
        "app/app/root.h": '#include "features/two/two.h"\n',
        "app/core/webview/CMakeLists.txt": "velmora_area(vm_web_api\n  SOURCES web_engine.h\n  LIBS Qt6::Gui)\n"
                                          "add_library(web SHARED engine/engine.cpp)\n"
                                          "target_link_libraries(web PRIVATE Qt6::WebEngineCore Qt6::WebChannel)\n",
        "app/core/webview/web_engine.h": "#include <QString>\n",
        "app/core/webview/engine/engine.cpp": '#include "core/webview/web_engine.h"\n#include <QWebEnginePage>\n',
    }
    planted = {
        "relative include": ("app/core/base/base.h", '#include "../../features/one/one.h"\n'),
        "tree include": ("app/core/base/base.h", '#include "app/root.h"\n'),
        "angle-bracketed include": ("app/core/base/base.h", "#include <features/one/one.h>\n"),
        "include of a feature not depended on": ("app/features/one/one.h", '#include "features/two/two.h"\n'),
        "DEPENDS": ("app/core/base/CMakeLists.txt", "velmora_area(vm_base\n  SOURCES base.h\n  DEPENDS vm_one)\n"),
        "LIBS": ("app/features/one/CMakeLists.txt", "velmora_area(vm_one\n  SOURCES one.h\n  QML_URI Velmora.One\n"
                                                   "  LIBS Qt6::Quick vm_root)\n"),
        "target_link_libraries upwards": ("app/core/base/CMakeLists.txt",
                                          "velmora_area(vm_base\n  SOURCES base.h\n  QML_URI Velmora.Base)\n"
                                          "target_link_libraries(vm_base PRIVATE vm_one)\n"),
        "target_link_libraries of a feature not depended on": (
            "app/features/one/CMakeLists.txt", "velmora_area(vm_one\n  SOURCES one.h\n  QML_URI Velmora.One\n"
            "  QML_FILES One.qml\n  DEPENDS vm_base)\nadd_executable(one_tool tool.cpp)\n"
            "target_link_libraries(one_tool PRIVATE vm_two)\n"),
        "QML import upwards": ("app/core/base/Base.qml", "import Velmora.One\nItem {}\n"),
        "QML import of an unrelated feature": ("app/features/one/One.qml", "import Velmora.Two\nItem {}\n"),
        "QML folder import upwards": ("app/core/base/Base.qml", 'import "../../app"\nItem {}\n'),
        "QML folder import of an unrelated feature": ("app/features/one/One.qml", 'import "../two"\nItem {}\n'),
        "an area naming the web engine": ("app/features/one/CMakeLists.txt",
                                          "velmora_area(vm_one\n  SOURCES one.h\n  QML_URI Velmora.One\n"
                                          "  QML_FILES One.qml\n  DEPENDS vm_base\n  LIBS Qt6::WebEngineCore)\n"),
        "a target linking the web engine library": ("app/app/CMakeLists.txt",
                                                    "velmora_area(vm_root\n  SOURCES root.h\n  QML_URI Velmora.Root\n"
                                                    "  DEPENDS vm_two)\ntarget_link_libraries(vm_root PRIVATE web)\n"),
        "a web engine header outside its library": ("app/features/two/two.cpp",
                                                    '#include "features/two/two.h"\n#include <QWebEngineView>\n'),
        "the engine library including the application": ("app/core/webview/engine/engine.cpp",
                                                         '#include "core/webview/web_engine.h"\n'
                                                         '#include "core/base/base.h"\n'),
        "a QML import of the web engine": ("app/features/one/One.qml", "import QtWebEngine\nItem {}\n"),
    }
    return self_test("check_layers", check, files, {kind: {rel: text} for kind, (rel, text) in planted.items()},
                     fault_file=None)


kinds = planted_faults()
root = sys.argv[1] if len(sys.argv) > 1 else "."
faults, count = check(root)
verdict("check_layers", faults,
        "each layer uses only itself and the layers below it (app/core, app/shared, app/l10n; then app/features;"
        " then app/app); wire features together in app/app/startup instead",
        f"{count} areas; includes, DEPENDS, LIBS, linked libraries and QML imports point down or along DEPENDS;"
        f" self-test found all {kinds} planted faults")
PY
