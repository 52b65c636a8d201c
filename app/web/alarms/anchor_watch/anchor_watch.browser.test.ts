// The anchor watch in Chromium under the app's policy, in the desktop shell: armed from a live
// fix on the Anchor Watch screen (its map drawn from the loopback tile host), a fix 40 m out with
// 5 m accuracy puts up the banner's row, sounds the square-wave siren and notifies "ANCHOR
// DRAGGING"; the banner's "Silence 15 min" silences it.

import {afterAll, beforeAll, expect, inject, it} from 'vitest';

import {config} from '../../base/config';
import {recordedTones} from '../../testing/audio_recorder';
import {browserForThisFile} from '../../testing/browser';
import {contentPolicy} from '../../testing/content_policy';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {PageServer} from '../../testing/page_server';

const browser = browserForThisFile();
let cloud: FakeCloud;
let server: PageServer;

beforeAll(async () => {
  cloud = await FakeCloud.start({port: Number(new URL(config.cloudApiBase).port)});
  server = await PageServer.start(
    inject('testPages'),
    contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}),
  );
});
afterAll(async () => {
  await server?.close();
  await cloud?.close();
});

const M_PER_DEG = (6371000 * Math.PI) / 180;

it('raises the drag alarm from the armed screen and silences it from the banner', async () => {
  const {page, shell} = await browser.open({desktopShell: true, recordAudio: true});
  await page.goto(`${server.origin}/testing/pages/alarms.html`);
  await page.waitForFunction(() => window.__alarms !== undefined);
  await page.evaluate(() => {
    localStorage.setItem('lt_active_vehicle_id', 'v1');
    localStorage.setItem('lt_alarm_sound', 'siren');
    localStorage.setItem('lt_unit', 'metric');
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('lt_devices', JSON.stringify([{id: 'ovi_gps_a', type: 'gps_source', gpsSource: 'nmea'}]));
    window.__alarms?.position(50, -4, 5, Date.now());
    window.__alarms?.showAnchorWatch();
  });
  await page.getByRole('button', {name: '⚓ Drop anchor & arm'}).click();
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('lt_anchor_watch') ?? 'null'))).toMatchObject({
    lat: 50,
    lon: -4,
    radiusM: 30,
    warnRadiusM: 20,
    src: 'nmea',
  });
  await page.evaluate((lat) => window.__alarms?.position(lat, -4, 5, Date.now()), 50 + 40 / M_PER_DEG);
  await page.getByText('Anchor alarm:').waitFor();
  await page.getByText('Vessel is 40 m from the anchor point — outside the 30 m swing radius.').first().waitFor();
  await expect.poll(async () => (await recordedTones(page)).map((tone) => tone.type)).toEqual(['square', 'square']);
  await expect
    .poll(() => shell?.calls.filter((call) => call.command === 'plugin:notification|notify').map((call) => call.args))
    .toEqual([
      {
        options: {
          title: 'ANCHOR DRAGGING',
          body: 'Vessel is 40 m from the anchor point — outside the 30 m swing radius.',
        },
      },
    ]);
  await page.getByRole('button', {name: '🔕 Silence 15 min'}).click();
  await page.getByText(/^Anchor alarm \(silenced until \d{1,2}:\d\d( [AP]M)?\):$/).waitFor();
  await page.getByText('Dragging · silenced').waitFor();
});
