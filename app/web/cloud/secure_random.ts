// Random values for secrets and codes (device passwords, ids others must not guess), from the
// platform's cryptographic source, never from Math.random.

export type RandomSource = (bytes: Uint8Array<ArrayBuffer>) => void;

const platformSource: RandomSource = (bytes) => {
  crypto.getRandomValues(bytes);
};

const LOWER_AND_DIGITS = 'abcdefghijklmnopqrstuvwxyz0123456789';

export function makeSecureRandom(fill: RandomSource = platformSource) {
  const randomBytes = (n: number): Uint8Array => {
    const bytes = new Uint8Array(n);
    // The platform fills at most 65536 bytes a call.
    for (let at = 0; at < n; at += 65536) fill(bytes.subarray(at, Math.min(n, at + 65536)));
    return bytes;
  };

  /** A whole number in 0..n-1 for 1 ≤ n ≤ 256, without the bias of a plain remainder. */
  const randomInt = (n: number): number => {
    if (!Number.isInteger(n) || n < 1 || n > 256) throw new RangeError('randomInt supports 1..256');
    const limit = Math.floor(256 / n) * n;
    const byte = new Uint8Array(1);
    for (;;) {
      fill(byte);
      const value = byte[0] as number;
      if (value < limit) return value % n;
    }
  };

  // Any n up to 2^32, for lists longer than a byte can index.
  const uniform = (n: number): number => {
    if (n <= 256) return randomInt(n);
    const limit = Math.floor(2 ** 32 / n) * n;
    const word = new Uint32Array(1);
    for (;;) {
      fill(new Uint8Array(word.buffer));
      const value = word[0] as number;
      if (value < limit) return value % n;
    }
  };

  const randomElement = <T>(list: readonly T[]): T => {
    if (list.length === 0) throw new RangeError('randomElement needs a list with elements');
    return list[uniform(list.length)] as T;
  };

  /** Shuffles in place (Fisher-Yates) and answers the same list. */
  const shuffle = <T>(list: T[]): T[] => {
    for (let i = list.length - 1; i > 0; i--) {
      const j = uniform(i + 1);
      [list[i], list[j]] = [list[j] as T, list[i] as T];
    }
    return list;
  };

  /** n characters of the 36 lower-case letters and digits. */
  const randomString = (n: number): string => {
    let text = '';
    for (let i = 0; i < n; i++) text += LOWER_AND_DIGITS[randomInt(LOWER_AND_DIGITS.length)];
    return text;
  };

  return {randomBytes, randomInt, randomElement, shuffle, randomString};
}

export const secureRandom = makeSecureRandom();
