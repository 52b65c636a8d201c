// The crypt(3) password schemes a GL.iNet router's sign-in challenge names: MD5-crypt ("$1$"),
// SHA-256-crypt ("$5$") and SHA-512-crypt ("$6$"), over the hash functions of @noble/hashes. The
// router proves the password by a digest of this cipher, so it must match the router's own crypt
// byte for byte, rounds prefix included.

import {md5} from '@noble/hashes/legacy.js';
import {sha256, sha512} from '@noble/hashes/sha2.js';
import type {CHash} from '@noble/hashes/utils.js';

type Hash = CHash;

const ITOA64 = './0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';

export const ROUNDS_DEFAULT = 5000;
export const ROUNDS_MIN = 1000;
export const ROUNDS_MAX = 999999999;

export class CryptSaltError extends Error {
  override name = 'CryptSaltError';
}

const utf8 = (text: string) => new TextEncoder().encode(text);

function digest(hash: Hash, ...parts: Uint8Array[]): Uint8Array {
  const context = hash.create();
  for (const part of parts) context.update(part);
  return context.digest();
}

/** `source` repeated and cut to `length` bytes. */
function stretch(source: Uint8Array, length: number): Uint8Array {
  const out = new Uint8Array(length);
  for (let i = 0; i < length; i++) out[i] = source[i % source.length] as number;
  return out;
}

function to64(out: string[], value: number, count: number): void {
  let v = value;
  for (let i = 0; i < count; i++) {
    out.push(ITOA64[v & 0x3f] as string);
    v >>>= 6;
  }
}

/** The salt text: up to the first "$", at most `max` characters. */
function saltText(rest: string, max: number): string {
  const end = rest.indexOf('$');
  return (end < 0 ? rest : rest.slice(0, end)).slice(0, max);
}

function md5Crypt(password: Uint8Array, rest: string): string {
  const salt = saltText(rest, 8);
  const saltBytes = utf8(salt);
  const magic = utf8('$1$');
  let final = digest(md5, password, saltBytes, password);
  const context = md5.create();
  context.update(password).update(magic).update(saltBytes);
  for (let left = password.length; left > 0; left -= 16) context.update(final.subarray(0, Math.min(left, 16)));
  // The first byte of the password, or the C string's terminator for an empty one.
  const first = new Uint8Array([password[0] ?? 0]);
  const zero = new Uint8Array([0]);
  for (let i = password.length; i > 0; i >>>= 1) context.update(i & 1 ? zero : first);
  final = context.digest();
  for (let i = 0; i < 1000; i++) {
    const round = md5.create();
    round.update(i & 1 ? password : final);
    if (i % 3) round.update(saltBytes);
    if (i % 7) round.update(password);
    round.update(i & 1 ? final : password);
    final = round.digest();
  }
  const f = (n: number) => final[n] as number;
  const out: string[] = [];
  to64(out, (f(0) << 16) | (f(6) << 8) | f(12), 4);
  to64(out, (f(1) << 16) | (f(7) << 8) | f(13), 4);
  to64(out, (f(2) << 16) | (f(8) << 8) | f(14), 4);
  to64(out, (f(3) << 16) | (f(9) << 8) | f(15), 4);
  to64(out, (f(4) << 16) | (f(10) << 8) | f(5), 4);
  to64(out, f(11), 2);
  return `$1$${salt}$${out.join('')}`;
}

// The byte order in which SHA-crypt spells its final digest, three bytes to four characters.
const SHA256_ORDER: [number, number, number][] = [
  [0, 10, 20],
  [21, 1, 11],
  [12, 22, 2],
  [3, 13, 23],
  [24, 4, 14],
  [15, 25, 5],
  [6, 16, 26],
  [27, 7, 17],
  [18, 28, 8],
  [9, 19, 29],
];
const SHA512_ORDER: [number, number, number][] = [
  [0, 21, 42],
  [22, 43, 1],
  [44, 2, 23],
  [3, 24, 45],
  [25, 46, 4],
  [47, 5, 26],
  [6, 27, 48],
  [28, 49, 7],
  [50, 8, 29],
  [9, 30, 51],
  [31, 52, 10],
  [53, 11, 32],
  [12, 33, 54],
  [34, 55, 13],
  [56, 14, 35],
  [15, 36, 57],
  [37, 58, 16],
  [59, 17, 38],
  [18, 39, 60],
  [40, 61, 19],
  [62, 20, 41],
];

/** The rounds a "rounds=N$" prefix asks for, clamped; null when there is no valid prefix. */
export function customRounds(rest: string): {rounds: number; rest: string} | null {
  const match = /^rounds=(\d+)\$/.exec(rest);
  if (!match) return null;
  const asked = Number(match[1]);
  return {rounds: Math.min(ROUNDS_MAX, Math.max(ROUNDS_MIN, asked)), rest: rest.slice(match[0].length)};
}

function shaCrypt(id: '5' | '6', password: Uint8Array, rest: string): string {
  const hash = id === '5' ? sha256 : sha512;
  const custom = customRounds(rest);
  const rounds = custom?.rounds ?? ROUNDS_DEFAULT;
  const salt = saltText(custom?.rest ?? rest, 16);
  const saltBytes = utf8(salt);
  const size = id === '5' ? 32 : 64;

  const b = digest(hash, password, saltBytes, password);
  const a = hash.create();
  a.update(password).update(saltBytes);
  let left = password.length;
  for (; left > size; left -= size) a.update(b);
  a.update(b.subarray(0, left));
  for (let n = password.length; n > 0; n >>>= 1) a.update(n & 1 ? b : password);
  const aDigest = a.digest();

  const dp = hash.create();
  for (let i = 0; i < password.length; i++) dp.update(password);
  const p = stretch(dp.digest(), password.length);
  const ds = hash.create();
  for (let i = 0; i < 16 + (aDigest[0] as number); i++) ds.update(saltBytes);
  const s = stretch(ds.digest(), saltBytes.length);

  let c = aDigest;
  for (let i = 0; i < rounds; i++) {
    const round = hash.create();
    round.update(i & 1 ? p : c);
    if (i % 3) round.update(s);
    if (i % 7) round.update(p);
    round.update(i & 1 ? c : p);
    c = round.digest();
  }

  const byte = (n: number) => c[n] as number;
  const out: string[] = [];
  for (const [x, y, z] of id === '5' ? SHA256_ORDER : SHA512_ORDER) {
    to64(out, (byte(x) << 16) | (byte(y) << 8) | byte(z), 4);
  }
  if (id === '5') to64(out, (byte(31) << 8) | byte(30), 3);
  else to64(out, byte(63), 2);
  const prefix = custom ? `rounds=${rounds}$` : '';
  return `$${id}$${prefix}${salt}$${out.join('')}`;
}

/**
 * crypt(password, saltSpec) for the schemes "$1$", "$5$" and "$6$": the whole cipher text, as the
 * router's own crypt writes it. Another prefix fails with a sentence.
 */
export function crypt(password: string, saltSpec: string): string {
  const scheme = /^\$([156])\$/.exec(saltSpec)?.[1];
  const rest = saltSpec.slice(3);
  const bytes = utf8(password);
  if (scheme === '1') return md5Crypt(bytes, rest);
  if (scheme === '5' || scheme === '6') return shaCrypt(scheme, bytes, rest);
  throw new CryptSaltError(`Unsupported crypt salt (expected $1$/$5$/$6$): ${saltSpec.slice(0, 4)}…`);
}
