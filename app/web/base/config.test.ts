// The test mode's addresses are the native test build's loopback servers (the Makefile's TEST_*
// settings), so the front end and the desktop app meet the same fakes.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {describe, expect, it} from 'vitest';

import {config, readConfig, readSignInSettings} from './config';

const makefile = readFileSync(resolve(import.meta.dirname, '../../../Makefile'), 'utf8');
const setting = (name: string) => new RegExp(`^${name} := (\\S+)$`, 'm').exec(makefile)?.[1];

it("points the test mode at the test build's servers", () => {
  expect(config.mode).toBe('test');
  expect(config.cloudApiBase).toBe(setting('TEST_CLOUD_API_BASE'));
  expect(config.updateManifestUrl).toBe(`${setting('TEST_WEB_CHANNEL_URL')}/latest.json`);
  expect(new URL(config.downloadPageUrl).hostname).toBe('127.0.0.1');
  // The fake cloud on the same address stands in for the sign-in service.
  expect(config.signIn.emulator).toBe(setting('TEST_CLOUD_API_BASE'));
  // Services off the product: nothing listens there, so a test that forgets its fake is refused.
  expect([config.encDirectHost, config.photonHost]).toEqual(['http://127.0.0.1:9', 'http://127.0.0.1:9']);
});

describe('readConfig', () => {
  const good = {
    VITE_WORKER_URL: 'https://api.saltwhistler.example/',
    VITE_UPDATE_MANIFEST_URL: 'https://cdn.saltwhistler.example/web/stable/latest.json',
    VITE_DOWNLOAD_PAGE_URL: 'https://saltwhistler.example/download',
    VITE_ENC_DIRECT_HOST: 'https://encdirect.noaa.gov',
    VITE_PHOTON_HOST: 'https://photon.komoot.io',
    VITE_PRODUCT_WEB_ADDRESS: 'https://saltwhistler.example',
    VITE_NYS_CANALS_INFO_URL: 'https://www.canals.ny.gov/navigation',
    VITE_OSM_TILE_HOST: 'https://tile.openstreetmap.org',
    VITE_USGS_IMAGERY_HOST: 'https://basemap.nationalmap.gov',
    VITE_SEAMARKS_HOST: 'https://tiles.openseamap.org',
    VITE_IENC_HOST: 'https://ienccloud.us',
    VITE_BATHY_HOST: 'https://gis.ngdc.noaa.gov',
    VITE_NOAA_CHARTS_HOST: 'https://gis.charttools.noaa.gov',
    VITE_OPENFREEMAP_HOST: 'https://tiles.openfreemap.org',
    VITE_TRIP_PLANNER_URL: 'https://saltwhistler.example/trip',
    VITE_ACCOUNT_PORTAL_URL: 'https://account.saltwhistler.example',
    VITE_PRIVACY_PORTAL_URL: 'https://account.saltwhistler.example/privacy',
    VITE_PRIVACY_POLICY_URL: 'https://saltwhistler.example/privacy',
    VITE_TERMS_URL: 'https://saltwhistler.example/terms',
    VITE_GETTING_STARTED_URL: 'https://saltwhistler.example/getting-started',
    VITE_DOCS_URL: 'https://saltwhistler.example/docs',
    VITE_FORUM_URL: 'https://forum.saltwhistler.example',
    VITE_PAGE_APPLE_ACCOUNT_URL: 'https://account.apple.com',
  };

  it('reads the addresses without trailing slashes', () => {
    expect(readConfig({...good, MODE: 'production'})).toMatchObject({
      mode: 'production',
      cloudApiBase: 'https://api.saltwhistler.example',
      updateManifestUrl: 'https://cdn.saltwhistler.example/web/stable/latest.json',
      downloadPageUrl: 'https://saltwhistler.example/download',
      encDirectHost: 'https://encdirect.noaa.gov',
      photonHost: 'https://photon.komoot.io',
      productWebAddress: 'https://saltwhistler.example',
      nysCanalsInfoUrl: 'https://www.canals.ny.gov/navigation',
    });
  });

  it.each([
    [{VITE_WORKER_URL: undefined}, 'The build setting VITE_WORKER_URL is missing.'],
    [{VITE_WORKER_URL: ' '}, 'The build setting VITE_WORKER_URL is missing.'],
    [
      {VITE_UPDATE_MANIFEST_URL: 'latest.json'},
      'The build setting VITE_UPDATE_MANIFEST_URL is not an address: latest.json',
    ],
    [
      {VITE_DOWNLOAD_PAGE_URL: 'ftp://x/'},
      'The build setting VITE_DOWNLOAD_PAGE_URL is not an http or https address: ftp://x/',
    ],
  ])('refuses %j', (change, sentence) => {
    expect(() => readConfig({...good, ...change})).toThrow(sentence);
  });
});

describe('the sign-in settings', () => {
  const release = {
    VITE_AUTH_API_KEY: 'AIzaReleaseKeyOfTheDeployment0000000000',
    VITE_AUTH_DOMAIN: 'release.example',
    VITE_AUTH_PROJECT_ID: 'release-project',
    VITE_GOOGLE_WEB_CLIENT_ID: 'release-client',
    VITE_APPLE_SERVICE_ID: 'release.apple',
    VITE_DEMO_EMAIL: 'demo@saltwhistler.example',
  };

  it("are the deployment's in a release, and a release never skips the e-mail confirmation", () => {
    const settings = readSignInSettings({...release, VITE_TEST_EMAIL_DOMAIN: 'saltwhistler.example'});
    expect(settings).toMatchObject({
      web: {apiKey: release.VITE_AUTH_API_KEY, authDomain: 'release.example', projectId: 'release-project'},
      googleWebClientId: 'release-client',
      appleServiceId: 'release.apple',
      demoEmail: 'demo@saltwhistler.example',
      emulator: null,
      testEmailDomain: null,
    });
    expect(settings.web.storageBucket).toBe('');
  });

  it('are empty in a release that has none: no built-in values', () => {
    const settings = readSignInSettings({});
    expect(Object.values(settings.web)).toEqual(['', '', '', '', '', '']);
    expect(settings).toMatchObject({googleWebClientId: '', appleServiceId: '', demoEmail: '', emulator: null});
  });

  it('have test defaults when only the stand-in is named, and given values still win', () => {
    const settings = readSignInSettings({VITE_AUTH_EMULATOR: 'http://127.0.0.1:18471/', VITE_AUTH_PROJECT_ID: 'mine'});
    expect(settings.emulator).toBe('http://127.0.0.1:18471');
    expect(settings.web.apiKey).toHaveLength(39);
    expect(settings.web.projectId).toBe('mine');
    expect(settings.googleWebClientId).not.toBe('');
    expect(settings.appleServiceId).not.toBe('');
    expect(settings.testEmailDomain).toBe('example.test');
  });

  it('refuses a stand-in that is not an address', () => {
    expect(() => readSignInSettings({VITE_AUTH_EMULATOR: 'localhost:9099'})).toThrow(
      'The build setting VITE_AUTH_EMULATOR is not an http or https address: localhost:9099',
    );
  });
});

it('the release settings file names no sign-in value and no stand-in', () => {
  const release = readFileSync(resolve(import.meta.dirname, '../.env'), 'utf8');
  expect(release).not.toMatch(/^VITE_(AUTH|GOOGLE|APPLE|DEMO|TEST)_/m);
});
