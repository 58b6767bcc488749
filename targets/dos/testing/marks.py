#!/usr/bin/env python3
"""The intervals between KEYFEED's marks (MARKS.BIN: 24 bytes a mark, the
moment it began and the moment it ended, each the BIOS tick count, the
timer's counter, whether a tick was pending and the DOS reads so far), one
line each: seconds of the machine's time, then DOS reads. An interval runs
from the end of one mark to the beginning of the next, so that writing the
marks out does not count.

  marks.py MARKS.BIN"""
import struct
import sys

TIMER_HZ = 1193182.0


def moment(record):
    ticks, counter, pending, _, reads = struct.unpack('<IHBBI', record)
    # A tick that came after the counter ran out but before it was served.
    if pending and counter > 32768:
        ticks += 1
    return (ticks * 65536 + (65536 - counter) % 65536) / TIMER_HZ, reads


data = open(sys.argv[1], 'rb').read()
marks = [(moment(data[i:i + 12]), moment(data[i + 12:i + 24])) for i in range(0, len(data) - 23, 24)]
for (_, (start, first)), ((end, last), _) in zip(marks, marks[1:]):
    print(f"{end - start:.4f} {last - first}")
