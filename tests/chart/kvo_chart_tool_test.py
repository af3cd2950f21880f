#!/usr/bin/env python3
"""kvo-chart prints a chart as one JSON object with the documented fields and
ideal times: run it on fixtures and check what it says."""
import json
import os
import subprocess
import sys
import tempfile

tool, fixtures = sys.argv[1], sys.argv[2]


def run(*args):
    out = subprocess.run([tool, *args], check=True, capture_output=True).stdout
    return json.loads(out)


c = run(fixtures + "/tempo_stop.bms")
for key in ("header", "extra", "wavFile", "bmpFile", "bpmValue", "stopValue", "measureStart", "events",
            "longNotes", "notes1P", "notes2P", "longNotes1P", "longNotes2P", "lengthMs"):
    assert key in c, key
assert c["header"]["bpm"] == 120 and c["stopValue"] == {"1": 96}, c["header"]
notes = [e for e in c["events"] if e["kind"] == 1]
assert [n["timeMs"] for n in notes] == [0.0, 2000.0, 5000.0, 6000.0], notes
stop = [e for e in c["events"] if e["kind"] == 520][0]
# A stop sits one unit after its pair; its time is its pair's, as it begins there.
assert stop["position"] == 2049 and stop["timeMs"] == 2000.0, stop
# Lead-in and measures 0-1 at 120 (6000), the stop (1000), measures 2-3 at
# 240 (2000) and one more measure at 240 (1000).
assert c["lengthMs"] == 10000, c["lengthMs"]

lnobj = run(fixtures + "/lnobj.bme", "--play-mode", "4")
assert lnobj["extra"]["lnEndObject"] == 1295
assert lnobj["notes1P"] == 2 and lnobj["notes2P"] == 2, lnobj
ln = lnobj["longNotes"][0]
assert ln["startMs"] < ln["endMs"], ln

mirrored = run(fixtures + "/base36_ids.bms", "--note", "1", "--key-style", "1")
assert sorted(e["kind"] for e in mirrored["events"] if e["kind"] < 16) == [5, 6, 7, 7], mirrored["events"]
quick = run(fixtures + "/base36_ids.bms", "--note", "1", "--quick")
assert sorted(e["kind"] for e in quick["events"] if e["kind"] < 16) == [1, 1, 2, 3]

timing = run(fixtures + "/base36_ids.bms", "--time", "3")
assert timing["loads"] == 3 and timing["minMs"] >= 0 and set(timing) == {"loads", "meanMs", "minMs"}

# --warnings: id, line and text of each, in line order; a clean chart has none.
w = run(fixtures + "/warnings.bms", "--warnings")
assert set(w) == {"warnings"}, w
assert [(x["id"], x["line"]) for x in w["warnings"]] == [
    ("unknown-command", 3), ("defined-twice", 5), ("if-without-random", 6), ("malformed-channel-line", 9),
    ("id-out-of-range", 10)], w
assert all(set(x) == {"id", "line", "text"} and x["text"] for x in w["warnings"]), w
assert "#SUBTITLE" in w["warnings"][0]["text"], w
assert run(fixtures + "/tempo_stop.bms", "--warnings") == {"warnings": []}

help_text = subprocess.run([tool, "--help"], check=True, capture_output=True, text=True).stdout
for word in ("--quick", "--play-mode", "--key-style", "--note", "--dp-method", "--seed", "--materials",
             "--modifier", "--time", "timeMs", "--warnings", "not-text"):
    assert word in help_text, word
assert subprocess.run([tool, "/nonexistent-kvo-test/none.bms"], capture_output=True).returncode == 1
# Control characters of a chart's texts are escaped in the JSON itself (C0,
# DEL and the C1 range, the last written in UTF-8), so the raw output in a
# terminal can neither move its cursor nor retitle it; the strings decode back.
with tempfile.TemporaryDirectory() as scratch:
    chart = os.path.join(scratch, "controls.bms")
    title = "a\x7fb\u0085c\u009b2Jd\u009fe\u00a0f\x1b]0;x\x07"
    with open(chart, "wb") as f:
        f.write(b"#PLAYER 1\n#BPM 120\n#TITLE " + title.encode() + b"\n#00111:01\n")
    raw = subprocess.run([tool, chart], check=True, capture_output=True).stdout
    assert b"\x7f" not in raw and b"\x1b" not in raw and b"\x07" not in raw, raw
    assert not any(raw[i] == 0xC2 and 0x80 <= raw[i + 1] <= 0x9F for i in range(len(raw) - 1)), raw
    for escaped in (b"\\u007f", b"\\u0085", b"\\u009b", b"\\u009f", b"\\u001b", b"\\u0007"):
        assert escaped in raw, escaped
    # A character past the C1 range (no-break space) stays as it is.
    assert "\u00a0".encode() in raw, raw
    assert json.loads(raw)["header"]["title"] == title, json.loads(raw)["header"]

print("kvo-chart ok")
