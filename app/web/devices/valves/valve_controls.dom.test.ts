// The polling switches and the member's notification categories, from storage.

import {describe, expect, it} from 'vitest';

import {memberNotifies, pollIntervalSecs, pollingSwitches, startPollingSwitches} from './valve_controls';

describe('the polling switches', () => {
  it.each([
    ['nothing stored, no gateway', {}, {}, {local: false, cloud: false}],
    ['a gateway id and nothing stored', {lt_gateway_id: 'GW1'}, {}, {local: true, cloud: true}],
    ['a LinkTap device and nothing stored', {}, {linktapDeviceId: 'D1'}, {local: true, cloud: true}],
    [
      'stored choices win over the gateway',
      {lt_gateway_id: 'GW1', lt_is_local_polling: 'false', lt_is_cloud_polling: 'true'},
      {},
      {local: false, cloud: true},
    ],
  ])('%s', (_case, stored: Record<string, string>, device, expected) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    expect(pollingSwitches(device)).toEqual(expected);
  });

  it.each([
    ['both turned off, with a gateway id', {lt_gateway_id: 'GW1'}, {}, {local: true, cloud: true}, 'true'],
    ['both turned off, for a LinkTap device', {}, {linktapDeviceId: 'D1'}, {local: true, cloud: true}, 'true'],
    ['both turned off, with no gateway', {}, {}, {local: false, cloud: false}, 'false'],
  ])('a valve page starting with %s turns them on and keeps that', (_case, stored, device, expected, kept) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    localStorage.setItem('lt_is_local_polling', 'false');
    localStorage.setItem('lt_is_cloud_polling', 'false');
    expect(startPollingSwitches(device)).toEqual(expected);
    expect([localStorage.getItem('lt_is_local_polling'), localStorage.getItem('lt_is_cloud_polling')]).toEqual([
      kept,
      kept,
    ]);
    // Afterwards each follows its stored key.
    expect(pollingSwitches(device)).toEqual(expected);
  });

  it('polls every 5 s on the LAN with a gateway address, else every 31 s', () => {
    expect(pollIntervalSecs(true)).toBe(31);
    localStorage.setItem('lt_gateway_ip', '192.168.1.50');
    expect(pollIntervalSecs(true)).toBe(5);
    expect(pollIntervalSecs(false)).toBe(31);
  });
});

describe('the member’s categories', () => {
  it('reads the push destination of this device’s account', () => {
    localStorage.setItem('lt_data_owner_uid', 'ann');
    localStorage.setItem(
      'sh_notify_endpoints',
      JSON.stringify([
        {id: 'push:bob', channel: 'push', address: 'bob', categories: ['water']},
        {id: 'push:ann', channel: 'push', address: 'ann', memberUid: 'ann', categories: ['battery']},
      ]),
    );
    expect(memberNotifies('battery')).toBe(true);
    expect(memberNotifies('water')).toBe(false);
  });
});
