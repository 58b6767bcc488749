#!/usr/bin/env python3
"""What a resident copy costs the user, from MCBLIST's walks of DOS's memory
control blocks before and after TSR:2, for a small and a large document:

  resident_memory.py SELFDOC.EXE NAME BEFORE AFTER DOCUMENT.EXE LONGEST  NAME BEFORE ...

For each document: the blocks the copy keeps, the free memory left between
them (a hole the next program cannot use), and how much the largest free
block shrank (what DOS loads the next program into; MCBLIST's own blocks
count as free, since it was running). Prints a table ("info" lines) and
checks the targets:
  - no free memory between the copy's program block and its other blocks;
  - the largest free block shrinks by no more than 48 KB (49,152 bytes) for
    the first (small) document;
  - from one document to the next, the program block grows by no more than
    the pop-up heap's share of the longer longest line (four bytes a
    column): everything else that grows is the window's text block and the
    page index.
Exit status: the number of failed checks."""
import struct
import sys


def blocks(path):
    rows = []
    for line in open(path):
        part = line.split()
        if len(part) >= 3:
            rows.append((int(part[0], 16), int(part[1], 16), int(part[2], 16), part[3] if len(part) > 3 else ''))
    return rows


def program_psp(rows, name):
    return next(seg + 1 for seg, owner, size, label in rows if label == name and owner == seg + 1)


def largest_free(rows):
    """Paragraphs of the largest run of free blocks (MCBLIST's count as free),
    as one block: the control blocks inside the run are memory too."""
    mcblist = program_psp(rows, 'MCBLIST')
    best = run = 0
    for seg, owner, size, label in rows:
        if owner in (0, mcblist):
            run = run + size + 1 if run else size
            best = max(best, run)
        else:
            run = 0
    return best


def window_needs(document):
    """The index's bytes (8 a page and 8) and the most encoded bytes two
    consecutive pages hold, read from the document's trailer and index."""
    data = open(document, 'rb').read()
    trailer = data[-112:]
    index_position, = struct.unpack_from('<I', trailer, 0x54)
    pages, = struct.unpack_from('<h', trailer, 0x58)
    encoded = []
    for p in range(pages):
        position, length, lines = struct.unpack_from('<IHh', data, index_position - 1 + 8 * p)
        encoded.append(length - max(lines, 0))
    pair = max([encoded[i] + encoded[i + 1] for i in range(pages - 1)] + encoded)
    return 8 * (pages + 1), pair


def main():
    stub = sys.argv[1]
    args = sys.argv[2:]
    failures = 0
    results = []
    for i in range(0, len(args), 5):
        name, before, after, document, longest = args[i:i + 5]
        old, new = blocks(before), blocks(after)
        psp = program_psp(new, name)
        own = [(seg, size) for seg, owner, size, label in new if owner == psp]
        program = next(size for seg, size in own if seg + 1 == psp)
        others = [(seg, size) for seg, size in own if seg + 1 != psp]
        top = max(seg for seg, size in own)
        holes = sum(size + 1 for seg, owner, size, label in new if owner == 0 and psp - 1 < seg < top)
        drop = (largest_free(old) - largest_free(new)) * 16
        index, pair = window_needs(document)
        results.append(dict(name=name, program=program * 16, others=sorted(size * 16 for seg, size in others),
                            kept=sum(size + 1 for seg, size in own) * 16, holes=holes * 16, drop=drop,
                            index=index, pair=pair, longest=int(longest)))
    print(f"info SELFDOC.EXE: {len(open(stub, 'rb').read())} bytes")
    print("info document | program block | other blocks | kept with control blocks | hole | largest free block lost"
          " | index + two fullest pages' encoded lines")
    for r in results:
        print(f"info {r['name']} | {r['program']} | {' + '.join(map(str, r['others']))} | {r['kept']} | {r['holes']}"
              f" | {r['drop']} | {r['index']} + {r['pair']}")
    for r in results:
        if r['holes'] == 0:
            print(f"ok   {r['name']}: no free memory left between the resident copy's blocks")
        else:
            print(f"FAIL {r['name']}: {r['holes']} bytes free between the resident copy's blocks")
            failures += 1
    small = results[0]
    if small['drop'] <= 49152:
        print(f"ok   {small['name']}: the largest free block shrinks by {small['drop']} bytes (48 KB at most)")
    else:
        print(f"FAIL {small['name']}: the largest free block shrinks by {small['drop']} bytes, more than 48 KB")
        failures += 1
    for r in results[1:]:
        growth = r['program'] - small['program']
        allowed = 4 * (r['longest'] - small['longest']) + 16
        if growth <= allowed:
            print(f"ok   {r['name']}: the program block grows by {growth} bytes, within the heap for its longest line")
        else:
            print(f"FAIL {r['name']}: the program block grows by {growth} bytes, more than the {allowed} its longest"
                  " line needs")
            failures += 1
        print(f"info {r['name']}: the largest free block shrinks by {r['drop'] - small['drop']} bytes more than for"
              f" {small['name']}; its index and two fullest pages need {r['index'] + r['pair']} bytes more than"
              f" {small['index'] + small['pair']}")
    return failures


sys.exit(main())
