#!/usr/bin/env python3
# Checks the layer order of the libraries: every #include of a library file must point to its own
# layer or a layer below, and Qt (and GDAL) headers appear only in the layers built on them.
"""Layer check over every #include of the source tree.

Each library file belongs to the layer of its folder (the deepest folder in LAYER_OF_FOLDER:
geomap/core/ is the Qt-free core below the control in geomap/). tools/, examples/, tests/,
bench/, fuzz/ and docs/ may include anything and are not checked.

Prints one line per offending include, "file:line: rule", and exits with 1 when there is any;
exits with 0 when every include keeps the order. --self-test runs the check on a small planted
tree and verifies that it finds exactly the planted faults.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

# Direct dependencies of each layer, lowest layer first; a layer may include from every layer it
# reaches through these (the transitive closure).
DEPENDS = {
    "platform_core": [],
    "base": ["platform_core"],
    "geobasics": ["base"],
    "geodb": ["base", "platform_core"],
    "calib": ["geobasics", "base"],
    "georaster": ["calib", "base"],
    "platform_gui": ["base"],
    "geomap_core": ["calib", "base"],
    "geomap": ["geomap_core", "georaster", "platform_gui"],
    "geoatlas_core": ["geomap_core"],
    "geoatlas": ["geoatlas_core", "geomap"],
    "designer": ["geoatlas"],
}

# The layers whose files may include Qt headers, and those that may include GDAL's.
QT_LAYERS = {"platform_gui", "geomap", "geoatlas", "designer"}
GDAL_LAYERS = {"georaster"}

# Folder (relative to the root) -> layer of the files in it that no library lists by name.
LAYER_OF_FOLDER = {
    "platform/core": "platform_core",
    "platform/gui": "platform_gui",
    "base": "base",
    "geobasics": "geobasics",
    "geodb": "geodb",
    "geomap/calib": "calib",
    "geomap/core": "geomap_core",
    "geomap": "geomap",
    "georaster": "georaster",
    "geoatlas/core": "geoatlas_core",
    "geoatlas": "geoatlas",
    "designer": "designer",
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")
SKIPPED_FOLDERS = {".git", "build", "tools", "examples", "tests", "bench", "fuzz", "docs", "cmake",
                   "scripts"}

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER_RE = re.compile(r"^(Qt[A-Za-z0-9]*(/.*)?|Q[A-Z][A-Za-z0-9]*|q[a-z0-9_]+\.h)$")
GDAL_HEADER_RE = re.compile(r"^(gdal[a-z0-9_]*|ogr[a-z0-9_]*|cpl_[a-z0-9_]*|ogr_[a-z0-9_]*)\.h$")


def closure():
    """Layer -> the set of layers it may include from (itself included)."""
    result = {}
    for layer in DEPENDS:
        seen, todo = {layer}, [layer]
        while todo:
            for dep in DEPENDS[todo.pop()]:
                if dep not in seen:
                    seen.add(dep)
                    todo.append(dep)
        result[layer] = seen
    return result


def folder_layer(rel):
    """Layer of a file by its deepest known folder, None outside the libraries."""
    folder = os.path.dirname(rel)
    while folder:
        if folder in LAYER_OF_FOLDER:
            return LAYER_OF_FOLDER[folder]
        folder = os.path.dirname(folder)
    return None


def tracked_files(root):
    """Source files of the tree (relative to root): git's list when there is one, else a walk."""
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True).stdout
        files = [f for f in out.decode("utf-8").split("\0") if f]
        if files:
            return sorted(f for f in files if f.endswith(SOURCE_SUFFIXES)
                          and os.path.isfile(os.path.join(root, f)))
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIPPED_FOLDERS]
        files += [os.path.normpath(os.path.join(rel_dir, n)) for n in filenames if n.endswith(SOURCE_SUFFIXES)]
    return sorted(files)


