#!/usr/bin/env python3
"""kvo-trace --presses applies each press at its own moment from the play's
first frame, also before anything has happened in the play: the first note of
a chart is judged by a press at its time like every other note."""
import os
import subprocess
import sys
import tempfile

tool = sys.argv[1]

# Two notes and nothing before the first: no background sound or tempo
# change gives the trace a line before the first judgement.
CHART = "#PLAYER 1\n#BPM 120\n#WAV01 missing.wav\n#00111:01\n#00213:01\n"


def trace(*args):
    out = subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout
    return out.splitlines()


def judgements(lines):
    """(t, lane, name) of every judge line."""
    found = []
    for line in lines:
        w = line.split()
        if w[0] == "judge":
            found.append((int(w[1]), int(w[3]), w[4]))
    return found


with tempfile.TemporaryDirectory() as scratch:
    chart = os.path.join(scratch, "first_note.bms")
    with open(chart, "w") as f:
        f.write(CHART)
    # The demo play presses each note at its time: where the notes lie.
    auto = judgements(trace("--autoplay", chart))
    assert [(lane, name) for _, lane, name in auto] == [(1, "YELL"), (3, "YELL")], auto
    first, second = auto[0][0], auto[1][0]
    assert first > 1500, auto  # a real wait before the first note

    # (offset of both presses from their notes in ms, the judgement expected)
    cases = [(0, "YELL"), (-30, "YELL2"), (30, "YELL2"), (-90, "SO"), (90, "SO")]
    for offset, expected in cases:
        presses = os.path.join(scratch, "presses")
        with open(presses, "w") as f:
            for lane, t in ((1, first), (3, second)):
                f.write(f"{lane} {t + offset} press\n{lane} {t + offset + 20} release\n")
        got = judgements(trace("--presses", presses, chart))
        assert [(lane, name) for _, lane, name in got] == [(1, expected), (3, expected)], (offset, got)
        # Judged at the press itself (a late press at its own frame, an early one too).
        assert [t for t, _, _ in got] == [first + offset, second + offset], (offset, got, auto)

    # A press long before the first note is a lone press: nothing is judged
    # by it, and the note is judged by the press that follows.
    with open(presses, "w") as f:
        f.write(f"1 {first - 1200} press\n1 {first - 1180} release\n1 {first} press\n1 {first + 20} release\n")
    got = judgements(trace("--presses", presses, chart))
    assert got[0] == (first, 1, "YELL"), got

    # Each stage of a course counts from its own first frame: the same
    # presses in stage 2 judge its first note too.
    with open(presses, "w") as f:
        for stage in (1, 2):
            f.write(f"stage {stage}\n")
            for lane, t in ((1, first), (3, second)):
                f.write(f"{lane} {t} press\n{lane} {t + 20} release\n")
    got = judgements(trace("--course", "--presses", presses, chart, chart))
    assert got == [(first, 1, "YELL"), (second, 3, "YELL")] * 2, got
print("kvo-trace ok")
