// The critical-update check, once at start in the native build: the release description the
// desktop updater reads names the oldest version still safe to run. An app older than that is
// blocked until it is updated. A failed fetch or an answer that cannot be read does nothing.

import {config} from '../base/config';
import {emitWindowEvent, type UpdateManifest} from '../base/events';
import {APP_VERSION} from '../base/identity';
import {isRecord} from '../base/json';
import {compareVersions} from '../base/versions';
import {nativeFetch} from '../platform/lan_fetch';

const THREE_NUMBERS = /^\d+\.\d+\.\d+$/;

const withoutV = (text: string) => text.trim().replace(/^v/i, '');

/** The manifest's members the check uses; null when it is not an object with a version. */
export function readUpdateManifest(data: unknown): UpdateManifest | null {
  if (!isRecord(data) || typeof data.version !== 'string') return null;
  const minimum = typeof data.minSupportedVersion === 'string' ? withoutV(data.minSupportedVersion) : '';
  return {
    version: withoutV(data.version),
    minSupportedVersion: THREE_NUMBERS.test(minimum) ? minimum : null,
    criticalNote: typeof data.criticalNote === 'string' ? data.criticalNote.trim() : '',
  };
}

/** What blocks the app: the minimum version and the manifest's note. */
export interface UpdateRequirement {
  minimum: string;
  note: string;
}

export function requirementOf(manifest: UpdateManifest, version: string = APP_VERSION): UpdateRequirement | null {
  const minimum = manifest.minSupportedVersion;
  if (minimum === null || compareVersions(version, minimum) >= 0) return null;
  return {minimum, note: manifest.criticalNote};
}

/** Fetches the manifest, announces it, and answers what blocks this version (null for nothing). */
export async function checkCriticalUpdate(url: string = config.updateManifestUrl): Promise<UpdateRequirement | null> {
  let manifest: UpdateManifest | null;
  try {
    const response = await nativeFetch(url, {headers: {'Cache-Control': 'no-cache', Pragma: 'no-cache'}});
    if (!response.ok) return null;
    manifest = readUpdateManifest(await response.json());
  } catch {
    return null;
  }
  if (!manifest) return null;
  emitWindowEvent('ovik_update_manifest', manifest);
  return requirementOf(manifest);
}
