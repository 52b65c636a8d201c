// Writing a Shelly device's report hooks, against a fake Gen2 device: our URLs replaced, others
// kept after ours, at most five, one hook per event, old bases cleaned, a router agent's device
// left alone; and the report URLs themselves.

import {describe, expect, it} from 'vitest';

import {installFakeShell} from '../../testing/fake_shell';
import {type FakeHook, FakeShelly} from '../../testing/fake_shelly';
import {bindRpc} from './shelly_rpc';
import {reportingHealth, sensorReportUrl, wireCloudWebhooks, wireHubWebhooks, wireLocalWebhooks} from './webhooks';

const HOST = '10.77.0.50';
const CLOUD = 'https://api.example.test';
const OLD_CLOUD = 'https://old-api.example.test';
const HUB = 'http://10.77.0.20:8722';

function device(
  hooks: Omit<FakeHook, 'id'>[],
  hookTypes = ['flood.alarm', 'flood.alarm_off', 'button.push', 'temperature.change'],
) {
  const shell = installFakeShell();
  const fake = new FakeShelly({
    id: 'shellyflood-1',
    hooks,
    hookTypes,
    status: {'flood:0': {alarm: false}, 'temperature:0': {tC: 20}},
  });
  shell.lan.add(HOST, fake.device);
  return fake;
}

const hook = (event: string, urls: string[], name = 'theirs'): Omit<FakeHook, 'id'> => ({
  cid: 0,
  enable: true,
  event,
  name,
  urls,
});
const hooksOf = (fake: FakeShelly, event: string) => fake.hooks.filter((h) => h.event === event);

describe('the report URLs', () => {
  it('carry the vessel, the device, the event, its values and the secret, encoded', () => {
    expect(sensorReportUrl(`${CLOUD}/`, '/api/shelly', 'v 1', 'shellyflood-1', 'temperature.change', 's&k')).toBe(
      `${CLOUD}/api/shelly?vid=v%201&device=shellyflood-1&event=temperature.change&tC=\${ev.tC}&ip=\${status.wifi.sta_ip}&k=s%26k`,
    );
    expect(sensorReportUrl(CLOUD, '/api/shelly', 'v1', '', 'switch.on', '')).toBe(
      `${CLOUD}/api/shelly?vid=v1&event=switch.on&out=1&ip=\${status.wifi.sta_ip}`,
    );
  });
});

