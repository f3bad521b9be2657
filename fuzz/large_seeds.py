#!/usr/bin/env python3
"""Writes the seeds too large to keep in git into <corpus>/<target>/:
frames up to the 16 MiB payload limit, deep nesting, a 10,000-member channel,
a history beyond its 500-entry bound and hand-over messages at their cap. Usage: large_seeds.py CORPUS_ROOT"""
import json
import struct
import sys
from pathlib import Path

MAX_PAYLOAD = 16 * 1024 * 1024
DEPTH = 100_000
MIB = 1024 * 1024  # the bound of the settings and token files


def frame(opcode, payload):
    return struct.pack("<II", opcode, len(payload)) + payload


def nested(depth):
    return "[" * depth + "]" * depth


def member(i):
    return {"nick": "", "mute": False, "volume": 100,
            "voice_state": {"mute": False, "deaf": False, "self_mute": i % 3 == 0, "self_deaf": False},
            "user": {"id": str(100000 + i), "username": f"user{i}", "global_name": f"Member {i:05d}",
                     "discriminator": "0", "avatar": None, "bot": False}}


def compact(value):
    return json.dumps(value, separators=(",", ":"))


def main():
    root = Path(sys.argv[1])
    seeds = {}

    # A whole 16 MiB payload (one JSON string), one byte too many announced,
    # and a deeply nested event.
    text = b'{"cmd":"DISPATCH","evt":"SPEAKING_START","data":{"user_id":"'
    tail = b'"},"nonce":null}'
    big = text + b"x" * (MAX_PAYLOAD - len(text) - len(tail)) + tail
    deep_event = ('{"cmd":"DISPATCH","evt":"SPEAKING_START","data":' + nested(DEPTH) + ',"nonce":null}').encode()
    seeds["frame"] = {
        "payload-16mib": b"\x07" + frame(1, big),
        "payload-over-limit": b"\x03" + struct.pack("<II", 1, MAX_PAYLOAD + 1) + b"{}",
        "deep-nesting": b"\x11" + frame(1, deep_event),
    }

    reply = lambda cmd, data: compact({"cmd": cmd, "data": data, "evt": None, "nonce": "$"})
    subscribed = [reply("SUBSCRIBE", {"evt": e}) for e in
                  ["VOICE_STATE_CREATE", "VOICE_STATE_UPDATE", "VOICE_STATE_DELETE", "SPEAKING_START", "SPEAKING_STOP"]]
    signed_in = [reply("AUTHENTICATE", {"user": {"id": "1", "username": "me"}}),
                 reply("SUBSCRIBE", {"evt": "VOICE_CHANNEL_SELECT"})]
    crowd = {"id": "7", "name": "Crowd", "voice_states": [member(i) for i in range(10_000)]}
    storm = [compact({"cmd": "DISPATCH", "evt": "SPEAKING_START" if i % 2 == 0 else "SPEAKING_STOP",
                      "data": {"user_id": str(100000 + (i * 37) % 10_000)}, "nonce": None}) for i in range(20)]
    seeds["rpc_messages"] = {
        "channel-10000-members": "\n".join(signed_in + [reply("GET_SELECTED_VOICE_CHANNEL", crowd)] + subscribed + storm).encode(),
        "deep-nesting": "\n".join(signed_in + [deep_event.decode()]).encode(),
        "deep-evt": ('{"cmd":"DISPATCH","evt":' + nested(DEPTH) + ',"nonce":null}').encode(),
    }

    history = [{"id": f"00000000-0000-4000-8000-{i:012d}", "kind": "join", "user_id": str(i),
                "display_name": f"Member {i}", "timestamp": 1_700_000_000_000 + i, "channel_name": "General"}
               for i in range(700)]
    seeds["join_history"] = {
        "entries-700": json.dumps(history, indent=2).encode(),
        "deep-nesting": nested(DEPTH).encode(),
        # Values that are no entries, millions of them, under the file's bound.
        "empty-objects": b"[" + b",".join([b"{}"] * 2_700_000) + b"]",
    }
    # One line just under the 1 MiB bound: read, but too large once written
    # back pretty, so the save must fail and keep it.
    one_line = '{"client_id":"","pinned":true}'
    seeds["settings"] = {"one-line-under-the-bound": (one_line[:14] + "1" * (MIB - len(one_line) - 1) + one_line[14:]).encode()}
    token_line = '{"access_token":"","refresh_token":"r","expires_at":1}'
    seeds["token"] = {"one-line-under-the-bound": (token_line[:17] + "a" * (MIB - len(token_line) - 1) + token_line[17:]).encode()}
    for target in ["settings", "token", "overlay_geometry", "token_response", "commands"]:
        seeds.setdefault(target, {})["deep-nesting"] = (b"\x00" if target == "token_response" else b"") + (
            ("set_opacity\n" if target == "commands" else "") + '{"value":' + nested(DEPTH) + "}").encode()

    # Hand-over messages at the 64 KiB cap: many arguments, and one byte over.
    def handover(args):
        body = struct.pack(">I", len(args)) + b"".join(struct.pack(">I", len(a)) + a for a in args)
        return struct.pack(">I", len(body)) + body
    at_cap = handover([b"x" * 100] * 629 + [b"y" * (65536 - 8 - 629 * 104 - 4)])
    assert len(at_cap) == 65536
    seeds["handover"] = {"at-cap": at_cap, "over-cap": handover([b"x" * (65536 - 12 + 1)])}

    for target, files in seeds.items():
        folder = root / target
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.glob("large-*"):
            if old.name[len("large-"):] not in files:
                old.unlink()
        for name, data in files.items():
            path = folder / f"large-{name}"
            if not path.exists() or path.stat().st_size != len(data):
                path.write_bytes(data)


if __name__ == "__main__":
    main()
