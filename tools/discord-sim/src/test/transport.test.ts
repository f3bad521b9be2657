// The link level: what a client sees on the IPC socket and the WebSocket,
// and what the controller can make the simulator do to it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { freePort, IpcPeer, SimProcess, WsPeer } from "../testing/sim_process";

describe("IPC socket", () => {
    let sim: SimProcess;
    before(async () => {
        sim = await SimProcess.start();
    });
    after(async () => {
        assert.equal(await sim.stop(), 0);
    });

    test("handshake gives READY; PING is answered with the same payload; split and coalesced client frames are reported once each", async () => {
        assert.equal(sim.ready.ipc_path, `${sim.dir}/discord-ipc-0`);
        const peer = await IpcPeer.open(sim.ready.ipc_path, "42");
        const handshake = await sim.waitEvent((e) => e.type === "handshake");
        assert.equal(handshake.client_id, "42");

        peer.send(3, "ping-payload-7");
        const pong = await peer.readFrame();
        assert.deepEqual(pong, { op: 4, payload: "ping-payload-7" });

        // One frame cut in three writes, then two frames in one write.
        const a = IpcPeer.frame(1, JSON.stringify({ cmd: "A", nonce: null }));
        peer.write(a.subarray(0, 3));
        await new Promise((r) => setTimeout(r, 20));
        peer.write(a.subarray(3, 11));
        await new Promise((r) => setTimeout(r, 20));
        peer.write(Buffer.concat([a.subarray(11), IpcPeer.frame(1, '{"cmd":"B"}'), IpcPeer.frame(1, '{"cmd":"C"}')]));
        for (const name of ["A", "B", "C"]) {
            const e = await sim.waitEvent((e) => e.type === "recv" && e.op === 1);
            assert.equal(e.payload.cmd, name);
        }
        peer.close();
        await sim.waitEvent((e) => e.type === "disconnected");
    });

    test("a bad handshake is closed with Discord's codes", async () => {
        const cases: [unknown, string][] = [
            [{ client_id: "1", v: 2 }, '{"code":4004,"message":"Invalid version: 2"}'],
            [{ v: 1 }, '{"code":4000,"message":"Invalid Client ID"}'],
        ];
        for (const [handshake, close] of cases) {
            const peer = await IpcPeer.connect(sim.ready.ipc_path);
            peer.send(0, handshake);
            assert.deepEqual(await peer.readFrame(), { op: 2, payload: close });
            await peer.reader.end();
        }
    });

    test("controlled deliveries arrive byte for byte", async () => {
        const peer = await IpcPeer.open(sim.ready.ipc_path);
        const frame = (op: number, payload: string, length?: number) => {
            const f = IpcPeer.frame(op, payload);
            if (length !== undefined) f.writeUInt32LE(length, 4);
            return f;
        };
        const cases: { name: string; command: object; expect: Buffer }[] = [
            { name: "split frame", command: { cmd: "frame", op: 1, payload: { a: 1 }, chunks: [3, 6], gap_ms: 15 }, expect: frame(1, '{"a":1}') },
            {
                name: "two frames in one write",
                command: { cmd: "frames", frames: [{ op: "FRAME", payload: "{}" }, { op: 4, payload: "x" }] },
                expect: Buffer.concat([frame(1, "{}"), frame(4, "x")]),
            },
            { name: "oversized header", command: { cmd: "frame", op: 1, payload: "", length: 16777217 }, expect: frame(1, "", 16777217) },
            {
                name: "message of an exact size",
                command: { cmd: "frame", op: 1, payload_size: 70 },
                expect: frame(1, JSON.stringify({ cmd: "DISPATCH", data: { pad: "x".repeat(9) }, evt: "BIG", nonce: null })),
            },
            { name: "unknown opcode", command: { cmd: "frame", op: 7, payload: "{}" }, expect: frame(7, "{}") },
            { name: "raw bytes", command: { cmd: "raw", hex: "00ff10" }, expect: Buffer.from([0, 255, 16]) },
            { name: "PING", command: { cmd: "ping", payload: "p" }, expect: frame(3, "p") },
            { name: "JSON message", command: { cmd: "send", payload: { evt: "X" } }, expect: frame(1, '{"evt":"X"}') },
        ];
        for (const c of cases) {
            await sim.command(c.command);
            assert.deepEqual(await peer.reader.take(c.expect.length), c.expect, c.name);
        }
        assert.equal(peer.reader.buffer.length, 0);
        peer.close();
    });

    test("a stream cut into random pieces arrives whole and in order", async () => {
        const peer = await IpcPeer.open(sim.ready.ipc_path);
        await sim.command({ cmd: "stream", count: 300, pad: 40, chunk_min: 1, chunk_max: 300, gap_ms: [0, 2] });
        for (let seq = 0; seq < 300; seq++) {
            const m = await peer.readJson();
            assert.deepEqual([m.evt, m.data.seq, m.data.pad.length], ["SPEAKING_START", seq, 40]);
        }
        peer.close();
    });

    test("CLOSE frames carry code and message as asked, then the socket ends", async () => {
        const cases: [object, string][] = [
            [{ code: 4000, message: "Invalid Client ID" }, '{"code":4000,"message":"Invalid Client ID"}'],
            [{ code: null, message: "  bye " }, '{"message":"  bye "}'],
            [{ code: null, message: null }, ""],
            [{ payload: "not json" }, "not json"],
        ];
        for (const [fields, payload] of cases) {
            const peer = await IpcPeer.open(sim.ready.ipc_path);
            await sim.command({ cmd: "close", ...fields });
            assert.deepEqual(await peer.readFrame(), { op: 2, payload });
            await peer.reader.end();
        }
    });
});

