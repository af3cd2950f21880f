#!/usr/bin/env python3
"""Loading a chart takes memory in proportion to the chart: kvo-chart loads
24 MB charts in a child process (a realistic one, one whose every pair is a
note, one with all its notes in a single measure, two of long notes only),
and its peak resident memory above that of loading a tiny chart stays under
10 bytes per chart byte (and the sanitizer's shadow memory on top in a
sanitizer build)."""
import os
import random
import subprocess
import sys
import tempfile

tool = sys.argv[1]
LIMIT = 10  # bytes of memory per chart byte
# Under the address sanitizer every eight bytes the program touches take one
# byte of shadow memory besides.
with open(tool, "rb") as f:
    if b"__asan_init" in f.read():
        LIMIT *= 9 / 8


def peak_kb(chart, env):
    p = subprocess.Popen([tool, "--time", "1", chart], stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(p.pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, (chart, status)
    return usage.ru_maxrss


def big_chart(path, size):
    """Definitions, then 1000 measures of long key, long-note and background
    lines with about one pair in eight a note: a chart as large as allowed."""
    rng = random.Random(3)
    ids = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    head = ["#PLAYER 1", "#TITLE memory", "#BPM 150", "#LNTYPE 1"]
    head += ["#WAV%s%s s%d.wav" % (ids[i // 36], ids[i % 36], i) for i in range(1, 1296)]
    channels = ["11", "12", "13", "14", "15", "16", "18", "19", "01", "51", "52", "03", "08", "09"]
    per_line = (size // 1000 - 64) // len(channels) // 2 * 2
    with open(path, "w") as f:
        f.write("\n".join(head) + "\n")
        for m in range(1000):
            for ch in channels:
                pairs = []
                for _ in range(per_line // 2):
                    if rng.random() < 0.125:
                        v = rng.randrange(1, 256 if ch in ("03", "08") else 1296)
                        pairs.append("%02X" % v if ch in ("03", "08") else ids[v // 36] + ids[v % 36])
                    else:
                        pairs.append("00")
                f.write("#%03d%s:%s\n" % (m, ch, "".join(pairs)))


def all_notes(path, size, measures, long_notes=0):
    """Every pair a note, spread over `measures` measures and seven lanes;
    with `long_notes` 1 every two pairs a long note of that rule, with 2
    every other pair a long note."""
    side = "5" if long_notes else "1"
    channels = [side + c for c in "1234589"]
    lines = measures * len(channels)
    per_line = (size // lines - 8) // 4
    pattern = "0100" if long_notes == 2 else "0101"
    with open(path, "w") as f:
        f.write("#PLAYER 1\n#BPM 150\n#WAV01 a.wav\n")
        if long_notes:
            f.write("#LNTYPE %d\n" % long_notes)
        for m in range(measures):
            for ch in channels:
                f.write("#%03d%s:%s\n" % (m, ch, pattern * per_line))


with tempfile.TemporaryDirectory() as d:
    env = dict(os.environ)
    # The address sanitizer keeps freed blocks for a while; it would count
    # them as the chart's.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0:detect_leaks=0"
    tiny = os.path.join(d, "tiny.bms")
    with open(tiny, "w") as f:
        f.write("#BPM 120\n#00111:01\n")
    base = peak_kb(tiny, env)
    shapes = [("realistic", lambda p: big_chart(p, 24 << 20)),
              ("every pair a note", lambda p: all_notes(p, 24 << 20, 1000)),
              ("one measure of notes", lambda p: all_notes(p, 24 << 20, 1)),
              ("every two pairs a long note", lambda p: all_notes(p, 24 << 20, 1000, 1)),
              ("every other pair a long note", lambda p: all_notes(p, 24 << 20, 1000, 2))]
    worst = 0.0
    for name, make in shapes:
        big = os.path.join(d, "big.bms")
        make(big)
        size = os.path.getsize(big)
        peak = peak_kb(big, env)
        per_byte = (peak - base) * 1024 / size
        worst = max(worst, per_byte)
        print("%s: chart %d bytes, peak %d KB, tiny chart %d KB, %.2f bytes per chart byte"
              % (name, size, peak, base, per_byte))
        os.remove(big)
    assert worst <= LIMIT, worst
print("chart memory ok")
