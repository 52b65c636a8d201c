// Loads the hub's console page in headless Chromium from a real ovik-hub and checks what a person
// sees: the Hub card from ping, the key handling, and the keyed cards.
//
// usage: node console_test.mjs <ovik-hub binary> <artefact folder>
// Run it inside a network namespace of its own (scripts/netns-run): it binds the hub's port 8722.

import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {mkdirSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {chromium} from 'playwright-core';

const [hubBinary, artefacts] = process.argv.slice(2);
if (!hubBinary || !artefacts) {
  console.error('usage: node console_test.mjs <ovik-hub binary> <artefact folder>');
  process.exit(2);
}

const PORT = 8722;
const ORIGIN = `http://127.0.0.1:${PORT}`;
const MEMBER_KEY = 'console-test-owner-key';
const HOSTILE = `<img id="pwn" src="x" onerror="window.__pwned=1">'"&`;

const scratch = mkdtempSync(join(tmpdir(), 'ovik-console-'));
const stateDir = join(scratch, 'state');
mkdirSync(join(stateDir, 'Saltwhistler'), {recursive: true});
writeFileSync(
    join(stateDir, 'Saltwhistler', 'hub.json'),
    JSON.stringify(
        {
          http_port: PORT,
          name: 'Test Boat',
          member_keys: [{key: MEMBER_KEY, uid: 'user-1', role: 'owner'}],
        },
        null, 2));

let hub;
let context;
let failed = false;

function startHub() {
  return new Promise((resolve, reject) => {
    const child = spawn(hubBinary, [], {
      env: {...process.env, SW_HUB_STATE_DIR: stateDir},
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    const timer = setTimeout(() => reject(new Error(`the hub did not start:\n${stderr}`)), 20000);
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
      if (stderr.includes('hub: management API on')) {
        clearTimeout(timer);
        resolve(child);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the hub exited with ${code}:\n${stderr}`));
    });
  });
}

async function step(name, body) {
  try {
    await body();
    console.log(`ok - ${name}`);
  } catch (e) {
    failed = true;
    console.log(`not ok - ${name}\n${e.stack || e}`);
  }
}

const text = (page, selector) => page.locator(selector).textContent();

// Answers for the keyed endpoints, in the hub's own reply shapes, for the part of the test that
// checks how the cards draw what the hub reports (including texts that try to be markup).
const fixtures = {
  '/api/hub/status': {
    hubId: 'hub_0123456789abcdef01234567',
    vid: 'veh-42',
    name: 'Sea Owl',
    enabled: true,
    heartbeatSecs: 60,
    httpPort: PORT,
    registered: true,
    version: '0.3.61',
    platform: 'linux',
    uptimeSecs: 93784,
    keysSynced: 3,
    capabilities: ['routers', 'sensors', 'gps_discover', 'web_ui_toggle'],
    shellyIngestArmed: true,
    updateAvailable: '0.3.62',
    gps: {
      kind: 'nmea',
      host: '10.77.0.2',
      port: 10110,
      protocol: 'udp',
      username: '',
      devId: 'ovi_gps_1',
      enabled: true,
      hasPassword: false
    },
    webUiEnabled: true,
    routers: [
      {
        id: 'r1',
        vendor: 'cradlepoint',
        name: HOSTILE,
        host: '10.77.0.2',
        port: 443,
        username: 'admin',
        hasPassword: true,
        agentEnrolled: false,
        gpsEnabled: true,
        gpsDevId: '',
        gpsSupported: 'yes',
        pollSecs: 120,
        enabled: true,
        capabilities: [],
        state: {
          atMs: 1,
          okAtMs: 1,
          probe: {model: 'IBR900', firmware: '7.24'},
          modem: {sim: 'ok', carrier: 'Telia', mode: 'LTE', rsrp: -97},
          gpsEnabled: true,
          fix: {lat: 59.329323, lon: 18.068581, acc: 5},
          error: `refused ${HOSTILE}`
        }
      },
      {
        id: 'r2',
        vendor: 'peplink',
        name: '',
        host: '10.77.0.3',
        port: 443,
        username: 'admin',
        hasPassword: false,
        agentEnrolled: true,
        gpsEnabled: false,
        gpsDevId: '',
        gpsSupported: 'unknown',
        pollSecs: 120,
        enabled: true,
        capabilities: []
      },
    ],
    sensors: [],
  },
  '/api/hub/linktap/state': {rev: 3, valves: [{devId: 'valve-a', watering: '1', flow: '4.5'}, {devId: HOSTILE}]},
  '/api/hub/logs': {lines: `2026-01-01 00:00:00 hub: started\n2026-01-01 00:00:01 ${HOSTILE}\n`, path: '/x/hub.log'},
};

try {
  hub = await startHub();
  const profile = join(scratch, 'profile');
  context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--enable-unsafe-swiftshader'
    ],
    viewport: {width: 1200, height: 1100},
  });
  const page = context.pages()[0] || await context.newPage();
  page.setDefaultTimeout(10000);
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const keyedRequests = [];
  page.on('request', (r) => {
    const path = new URL(r.url()).pathname;
    if (path !== '/api/hub/ping' && path.startsWith('/api/hub/')) keyedRequests.push([path, r.headers()['x-ovik-key']]);
  });

  await step('the hub serves /console and the Hub card fills from ping', async () => {
    const response = await page.goto(`${ORIGIN}/console`);
    assert.equal(response.status(), 200);
    assert.equal(response.headers()['content-type'], 'text/html; charset=utf-8');
    await page.waitForFunction(() => document.getElementById('f-version').textContent === '0.3.61');
    assert.equal(await page.title(), 'Saltwhistler Hub');
    assert.equal(await page.locator('#dot').getAttribute('class'), 'up');
    assert.equal(await text(page, '#f-registered'), 'no — adoptable');
    assert.match(await text(page, '#banners'), /This hub is unclaimed and adoptable/);
    assert.equal(await text(page, '#key-state'), 'no key — read-only');
    assert.equal(await page.locator('#card-valves').isHidden(), true);
  });

  await step('a typed key is kept in the browser and sent with every keyed call', async () => {
    await page.fill('#key-input', `  ${MEMBER_KEY}  `);
    await page.click('#key-use');
    assert.equal(await page.inputValue('#key-input'), '');
    assert.equal(await page.evaluate(() => localStorage.getItem('sw_hub_key')), MEMBER_KEY);
    await page.waitForFunction(() => !document.getElementById('key-msg').textContent.includes('checking'));
    const paths = new Set(keyedRequests.map(([p]) => p));
    for (const p of ['/api/hub/status', '/api/hub/linktap/state', '/api/hub/logs']) assert.ok(paths.has(p), p);
    for (const [p, key] of keyedRequests) assert.equal(key, MEMBER_KEY, p);
    const outcome = await text(page, '#key-msg');
    console.log(`# the real hub answered the key with: ${await text(page, '#key-state')} ${outcome}`);
    assert.ok(!outcome.includes('rejected'), 'the real hub accepts the member key of hub.json');
  });

  await step('a key the hub does not know is reported as rejected', async () => {
    await page.fill('#key-input', 'not-a-member-key');
    await page.click('#key-use');
    await page.waitForFunction(() => !document.getElementById('key-msg').textContent.includes('checking'));
    assert.equal(await text(page, '#key-msg'), '· key rejected (401)');
    await page.fill('#key-input', MEMBER_KEY);
    await page.click('#key-use');
  });

  await step('the keyed cards draw what the hub reports, outside texts as text only', async () => {
    const posted = [];
    for (const [path, body] of Object.entries(fixtures)) {
      await page.route(
          `**${path}`,
          (route) => route.fulfill({status: 200, contentType: 'application/json', body: JSON.stringify(body)}));
    }
    await page.route('**/api/hub/linktap/valve', (route) => {
      posted.push(JSON.parse(route.request().postData()));
      return route.fulfill({status: 502, contentType: 'application/json', body: '{"error":"gateway said no"}'});
    });
    await page.reload();
    await page.waitForFunction(() => document.getElementById('key-state').textContent === 'key active');
    for (const card of ['#card-valves', '#card-gps', '#card-routers', '#card-log']) {
      await page.locator(card).waitFor({state: 'visible'});
    }
    assert.equal(await text(page, '#key-msg'), '· unlocked · Sea Owl');
    assert.equal(await text(page, '#f-uptime'), '1d 2h');
    assert.equal(await text(page, '#f-platform'), 'linux');
    assert.equal(await text(page, '#f-hubid'), 'hub_0123456789abcdef01234567');
    assert.equal(await text(page, '#f-keys'), '3');
    assert.equal(await text(page, '#f-caps'), 'routers, sensors, gps_discover, web_ui_toggle, shelly-ingest');
    assert.match(
        await text(page, '#banners'), /Update available: 0\.3\.62 \(running 0\.3\.61\)\. Update from the app\./);

    const routers = await text(page, '#routers');
    assert.ok(routers.includes(HOSTILE), 'the hostile router name is shown literally');
    assert.ok(routers.includes('IBR900 · 7.24') && routers.includes('Telia · LTE · RSRP -97 dBm'));
    assert.ok(
        routers.includes('GPS fix 59.3293, 18.0686') && routers.includes('no agent token — status is local only'));
    assert.ok(routers.includes('r2') && routers.includes('not read yet') && routers.includes('reporting to the cloud'));
    assert.ok((await text(page, '#log-lines')).includes(HOSTILE));
    assert.ok((await text(page, '#valves')).includes('OPEN') && (await text(page, '#valves')).includes('4.5 L/min'));
    assert.ok((await text(page, '#gps-summary')).includes('nmea · 10.77.0.2:10110'));
    assert.equal(await page.locator('#pwn').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);

    const dialogs = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      d.accept();
    });
    await page.locator('#valves input[type=number]').first().fill('2000');
    await page.locator('#valves button', {hasText: 'Open'}).first().click();
    await page.waitForFunction(() => document.getElementById('valve-msg').textContent !== '');
    assert.deepEqual(dialogs, ['Open valve valve-a for 1439 minutes? Water will flow.']);
    assert.deepEqual(posted, [{devId: 'valve-a', action: 'open', durationSecs: 1439 * 60, mode: 'normal'}]);
    assert.equal(await text(page, '#valve-msg'), 'Command failed (502): gateway said no');

    const gpsPosts = [];
    await page.route('**/api/hub/gps', (route) => {
      gpsPosts.push(JSON.parse(route.request().postData()));
      return route.fulfill(
          {status: 200, contentType: 'application/json', body: JSON.stringify(fixtures['/api/hub/status'])});
    });
    await page.fill('#gps-host', ' 10.77.0.9 ');
    await page.fill('#gps-port', '');
    await page.click('#gps-save');
    await page.waitForFunction(() => document.getElementById('gps-msg').textContent === 'saved');
    assert.deepEqual(
        gpsPosts, [{kind: 'nmea', devId: 'ovi_gps_1', host: '10.77.0.9', port: 10110, protocol: 'udp', username: ''}]);

    mkdirSync(artefacts, {recursive: true});
    await page.screenshot({path: join(artefacts, 'console.png'), fullPage: true});
  });

  await step('Clear forgets the key and hides the keyed cards', async () => {
    await page.click('#key-clear');
    assert.equal(await page.evaluate(() => localStorage.getItem('sw_hub_key')), null);
    assert.equal(await text(page, '#key-state'), 'no key — read-only');
    assert.equal(await text(page, '#f-platform'), '—');
    for (const card of ['#card-valves', '#card-gps', '#card-routers', '#card-log']) {
      assert.equal(await page.locator(card).isHidden(), true, card);
    }
  });

  await step('an unreachable hub turns the dot red', async () => {
    hub.kill('SIGTERM');
    await new Promise((resolve) => hub.once('exit', resolve));
    hub = null;
    await page.evaluate(() => loadPing());
    assert.equal(await page.locator('#dot').getAttribute('class'), 'down');
    assert.equal(await text(page, '#f-version'), 'unreachable');
  });

  assert.deepEqual(pageErrors, []);
} catch (e) {
  failed = true;
  console.log(`not ok - ${e.stack || e}`);
} finally {
  if (context) await context.close().catch(() => {});
  if (hub) hub.kill('SIGKILL');
  rmSync(scratch, {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
