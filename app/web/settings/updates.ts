// What the Updates tab knows of releases: the latest published version from the release
// description, and the account portal's support address with this build's version.

import {config} from '../base/config';
import {isRecord} from '../base/json';
import {nativeFetch} from '../platform/lan_fetch';

/** The latest published version, or null when the description cannot be read. */
export async function fetchLatestVersion(url: string = config.updateManifestUrl): Promise<string | null> {
  try {
    const response = await nativeFetch(url, {headers: {'Cache-Control': 'no-cache', Pragma: 'no-cache'}});
    if (!response.ok) return null;
    const data = await response.json();
    if (!isRecord(data) || typeof data.version !== 'string') return null;
    const version = data.version.trim().replace(/^v/i, '');
    return version === '' ? null : version;
  } catch {
    return null;
  }
}

/** The account portal's support tab, told where the report comes from. */
export function reportProblemUrl(version: string, arch: string | null, portal = config.pages.accountPortalUrl): string {
  const url = new URL(portal);
  url.searchParams.set('tab', 'support');
  url.searchParams.set('src', 'app');
  if (version !== '') url.searchParams.set('v', version);
  if (arch) url.searchParams.set('arch', arch);
  url.searchParams.set('from', 'app');
  return url.href;
}
