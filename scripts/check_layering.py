#!/usr/bin/env python3
"""Checks that the layers of the tree include one another in one direction only.

Top level: platform <- core <- shell <- modules, calendar <- service, updater, connmgr <- programs
(modules and calendar may include each other's record folders, never their window folders).
Inside core, each folder may include its own headers and those of the folders before it in
CORE_ORDER. Record code (core, and every `records/` folder of modules and calendar's engine) never
includes widgets: no shell header and no QtWidgets header.
Tests, benchmarks, scenes and test support may include anything. Prints every include that breaks
the order and exits 1 when there is one."""
import os
import re
import sys

CORE_ORDER = ['base', 'xml', 'db', 'records', 'global', 'definitions', 'rights', 'paramrecords', 'linker']
TOP_RANK = {'platform': 0, 'core': 1, 'shell': 2, 'modules': 3, 'calendar': 3,
            'service': 4, 'updater': 4, 'connmgr': 4, 'programs': 5}
EXEMPT = ('tests', 'bench', 'testing', 'scenes')
WIDGET_FREE_FOLDERS = ('records', 'engine')
INCLUDE = re.compile(r'^\s*#\s*include\s+[<"]([^">]+)[">]', re.M)
WIDGETS = re.compile(r'^(QtWidgets/|QtPrintSupport/|Q(Widget|Dialog|MainWindow|MdiArea|MdiSubWindow|Application|'
                     r'MessageBox|LineEdit|PushButton|Label|TableView|TreeView|SystemTrayIcon|Menu|Action)\b)')


def sources(root):
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(('.h', '.cpp')):
                yield os.path.join(folder, name)


def top_of(target, here_top):
    """The top-level layer an include names: core folders and layer roots by their first part."""
    first = target.split('/')[0]
    if first in CORE_ORDER:
        return 'core'
    if first in TOP_RANK:
        return first
    return None


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    core_rank = {name: i for i, name in enumerate(CORE_ORDER)}
    faults = []
    for layer, rank in TOP_RANK.items():
        root = os.path.join(top, layer)
        if not os.path.isdir(root):
            continue
        for path in sources(root):
            parts = os.path.relpath(path, root).split(os.sep)
            if any(p in EXEMPT for p in parts[:-1]):
                continue
            widget_free = layer == 'core' or (layer in ('modules', 'calendar') and
                                               any(p in WIDGET_FREE_FOLDERS for p in parts[:-1]))
            with open(path, encoding='utf-8') as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                where = os.path.relpath(path, top)
                other = top_of(target, layer)
                if other is not None and TOP_RANK[other] > rank:
                    faults.append(f'{where} includes "{target}" ({other} comes after {layer})')
                if layer == 'core' and other == 'core' and parts[0] in core_rank:
                    folder = target.split('/')[0]
                    if core_rank[folder] > core_rank[parts[0]]:
                        faults.append(f'{where} includes "{target}" ({folder} comes after {parts[0]})')
                if widget_free and (other == 'shell' or WIDGETS.match(target) or
                                    (other in ("modules", "calendar") and ("/forms/" in target or "/ui/" in target))):
                    faults.append(f'{where} includes "{target}", but record code has no widgets')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
