#!/usr/bin/env node
// Entry of the Discord client simulator: parses the command line, opens the
// listeners, prints the ready line and then serves the control channel on
// stdin until it ends (or, in demo mode, until the process is stopped).
import * as fs from "node:fs";
import * as net from "node:net";
import * as os from "node:os";
import * as path from "node:path";
import * as readline from "node:readline";
import { applySetting, parseSettingText } from "./behaviour";
import { CertFiles, ensureCertificates } from "./certs";
import { Control, HttpFailure } from "./control";
import { startDemo } from "./demo";
import { serverPort, startHttps } from "./https_server";
import { chooseIpcPath, defaultIpcDir, listenIpc } from "./ipc_server";
import { Link } from "./link";
import { emit, logInfo, setEvents } from "./output";
import { Simulator } from "./simulator";
import { listenWs, PORT_MODES, PortMode } from "./ws_server";

const USAGE = `Usage: node dist/main.js [options]

  --ipc-dir DIR          folder of the IPC socket (default: $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP or /tmp)
  --ipc-index N          use discord-ipc-N (default: the first index not taken)
  --no-ipc               no IPC socket
  --ws-port PORT[:MODE]  a WebSocket port on 127.0.0.1 (repeatable, or comma-separated; 0 = any free port;
                         default 6463). MODE: normal, hang, reject-origin, reject-origin-http
  --no-ws                no WebSocket port
  --https-port PORT      serve the token endpoint over HTTPS on 127.0.0.1 (0 = any free port)
  --cert-dir DIR         where the test CA and server certificate go (default: a fresh temporary folder)
  --demo                 the demo channel (see README); keeps running when stdin ends
  --keep-running         do not stop when stdin ends
  --quiet                no event lines on stdout, only the ready line, replies and errors (default in demo mode)
  --verbose              event lines on stdout also in demo mode
  --SETTING=VALUE        any setting of the "set" control command, e.g. --ready=silent --authorize=decline
  --help                 this text
`;

interface Options {
    ipc: boolean;
    ipcDir: string;
    ipcIndex: number | null;
    wsPorts: { port: number; mode: PortMode }[];
    httpsPort: number | null;
    certDir: string | null;
    demo: boolean;
    keepRunning: boolean;
    events: boolean | null;
    settings: [string, string][];
}

function parseArgs(argv: string[]): Options {
    const o: Options = {
        ipc: true,
        ipcDir: defaultIpcDir(),
        ipcIndex: null,
        wsPorts: [],
        httpsPort: null,
        certDir: null,
        demo: false,
        keepRunning: false,
        events: null,
        settings: [],
    };
    let noWs = false;
    for (let i = 0; i < argv.length; i++) {
        let arg = argv[i];
        let inline: string | undefined;
        const eq = arg.indexOf("=");
        if (arg.startsWith("--") && eq > 0) {
            inline = arg.slice(eq + 1);
            arg = arg.slice(0, eq);
        }
        const value = (): string => {
            if (inline !== undefined) return inline;
            if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
            return argv[++i];
        };
        switch (arg) {
            case "--help":
            case "-h":
                process.stdout.write(USAGE);
                process.exit(0);
            case "--ipc-dir":
                o.ipcDir = value();
                break;
            case "--ipc-index": {
                const n = Number(value());
                if (!Number.isInteger(n) || n < 0 || n > 9) throw new Error("--ipc-index must be 0..9");
                o.ipcIndex = n;
                break;
            }
            case "--no-ipc":
                o.ipc = false;
                break;
            case "--ws-port":
                for (const item of value().split(",")) {
                    const [portText, mode = "normal"] = item.split(":");
                    const port = Number(portText);
                    if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`bad WebSocket port "${item}"`);
                    if (!PORT_MODES.includes(mode as PortMode)) throw new Error(`bad port mode "${mode}" (${PORT_MODES.join(", ")})`);
                    o.wsPorts.push({ port, mode: mode as PortMode });
                }
                break;
            case "--no-ws":
                noWs = true;
                break;
            case "--https-port": {
                const n = Number(value());
                if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error("--https-port must be a port number");
                o.httpsPort = n;
                break;
            }
            case "--cert-dir":
                o.certDir = path.resolve(value());
                break;
            case "--demo":
                o.demo = true;
                break;
            case "--keep-running":
                o.keepRunning = true;
                break;
            case "--quiet":
                o.events = false;
                break;
            case "--verbose":
                o.events = true;
                break;
            default:
                if (!arg.startsWith("--")) throw new Error(`unexpected argument "${arg}"`);
                o.settings.push([arg.slice(2).replace(/-/g, "_"), inline ?? (argv[i + 1] && !argv[i + 1].startsWith("--") ? argv[++i] : "")]);
        }
    }
    if (noWs) o.wsPorts = [];
    else if (o.wsPorts.length === 0) o.wsPorts = [{ port: 6463, mode: "normal" }];
    if (o.demo && o.httpsPort === null) o.httpsPort = 0;
    return o;
}