describe('wiring a device', () => {
  it('keeps an unrelated URL after ours, never more than five, and creates missing hooks', async () => {
    const others = ['a', 'b', 'c', 'd', 'e'].map((n) => `http://${n}.example.test/hook`);
    const fake = device([hook('flood.alarm', others), hook('flood.alarm_off', [others[0] as string])]);
    const wired = await wireCloudWebhooks(bindRpc(HOST), CLOUD, 'v1', 'shellyflood-1', undefined, 'sec');
    expect(wired).toEqual(['flood.alarm', 'flood.alarm_off', 'temperature.change']);
    const [alarm] = hooksOf(fake, 'flood.alarm');
    expect(alarm?.urls).toHaveLength(5);
    expect(alarm?.urls[0]).toMatch(
      /^https:\/\/api\.example\.test\/api\/shelly\?vid=v1&device=shellyflood-1&event=flood\.alarm&ip=.*&k=sec$/,
    );
    expect(alarm?.urls.slice(1)).toEqual(others.slice(0, 4));
    expect(hooksOf(fake, 'flood.alarm_off')[0]?.urls.slice(1)).toEqual([others[0]]);
    const [temperature] = hooksOf(fake, 'temperature.change');
    expect(temperature).toMatchObject({cid: 0, name: 'ovik-local', enable: true});
    // button.push does not match the report pattern: nothing is written for it.
    expect(hooksOf(fake, 'button.push')).toEqual([]);
  });

  it('updates the first of two hooks of one event and deletes the second', async () => {
    const fake = device([
      hook('temperature.change', ['http://x.example.test/1']),
      hook('temperature.change', ['http://y.example.test/2']),
    ]);
    await wireCloudWebhooks(bindRpc(HOST), CLOUD, 'v1', 'shellyflood-1', undefined, 'sec');
    const left = hooksOf(fake, 'temperature.change');
    expect(left).toHaveLength(1);
    expect(left[0]?.urls[1]).toBe('http://x.example.test/1');
  });

  it('cleans an old base out of hooks it no longer wants, keeping anybody else’s URLs', async () => {
    const fake = device([
      hook('button.push', [`${OLD_CLOUD}/api/shelly?vid=v1&event=button.push`]),
      hook('button.longpush', [`${OLD_CLOUD}/api/shelly?vid=v1`, 'http://mine.example.test/x']),
    ]);
    await wireCloudWebhooks(bindRpc(HOST), CLOUD, 'v1', 'shellyflood-1', OLD_CLOUD, 'sec');
    expect(hooksOf(fake, 'button.push')).toEqual([]);
    expect(hooksOf(fake, 'button.longpush')[0]?.urls).toEqual(['http://mine.example.test/x']);
  });

  it('leaves a device alone in hub mode when a router agent reports for it', async () => {
    const agent = 'http://10.77.0.1/cgi-bin/report?event=flood.alarm';
    const fake = device([hook('flood.alarm', [agent])]);
    expect(
      await wireHubWebhooks(bindRpc(HOST), {hubBase: HUB, cloudBase: CLOUD}, 'v1', 'shellyflood-1', 'sec'),
    ).toEqual([]);
    expect(fake.hooks.map((h) => h.urls)).toEqual([[agent]]);
    expect(
      fake.methods().filter((m) => m.startsWith('Webhook.') && m !== 'Webhook.List' && m !== 'Webhook.ListSupported'),
    ).toEqual([]);
  });

  it('points hooks at the hub in hub mode, and the app’s own hooks carry no secret', async () => {
    const fake = device([]);
    await wireHubWebhooks(bindRpc(HOST), {hubBase: HUB, cloudBase: CLOUD}, 'v1', 'shellyflood-1', 'sec');
    expect(hooksOf(fake, 'flood.alarm')[0]?.urls).toEqual([
      `${HUB}/api/hub/shelly?vid=v1&device=shellyflood-1&event=flood.alarm&ip=\${status.wifi.sta_ip}&k=sec`,
    ]);
    await wireLocalWebhooks(bindRpc(HOST), 'http://10.77.0.1:3030', 'v1', 'shellyflood-1');
    const urls = hooksOf(fake, 'flood.alarm')[0]?.urls ?? [];
    expect(urls[0]).toBe(
      `http://10.77.0.1:3030/api/shelly?vid=v1&device=shellyflood-1&event=flood.alarm&ip=\${status.wifi.sta_ip}`,
    );
    // The hub's URL is not the app's to replace in local mode.
    expect(urls[1]).toContain('/api/hub/shelly');
  });

  it('skips a device that refuses the password, one hook at a time', async () => {
    const shell = installFakeShell();
    shell.lan.add(HOST, new FakeShelly({id: 'shellyflood-1', password: 'Other123'}).device);
    expect(await wireCloudWebhooks(bindRpc(HOST, 'Mine1234'), CLOUD, 'v1', 'shellyflood-1', undefined, 'sec')).toEqual(
      [],
    );
  });
});

describe('whether a device’s reporting is known to work', () => {
  it.each<[string, Parameters<typeof reportingHealth>[0], string, boolean]>([
    [
      'wired by the app',
      {appWroteWebhooks: true, sleepy: true, everReachedOnLan: false, alarmCritical: true},
      'ok',
      false,
    ],
    [
      'a flood sensor never reached',
      {appWroteWebhooks: false, sleepy: true, everReachedOnLan: false, alarmCritical: true},
      'unknown',
      true,
    ],
    [
      'a climate sensor never reached',
      {appWroteWebhooks: false, sleepy: true, everReachedOnLan: false, alarmCritical: false},
      'unknown',
      false,
    ],
    [
      'a meter never wired',
      {appWroteWebhooks: false, sleepy: false, everReachedOnLan: true, alarmCritical: false},
      'unconfigured',
      false,
    ],
  ])('reporting health: %s', (_name, input, health, urgent) => {
    expect(reportingHealth(input)).toMatchObject({health, urgent});
  });
});
