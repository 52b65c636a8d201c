// The router OS release location as the fake shell's HTTP add-on answers it: each board's manifest
// and its detached signature, signed with the test release key unless a test says otherwise, and
// images that are nothing but their address. Answer it with `shell.answerHttp(host.respond)`.

import {config} from '../../base/config';
import type {RouterOsManifest} from '../../routers/flash/manifest';
import type {HttpAddOnAnswer, HttpAddOnRequest} from '../fake_shell';
import {RELEASE_SIGNER, type TestSigner} from './router_os_key';

export const RELEASES = config.routerOs.releasesPrefix;

/** A manifest of the board as Saltwhistler publishes it. */
export function manifestFor(board: string, change: Partial<RouterOsManifest> = {}): RouterOsManifest {
  const file = board.replace(',', '_');
  return {
    profile: 'hub-lite',
    board,
    version: '1.4.0',
    image: `${RELEASES}v1.4.0/sw-os-1.4.0-${file}-sysupgrade.bin`,
    sha256: 'c0ffee'.padEnd(64, '0'),
    size: 7340032,
    ...change,
  };
}

export interface Publication {
  /** The manifest's text as served (its bytes are what the signature covers). */
  text: string;
  signature: string;
}

export class FakeManifestHost {
  readonly files = new Map<string, HttpAddOnAnswer>();
  readonly requests: string[] = [];

  /** Publishes a board's manifest, signed by `signer` (the release key by default). */
  publish(file: string, manifest: unknown, signer: TestSigner = RELEASE_SIGNER): Publication {
    const text = `${JSON.stringify(manifest, null, 2)}\n`;
    const signature = signer.sign(text);
    this.put(file, text, signature);
    return {text, signature};
  }

  /** Serves `text` and `signature` as they are (a tampered manifest, a broken signature). */
  put(file: string, text: string, signature: string): void {
    const url = `${RELEASES}channel-hub-lite/${file}`;
    this.files.set(url, {status: 200, headers: [['Content-Type', 'application/json']], body: text});
    this.files.set(`${url}.sig`, {status: 200, body: signature});
  }

  readonly respond = (request: HttpAddOnRequest): HttpAddOnAnswer => {
    this.requests.push(request.url);
    return this.files.get(request.url) ?? {status: 404, body: 'Not Found'};
  };
}
