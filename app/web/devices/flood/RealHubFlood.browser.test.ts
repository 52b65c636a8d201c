// A flood on a boat whose cloud hears nothing, in the built app at 800×600 against the hub this
// repository builds: the hub runs on loopback in the test's own network namespace, signed to the
// vessel and watching a fake LinkTap gateway on a real socket; the page reaches it through the
// desktop shell. Ann adds a flood sensor, which the page arms with the hub (the vessel's webhook
// secret given to the hub, the sensor's alert destinations written to it); the sensor's own report
// then reaches the hub alone (the cloud refuses every sensor report). The page raises the alarm over
// the screen with its notification from the hub's word alone, shows the hub's close not taking while
// the gateway refuses it and closed once the valve says so, asks a second step before a start while
// the hub holds the flood, and says the hub is silent on every screen within its freshness limit
// once the hub stops. Skipped unless the build system's test entry names the hub program (see
// CMakeLists.txt).

import type {Page} from 'playwright-core';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {config} from '../../base/config';
import {layBuiltApp, VESSEL_ID} from '../../testing/built_app';
import {CloudFailure} from '../../testing/fake_cloud/reply';
import {hubMemberKeys} from '../../testing/fake_cloud/routes/hub_member_keys';
import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {secretsArea} from '../../testing/fake_cloud/routes/vessel_secrets';
import {FakeLinkTapGateway} from '../../testing/fake_linktap_gateway';
import {FakeShelly} from '../../testing/fake_shelly';
import {type GatewayServer, gatewayServer} from '../../testing/gateway_server';
import {loopbackDevice} from '../../testing/loopback_device';
import {HUB_PORT, type RealHub, realHubSettings, startRealHub} from '../../testing/real_hub';

const settings = realHubSettings();
const HUB_ID = 'hub_0123456789abcdef01234567';
const SECRET = 'whs_5f0c2a9e7b314d68a1c4';
const SENSOR_IP = '10.77.0.50';
const SENSOR_ID = 'shellyflood-a1b2';
// The hub reads the gateway on its own schedule; far above its normal pace on a busy machine.
const LIMIT_MS = 120000;

const HUB = {id: HUB_ID, type: 'network_device', name: 'Chart table', hubRole: true, netAgentEnrolled: true};
const VALVE = {id: 'ovi_lt_v1', type: 'linktap_valve', role: 'Fresh Water', name: 'Galley', linktapDeviceId: 'D1'};

const LOCAL = /^(CLOUD & )?LOCAL CONNECTED$/;

const app = layBuiltApp();

/** Settings → Devices → add a Shelly flood sensor at its address, named Bilge; the completion's words. */
async function addBilgeSensor(page: Page): Promise<string> {
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('navigate_view', {detail: 'settings'})));
  await page.getByRole('tab', {name: 'Devices'}).click();
  await page.getByRole('tab', {name: '+ Add a device'}).click();
  await page.getByRole('button', {name: /Shelly Sensor/}).click();
  const dialog = page.getByRole('dialog', {name: 'Add Shelly Device'});
  await dialog.getByRole('button', {name: /Existing Device \(Manual IP\)/}).click();
  await dialog.getByPlaceholder('e.g. 192.168.1.50').fill(SENSOR_IP);
  await dialog.getByRole('button', {name: 'Configure Device'}).click();
  await dialog.getByPlaceholder('e.g. Bilge Flood Sensor').fill('Bilge');
  await dialog.getByRole('button', {name: 'Add Device'}).click();
  const done = dialog.getByRole('button', {name: 'Done'});
  await done.waitFor({timeout: LIMIT_MS});
  const words = (await dialog.textContent()) ?? '';
  await done.click();
  return words;
}

