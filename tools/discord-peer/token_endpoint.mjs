// OAuth2's token URL over HTTPS (the authorization code and refresh token
// grants, form bodies only), with the certificate the program under test
// trusts. The same answers serve every path a token may be asked for on.
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { ACCESS_TOKEN_RESPONSE_EXAMPLE, copy } from './documented.mjs';

export const TOKEN_PATHS = ['/api/oauth2/token', '/overlay/token.php'];
const randomToken = () => crypto.randomBytes(15).toString('base64url');

// The tokens this Discord issued: access token -> { refresh_token, scopes, revoked }.
export class TokenBook {
  constructor() {
    this.access = new Map();
    this.codes = new Map();
  }

  issue(scopes, { access_token = randomToken(), refresh_token = randomToken() } = {}) {
    this.access.set(access_token, { refresh_token, scopes: [...scopes], revoked: false });
    return { access_token, refresh_token, scopes: [...scopes] };
  }

  code(scopes) {
    const code = randomToken();
    this.codes.set(code, [...scopes]);
    return code;
  }

  live(accessToken) {
    const t = this.access.get(accessToken);
    return t && !t.revoked ? t : null;
  }

  revokeAll() {
    for (const t of this.access.values()) t.revoked = true;
  }

  // One grant: the answer's status and JSON body.
  grant(fields) {
    const type = fields.get('grant_type');
    if (type === 'authorization_code') {
      const scopes = this.codes.get(fields.get('code'));
      if (!scopes) return [400, { error: 'invalid_grant', error_description: 'Invalid "code" in request.' }];
      this.codes.delete(fields.get('code'));
      return [200, this.answer(this.issue(scopes))];
    }
    if (type === 'refresh_token') {
      const entry = [...this.access.entries()].find(([, t]) => !t.revoked && t.refresh_token === fields.get('refresh_token'));
      if (!entry) return [400, { error: 'invalid_grant' }];
      entry[1].revoked = true;
      return [200, this.answer(this.issue(entry[1].scopes))];
    }
    return [400, { error: 'unsupported_grant_type' }];
  }

  answer(token) {
    const body = copy(ACCESS_TOKEN_RESPONSE_EXAMPLE);
    body.access_token = token.access_token;
    body.refresh_token = token.refresh_token;
    body.scope = token.scopes.join(' ');
    return body;
  }
}

// Serves `book` on 127.0.0.1 (a port of its own); `record` hears every request.
export function startTokenEndpoint({ certDir, book, record }) {
  const server = https.createServer({
    key: fs.readFileSync(path.join(certDir, 'server.key')),
    cert: fs.readFileSync(path.join(certDir, 'server.pem')),
  });
  server.on('request', (req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      let status = 404;
      let answer = { message: '404: Not Found', code: 0 };
      if (TOKEN_PATHS.includes(req.url) && req.method === 'POST') {
        const form = req.headers['content-type']?.startsWith('application/x-www-form-urlencoded');
        [status, answer] = form ? book.grant(new URLSearchParams(body)) : [400, { error: 'invalid_request' }];
      }
      record({ kind: 'http', path: req.url, fields: [...new URLSearchParams(body).keys()], status });
      res.writeHead(status, { 'content-type': 'application/json' });
      res.end(JSON.stringify(answer));
    });
  });
  return new Promise((ok, bad) => {
    server.once('error', bad);
    server.listen(0, '127.0.0.1', () => ok(server));
  });
}
