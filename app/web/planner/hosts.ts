// The planner's remote hosts, each a build setting: the chart services, the product's prepared
// tiles under the cloud API base, the place search and the canal operator's page. Test builds
// point every one of them at loopback.

export interface PlannerHosts {
  /** The cloud API base; the prepared tiles live under its `/tiles/`. */
  cloudApiBase: string;
  /** NOAA ENC Direct's ArcGIS host. */
  encDirect: string;
  /** The Photon geocoder. */
  photon: string;
  /** The product's web address, named in the place search's User-Agent. */
  productWebAddress: string;
  /** The canal operator's navigation information page. */
  nysCanalsInfo: string;
}

function setting(value: unknown, fallback: string): string {
  return typeof value === 'string' && value.trim() !== '' ? value.trim().replace(/\/+$/, '') : fallback;
}

const env: Record<string, unknown> = (import.meta as {env?: Record<string, unknown>}).env ?? {};

export const plannerHosts: PlannerHosts = {
  cloudApiBase: setting(env.VITE_CLOUD_API_BASE, 'https://api.saltwhistler.example'),
  encDirect: setting(env.VITE_ENC_DIRECT_HOST, 'https://encdirect.noaa.gov'),
  photon: setting(env.VITE_PHOTON_HOST, 'https://photon.komoot.io'),
  productWebAddress: setting(env.VITE_PRODUCT_WEB_ADDRESS, 'https://saltwhistler.example'),
  nysCanalsInfo: setting(env.VITE_NYS_CANALS_INFO_URL, 'https://www.canals.ny.gov/navigation'),
};
