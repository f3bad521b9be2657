// A throw-away certificate authority and a server certificate for
// localhost / 127.0.0.1, made with the openssl command-line tool, so that
// clients under test can trust this CA alone.
import { execFileSync } from "node:child_process";
import * as crypto from "node:crypto";
import * as fs from "node:fs";
import * as path from "node:path";

export interface CertFiles {
    dir: string;
    caFile: string;
    certFile: string;
    keyFile: string;
}

function openssl(args: string[], cwd: string): void {
    execFileSync("openssl", args, { cwd, stdio: ["ignore", "ignore", "pipe"] });
}

/** Creates the files in dir, or reuses them when a previous run left a complete set. */
export function ensureCertificates(dir: string): CertFiles {
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    const files: CertFiles = {
        dir,
        caFile: path.join(dir, "ca.pem"),
        certFile: path.join(dir, "server.pem"),
        keyFile: path.join(dir, "server.key"),
    };
    if ([files.caFile, files.certFile, files.keyFile].every((f) => fs.existsSync(f))) return files;
    const serial = () => "0x" + crypto.randomBytes(8).toString("hex");
    fs.writeFileSync(
        path.join(dir, "server.ext"),
        [
            "basicConstraints=critical,CA:FALSE",
            "keyUsage=critical,digitalSignature,keyEncipherment",
            "extendedKeyUsage=serverAuth",
            "subjectAltName=DNS:localhost,IP:127.0.0.1",
            "",
        ].join("\n"),
    );
    // RSA rather than EC keys: Wine's certificate check refuses an ECDSA
    // signature whose r or s is shorter than the curve's size (about one
    // certificate in a hundred), so EC-signed test certificates made WinHTTP
    // under Wine refuse the server now and then. RSA signatures are always
    // the key's full length.
    const key = ["-newkey", "rsa:2048", "-nodes"];
    openssl(
        ["req", "-x509", ...key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "30", "-set_serial", serial(),
            "-subj", "/CN=Parlo Discord simulator test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        dir,
    );
    openssl(["req", ...key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"], dir);
    openssl(
        ["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", serial(),
            "-days", "30", "-extfile", "server.ext", "-out", "server.pem"],
        dir,
    );
    for (const f of ["ca.key", "server.key"]) fs.chmodSync(path.join(dir, f), 0o600);
    return files;
}
