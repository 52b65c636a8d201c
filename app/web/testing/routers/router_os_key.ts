// The test release key of Saltwhistler OS (its public half is the test build's
// VITE_ROUTER_OS_RELEASE_KEY), and signing with it as minisign's legacy "Ed" signatures do, so
// that the fake manifest host can publish signed manifests. Another key, made on the spot, stands
// for a signer who is not Saltwhistler.

import {createPrivateKey, generateKeyPairSync, randomBytes, sign} from 'node:crypto';

export interface TestSigner {
  /** The minisign public key line. */
  keyLine: string;
  /** The key number, 16 lower-case hex digits. */
  keyId: string;
  /** A detached signature file of `message` (legacy "Ed"). */
  sign(message: string | Uint8Array): string;
}

function signer(privateKey: ReturnType<typeof createPrivateKey>, publicKey: Buffer, id: Buffer): TestSigner {
  return {
    keyLine: Buffer.concat([Buffer.from('Ed'), id, publicKey]).toString('base64'),
    keyId: id.toString('hex'),
    sign(message) {
      const bytes = typeof message === 'string' ? Buffer.from(message, 'utf8') : Buffer.from(message);
      const signature = sign(null, bytes, privateKey);
      const line = Buffer.concat([Buffer.from('Ed'), id, signature]).toString('base64');
      const global = sign(null, Buffer.concat([signature, Buffer.from('trusted comment: test')]), privateKey);
      return `untrusted comment: signature from the test key\n${line}\ntrusted comment: test\n${global.toString('base64')}\n`;
    },
  };
}

const TEST_KEY = {
  d: 'SZd8q-N1dwcJzRa-OB05CJjgMbMoJyF2OIRTFR3Lhy0',
  x: '6UjvusZnAXpW6-RjKgrMR9YN2giyOT-e3QfI5AOhKXU',
  id: 'a272735b57815f78',
};

/** The signer whose public key the test build pins. */
export const RELEASE_SIGNER: TestSigner = signer(
  createPrivateKey({key: {kty: 'OKP', crv: 'Ed25519', d: TEST_KEY.d, x: TEST_KEY.x}, format: 'jwk'}),
  Buffer.from(TEST_KEY.x, 'base64url'),
  Buffer.from(TEST_KEY.id, 'hex'),
);

/** A signer with a key of its own; `sameKeyId` gives it the release key's number. */
export function otherSigner(sameKeyId = false): TestSigner {
  const {privateKey, publicKey} = generateKeyPairSync('ed25519');
  const x = publicKey.export({format: 'jwk'}).x as string;
  const id = sameKeyId ? Buffer.from(TEST_KEY.id, 'hex') : randomBytes(8);
  return signer(privateKey, Buffer.from(x, 'base64url'), id);
}
