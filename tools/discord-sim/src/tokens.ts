// Authorization codes and OAuth tokens the simulator has handed out. AUTHORIZE
// issues codes, the token endpoint turns codes and refresh tokens into token
// sets, AUTHENTICATE accepts only live access tokens from here.
import * as crypto from "node:crypto";

export interface AccessInfo {
    client_id: string;
    scopes: string[];
    expires_at_ms: number;
    refresh_token: string;
}

export interface TokenAnswer {
    access_token: string;
    token_type: "Bearer";
    expires_in: number;
    refresh_token: string;
    scope: string;
}

function token(prefix: string): string {
    return prefix + crypto.randomBytes(15).toString("base64url");
}

export class TokenStore {
    private readonly codes = new Map<string, { client_id: string; scopes: string[] }>();
    private readonly access = new Map<string, AccessInfo>();
    private readonly refresh = new Map<string, string>();

    issueCode(clientId: string, scopes: string[]): string {
        const code = token("code-");
        this.codes.set(code, { client_id: clientId, scopes });
        return code;
    }

    /** A code is good once. */
    redeemCode(code: string): { client_id: string; scopes: string[] } | null {
        const info = this.codes.get(code) ?? null;
        this.codes.delete(code);
        return info;
    }

    issueTokens(
        clientId: string,
        scopes: string[],
        expiresIn: number,
        wanted: { access_token?: string; refresh_token?: string } = {},
    ): TokenAnswer {
        const accessToken = wanted.access_token ?? token("at-");
        const refreshToken = wanted.refresh_token ?? token("rt-");
        this.access.set(accessToken, {
            client_id: clientId,
            scopes,
            expires_at_ms: Date.now() + expiresIn * 1000,
            refresh_token: refreshToken,
        });
        this.refresh.set(refreshToken, accessToken);
        return { access_token: accessToken, token_type: "Bearer", expires_in: expiresIn, refresh_token: refreshToken, scope: scopes.join(" ") };
    }

    /** Trades a refresh token for a new pair; the old pair stops working. */
    refreshTokens(refreshToken: string, expiresIn: number): TokenAnswer | null {
        const oldAccess = this.refresh.get(refreshToken);
        if (oldAccess === undefined) return null;
        const info = this.access.get(oldAccess);
        this.refresh.delete(refreshToken);
        this.access.delete(oldAccess);
        return this.issueTokens(info?.client_id ?? "", info?.scopes ?? [], expiresIn);
    }

    /** The live access token's record, or null when it is unknown, revoked or expired. */
    checkAccess(accessToken: string): AccessInfo | null {
        const info = this.access.get(accessToken);
        if (!info || info.expires_at_ms <= Date.now()) return null;
        return info;
    }

    /** Makes access tokens count as expired (their refresh tokens still work). */
    expire(accessToken?: string): number {
        let n = 0;
        for (const [key, info] of this.access) {
            if (accessToken === undefined || key === accessToken) {
                info.expires_at_ms = 0;
                n++;
            }
        }
        return n;
    }

    /** Forgets access tokens and their refresh tokens (all of them when none is named). */
    revoke(accessToken?: string): number {
        let n = 0;
        for (const [key, info] of [...this.access]) {
            if (accessToken === undefined || key === accessToken) {
                this.access.delete(key);
                this.refresh.delete(info.refresh_token);
                n++;
            }
        }
        return n;
    }

    summary(): Record<string, number> {
        return { codes: this.codes.size, access_tokens: this.access.size, refresh_tokens: this.refresh.size };
    }
}
