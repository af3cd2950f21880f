#!/usr/bin/env python3
"""kvo-library builds a jukebox folder's song list as the game does and prints
it as JSON, and reads song caches: run it on a folder made here."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

tool = sys.argv[1]


def run(*args, code=0):
    p = subprocess.run([tool, *args], capture_output=True)
    assert p.returncode == code, (args, p.returncode, p.stderr)
    return json.loads(p.stdout) if p.stdout else None


def put(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text if isinstance(text, bytes) else text.encode())


root = tempfile.mkdtemp(prefix="kvo_library_tool_")
try:
    jb = os.path.join(root, "jb") + "/"
    put(jb + "one/a.bms", "#TITLE  Zulu \n#ARTIST x\n#GENRE g\n#PLAYLEVEL 3\n#BPM 150.5\n#RANK 2\n#00111:01\n#00107:01\n")
    put(jb + "one/b.BME", b"#TITLE \x83\x65\x83\x58\x83\x67\n#PLAYLEVEL 1\n#00118:01\n")
    put(jb + "one/a.KVS", "[INFO]\nPLAYCOUNT=4\nCLEARCOUNT=1\n")
    put(jb + "two/c.bml", "#TITLE Alpha\n#PLAYER 3\n")
    put(jb + "two/skip.bmx", "#TITLE no\n")

    d = run("--list", jb, "--isort", "1", "--msort", "1")
    assert d["jukebox"] == jb and d["songCount"] == 3 and d["special"] == ["*SCN", "*RND"], d
    assert [f["path"] for f in d["folders"]] == [jb + "two/", jb + "one/"], d["folders"]
    one = d["folders"][1]
    assert one["new"] == 0 and [c["title"] for c in one["charts"]] == ["Zulu", "テスト"], one
    a = one["charts"][0]
    want = {"path": jb + "one/a.bms", "artist": "x", "genre": "g", "level": 3, "rank": 3, "bpm": 150.5,
            "player": 1, "sevenKey": 0, "backgroundKind": 2, "playCount": 4, "clearCount": 1, "hasScore": 1}
    assert {k: a[k] for k in want} == want, a
    assert one["charts"][1]["sevenKey"] == 1 and d["folders"][0]["charts"][0]["player"] == 3

    # The scan wrote the cache; it holds the chart's own bytes and no counts.
    cache = run("--cache", jb + "bmsCache.rst")
    assert cache["valid"] and cache["tenthByte"] == 26 and cache["jukebox"] == jb and not cache["cut"], cache
    assert sorted(c["title"] for f in cache["folders"] for c in f["charts"]) == ["Alpha", "Zulu", "テスト"]
    assert "playCount" not in cache["folders"][0]["charts"][0]
    with open(jb + "bmsCache.rst", "rb") as f:
        assert b"\x83\x65\x83\x58\x83\x67" in f.read()

    # From the cache: a changed chart shows what the cache holds until --rescan,
    # and a rescan marks an added folder new.
    put(jb + "two/c.bml", "#TITLE Changed\n")
    put(jb + "three/d.bms", "#TITLE New\n")
    d = run("--list", jb, "--listtype", "1", "--clearcheck", "1")
    assert d["songCount"] == 4 and all(f["charts"][0]["playCount"] == 0 for f in d["folders"]), d
    assert "Alpha" in [f["charts"][0]["title"] for f in d["folders"]]
    assert not any(f["path"] == jb + "three/" for f in d["folders"])
    d = run("--list", jb, "--rescan")
    titles = {f["path"]: [c["title"] for c in f["charts"]] for f in d["folders"]}
    assert titles[jb + "two/"] == ["Changed"] and titles[jb + "three/"] == ["New"], titles
    # A single run starts with no list, so nothing is marked new.
    assert all(f["new"] == 0 for f in d["folders"])

    # An invalid cache says where it is wrong.
    with open(jb + "bmsCache.rst", "rb") as f:
        data = f.read()
    put(root + "/short.rst", data[:-2])
    bad = run("--cache", root + "/short.rst", code=1)
    assert bad["valid"] is False and "at byte" in bad["error"], bad
    put(root + "/magic.rst", b"nope" + data[4:])
    assert "magic" in run("--cache", root + "/magic.rst", code=1)["error"]

    # Settings: SCOREFOLDER=1 takes the records from SCORE_FILES/ beside kvo.ini.
    put(root + "/game/kvo.ini", "[KVO]\nSCOREFOLDER=1\nISORT=7\n")
    put(root + "/game/SCORE_FILES/a.KVS", "[INFO]\nPLAYCOUNT=9\n")
    d = run("--list", jb, "--settings", root + "/game/kvo.ini")
    one = [f for f in d["folders"] if f["path"] == jb + "one/"][0]
    assert [c["title"] for c in one["charts"]] == ["テスト", "Zulu"], one
    assert one["charts"][1]["playCount"] == 9 and one["charts"][1]["clearCount"] == 0, one

    assert subprocess.run([tool, "--help"], capture_output=True).stdout.startswith(b"Usage: kvo-library")
    assert subprocess.run([tool, "--list"], capture_output=True).returncode == 2
    assert subprocess.run([tool, "--list", root + "/missing"], capture_output=True).returncode == 1
    print("kvo-library tool: 1 passed, 0 failed")
finally:
    shutil.rmtree(root)
