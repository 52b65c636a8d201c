// A share token read as the web trip planner reads it, so tests can check what a link carries.

import {type LinkPayload, TOKEN_PREFIX} from '../planner/float_plan/share_link';

function fromBase64Url(text: string): Uint8Array {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

/** The payload of a token, or null when it is not one of ours. */
export function decodeShareToken(token: string): LinkPayload | null {
  if (!token.startsWith(TOKEN_PREFIX)) return null;
  try {
    const value = JSON.parse(
      new TextDecoder('utf-8', {fatal: true}).decode(fromBase64Url(token.slice(TOKEN_PREFIX.length))),
    ) as unknown;
    if (typeof value !== 'object' || value === null || !Array.isArray((value as LinkPayload).w)) return null;
    return value as LinkPayload;
  } catch {
    return null;
  }
}