/** What the sensor sends for `event`: the destination armed on it, sent where the hub listens here. */
async function sensorReports(sensor: FakeShelly, event: string): Promise<number> {
  const hook = sensor.hooks.find((h) => h.event === event);
  const url = hook?.urls.find((u) => new URL(u).pathname === '/api/hub/shelly');
  if (!url) throw new Error(`the sensor has no destination at the hub for ${event}: ${JSON.stringify(sensor.hooks)}`);
  const sent = new URL(url);
  sent.host = `127.0.0.1:${HUB_PORT}`;
  return (await fetch(sent)).status;
}

describe.skipIf(settings === null)('a flood through the real hub, the cloud silent', () => {
  let hub: RealHub | null = null;
  let server: GatewayServer;
  const gateway = new FakeLinkTapGateway('GW1', [{id: 'D1', name: 'Galley', watering: true}]);

  beforeAll(async () => {
    // The page and the hub call the same fake cloud, at the build's one cloud address.
    expect(settings?.cloud.origin).toBe(new URL(config.cloudApiBase).origin);
    server = await gatewayServer(gateway);
  });
  afterAll(async () => {
    await hub?.stop();
    await server?.close();
  });
  beforeEach(() => {
    routersArea(app.cloud).minted.push({vid: VESSEL_ID, deviceId: HUB_ID, token: 'dtok'});
    hubMemberKeys(app.cloud).set(`ann:${VESSEL_ID}`, 'k-ann');
    secretsArea(app.cloud).webhookSecrets.set(VESSEL_ID, SECRET);
    // The cloud takes no sensor report: what the page hears of the flood comes by the hub.
    for (const method of ['GET', 'POST']) {
      app.cloud.override(`${method} /api/shelly`, () => {
        throw new CloudFailure(503, 'unavailable', 'The cloud is out of reach.');
      });
    }
  });

  it('raises the hub’s flood on the page, shows its close, holds a start, and says when the hub goes', async () => {
    hub = await startRealHub(settings?.program as string, LIMIT_MS, {
      hub_id: HUB_ID,
      vid: VESSEL_ID,
      name: 'Chart table',
      enabled: true,
      heartbeat_secs: 60,
      token: 'dtok',
      member_keys: [{key: 'k-ann', uid: 'ann', role: 'owner'}],
      linktap: {host: server.host, gwId: 'GW1', devIds: ['D1']},
    });
    await hub.logged('linktap: watching 1 valve(s)', LIMIT_MS);

    const sensor = new FakeShelly({id: SENSOR_ID, app: 'Flood'});
    app.vessel({lt_devices: JSON.stringify([HUB, VALVE]), lt_gateway_ip: server.host, lt_gateway_id: 'GW1'});
    const {page, shell} = await app.open({
      before: ({shell}) => {
        shell.lan.selfAddresses = ['10.77.0.1'];
        // This computer runs the hub: at loopback and at its address on the boat's network.
        for (const at of [`127.0.0.1:${HUB_PORT}`, `10.77.0.1:${HUB_PORT}`]) {
          shell.lan.add(at, loopbackDevice(HUB_PORT, 90000));
        }
        shell.lan.add(SENSOR_IP, sensor.device);
      },
    });

    // Armed with the hub: the hub holds the vessel's secret, the sensor reports to the hub.
    const completion = await addBilgeSensor(page);
    expect(completion).toContain('Device Armed!');
    expect(completion).toContain('It reports its alerts to the hub on the boat’s network and to the cloud.');

    // The valve read through the hub; from here its card says LOCAL without a break while the hub
    // answers.
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('navigate_view', {detail: 'systems'})));
    await page.getByRole('tab', {name: '💧 Water'}).click();
    await page.getByText(LOCAL).waitFor({timeout: LIMIT_MS});
    await page.evaluate((local) => {
      const watch = window as unknown as {__localGone?: number};
      watch.__localGone = 0;
      const pattern = new RegExp(local);
      new MutationObserver(() => {
        const card = document.querySelector('article[aria-label="Galley"]');
        if (card && ![...card.querySelectorAll('*')].some((e) => pattern.test(e.textContent ?? ''))) {
          watch.__localGone = (watch.__localGone ?? 0) + 1;
        }
      }).observe(document.body, {subtree: true, childList: true, characterData: true});
    }, LOCAL.source);

    // The gateway refuses every close; the sensor reports water; only the hub hears it.
    gateway.refuses.set(7, 6);
    expect(await sensorReports(sensor, 'flood.alarm')).toBe(200);
    const overlay = page.getByRole('alertdialog', {name: 'Flood Detected!'});
    await overlay.waitFor({timeout: LIMIT_MS});
    const lines = (name: string) => overlay.getByRole('list', {name}).getByRole('listitem').allTextContents();
    expect(await lines('Sensors')).toEqual([expect.stringMatching(/^Bilge reports water since \d/)]);
    await expect
      .poll(() => lines('Valves'), {timeout: LIMIT_MS})
      .toEqual([
        expect.stringMatching(
          /^Galley: the close has not taken yet \(.*Gateway internal error.*\) — the water may still be running\.$/,
        ),
      ]);
    await expect
      .poll(() => shell.calls.filter((c) => c.command === 'plugin:notification|notify').map((c) => c.args))
      .toEqual([
        {
          options: {
            title: 'CRITICAL',
            body: 'Bilge reports water. Closing the valve — not confirmed yet, so the water may still be running.',
          },
        },
      ]);

    // The gateway takes the hub's next try; the valve says it is closed.
    gateway.refuses.delete(7);
    await expect
      .poll(() => lines('Valves'), {timeout: LIMIT_MS})
      .toEqual(['Galley: closed — it reports no water running.']);
    expect(gateway.valves[0]?.watering).toBe(false);
    // The hub closed it: the page sent the gateway nothing of its own.
    expect(shell.calls.some((c) => c.command === 'raw_linktap_post')).toBe(false);
    expect(app.cloud.documents.has(`vehicles/${VESSEL_ID}/sensorState/${SENSOR_ID}`)).toBe(false);
    await overlay.getByRole('button', {name: 'Acknowledge & Silence Alarm'}).click();

    // A start while the hub holds the flood asks first; kept closed, nothing reaches the gateway.
    const opens = () => gateway.commands.filter((c) => c.cmd === 6).length;
    await page.getByRole('button', {name: '▶ START NORMAL RUN'}).click();
    const step = page.getByRole('alertdialog', {name: '🌊 A flood is going on'});
    expect(await step.textContent()).toMatch(/Bilge reports water since .*\. Open Galley anyway\?/);
    await step.getByRole('button', {name: 'Keep it closed'}).click();
    expect(opens()).toBe(0);
    // Opened anyway: the hub lets the deliberate open through.
    await page.getByRole('button', {name: '▶ START NORMAL RUN'}).click();
    await step.getByRole('button', {name: 'Open anyway'}).click();
    await expect.poll(opens, {timeout: LIMIT_MS}).toBe(1);
    await hub.logged('DELIBERATELY', LIMIT_MS);
    expect(await page.evaluate(() => (window as unknown as {__localGone?: number}).__localGone)).toBe(0);

    // The hub stops: every screen says so within its freshness limit (it holds a request 15 s).
    await hub.stop();
    hub = null;
    await page.locator('.valve-hub-silent').waitFor({timeout: 40000});
    expect(await page.getByText(LOCAL).count()).toBe(0);
    await page.getByRole('tab', {name: /Dashboard/}).click();
    const tile = page.getByRole('button', {name: 'Chart table', exact: true});
    expect(await tile.locator('.metric-value').textContent()).toBe('⚠️ Not answering');
    await page.getByRole('tab', {name: /Connectivity/}).click();
    await page
      .getByRole('article', {name: 'Chart table'})
      .getByText(/^⚠️ Not answering on this network since /)
      .waitFor();
  }, 600000);
});
