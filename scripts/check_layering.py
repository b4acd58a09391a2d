#!/usr/bin/env python3
"""Checks that the core's folders include one another in one direction only.

Each folder of core/ may include its own headers and those of the folders before it in ORDER;
the platform layers never include the core. Tests, benchmarks and test support may include
anything. Prints every include that breaks the order and exits 1 when there is one."""
import os
import re
import sys

ORDER = ['base', 'xml', 'db', 'records', 'global', 'definitions', 'rights', 'paramrecords', 'linker']
EXEMPT = ('tests', 'bench', 'testing')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(root):
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(('.h', '.cpp')):
                yield os.path.join(folder, name)


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    core = os.path.join(top, 'core')
    rank = {name: i for i, name in enumerate(ORDER)}
    faults = []
    for path in sources(core):
        parts = os.path.relpath(path, core).split(os.sep)
        if parts[0] not in rank or any(p in EXEMPT for p in parts[:-1]):
            continue
        with open(path, encoding='utf-8') as f:
            for target in INCLUDE.findall(f.read()):
                folder = target.split('/')[0]
                if folder in rank and rank[folder] > rank[parts[0]]:
                    faults.append(f'{os.path.relpath(path, top)} includes "{target}" ({folder} comes after {parts[0]})')
    for path in sources(os.path.join(top, 'platform')):
        with open(path, encoding='utf-8') as f:
            for target in INCLUDE.findall(f.read()):
                if target.split('/')[0] in rank:
                    faults.append(f'{os.path.relpath(path, top)} includes the core header "{target}"')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
