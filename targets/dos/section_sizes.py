#!/usr/bin/env python3
"""Sizes per object file and the largest sections of the linked DOS program,
read from the linker map (targets/dos/section_sizes.py build-dos/selfdoc.map)."""
import collections, re, sys

text = open(sys.argv[1]).read()
text = text[text.index('Linker script and memory map'):]
lines = text.split('\n')
items = []
per_file = collections.Counter()
i = 0
while i < len(lines):
    m = re.match(r'^ (\.(?:text|rodata|data|bss)\S*)(?:\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S+))?\s*$', lines[i])
    if m:
        name, size, origin = m.group(1), m.group(3), m.group(4)
        if size is None and i + 1 < len(lines):
            m2 = re.match(r'^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S+)', lines[i + 1])
            if m2:
                size, origin = m2.group(2), m2.group(3)
                i += 1
        if size is not None:
            items.append((int(size, 16), name, origin.split('/')[-1]))
            per_file[origin.split('/')[-1]] += int(size, 16)
    i += 1
for name, size in per_file.most_common():
    print(f'{size:6d} {name}')
print()
for size, name, origin in sorted(items, reverse=True)[:int(sys.argv[2]) if len(sys.argv) > 2 else 15]:
    print(f'{size:6d} {name[:80]} {origin}')
