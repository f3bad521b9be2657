// The RPC level: signing in (AUTHORIZE, the token endpoint, AUTHENTICATE),
// the voice channel with its subscriptions, scripted replies, and the demo.
import assert from "node:assert/strict";
import * as fs from "node:fs";
import * as https from "node:https";
import { after, before, describe, test } from "node:test";
import { IpcPeer, Json, SimProcess } from "../testing/sim_process";

const FULL = ["rpc", "rpc.voice.read", "identify"];
const REDUCED = ["rpc", "identify"];

function post(sim: SimProcess, path: string, fields: [string, string][]): Promise<{ status: number; body: Json }> {
    const body = new URLSearchParams(fields).toString();
    return new Promise((resolve, reject) => {
        const req = https.request(
            {
                host: "localhost",
                port: sim.ready.https_port,
                path,
                method: "POST",
                ca: fs.readFileSync(sim.ready.ca_file),
                headers: { "Content-Type": "application/x-www-form-urlencoded", Accept: "*/*" },
            },
            (res) => {
                let text = "";
                res.on("data", (c) => (text += c));
                res.on("end", () => {
                    let parsed: Json = text;
                    try {
                        parsed = JSON.parse(text);
                    } catch {
                        // an HTML error page stays text
                    }
                    resolve({ status: res.statusCode ?? 0, body: parsed });
                });
            },
        );
        req.on("error", reject);
        req.end(body);
    });
}

async function signedIn(sim: SimProcess): Promise<IpcPeer> {
    const token = await sim.command({ cmd: "issue_token" });
    const peer = await IpcPeer.open(sim.ready.ipc_path);
    const reply = await peer.call("AUTHENTICATE", { access_token: token.access_token });
    assert.equal(reply.evt, null);
    return peer;
}

describe("signing in", () => {
    let sim: SimProcess;
    before(async () => {
        sim = await SimProcess.start(["--https-port", "0", "--client-secret", "s3cret"]);
    });
    after(async () => {
        await sim.stop();
    });

    test("scope rejection, code exchange with redirect retry, AUTHENTICATE, refresh, revocation with 4009", async () => {
        await sim.command({ cmd: "set", authorize: "reject_scope", token_mode: "require_redirect" });
        const peer = await IpcPeer.open(sim.ready.ipc_path, "777");

        const refused = await peer.call("AUTHORIZE", { client_id: "777", scopes: FULL });
        assert.equal(refused.evt, "ERROR");
        assert.match(refused.data.message, /invalid_scope.*rpc\.voice\.read/);
        const approved = await peer.call("AUTHORIZE", { client_id: "777", scopes: REDUCED });
        const code = approved.data.code;
        assert.match(code, /^code-/);

        // The sign-in route refuses the grant without redirect_uri, then trades the code once.
        const grant: [string, string][] = [["grant_type", "authorization_code"], ["code", code]];
        const noRedirect = await post(sim, "/overlay/token.php", grant);
        assert.deepEqual(noRedirect, { status: 400, body: { error: "invalid_request", error_description: 'Invalid "redirect_uri" in request.' } });
        const traded = await post(sim, "/overlay/token.php", [...grant, ["redirect_uri", "http://localhost"]]);
        assert.equal(traded.status, 200);
        assert.equal(traded.body.scope, "rpc identify");
        assert.equal((await post(sim, "/overlay/token.php", [...grant, ["redirect_uri", "http://localhost"]])).body.error, "invalid_grant");
        const request = await sim.waitEvent((e) => e.type === "http" && e.status === 200);
        assert.deepEqual(request.fields, [...grant, ["redirect_uri", "http://localhost"]]);
        assert.equal(request.route, "signin");
        assert.equal(request.content_type, "application/x-www-form-urlencoded");

        assert.equal((await peer.call("AUTHENTICATE", { access_token: "made-up" })).data.code, 4009);
        const auth = await peer.call("AUTHENTICATE", { access_token: traded.body.access_token });
        assert.deepEqual(auth.data.user.id, "100000000000000001");
        assert.deepEqual(auth.data.scopes, REDUCED);

        // Discord's route wants the right secret; a refresh replaces the pair.
        const refresh: [string, string][] = [["grant_type", "refresh_token"], ["refresh_token", traded.body.refresh_token]];
        assert.equal((await post(sim, "/api/oauth2/token", [["client_id", "777"], ["client_secret", "wrong"], ...refresh])).status, 401);
        const refreshed = await post(sim, "/api/oauth2/token", [["client_id", "777"], ["client_secret", "s3cret"], ...refresh]);
        assert.equal(refreshed.status, 200);
        assert.notEqual(refreshed.body.access_token, traded.body.access_token);
        assert.equal((await post(sim, "/api/oauth2/token", [["client_id", "777"], ["client_secret", "s3cret"], ...refresh])).body.error, "invalid_grant");
        assert.equal((await peer.call("AUTHENTICATE", { access_token: traded.body.access_token })).data.code, 4009);
        assert.equal((await peer.call("AUTHENTICATE", { access_token: refreshed.body.access_token })).evt, null);

        // Discord drops the session's token: an unsolicited ERROR, and the token no longer works.
        await sim.command({ cmd: "error_event" });
        assert.deepEqual(await peer.readJson(), { cmd: "DISPATCH", data: { code: 4009, message: "Invalid token" }, evt: "ERROR", nonce: null });
        assert.equal((await peer.call("GET_SELECTED_VOICE_CHANNEL")).data.code, 4006);
        assert.equal((await peer.call("AUTHENTICATE", { access_token: refreshed.body.access_token })).data.code, 4009);
        peer.close();
    });

    test("AUTHORIZE answers by mode", async () => {
        const cases: { mode: string; expect: (m: Json | null) => void }[] = [
            { mode: "decline", expect: (m) => assert.match(m.data.message, /access_denied/) },
            { mode: "no_code", expect: (m) => assert.deepEqual([m.evt, m.data], [null, {}]) },
            { mode: "reject_all_scopes", expect: (m) => assert.match(m.data.message, /invalid_scope/) },
            { mode: "ignore", expect: (m) => assert.equal(m, null) },
        ];
        const peer = await IpcPeer.open(sim.ready.ipc_path);
        for (const c of cases) {
            await sim.command({ cmd: "set", authorize: c.mode });
            const reply = await Promise.race([
                peer.call("AUTHORIZE", { client_id: "1", scopes: REDUCED }),
                new Promise<null>((r) => setTimeout(() => r(null), 300)),
            ]);
            c.expect(reply);
        }
        peer.close();
    });

    test("scripted token endpoint failures", async () => {
        await sim.command({ cmd: "http_fail", status: 502, body: "<html>Bad gateway</html>", path: "/overlay/token.php" });
        const failed = await post(sim, "/overlay/token.php", [["grant_type", "refresh_token"], ["refresh_token", "x"]]);
        assert.deepEqual(failed, { status: 502, body: "<html>Bad gateway</html>" });
        const next = await post(sim, "/overlay/token.php", [["grant_type", "refresh_token"], ["refresh_token", "x"]]);
        assert.deepEqual(next, { status: 400, body: { error: "invalid_grant", error_description: 'Invalid "refresh_token" in request.' } });
    });
});

