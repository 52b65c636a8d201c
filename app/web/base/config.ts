// The build's settings: the built-in addresses, fixed when the front end is built from its VITE_*
// variables (.env for a release, .env.test for the tests, whose addresses are the test build's
// loopback servers; the build system passes its own). The only reader of import.meta.env.

export interface Config {
  /** "production", "development" or "test". */
  mode: string;
  /** The product's cloud API, without a trailing "/". */
  cloudApiBase: string;
  /** The release description read by the critical-update check. */
  updateManifestUrl: string;
  /** The product's download page, opened in a new window. */
  downloadPageUrl: string;
  /** The chart service's host (NOAA ENC Direct), for the trip planner. */
  encDirectHost: string;
  /** The place search's host (Photon). */
  photonHost: string;
  /** The product's web address, named in the place search's User-Agent. */
  productWebAddress: string;
  /** The canal operator's navigation information page. */
  nysCanalsInfoUrl: string;
}

type Settings = Record<string, string | boolean | undefined>;

function address(settings: Settings, name: string): string {
  const value = settings[name];
  if (typeof value !== 'string' || value.trim() === '') throw new Error(`The build setting ${name} is missing.`);
  let url: URL;
  try {
    url = new URL(value.trim());
  } catch {
    throw new Error(`The build setting ${name} is not an address: ${value}`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') {
    throw new Error(`The build setting ${name} is not an http or https address: ${value}`);
  }
  return value.trim().replace(/\/+$/, '');
}

export function readConfig(settings: Settings): Config {
  return {
    mode: typeof settings.MODE === 'string' ? settings.MODE : 'production',
    cloudApiBase: address(settings, 'VITE_CLOUD_API_BASE'),
    updateManifestUrl: address(settings, 'VITE_UPDATE_MANIFEST_URL'),
    downloadPageUrl: address(settings, 'VITE_DOWNLOAD_PAGE_URL'),
    encDirectHost: address(settings, 'VITE_ENC_DIRECT_HOST'),
    photonHost: address(settings, 'VITE_PHOTON_HOST'),
    productWebAddress: address(settings, 'VITE_PRODUCT_WEB_ADDRESS'),
    nysCanalsInfoUrl: address(settings, 'VITE_NYS_CANALS_INFO_URL'),
  };
}

export const config: Config = readConfig(import.meta.env);
