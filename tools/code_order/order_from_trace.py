#!/usr/bin/env python3
# order_from_trace.py LIBRARY TRACE... > ORDER: the functions and read-only variables of LIBRARY (a build with its
# symbol table) that the traces saw run or read (tools/code_order/page_trace.c: file offsets, in the order first
# seen), each named once, in that order: the linker's symbol ordering file. Then the others on the pages those
# lie on: a trace sees the first use of a page in each of its rounds, not every one, and those it missed lie
# there.
import bisect
import subprocess
import sys

# --seen or --near prints only the first or only the second part (lists made of several builds' traces are put
# together from them).
part = sys.argv.pop(1) if len(sys.argv) > 1 and sys.argv[1] in ("--seen", "--near") else None
library, traces = sys.argv[1], sys.argv[2:]
# The loaded segments: file offset to address.
segments = []
for line in subprocess.run(["readelf", "-lW", library], capture_output=True, text=True, check=True).stdout.splitlines():
    fields = line.split()
    if fields[:1] == ["LOAD"]:
        segments.append((int(fields[1], 16), int(fields[2], 16), int(fields[4], 16)))
functions = []
for line in subprocess.run(["nm", "-S", "--defined-only", library], capture_output=True, text=True,
                           check=True).stdout.splitlines():
    fields = line.split()
    if len(fields) == 4 and fields[2] in "tTwWrRvV" and int(fields[1], 16) > 0:
        functions.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
functions.sort()
starts = [f[0] for f in functions]
named = set()


def name(function, shown=True):
    if function[2] not in named and shown:
        named.add(function[2])
        print(function[2])


addresses = []
for trace in traces:
    for line in open(trace):
        offset = int(line, 16)
        for file_offset, address, size in segments:
            if file_offset <= offset < file_offset + size:
                addresses.append(offset - file_offset + address)
                break
for at in addresses:
    i = bisect.bisect_right(starts, at) - 1
    if i >= 0 and at < functions[i][0] + functions[i][1]:
        name(functions[i], part != "--near")
        named.add(functions[i][2])
for page in dict.fromkeys(at & ~4095 for at in addresses):
    i = max(bisect.bisect_right(starts, page) - 1, 0)
    while i < len(functions) and functions[i][0] < page + 4096:
        if functions[i][0] + functions[i][1] > page:
            name(functions[i], part != "--seen")
        i += 1
