// What may be flashed: the boards Saltwhistler OS is built for, each with a signed manifest at the
// router OS release location. A manifest is used only after its signature verified with the
// pinned release key, and only when it is for this router's board and build, points at an image
// under the releases, and gives a checksum and a plausible size.

import {config} from '../../base/config';
import {messageOf} from '../../base/errors';
import {isRecord} from '../../base/json';
import {failed, type Outcome, succeeded} from '../../base/outcome';
import {nativeFetch} from '../../platform/lan_fetch';
import {type PinnedKey, verifyRouterOsManifest} from './minisign';

export interface RouterOsBoard {
  board: string;
  profile: string;
  file: string;
}

export const RELEASE_TAG = 'channel-hub-lite';

export const ROUTER_OS_BOARDS: readonly RouterOsBoard[] = [
  {board: 'glinet,gl-mt300n-v2', profile: 'hub-lite', file: 'glinet_gl-mt300n-v2.json'},
  {board: 'glinet,gl-x750', profile: 'hub-lite', file: 'glinet_gl-x750.json'},
];

export const MAX_IMAGE_BYTES = 64 * 1024 * 1024;
const FETCH_TIMEOUT_MS = 30000;

export interface RouterOsManifest {
  profile: string;
  board: string;
  version: string;
  image: string;
  sha256: string;
  size: number;
  hubLite?: string;
}

export const MANIFEST_TEXTS = {
  fetchRefused: (status: number) => `Could not fetch Saltwhistler OS’s release information (HTTP ${status}).`,
  fetchFailed: (message: string) => `Could not fetch Saltwhistler OS’s release information: ${message}`,
  noLocation: 'this build names no release location',
  unreadable: 'Saltwhistler OS’s release information could not be read.',
  otherBoard: (manifestBoard: string, board: string) =>
    `The signed manifest is for “${manifestBoard}”, but this router is “${board}”.`,
  otherBuild: 'The signed manifest is not the build this app expects for this router.',
  outsideReleases: 'The signed manifest points at an image outside Saltwhistler OS’s releases.',
  noChecksum: 'The signed manifest has no valid checksum for its image.',
  implausibleSize: 'The signed manifest gives an implausible image size.',
} as const;

export function boardEntry(board: string): RouterOsBoard | undefined {
  return ROUTER_OS_BOARDS.find((entry) => entry.board === board);
}

export function manifestUrl(entry: RouterOsBoard, prefix = config.routerOs.releasesPrefix): string {
  return `${prefix}${RELEASE_TAG}/${entry.file}`;
}

/** The manifest's fields; null unless the five texts are non-empty and the size is an integer. */
export function parseRouterOsManifest(text: string): RouterOsManifest | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(value)) return null;
  const texts = ['profile', 'board', 'version', 'image', 'sha256'] as const;
  if (!texts.every((name) => typeof value[name] === 'string' && value[name] !== '')) return null;
  if (typeof value.size !== 'number' || !Number.isInteger(value.size)) return null;
  const manifest: RouterOsManifest = {
    profile: value.profile as string,
    board: value.board as string,
    version: value.version as string,
    image: value.image as string,
    sha256: value.sha256 as string,
    size: value.size,
  };
  if (typeof value.hubLite === 'string') manifest.hubLite = value.hubLite;
  return manifest;
}

/** Whether the image lies under the release prefix, also once the address is normalised. */
function underReleases(image: string, prefix: string): boolean {
  if (prefix === '' || !image.startsWith(prefix) || image.includes('..')) return false;
  try {
    // "%2e%2e" is ".." to a URL parser: the normalised address must stay under the prefix too.
    return new URL(image).href.startsWith(prefix);
  } catch {
    return false;
  }
}

/** Nothing when the manifest fits the catalogue entry and the probed board; else the sentence. */
export function checkRouterOsManifest(
  manifest: RouterOsManifest,
  entry: RouterOsBoard,
  board: string,
  prefix = config.routerOs.releasesPrefix,
): string | null {
  if (manifest.board !== board) return MANIFEST_TEXTS.otherBoard(manifest.board, board);
  if (manifest.board !== entry.board || manifest.profile !== entry.profile) return MANIFEST_TEXTS.otherBuild;
  if (!underReleases(manifest.image, prefix)) return MANIFEST_TEXTS.outsideReleases;
  if (!/^[0-9a-f]{64}$/.test(manifest.sha256)) return MANIFEST_TEXTS.noChecksum;
  if (manifest.size <= 0 || manifest.size > MAX_IMAGE_BYTES) return MANIFEST_TEXTS.implausibleSize;
  return null;
}

export interface ManifestSources {
  prefix?: string;
  key?: PinnedKey;
  /** The verifier; null stands for an engine without one. */
  subtle?: SubtleCrypto | null;
}

/** Fetches the board's manifest and signature, verifies, reads and checks it. */
export async function fetchRouterOsManifest(
  entry: RouterOsBoard,
  board: string,
  sources: ManifestSources = {},
): Promise<Outcome<RouterOsManifest>> {
  const prefix = sources.prefix ?? config.routerOs.releasesPrefix;
  if (prefix === '') return failed(MANIFEST_TEXTS.fetchFailed(MANIFEST_TEXTS.noLocation));
  const url = manifestUrl(entry, prefix);
  const answers = await Promise.allSettled(
    [url, `${url}.sig`].map(async (address) => {
      const response = await nativeFetch(address, {timeoutMs: FETCH_TIMEOUT_MS});
      return {status: response.status, ok: response.ok, text: response.ok ? await response.text() : ''};
    }),
  );
  const texts: string[] = [];
  for (const answer of answers) {
    if (answer.status === 'rejected') {
      return failed(MANIFEST_TEXTS.fetchFailed(messageOf(answer.reason, 'no connection')));
    }
    if (!answer.value.ok) return failed(MANIFEST_TEXTS.fetchRefused(answer.value.status));
    texts.push(answer.value.text);
  }
  const [manifestText, signature] = texts as [string, string];
  const refused = await verifyRouterOsManifest(
    new TextEncoder().encode(manifestText),
    signature,
    sources.key,
    sources.subtle,
  );
  if (refused !== null) return failed(refused);
  const manifest = parseRouterOsManifest(manifestText);
  if (manifest === null) return failed(MANIFEST_TEXTS.unreadable);
  const wrong = checkRouterOsManifest(manifest, entry, board, prefix);
  return wrong === null ? succeeded(manifest) : failed(wrong);
}