describe("what follows the opening", () => {
    test("READY modes: silent, ERROR before READY, close, messages before READY", async () => {
        const sim = await SimProcess.start();
        const cases: { settings: object; expect: { op: number; payload: object }[]; ends?: boolean }[] = [
            { settings: { ready: "error", ready_error: { code: 4000, message: "Invalid Client ID" } },
              expect: [{ op: 1, payload: { cmd: "DISPATCH", data: { code: 4000, message: "Invalid Client ID" }, evt: "ERROR", nonce: null } }] },
            { settings: { ready: "close", ready_close: { code: 4000, message: "nope" } }, expect: [{ op: 2, payload: { code: 4000, message: "nope" } }], ends: true },
            { settings: { ready: "silent", before_ready: [{ evt: "A" }, { evt: "B" }] }, expect: [{ op: 1, payload: { evt: "A" } }, { op: 1, payload: { evt: "B" } }] },
        ];
        for (const c of cases) {
            await sim.command({ cmd: "set", ...c.settings });
            const peer = await IpcPeer.connect(sim.ready.ipc_path);
            peer.send(0, { client_id: "1", v: 1 });
            for (const frame of c.expect) {
                const got = await peer.readFrame();
                assert.deepEqual({ op: got.op, payload: JSON.parse(got.payload) }, frame);
            }
            if (c.ends) await peer.reader.end();
            else {
                await new Promise((r) => setTimeout(r, 100));
                assert.equal(peer.reader.buffer.length, 0, "nothing else, in particular no READY");
            }
            peer.close();
        }
        await sim.stop();
    });
});

describe("WebSocket", () => {
    test("the opening with the fixed Origin gives READY; errors and goodbyes as Discord sends them", async () => {
        const [normal, hang, httpReject] = [await freePort(), await freePort(), await freePort()];
        const sim = await SimProcess.start(["--ws-port", `${normal},${hang}:hang,${httpReject}:reject-origin-http`]);
        assert.deepEqual(sim.ready.ws_ports.map((p: { mode: string }) => p.mode), ["normal", "hang", "reject-origin-http"]);

        const ws = await WsPeer.connect(normal);
        assert.equal(await ws.readHead(), "HTTP/1.1 101 Switching Protocols");
        assert.equal((await ws.readJson()).evt, "READY");
        const request = await sim.waitEvent((e) => e.type === "ws_request");
        assert.equal(request.origin, "https://localhost");
        assert.deepEqual(request.query, { v: "1", client_id: "123", encoding: "json" });

        ws.sendText(JSON.stringify({ args: {}, cmd: "GET_SELECTED_VOICE_CHANNEL", nonce: "n1" }));
        const reply = await ws.readJson();
        assert.deepEqual([reply.nonce, reply.evt, reply.data.code], ["n1", "ERROR", 4006]);

        // Goodbyes the controller asks for: with a code and reason, or an empty close frame.
        const closes: [object, Buffer][] = [
            [{ code: 4004, message: "Invalid version" }, Buffer.concat([Buffer.from([0x0f, 0xa4]), Buffer.from("Invalid version")])],
            [{ code: null }, Buffer.alloc(0)],
        ];
        for (const [fields, body] of closes) {
            const peer = await WsPeer.connect(normal);
            await peer.readHead();
            await peer.readJson();
            await sim.command({ cmd: "close", ...fields });
            assert.deepEqual(await peer.readMessage(), { opcode: 8, data: body });
            await peer.reader.end();
        }

        // Empty binary and empty text messages.
        await sim.command({ cmd: "ws_frames", conn: (await sim.command({ cmd: "status" })).connections[0].conn,
            frames: [{ opcode: 2, payload: "" }, { opcode: 1, payload: "" }] });
        assert.deepEqual(await ws.readMessage(), { opcode: 2, data: Buffer.alloc(0) });
        assert.deepEqual(await ws.readMessage(), { opcode: 1, data: Buffer.alloc(0) });

        // Wrong origin: accepted, then closed with 4001.
        const wrong = await WsPeer.connect(normal, { origin: "https://example.org" });
        await wrong.readHead();
        const close = await wrong.readMessage();
        assert.equal(close.opcode, 8);
        assert.equal(close.data.readUInt16BE(0), 4001);

        // A port that never answers the opening, and one that refuses it over HTTP.
        const silent = await WsPeer.connect(hang);
        await assert.rejects(silent.readHead(800), /no response head/);
        silent.close();
        const refused = await WsPeer.connect(httpReject);
        assert.equal(await refused.readHead(), "HTTP/1.1 403 Forbidden");
        ws.close();
        await sim.stop();
    });
});