describe("voice channel", () => {
    let sim: SimProcess;
    before(async () => {
        sim = await SimProcess.start();
    });
    after(async () => {
        await sim.stop();
    });

    test("the channel, its subscriptions and the events that follow them", async () => {
        const members = [
            { id: "11", username: "alice", nick: "Al", global_name: "Alice", avatar: "abc" },
            { id: "12", username: "bob", global_name: null, self_mute: true },
            { id: "13", username: "robo", bot: true, deaf: true },
        ];
        await sim.command({ cmd: "channel", channel_id: "A", name: "Raid", members, select: true });
        await sim.command({ cmd: "channel", channel_id: "B", name: null, members: [] });
        const peer = await signedIn(sim);

        const selected = (await peer.call("GET_SELECTED_VOICE_CHANNEL")).data;
        assert.equal(selected.name, "Raid");
        const states = Object.fromEntries(selected.voice_states.map((s: Json) => [s.user.id, s]));
        assert.deepEqual(Object.keys(states).sort(), ["100000000000000001", "11", "12", "13"]);
        assert.deepEqual([states["11"].nick, states["11"].user.global_name, states["11"].user.avatar], ["Al", "Alice", "abc"]);
        assert.deepEqual([states["12"].voice_state.self_mute, states["13"].user.bot, states["13"].voice_state.deaf], [true, true, true]);

        for (const evt of ["VOICE_STATE_CREATE", "VOICE_STATE_UPDATE", "VOICE_STATE_DELETE", "SPEAKING_START", "SPEAKING_STOP"]) {
            assert.deepEqual((await peer.call("SUBSCRIBE", { channel_id: "A" }, evt)).data, { evt });
        }
        await peer.call("SUBSCRIBE", {}, "VOICE_CHANNEL_SELECT");

        // Pushed only to subscribers: B's events go nowhere.
        assert.deepEqual((await sim.command({ cmd: "speak", user_id: "11", channel_id: "B" })).delivered, []);
        await sim.command({ cmd: "speak", user_id: "11" });
        await sim.command({ cmd: "update", user_id: "12", self_mute: false, self_deaf: true });
        await sim.command({ cmd: "join", member: { id: "14", username: "dan" } });
        await sim.command({ cmd: "leave", user_id: "13" });
        await sim.command({ cmd: "speak", user_id: "11", speaking: false });
        const seen = [];
        for (let i = 0; i < 5; i++) seen.push(await peer.readJson());
        assert.deepEqual(
            seen.map((m) => [m.evt, m.data.user_id ?? m.data.user.id]),
            [["SPEAKING_START", "11"], ["VOICE_STATE_UPDATE", "12"], ["VOICE_STATE_CREATE", "14"], ["VOICE_STATE_DELETE", "13"], ["SPEAKING_STOP", "11"]],
        );
        assert.deepEqual(seen[1].data.voice_state, { mute: false, deaf: false, self_mute: false, self_deaf: true, suppress: false });

        // Volume: an integer taken, clamped and echoed; an unknown user is an error.
        const volume = await peer.call("SET_USER_VOICE_SETTINGS", { user_id: "11", volume: 250 });
        assert.deepEqual([volume.data.user_id, volume.data.volume], ["11", 200]);
        assert.deepEqual((await peer.call("SET_USER_VOICE_SETTINGS", { user_id: "11", volume: 55 })).data.volume, 55);
        assert.equal((await peer.call("SET_USER_VOICE_SETTINGS", { user_id: "99", volume: 50 })).data.code, 4010);

        // After UNSUBSCRIBE nothing more comes for that event; the user's own move comes as VOICE_CHANNEL_SELECT.
        await peer.call("UNSUBSCRIBE", { channel_id: "A" }, "SPEAKING_START");
        assert.deepEqual((await sim.command({ cmd: "speak", user_id: "11" })).delivered, []);
        await sim.command({ cmd: "select_channel", channel_id: "B" });
        assert.deepEqual(await peer.readJson(), { cmd: "DISPATCH", data: { channel_id: "B", guild_id: "400000000000000004" }, evt: "VOICE_CHANNEL_SELECT", nonce: null });
        const b = (await peer.call("GET_SELECTED_VOICE_CHANNEL")).data;
        assert.deepEqual([b.id, "name" in b, b.voice_states.length], ["B", false, 1]);
        await sim.command({ cmd: "select_channel", channel_id: null });
        assert.equal((await peer.readJson()).data.channel_id, null);
        assert.equal((await peer.call("GET_SELECTED_VOICE_CHANNEL")).data, null);
        peer.close();
    });

    test("a volume change needs rpc.voice.write among the token's scopes", async () => {
        await sim.command({ cmd: "channel", channel_id: "V", members: [{ id: "31" }], select: true });
        const cases: { scopes: string[] | undefined; answer: Json }[] = [
            { scopes: undefined, answer: { evt: null, volume: 80 } }, // what a sign-in asks for
            { scopes: ["rpc", "rpc.voice.read", "rpc.voice.write", "identify"], answer: { evt: null, volume: 80 } },
            { scopes: ["rpc", "rpc.voice.read", "identify"], answer: { evt: "ERROR", code: 4006, message: "Not authenticated or invalid scope" } },
            { scopes: ["rpc", "identify"], answer: { evt: "ERROR", code: 4006, message: "Not authenticated or invalid scope" } },
        ];
        for (const c of cases) {
            const token = await sim.command({ cmd: "issue_token", ...(c.scopes ? { scopes: c.scopes } : {}) });
            const peer = await IpcPeer.open(sim.ready.ipc_path);
            assert.equal((await peer.call("AUTHENTICATE", { access_token: token.access_token })).evt, null);
            const reply = await peer.call("SET_USER_VOICE_SETTINGS", { user_id: "31", volume: 80 });
            const got = reply.evt === "ERROR" ? { evt: reply.evt, ...reply.data } : { evt: reply.evt, volume: reply.data.volume };
            assert.deepEqual(got, c.answer, JSON.stringify(c.scopes));
            peer.close();
        }
    });

    test("a speaking storm flips members between start and stop", async () => {
        await sim.command({ cmd: "channel", channel_id: "S", members: [{ id: "21" }, { id: "22" }], select: true });
        const peer = await signedIn(sim);
        for (const evt of ["SPEAKING_START", "SPEAKING_STOP"]) await peer.call("SUBSCRIBE", { channel_id: "S" }, evt);
        await sim.command({ cmd: "storm", rate: 500, count: 40 });
        const done = await sim.waitEvent((e) => e.type === "storm_done");
        assert.equal(done.sent, 40);
        const got = [];
        for (let i = 0; i < 40; i++) got.push(await peer.readJson());
        assert.deepEqual(got.slice(0, 4).map((m) => [m.evt, m.data.user_id]), [
            ["SPEAKING_START", "21"], ["SPEAKING_START", "22"], ["SPEAKING_STOP", "21"], ["SPEAKING_STOP", "22"],
        ]);
        peer.close();
    });

    test("reply rules: ERROR for any command, late and missing replies", async () => {
        const peer = await signedIn(sim);
        await sim.command({ cmd: "rule", match: "*", action: "error", code: 4000, message: "nope", times: 1 });
        assert.deepEqual((await peer.call("GET_SELECTED_VOICE_CHANNEL")).data, { code: 4000, message: "nope" });

        // A late reply arrives after the reply to a later command.
        await sim.command({ cmd: "rule", match: "SUBSCRIBE", evt: "VOICE_CHANNEL_SELECT", action: "delay", delay_ms: 150, times: 1 });
        peer.send(1, { args: {}, cmd: "SUBSCRIBE", evt: "VOICE_CHANNEL_SELECT", nonce: "late" });
        peer.send(1, { args: {}, cmd: "GET_SELECTED_VOICE_CHANNEL", nonce: "prompt" });
        assert.deepEqual([(await peer.readJson()).nonce, (await peer.readJson()).nonce], ["prompt", "late"]);

        // Events pushed in the middle of a command's wait: the channel switch comes before the answer.
        await sim.command({ cmd: "channel", channel_id: "R1", members: [], select: true });
        await sim.command({ cmd: "channel", channel_id: "R2", members: [{ id: "41" }] });
        await peer.call("SUBSCRIBE", {}, "VOICE_CHANNEL_SELECT");
        await sim.command({
            cmd: "rule",
            match: "UNSUBSCRIBE",
            action: "delay",
            first: [{ cmd: "select_channel", channel_id: "R2" }, { cmd: "event", evt: "VOICE_STATE_CREATE", data: { user: { id: "41" } }, force: true }],
            times: 1,
        });
        peer.send(1, { args: { channel_id: "R1" }, cmd: "UNSUBSCRIBE", evt: "SPEAKING_START", nonce: "waiting" });
        const order = [await peer.readJson(), await peer.readJson(), await peer.readJson()];
        assert.deepEqual(order.map((m) => [m.evt, m.nonce]), [["VOICE_CHANNEL_SELECT", null], ["VOICE_STATE_CREATE", null], [null, "waiting"]]);
        assert.equal(order[0].data.channel_id, "R2");
        await assert.rejects(sim.command({ cmd: "rule", match: "*", action: "delay", first: [{ evt: "x" }] }), /"first" must be a list of control commands/);

        await sim.command({ cmd: "rule", match: "GET_SELECTED_VOICE_CHANNEL", action: "close", code: 4003, message: "revoked" });
        peer.send(1, { args: {}, cmd: "GET_SELECTED_VOICE_CHANNEL", nonce: "x" });
        assert.deepEqual(await peer.readFrame(), { op: 2, payload: '{"code":4003,"message":"revoked"}' });
        await sim.command({ cmd: "clear_rules" });
    });
});

