#!/usr/bin/env python3
"""kvo-replay runs the codec on raw files (round trips, the empty block of 12
bytes) and dumps a replay file built here byte by byte from the format, so the
tool is checked against a writer other than the game's."""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile

tool = sys.argv[1]
work = tempfile.mkdtemp(prefix="kvo_replay_tool_")


def run(*args, code=0):
    p = subprocess.run([tool, *args], capture_output=True)
    assert p.returncode == code, (args, p.returncode, p.stderr)
    return json.loads(p.stdout) if code == 0 and p.stdout.strip() else None


def path(name):
    return os.path.join(work, name)


help_text = subprocess.run([tool, "--help"], capture_output=True, check=True).stdout.decode()
assert "--compress" in help_text and "--dump" in help_text

rng = random.Random(5)
for size in (0, 1, 5, 300, 70000):
    data = bytes(rng.choice(b"\x00\x00\x00\x01\x02\xff") for _ in range(size))
    open(path("in"), "wb").write(data)
    r = run("--compress", path("in"), path("block"))
    assert r["input"] == size
    block = open(path("block"), "rb").read()
    assert r["output"] == len(block)
    L, P, N = struct.unpack_from("<III", block)
    assert L == size and len(block) >= 12 + 6 * N + P
    if size == 0:
        assert block == bytes(12)
    r = run("--decompress", path("block"), path("out"))
    assert open(path("out"), "rb").read() == data and r["output"] == size

open(path("bad"), "wb").write(struct.pack("<III", 10, 1, 1) + bytes([2, 3]) + struct.pack("<I", 0x41000001) + b"\0")
run("--decompress", path("bad"), path("out"), code=1)
run("--dump", path("bad"), code=1)
run("--bogus", code=2)

# A single-chart record: header, fingerprint, check, B, A, N events, speeds,
# "j" and the option bytes, A long notes, E inputs and their check, the
# second copies.
header = bytearray(2116)
title = b"made by hand"
header[773:773 + len(title)] = title  # offset of the title field in the header record
rec = bytes(header) + struct.pack("<IIIII", 0xABCD, 7, 30, 1, 2)
for index, position, kind, speed in ((4, 2048, 3, 1.5), (9, 3072, 12, 0.5)):
    rec += struct.pack("<IiiiifiiiI", index, position, 0, 0, kind, speed, 0, 1, 1, 0)
rec += struct.pack("<II", 6, 20)
rec += bytes([0x6A, 3, 1, 2, 1, 0, 2, 0x55, 2, 1, 4, 2])
rec += struct.pack("<iiiiifiiiiiI", 2048, 2560, 0, 0, 5, 2.0, 0, 0, 0, 1, 1, 0)
rec += struct.pack("<I", 2) + struct.pack("<IBI", 4000, 0x94, 4000) + struct.pack("<IBI", 2040, 3, 2100)
rec += struct.pack("<I", 0) + bytes([4, 1, 2, 3]) + struct.pack("<II", 6, 20)
open(path("record"), "wb").write(rec)
run("--compress", path("record"), path("record.block"))
block = open(path("record.block"), "rb").read()
tail = b"rp5" + bytes([1]) + struct.pack("<19i", *range(19)) + struct.pack("<I", 0)
open(path("x.RRE"), "wb").write(b"replay_kvo\x1a" + struct.pack("<I", len(block)) + block + tail)
d = run("--dump", path("x.RRE"))
assert d["magic"] == "replay_kvo" and d["complete"] and d["tail"] is None, d  # the tail's check does not hold
(r,) = d["records"]
assert r["header"]["title"] == "made by hand", r["header"]
assert (r["fingerprint"], r["eventCount"], r["longNoteCount"]) == (0xABCD, 30, 1)
assert [(e["index"], e["position"], e["kind"], e["speed"]) for e in r["events"]] == [(4, 2048, 3, 1.5), (9, 3072, 12, 0.5)]
assert r["speedIndex"] == [6, 20] and r["speeds"] == [2.0, 2.5]
assert r["marker"] == "j" and r["playMode"] == 3 and r["dpMethod"] == 1
assert r["modifiers"] == {"sVariation": 0, "kill": 2, "dMode": 2, "bend": 1, "moving": 2}, r["modifiers"]
assert (r["keyStyle"], r["view"], r["note"]) == (1, 4, 2)
assert r["longNotes"][0]["lane"] == 5 and r["longNotes"][0]["end"] == 2560
assert r["inputs"] == [{"press": 4000, "code": 148, "release": 4000}, {"press": 2040, "code": 3, "release": 2100}]
assert r["second"] == {"view": 4, "keyStyle": 1, "note": 2, "playMode": 3, "speedIndex": [6, 20]}
assert not r["checkHolds"] and not r["inputCheckHolds"]  # made without the game's check values

# The same record in the old uncompressed form.
open(path("old.RRE"), "wb").write(b"kvo_replay\x1a" + rec)
d = run("--dump", path("old.RRE"))
assert d["magic"] == "kvo_replay" and d["records"][0]["inputs"] == r["inputs"] and d["tail"] is None
print("ok")
