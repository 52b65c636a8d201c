// Checks a Saltwhistler OS manifest against its detached minisign signature (legacy "Ed": Ed25519
// over the manifest's bytes) with the build's pinned release key, through the platform's
// WebCrypto. Cheap checks first: a key that is not the pinned one or a signature by another key is
// refused before any cryptography; a device that cannot verify refuses to go on.

import {config} from '../../base/config';

export const VERIFY_TEXTS = {
  notPinned: 'The app’s Saltwhistler OS release key is not the pinned one.',
  unreadableSignature: 'The manifest’s signature could not be read.',
  otherKey: 'The manifest is signed by a different key than Saltwhistler OS’s release key.',
  cannotCheck: 'This device cannot check the manifest’s signature, so it will not flash.',
  doesNotVerify: 'The manifest’s signature does not verify — it was not published by Saltwhistler.',
} as const;

const KEY_BYTES = 42;
const SIGNATURE_BYTES = 74;

/** The base64 line of a key or signature text: its first non-empty line, past an untrusted comment. */
function decodeLine(text: string): Uint8Array | null {
  const lines = text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
  const line = lines[0]?.startsWith('untrusted comment:') ? lines[1] : lines[0];
  if (line === undefined || !/^[A-Za-z0-9+/]+={0,2}$/.test(line)) return null;
  try {
    const binary = atob(line);
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

interface Decoded {
  keyId: string;
  body: Uint8Array<ArrayBuffer>;
}

/** "Ed", an 8-byte key number and the rest; null for another length or algorithm. */
function decode(text: string, length: number): Decoded | null {
  const bytes = decodeLine(text);
  if (bytes === null || bytes.length !== length || bytes[0] !== 0x45 || bytes[1] !== 0x64) return null;
  const keyId = Array.from(bytes.subarray(2, 10), (b) => b.toString(16).padStart(2, '0')).join('');
  return {keyId, body: bytes.slice(10)};
}

export interface PinnedKey {
  /** The minisign public key text (its key line, with or without the comment line). */
  key: string;
  /** The key number the build pins, 16 lower-case hex digits. */
  keyId: string;
}

export const BUILT_IN_KEY: PinnedKey = {key: config.routerOs.releaseKey, keyId: config.routerOs.releaseKeyId};

/** The platform's verifier; null where the engine has none. */
function platformSubtle(): SubtleCrypto | null {
  return typeof crypto === 'undefined' ? null : (crypto.subtle ?? null);
}

/** Nothing when `signatureText` signs `bytes` with the pinned key; else the sentence that says why not. */
export async function verifyRouterOsManifest(
  bytes: Uint8Array<ArrayBuffer>,
  signatureText: string,
  pinned: PinnedKey = BUILT_IN_KEY,
  subtle: SubtleCrypto | null = platformSubtle(),
): Promise<string | null> {
  const key = decode(pinned.key, KEY_BYTES);
  if (key === null || key.keyId !== pinned.keyId.toLowerCase()) return VERIFY_TEXTS.notPinned;
  const signature = decode(signatureText, SIGNATURE_BYTES);
  if (signature === null) return VERIFY_TEXTS.unreadableSignature;
  if (signature.keyId !== key.keyId) return VERIFY_TEXTS.otherKey;
  if (subtle === null) return VERIFY_TEXTS.cannotCheck;
  try {
    const publicKey = await subtle.importKey('raw', key.body, {name: 'Ed25519'}, false, ['verify']);
    const valid = await subtle.verify({name: 'Ed25519'}, publicKey, signature.body, bytes);
    return valid ? null : VERIFY_TEXTS.doesNotVerify;
  } catch {
    return VERIFY_TEXTS.cannotCheck;
  }
}