def check(root):
    """The offences of the tree at root, as "file:line: rule" texts."""
    allowed = closure()
    layer_of = folder_layer

    offences = []
    for rel in tracked_files(root):
        if rel.split("/", 1)[0] in SKIPPED_FOLDERS:
            continue
        layer = layer_of(rel)
        if layer is None:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE_RE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = f"{rel}:{number}"
            if QT_HEADER_RE.match(name):
                if layer not in QT_LAYERS:
                    offences.append(f"{where}: Qt header <{name}> in layer {layer}, which must build "
                                    f"without Qt (Qt is allowed only in {', '.join(sorted(QT_LAYERS))})")
                continue
            if GDAL_HEADER_RE.match(name):
                if layer not in GDAL_LAYERS:
                    offences.append(f"{where}: GDAL header <{name}> in layer {layer} (GDAL is allowed "
                                    f"only in {', '.join(sorted(GDAL_LAYERS))})")
                continue
            candidates = [os.path.normpath(name)]
            if quote == '"':
                candidates.append(os.path.normpath(os.path.join(os.path.dirname(rel), name)))
            target = next((c for c in candidates if os.path.isfile(os.path.join(root, c))), None)
            if target is None:
                continue  # a system or third-party header
            target_layer = layer_of(target)
            if target_layer is None:
                if target.split("/", 1)[0] in SKIPPED_FOLDERS:
                    offences.append(f"{where}: layer {layer} includes {target}, which is no library file")
                continue
            if target_layer not in allowed[layer]:
                offences.append(f"{where}: layer {layer} may not include {target} (layer {target_layer}); "
                                f"{layer} may use {', '.join(sorted(allowed[layer] - {layer})) or 'nothing'}")
    return offences


def self_test():
    """Runs the check on a planted tree; returns the number of failed expectations."""
    files = {
        "platform/core/component.h": "#pragma once\n#include <string>\n",
        "base/types.h": "#pragma once\n#include <platform/core/component.h>\n",
        "base/bad.h": "#pragma once\n#include <geodb/geodb.h>\n",
        "geodb/geodb.h": "#pragma once\n#include <base/types.h>\n#include <QString>\n",
        "geomap/core/view.h": "#pragma once\n#include <base/types.h>\n#include <QtCore>\n",
        "geomap/core/view.cpp": '#include "geomap/core/view.h"\n#include "geomap/geomap.h"\n#include <QtGui/QImage>\n',
        "geomap/core/view_p.h": "#pragma once\n#include <platform/gui/canvas.h>\n",
        "geomap/geomap.h": "#pragma once\n#include <QWidget>\n#include <geomap/core/view.h>\n"
                           "#include <platform/gui/canvas.h>\n",
        "platform/gui/canvas.h": "#pragma once\n#include <QPainter>\n#include <base/types.h>\n",
        "georaster/raster.cpp": "#include <gdal_priv.h>\n#include <base/types.h>\n",
        "geobasics/geo.cpp": "#include <ogr_spatialref.h>\n#include \"../base/types.h\"\n",
        "tests/x_test.cpp": "#include <QWidget>\n#include <geomap/geomap.h>\n",
        "designer/w.cpp": "#include <geomap/geomap.h>\n#include <tests/x_test.cpp>\n",
    }
    expected = [
        "base/bad.h:2: layer base may not include geodb/geodb.h",
        "designer/w.cpp:2: layer designer includes tests/x_test.cpp",
        "geobasics/geo.cpp:1: GDAL header <ogr_spatialref.h> in layer geobasics",
        "geodb/geodb.h:3: Qt header <QString> in layer geodb",
        "geomap/core/view.h:3: Qt header <QtCore> in layer geomap_core",
        "geomap/core/view.cpp:2: layer geomap_core may not include geomap/geomap.h",
        "geomap/core/view.cpp:3: Qt header <QtGui/QImage> in layer geomap_core",
        "geomap/core/view_p.h:2: layer geomap_core may not include platform/gui/canvas.h",
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(text)
        found = check(root)
    for want in expected:
        if not any(o.startswith(want) for o in found):
            print(f"self-test: missed the planted fault \"{want}\"")
            failures += 1
    for offence in found:
        if not any(offence.startswith(want) for want in expected):
            print(f"self-test: reported a sound include: {offence}")
            failures += 1
    print(f"self-test: {len(expected)} planted faults, {len(found)} reported, {failures} failures")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return 1 if self_test() else 0
    offences = check(os.path.abspath(args.root))
    for offence in offences:
        print(offence)
    print(f"{len(offences)} include(s) break the layer order" if offences else "layer order kept")
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