async function main(): Promise<void> {
    const options = parseArgs(process.argv.slice(2));
    setEvents(options.events ?? !options.demo);
    const sim = new Simulator();
    for (const [key, text] of options.settings) applySetting(sim.behaviour, key, parseSettingText(sim.behaviour, key, text));

    const servers: net.Server[] = [];
    const onLink = (link: Link) => sim.addLink(link);
    let ipcPath: string | null = null;
    if (options.ipc) {
        fs.mkdirSync(options.ipcDir, { recursive: true });
        ipcPath = await chooseIpcPath(options.ipcDir, options.ipcIndex);
        const behaviour = { get answerPings() { return sim.behaviour.answer_pings; } };
        servers.push(await listenIpc(ipcPath, sim, behaviour, onLink));
    }
    const wsPorts: { port: number; mode: PortMode }[] = [];
    const wsBehaviour = { get allowedOrigin() { return sim.behaviour.origin; } };
    for (const { port, mode } of options.wsPorts) {
        try {
            const server = await listenWs(port, mode, sim, wsBehaviour, onLink);
            servers.push(server);
            wsPorts.push({ port: serverPort(server), mode });
        } catch (err) {
            // The demo does without a WebSocket when the port is taken; tests must get what they asked for.
            if (!options.demo) throw new Error(`cannot listen on WebSocket port ${port}: ${(err as Error).message}`);
            logInfo(`WebSocket port ${port} not available (${(err as Error).message}); going on without it`);
        }
    }

    let certs: CertFiles | null = null;
    let madeCertDir = false;
    let httpsPort: number | null = null;
    const httpFailures: HttpFailure[] = [];
    if (options.httpsPort !== null) {
        const dir = options.certDir ?? fs.mkdtempSync(path.join(os.tmpdir(), "parlo-sim-certs-"));
        madeCertDir = options.certDir === null;
        certs = ensureCertificates(dir);
        const server = await startHttps(sim, options.httpsPort, certs, httpFailures);
        servers.push(server);
        httpsPort = serverPort(server);
    }

    let stopDemo: (() => void) | null = null;
    let shuttingDown = false;
    const describe = () => ({
        pid: process.pid,
        ipc_path: ipcPath,
        ws_port: wsPorts[0]?.port ?? null,
        ws_ports: wsPorts,
        https_port: httpsPort,
        ca_file: certs?.caFile ?? null,
        cert_dir: certs?.dir ?? null,
        demo: options.demo,
        connections: sim.links.map((l) => ({
            ...l.describe(),
            open: !l.closed,
            opened: l.opened,
            client_id: l.clientId,
            authenticated: l.session.authenticated,
            subscriptions: [...l.session.subscriptions].sort(),
        })),
        user: sim.world.me,
        selected_channel: sim.world.selected,
        channels: [...sim.world.channels.values()].map((c) => ({ channel_id: c.id, name: c.name, members: [...c.members.keys()] })),
        rules: sim.rules,
        tokens: sim.tokens.summary(),
        behaviour: sim.behaviour,
    });
    const control = new Control({
        sim,
        httpFailures,
        describe,
        shutdown: () => shutdown(0),
    });
    const shutdown = (code: number) => {
        if (shuttingDown) return;
        shuttingDown = true;
        stopDemo?.();
        control.stopAll();
        for (const link of sim.links) if (!link.closed) link.drop();
        for (const server of servers) server.close();
        if (ipcPath) fs.rmSync(ipcPath, { force: true });
        if (certs && madeCertDir) fs.rmSync(certs.dir, { recursive: true, force: true });
        emit("bye", {});
        process.stdout.write("", () => process.exit(code));
    };
    process.on("SIGTERM", () => shutdown(0));
    process.on("SIGINT", () => shutdown(0));
    process.stdout.on("error", () => shutdown(0));

    if (options.demo) stopDemo = await startDemo(sim, control);

    const ready = describe();
    emit("ready", {
        pid: ready.pid,
        ipc_path: ready.ipc_path,
        ws_port: ready.ws_port,
        ws_ports: ready.ws_ports,
        https_port: ready.https_port,
        ca_file: ready.ca_file,
        cert_dir: ready.cert_dir,
        demo: ready.demo,
    });
    if (options.demo) {
        logInfo(
            `demo running: IPC ${ipcPath ?? "off"}, WebSocket ${wsPorts.map((p) => p.port).join(",") || "off"}, ` +
                `token endpoint https://localhost:${httpsPort} (CA ${certs?.caFile})`,
        );
    }

    // Commands run one after another, in the order they arrive.
    let chain: Promise<void> = Promise.resolve();
    const input = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
    input.on("line", (line) => {
        chain = chain.then(() => control.handleLine(line));
    });
    input.on("close", () => {
        if (!options.demo && !options.keepRunning) void chain.then(() => shutdown(0));
    });
}

main().catch((err: Error) => {
    emit("fatal", { error: err.message });
    logInfo(`fatal: ${err.message}`);
    process.exit(2);
});
