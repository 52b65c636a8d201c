// The build's settings: the built-in addresses, fixed when the front end is built from its VITE_*
// variables (.env for a release, .env.test for the tests, whose addresses are the test build's
// loopback servers; the build system passes its own). The only reader of import.meta.env.

import {HANDOFF_READER_SHA256} from './handoff_reader_pin';

export interface SignInSettings {
  /** The hosted sign-in service's web configuration; empty texts when the build has none. */
  web: {
    apiKey: string;
    authDomain: string;
    projectId: string;
    storageBucket: string;
    messagingSenderId: string;
    appId: string;
  };
  /** The Google web client id of the desktop sign-in road. */
  googleWebClientId: string;
  /** The Apple service identifier of the desktop sign-in road. */
  appleServiceId: string;
  /** The shared demo login; empty when the build has none. */
  demoEmail: string;
  demoPassword: string;
  /** Base address of a local stand-in of the sign-in service: test builds only, null in a release. */
  emulator: string | null;
  /** Addresses in this domain skip the e-mail confirmation: test builds only, null in a release. */
  testEmailDomain: string | null;
}

/** Saltwhistler OS, the product's router OS: where its releases are published and what signs them. */
export interface RouterOsSettings {
  /** The release-download prefix, an https address ending in "/"; empty when the build has none. */
  releasesPrefix: string;
  /** The minisign public key of the releases (its key line); empty when the build has none. */
  releaseKey: string;
  /** That key's number, pinned on its own: 16 lower-case hex digits. */
  releaseKeyId: string;
  /** The SHA-256 of the settings hand-off reader the desktop app runs before a flash (pinned in the source). */
  handoffReaderSha256: string;
}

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
  /** The OpenStreetMap raster tile service, the map's base layer. */
  osmTileHost: string;
  /** The product's public web trip planner, which opens route share links. */
  tripPlannerUrl: string;
  /** The map's other tile and style services. */
  mapHosts: MapHosts;
  signIn: SignInSettings;
  routerOs: RouterOsSettings;
  pages: PageSettings;
  community: CommunitySettings;
  /** The LinkTap app's store pages, offered in the valve set-up; empty when the build names none. */
  linktapApps: {ios: string; android: string};
}

/** The deployment's pages and contacts that the settings, account and help screens link to. */
export interface PageSettings {
  /** The account portal (its support tab takes the app's version). */
  accountPortalUrl: string;
  /** The account site's privacy page (data export and deletion requests). */
  privacyPortalUrl: string;
  privacyPolicyUrl: string;
  termsUrl: string;
  gettingStartedUrl: string;
  docsUrl: string;
  /** The community forum, whose category and topic paths are added to it. */
  forumUrl: string;
  /** The forum topic path of the public roadmap, "/t/{slug}/{id}". */
  roadmapTopicPath: string;
  /** Apple's account page, where a person removes Sign in with Apple by hand. */
  appleAccountUrl: string;
  /** The demo account's mobile number, shown on its account screen. */
  demoMobile: string;
  /** The Shelly cloud's regional server used until one is stored. */
  shellyCloudServer: string;
}

/** The Community view's outside addresses; empty when the build has none (nothing links there). */
export interface CommunitySettings {
  /** Where vessels' public status pages live ("{statusPageUrl}/s/{token}"), without a trailing "/". */
  statusPageUrl: string;
  /** The address abuse reports name. */
  supportEmail: string;
}