describe("demo", () => {
    test("a lively channel, approval without asking, any token accepted; stdin's end does not stop it", async () => {
        const sim = await SimProcess.start(["--demo", "--no-ws", "--verbose"]);
        assert.ok(sim.ready.https_port > 0 && fs.existsSync(sim.ready.ca_file));
        const peer = await IpcPeer.open(sim.ready.ipc_path);
        const code = (await peer.call("AUTHORIZE", { client_id: "5", scopes: FULL })).data.code;
        const traded = await post(sim, "/overlay/token.php", [["grant_type", "authorization_code"], ["code", code]]);
        assert.equal(traded.status, 200);
        assert.equal((await peer.call("AUTHENTICATE", { access_token: "from-an-earlier-run" })).evt, null);

        const channel = (await peer.call("GET_SELECTED_VOICE_CHANNEL")).data;
        assert.ok(channel.voice_states.length >= 5);
        for (const evt of ["SPEAKING_START", "SPEAKING_STOP"]) await peer.call("SUBSCRIBE", { channel_id: channel.id }, evt);
        assert.match((await peer.readJson()).evt, /^SPEAKING_/);

        sim.child.stdin.end();
        await new Promise((r) => setTimeout(r, 300));
        assert.equal(sim.exited, false);
        const exited = new Promise((r) => sim.child.once("exit", r));
        sim.child.kill("SIGTERM");
        await exited;
        assert.equal(fs.existsSync(sim.ready.ipc_path), false);
        await sim.stop();
        peer.close();
    });
});
