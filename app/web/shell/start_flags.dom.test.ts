// The local polling flag of the start.

import {describe, expect, it} from 'vitest';

import {markLocalPolling} from './start_flags';

describe('markLocalPolling', () => {
  it.each([
    ['no gateway', null, '[]', null],
    ['a gateway and no valves', '192.168.1.9', '[]', 'true'],
    ['a gateway and an enabled valve', '192.168.1.9', '[{"id":"a","type":"linktap_valve"}]', 'true'],
    ['a gateway and only disabled valves', '192.168.1.9', '[{"id":"a","type":"linktap_valve","enabled":false}]', null],
    ['a gateway and an unreadable list', '192.168.1.9', '{', 'true'],
  ])('%s', (_what, gateway, devices, flag) => {
    if (gateway !== null) localStorage.setItem('lt_gateway_ip', gateway);
    localStorage.setItem('lt_devices', devices);
    markLocalPolling();
    expect(localStorage.getItem('lt_is_local_polling')).toBe(flag);
  });
});