/** Hosts of the public map services; each service's own paths are added to them. */
export interface MapHosts {
  /** The USGS basemap's ArcGIS host. */
  usgsImagery: string;
  /** OpenSeaMap's tile host. */
  seamarks: string;
  /** The inland ENC service's ArcGIS host. */
  ienc: string;
  /** NOAA NCEI's ArcGIS host. */
  bathy: string;
  /** NOAA's chart display service's ArcGIS host. */
  noaaCharts: string;
  /** OpenFreeMap: styles and fonts. */
  openFreeMap: string;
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

function text(settings: Settings, name: string): string {
  const value = settings[name];
  return typeof value === 'string' ? value.trim() : '';
}

// What a test build signs in with when it names only the stand-in: none of it reaches a release,
// where these settings come from the deployment (an empty value leaves sign-in unavailable).
const TEST_PROJECT = 'saltwhistler-test';
const TEST_SIGN_IN: Record<string, string> = {
  VITE_AUTH_API_KEY: 'AIzaTestKeyOfTheLocalSignInStandIn00000',
  VITE_AUTH_DOMAIN: `${TEST_PROJECT}.firebaseapp.com`,
  VITE_AUTH_PROJECT_ID: TEST_PROJECT,
  VITE_AUTH_STORAGE_BUCKET: `${TEST_PROJECT}.appspot.com`,
  VITE_AUTH_MESSAGING_SENDER_ID: '100000000001',
  VITE_AUTH_APP_ID: '1:100000000001:web:5a17e1157e57000000',
  VITE_GOOGLE_WEB_CLIENT_ID: '100000000001-test.apps.googleusercontent.com',
  VITE_APPLE_SERVICE_ID: 'example.saltwhistler.test.sign-in',
  VITE_DEMO_EMAIL: 'demo@example.test',
  VITE_DEMO_PASSWORD: 'demo-boat-0',
  VITE_TEST_EMAIL_DOMAIN: 'example.test',
};

export function readSignInSettings(settings: Settings): SignInSettings {
  const emulator = text(settings, 'VITE_AUTH_EMULATOR') === '' ? null : address(settings, 'VITE_AUTH_EMULATOR');
  const get = (name: string) => text(settings, name) || (emulator === null ? '' : (TEST_SIGN_IN[name] ?? ''));
  const domain = get('VITE_TEST_EMAIL_DOMAIN').replace(/^@/, '').toLowerCase();
  return {
    web: {
      apiKey: get('VITE_AUTH_API_KEY'),
      authDomain: get('VITE_AUTH_DOMAIN'),
      projectId: get('VITE_AUTH_PROJECT_ID'),
      storageBucket: get('VITE_AUTH_STORAGE_BUCKET'),
      messagingSenderId: get('VITE_AUTH_MESSAGING_SENDER_ID'),
      appId: get('VITE_AUTH_APP_ID'),
    },
    googleWebClientId: get('VITE_GOOGLE_WEB_CLIENT_ID'),
    appleServiceId: get('VITE_APPLE_SERVICE_ID'),
    demoEmail: get('VITE_DEMO_EMAIL'),
    demoPassword: get('VITE_DEMO_PASSWORD'),
    emulator,
    // Skipping the confirmation is for test accounts against the stand-in; a release build never
    // carries it, whatever its settings say.
    testEmailDomain: emulator === null || domain === '' ? null : domain,
  };
}

export function readRouterOsSettings(settings: Settings): RouterOsSettings {
  const prefix = text(settings, 'VITE_ROUTER_OS_RELEASES');
  if (prefix !== '' && !/^https:\/\/[^/\s]+\/(\S*\/)?$/.test(prefix)) {
    throw new Error(`The build setting VITE_ROUTER_OS_RELEASES is not an https address ending in "/": ${prefix}`);
  }
  return {
    releasesPrefix: prefix,
    releaseKey: text(settings, 'VITE_ROUTER_OS_RELEASE_KEY'),
    releaseKeyId: text(settings, 'VITE_ROUTER_OS_RELEASE_KEY_ID').toLowerCase(),
    handoffReaderSha256: HANDOFF_READER_SHA256,
  };
}

export function readCommunitySettings(settings: Settings): CommunitySettings {
  return {
    statusPageUrl: text(settings, 'VITE_STATUS_PAGE_URL') === '' ? '' : address(settings, 'VITE_STATUS_PAGE_URL'),
    supportEmail: text(settings, 'VITE_SUPPORT_EMAIL'),
  };
}

export function readConfig(settings: Settings): Config {
  return {
    mode: typeof settings.MODE === 'string' ? settings.MODE : 'production',
    cloudApiBase: address(settings, 'VITE_WORKER_URL'),
    updateManifestUrl: address(settings, 'VITE_UPDATE_MANIFEST_URL'),
    downloadPageUrl: address(settings, 'VITE_DOWNLOAD_PAGE_URL'),
    encDirectHost: address(settings, 'VITE_ENC_DIRECT_HOST'),
    photonHost: address(settings, 'VITE_PHOTON_HOST'),
    productWebAddress: address(settings, 'VITE_PRODUCT_WEB_ADDRESS'),
    nysCanalsInfoUrl: address(settings, 'VITE_NYS_CANALS_INFO_URL'),
    osmTileHost: address(settings, 'VITE_OSM_TILE_HOST'),
    tripPlannerUrl: address(settings, 'VITE_TRIP_PLANNER_URL'),
    linktapApps: {
      ios: text(settings, 'VITE_LINKTAP_IOS_APP_URL'),
      android: text(settings, 'VITE_LINKTAP_ANDROID_APP_URL'),
    },
    mapHosts: {
      usgsImagery: address(settings, 'VITE_USGS_IMAGERY_HOST'),
      seamarks: address(settings, 'VITE_SEAMARKS_HOST'),
      ienc: address(settings, 'VITE_IENC_HOST'),
      bathy: address(settings, 'VITE_BATHY_HOST'),
      noaaCharts: address(settings, 'VITE_NOAA_CHARTS_HOST'),
      openFreeMap: address(settings, 'VITE_OPENFREEMAP_HOST'),
    },
    signIn: readSignInSettings(settings),
    routerOs: readRouterOsSettings(settings),
    pages: {
      accountPortalUrl: address(settings, 'VITE_ACCOUNT_PORTAL_URL'),
      privacyPortalUrl: address(settings, 'VITE_PRIVACY_PORTAL_URL'),
      privacyPolicyUrl: address(settings, 'VITE_PRIVACY_POLICY_URL'),
      termsUrl: address(settings, 'VITE_TERMS_URL'),
      gettingStartedUrl: address(settings, 'VITE_GETTING_STARTED_URL'),
      docsUrl: address(settings, 'VITE_DOCS_URL'),
      forumUrl: address(settings, 'VITE_FORUM_URL'),
      roadmapTopicPath: text(settings, 'VITE_ROADMAP_TOPIC_PATH'),
      appleAccountUrl: address(settings, 'VITE_PAGE_APPLE_ACCOUNT_URL'),
      demoMobile: text(settings, 'VITE_DEMO_MOBILE'),
      shellyCloudServer: text(settings, 'VITE_SHELLY_CLOUD_SERVER'),
    },
    community: readCommunitySettings(settings),
  };
}

export const config: Config = readConfig(import.meta.env);
