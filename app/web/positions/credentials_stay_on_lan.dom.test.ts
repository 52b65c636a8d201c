// A router or position-source record decides where its saved sign-in is sent: a record pointed
// outside the LAN (which a limited admin may do) must get nothing, on the https road as on plain
// http, from every caller that signs in without asking: the Connectivity page's "Check now", the
// router panel and the background GPS poll. Each refusal is said where the caller shows failures.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {localStore} from '../base/storage';
import {checkRouter} from '../routers/connectivity/check_router';
import {withRouter} from '../routers/panel/with_router';
import {credentialsKey} from '../routers/records/credentials';
import type {VesselDevice} from '../routers/vessel_access';
import {type FakeShell, installFakeShell} from '../testing/fake_shell';
import {gpsCredentialsKey} from './gps_credentials';
import {FIRST_POLL_MS, type RunnerLogEntry, startGpsSourceRunner} from './gps_runner';

const PASSWORD = 'owners-router-password';
const BASIC = btoa(`admin:${PASSWORD}`);

interface Sent {
  url: string;
  carried: string;
}

let shell: FakeShell;
let sent: Sent[];

beforeEach(() => {
  shell = installFakeShell();
  shell.lan.addName('router.attacker.example', '203.0.113.9').addName('router.lan', '192.168.50.1');
  sent = [];
  // The routers' https answers, whoever asks: a signed-in Peplink, a Cradlepoint with a GPS fix.
  shell.answerHttp((request) => {
    sent.push({url: request.url, carried: `${JSON.stringify(request.headers)} ${request.data ?? ''}`});
    if (request.url.includes('/api/login')) return {status: 200, body: '{"stat":"ok"}'};
    if (request.url.includes('/api/status.system.info'))
      return {status: 200, body: '{"stat":"ok","response":{"productName":"MAX BR1"}}'};
    if (request.url.includes('/api/status/gps'))
      return {status: 200, body: '{"success":true,"data":{"fix":{"latitude":48.1,"longitude":11.5}}}'};
    return {status: 200, body: '{"success":true,"data":{}}'};
  });
});
afterEach(() => vi.useRealTimers());

/** Every request that carried the saved password, in either of its forms. */
const leaks = () => sent.filter((s) => s.carried.includes(PASSWORD) || s.carried.includes(BASIC));

const router = (vendor: string, host: string): VesselDevice => ({
  id: 'ovi_net_00000000000a',
  type: 'network_device',
  name: 'Main router',
  netVendor: vendor,
  netHost: host,
  netPort: 443,
});

interface Caller {
  name: string;
  /** Runs the caller against a record at `host`; answers the sentence it shows, or null. */
  run: (host: string) => Promise<string | null>;
}

const CALLERS: Caller[] = [
  {
    name: 'Check now',
    run: async (host) => {
      const device = router('cradlepoint', host);
      localStore.setJson(credentialsKey(device.id), {username: 'admin', password: PASSWORD});
      // With a cloud reading to show, the refusal must still be said.
      return (await checkRouter(device, true, Date.now())).error;
    },
  },
  {
    name: 'the router panel',
    run: async (host) => {
      const device = router('peplink', host);
      localStore.setJson(credentialsKey(device.id), {username: 'admin', password: PASSWORD});
      const run = await withRouter(device, async ({driver, connection}) => driver.probe(connection));
      return run.ok ? null : run.text;
    },
  },
  {
    name: 'the GPS poll',
    run: async (host) => {
      vi.useFakeTimers();
      const source: VesselDevice = {
        id: 'ovi_gps_00000000000b',
        type: 'gps_source',
        role: 'GPS',
        name: 'Router GPS',
        gpsSource: 'cradlepoint',
        gpsHost: host,
        gpsPort: 443,
        gpsMode: 'poll',
      };
      localStore.setJson(gpsCredentialsKey(source.id), {username: 'admin', password: PASSWORD});
      const logged: RunnerLogEntry[] = [];
      const stop = startGpsSourceRunner({
        devices: () => [source],
        log: (entry) => logged.push(entry),
        report: () => {},
      });
      try {
        await vi.advanceTimersByTimeAsync(FIRST_POLL_MS);
      } finally {
        stop();
      }
      const warning = logged.find((entry) => entry.type === 'warning');
      return warning ? warning.message.replace('Router GPS: ', '') : null;
    },
  },
];

const REFUSED: [string, string][] = [
  [
    'router.attacker.example',
    'router.attacker.example resolves to 203.0.113.9 which is not a private LAN address — refusing to dial',
  ],
  ['203.0.113.9', '203.0.113.9 is not a LAN address — refusing to dial'],
];

describe.each(CALLERS)('$name', ({run}) => {
  it.each(REFUSED)('sends nothing to a record at %s and says why', async (host, sentence) => {
    expect(await run(host)).toBe(sentence);
    expect(sent).toEqual([]);
    expect(shell.lan.requests).toEqual([]);
  });

  it.each(['192.168.50.1', 'router.lan'])('signs in to a router at %s on the LAN', async (host) => {
    expect(await run(host)).toBeNull();
    expect(leaks().length).toBeGreaterThan(0);
    expect(sent.every((s) => s.url.startsWith(`https://${host}/`))).toBe(true);
  });
});
