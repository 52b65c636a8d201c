// The random values and hashes of a federated sign-in attempt, from the platform's cryptographic
// source, and the claims of an ID token read without trusting it (the service checks signatures;
// this side only compares what it sent).

import {isRecord, type JsonRecord, parseJson} from '../base/json';

/** `bytes` random bytes as lower-case hex. */
export function randomHex(bytes: number): string {
  const values = crypto.getRandomValues(new Uint8Array(bytes));
  return [...values].map((b) => b.toString(16).padStart(2, '0')).join('');
}

/** SHA-256 of a text (UTF-8) as lower-case hex. */
export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

/** The payload of a JSON web token; an empty object when the text is not one. */
export function tokenClaims(token: string): JsonRecord {
  const parts = token.split('.');
  if (parts.length !== 3 || !parts[1]) return {};
  try {
    const base64 = parts[1].replace(/-/g, '+').replace(/_/g, '/');
    const binary = atob(base64.padEnd(Math.ceil(base64.length / 4) * 4, '='));
    const text = new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
    const claims = parseJson(text);
    return isRecord(claims) ? claims : {};
  } catch {
    return {};
  }
}
