// Record ids of the planner: lower-case letters and digits, each equally likely.

const ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';
// 252 = 7 × 36: bytes at or above it would favour the first letters, so they are drawn again.
const LIMIT = 252;

export function randomId(length: number): string {
  let out = '';
  const bytes = new Uint8Array(length * 2);
  while (out.length < length) {
    crypto.getRandomValues(bytes);
    for (const byte of bytes) {
      if (byte >= LIMIT) continue;
      out += ALPHABET[byte % 36];
      if (out.length === length) break;
    }
  }
  return out;
}

export const newRouteId = (): string => randomId(10);

/** A waypoint made from a chosen place. */
export const newPlaceWaypointId = (): string => randomId(8);
