// The test mode's addresses are the native test build's loopback servers (the Makefile's TEST_*
// settings), so the front end and the desktop app meet the same fakes.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {describe, expect, it} from 'vitest';

import {config, readConfig} from './config';

const makefile = readFileSync(resolve(import.meta.dirname, '../../../Makefile'), 'utf8');
const setting = (name: string) => new RegExp(`^${name} := (\\S+)$`, 'm').exec(makefile)?.[1];

it("points the test mode at the test build's servers", () => {
  expect(config.mode).toBe('test');
  expect(config.cloudApiBase).toBe(setting('TEST_CLOUD_API_BASE'));
  expect(config.updateManifestUrl).toBe(`${setting('TEST_WEB_CHANNEL_URL')}/latest.json`);
  expect(new URL(config.downloadPageUrl).hostname).toBe('127.0.0.1');
  // Services off the product: nothing listens there, so a test that forgets its fake is refused.
  expect([config.encDirectHost, config.photonHost]).toEqual(['http://127.0.0.1:9', 'http://127.0.0.1:9']);
});

describe('readConfig', () => {
  const good = {
    VITE_CLOUD_API_BASE: 'https://api.saltwhistler.example/',
    VITE_UPDATE_MANIFEST_URL: 'https://cdn.saltwhistler.example/web/stable/latest.json',
    VITE_DOWNLOAD_PAGE_URL: 'https://saltwhistler.example/download',
    VITE_ENC_DIRECT_HOST: 'https://encdirect.noaa.gov',
    VITE_PHOTON_HOST: 'https://photon.komoot.io',
    VITE_PRODUCT_WEB_ADDRESS: 'https://saltwhistler.example',
    VITE_NYS_CANALS_INFO_URL: 'https://www.canals.ny.gov/navigation',
  };

  it('reads the addresses without trailing slashes', () => {
    expect(readConfig({...good, MODE: 'production'})).toEqual({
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
    [{VITE_CLOUD_API_BASE: undefined}, 'The build setting VITE_CLOUD_API_BASE is missing.'],
    [{VITE_CLOUD_API_BASE: ' '}, 'The build setting VITE_CLOUD_API_BASE is missing.'],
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
