// The OAuth2 token endpoint over HTTPS, under both paths the client uses:
// Discord's "/api/oauth2/token" (client ID and secret in the form) and the
// sign-in service's "/overlay/token.php" (grant fields only).
import * as fs from "node:fs";
import * as http from "node:http";
import * as https from "node:https";
import * as net from "node:net";
import { CertFiles } from "./certs";
import { HttpFailure } from "./control";
import { emit } from "./output";
import { Simulator } from "./simulator";

export const DISCORD_PATH = "/api/oauth2/token";
export const SIGNIN_PATH = "/overlay/token.php";

interface Answer {
    status: number;
    body: string;
    contentType: string;
}

function json(status: number, value: unknown): Answer {
    return { status, body: JSON.stringify(value), contentType: "application/json" };
}

function oauthError(status: number, error: string, description?: string): Answer {
    return json(status, description === undefined ? { error } : { error, error_description: description });
}

export function takeFailure(failures: HttpFailure[], path: string): HttpFailure | null {
    const index = failures.findIndex((f) => f.path === undefined || f.path === path);
    if (index < 0) return null;
    const failure = failures[index];
    failure.times = (failure.times ?? 1) - 1;
    if (failure.times <= 0) failures.splice(index, 1);
    return failure;
}

/** Decides the answer to one token request; pure apart from the token store. */
export function tokenAnswer(sim: Simulator, path: string, fields: Map<string, string>): Answer {
    const b = sim.behaviour;
    if (path === DISCORD_PATH) {
        const id = fields.get("client_id") ?? "";
        const secret = fields.get("client_secret") ?? "";
        if (id === "" || secret === "" || (b.client_secret !== null && secret !== b.client_secret)) {
            return oauthError(401, "invalid_client");
        }
    }
    const grant = fields.get("grant_type");
    if (b.token_mode === "reject") return oauthError(400, "invalid_grant", 'Invalid "code" in request.');
    if (grant === "authorization_code") {
        const redirect = fields.get("redirect_uri");
        const badRedirect =
            b.token_mode === "reject_redirect" ||
            (b.token_mode === "require_redirect" && redirect === undefined) ||
            (redirect !== undefined && redirect !== b.redirect_uri);
        if (badRedirect) return oauthError(400, "invalid_request", 'Invalid "redirect_uri" in request.');
        const info = sim.tokens.redeemCode(fields.get("code") ?? "");
        if (!info) return oauthError(400, "invalid_grant", 'Invalid "code" in request.');
        return json(200, sim.tokens.issueTokens(info.client_id, info.scopes, b.token_expires_in));
    }
    if (grant === "refresh_token") {
        const answer = sim.tokens.refreshTokens(fields.get("refresh_token") ?? "", b.token_expires_in);
        if (!answer) return oauthError(400, "invalid_grant", 'Invalid "refresh_token" in request.');
        return json(200, answer);
    }
    return oauthError(400, "unsupported_grant_type");
}

export function startHttps(sim: Simulator, port: number, certs: CertFiles, failures: HttpFailure[]): Promise<https.Server> {
    const server = https.createServer(
        { cert: fs.readFileSync(certs.certFile), key: fs.readFileSync(certs.keyFile) },
        (req: http.IncomingMessage, res: http.ServerResponse) => {
            const chunks: Buffer[] = [];
            req.on("data", (c: Buffer) => chunks.push(c));
            req.on("end", () => {
                const body = Buffer.concat(chunks).toString("utf8");
                const path = new URL(req.url ?? "/", "https://localhost").pathname;
                const pairs = [...new URLSearchParams(body).entries()];
                let answer: Answer;
                let location: string | undefined;
                if (path !== DISCORD_PATH && path !== SIGNIN_PATH) {
                    answer = json(404, { message: "404: Not Found", code: 0 });
                } else if (req.method !== "POST") {
                    answer = json(405, { message: "405: Method Not Allowed", code: 0 });
                } else {
                    const failure = takeFailure(failures, path);
                    location = failure?.location;
                    answer = failure
                        ? { status: failure.status, body: failure.body, contentType: failure.content_type }
                        : tokenAnswer(sim, path, new Map(pairs));
                }
                let response: unknown = answer.body;
                try {
                    response = JSON.parse(answer.body);
                } catch {
                    // not JSON: reported as the text it is
                }
                emit("http", {
                    method: req.method ?? "",
                    host: req.headers["host"] ?? null,
                    path,
                    route: path === DISCORD_PATH ? "discord" : path === SIGNIN_PATH ? "signin" : "other",
                    content_type: req.headers["content-type"] ?? null,
                    accept: req.headers["accept"] ?? null,
                    user_agent: req.headers["user-agent"] ?? null,
                    body,
                    fields: pairs,
                    status: answer.status,
                    response: response as never,
                });
                res.writeHead(answer.status, {
                    "Content-Type": answer.contentType,
                    "Content-Length": Buffer.byteLength(answer.body),
                    ...(location !== undefined ? { Location: location } : {}),
                });
                res.end(answer.body);
            });
        },
    );
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen({ port, host: "127.0.0.1" }, () => {
            server.off("error", reject);
            resolve(server);
        });
    });
}

export function serverPort(server: net.Server): number {
    return (server.address() as net.AddressInfo).port;
}
