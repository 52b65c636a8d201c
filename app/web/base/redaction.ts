// What a support report may hold of the page's own log lines and addresses: tokens, secrets,
// e-mail addresses, positions, telephone numbers and long opaque runs are replaced by a marker.
// Every record the error capture keeps passes through here.

const SECRET_KEYS =
  'api[_-]?key|access[_-]?token|id[_-]?token|refresh[_-]?token|token|secret|password|passwd|pwd|auth|signature|sig|key';

/** The replacements, in the order they run. */
const RULES: readonly (readonly [RegExp, string])[] = [
  [/\beyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+/g, '[jwt]'],
  [/\b(bearer) \S+/gi, '$1 [redacted]'],
  // A sensor's report URL carries the vessel's webhook secret as "k", the Shelly cloud its "auth_key".
  [/([?&](?:k|auth_key)=)[^\s"'&,;}]+/gi, '$1[redacted]'],
  [new RegExp(`\\b(${SECRET_KEYS})(["']?\\s*[:=]\\s*["']?)[^\\s"'&,;}]+`, 'gi'), '$1$2[redacted]'],
  [/[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g, '[email]'],
  [/\b(lat|lon|lng|latitude|longitude)(["']?\s*[:=]?\s*)-?\d+(?:\.\d+)?/gi, '$1$2[location]'],
  [/-?\d{1,3}\.\d{3,}\s*,\s*-?\d{1,3}\.\d{3,}/g, '[location]'],
  [/(?<![\w.])\+?\d[\d ().-]{7,}\d(?![\w.])/g, '[phone]'],
  [/[A-Za-z0-9_-]{40,}/g, '[redacted]'],
];

/** The text with every secret, address, position, number and long run replaced. */
export function redact(text: string): string {
  let out = text;
  for (const [pattern, replacement] of RULES) out = out.replace(pattern, replacement);
  return out;
}

/** An address reduced to origin and path; long segments and those holding "@" are redacted. */
export function cleanUrl(url: string): string {
  let parsed: URL;
  try {
    parsed = new URL(url, 'http://invalid.local');
  } catch {
    return redact(url.split(/[?#]/)[0] ?? '');
  }
  const path = parsed.pathname
    .split('/')
    .map((segment) =>
      segment.length >= 40 || segment.includes('@') || segment.includes('%40') ? '[redacted]' : segment,
    )
    .join('/');
  const origin = parsed.origin === 'http://invalid.local' ? '' : parsed.origin;
  return `${origin}${path}`;
}
