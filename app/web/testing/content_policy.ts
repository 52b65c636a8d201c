// The content security policy the desktop app sends with its pages, with the product's own
// endpoints pointed at the test's hosts, and its completion per response: a fresh nonce for every
// style placeholder of the page.

import {randomBytes} from 'node:crypto';

/** Marks the page's inline style for the per-response nonce; the shell fills it in. */
export const STYLE_NONCE_PLACEHOLDER = '__OVIK_STYLE_NONCE__';
export const SCRIPT_NONCE_PLACEHOLDER = '__OVIK_SCRIPT_NONCE__';

export interface ProductEndpoints {
  /** The product's sign-in endpoint, https origin. */
  auth: string;
  /** The product's API, https origin; its websocket twin is derived. */
  api: string;
  /** The product's update endpoint. */
  update: string;
}

const websocketOf = (origin: string) => origin.replace(/^https:/, 'wss:').replace(/^http:/, 'ws:');

export function contentPolicy(endpoints: ProductEndpoints): string {
  const directives: [string, string[]][] = [
    ['default-src', ["'self'"]],
    ['img-src', ["'self'", 'asset:', 'http://asset.localhost', 'data:', 'blob:', 'https:']],
    ['style-src', ["'self'", "'unsafe-inline'", 'https://fonts.googleapis.com']],
    ['script-src', ["'self'"]],
    ['font-src', ["'self'", 'data:', 'https://fonts.gstatic.com']],
    [
      'connect-src',
      [
        "'self'",
        'ipc:',
        'http://ipc.localhost',
        'https://tiles.openfreemap.org',
        'https://tile.openstreetmap.org',
        'https://tiles.openseamap.org',
        'https://gis.charttools.noaa.gov',
        'https://basemap.nationalmap.gov',
        'https://ienccloud.us',
        'https://gis.ngdc.noaa.gov',
        'https://encdirect.noaa.gov',
        'https://photon.komoot.io',
        'https://*.googleapis.com',
        'https://*.google.com',
        'https://securetoken.googleapis.com',
        'https://*.firebaseio.com',
        'wss://*.firebaseio.com',
        endpoints.auth,
        endpoints.api,
        websocketOf(endpoints.api),
        endpoints.update,
      ],
    ],
    [
      'frame-src',
      ["'self'", endpoints.auth, 'https://*.firebaseapp.com', 'https://accounts.google.com', 'https://*.google.com'],
    ],
    ['worker-src', ["'self'", 'blob:']],
  ];
  return directives.map(([name, sources]) => [name, ...sources].join(' ')).join('; ');
}

const freshNonce = () => randomBytes(8).readBigUInt64LE().toString();

/** Fills each placeholder of the page with its own nonce and lists the nonces in the policy. */
export function completePagePolicy(policy: string, page: string): {page: string; policy: string} {
  const directives = policy
    .split(';')
    .map((d) => d.trim().split(/\s+/))
    .filter((d) => d[0]);
  let text = page;
  for (const [placeholder, directive] of [
    [SCRIPT_NONCE_PLACEHOLDER, 'script-src'],
    [STYLE_NONCE_PLACEHOLDER, 'style-src'],
  ] as const) {
    const nonces: string[] = [];
    text = text.replaceAll(placeholder, () => {
      const nonce = freshNonce();
      nonces.push(nonce);
      return nonce;
    });
    if (nonces.length === 0) continue;
    let sources = directives.find((d) => d[0] === directive);
    if (!sources) {
      sources = [directive];
      directives.push(sources);
    }
    if (!sources.includes("'self'")) sources.push("'self'");
    sources.push(...nonces.map((n) => `'nonce-${n}'`));
  }
  return {page: text, policy: directives.map((d) => d.join(' ')).join('; ')};
}
