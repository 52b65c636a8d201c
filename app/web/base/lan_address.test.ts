// The boat's LAN from the cases the hub and the desktop app are tested from too
// (common/testdata/lan_addresses.json), and the address texts it reads.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {describe, expect, it} from 'vitest';

import {dottedIpv4, ipv6Bytes, isBoatLanAddress, isLoopbackAddress} from './lan_address';

interface LanCase {
  address: string;
  lan: boolean;
  loopback: boolean;
  why: string;
}

const shared = JSON.parse(
  readFileSync(resolve(import.meta.dirname, '../../../common/testdata/lan_addresses.json'), 'utf8'),
) as {cases: LanCase[]};

describe('the boat’s LAN', () => {
  it.each(shared.cases.map((c) => [`${c.address} (${c.why})`, c] as const))('%s', (_name, c) => {
    expect(isBoatLanAddress(c.address)).toBe(c.lan);
    expect(isLoopbackAddress(c.address)).toBe(c.loopback);
  });
});

describe('address texts', () => {
  it('reads dotted decimal without leading zeros', () => {
    expect(dottedIpv4('192.168.1.5')).toEqual([192, 168, 1, 5]);
    for (const text of ['192.168.01.5', '1.2.3', '1.2.3.4.5', '256.1.1.1', '1.2.3.-4', ' 1.2.3.4']) {
      expect(dottedIpv4(text)).toBeNull();
    }
  });

  it('reads IPv6 with one run of zeros and an IPv4 tail', () => {
    expect(ipv6Bytes('::')).toEqual(Array<number>(16).fill(0));
    expect(ipv6Bytes('fe80::1')?.slice(0, 2)).toEqual([0xfe, 0x80]);
    expect(ipv6Bytes('::ffff:1.2.3.4')?.slice(10)).toEqual([0xff, 0xff, 1, 2, 3, 4]);
    expect(ipv6Bytes('1:2:3:4:5:6:7:8')?.[15]).toBe(8);
    for (const text of ['1::2::3', '1:2:3:4:5:6:7', '1:2:3:4:5:6:7:8:9', '1:2:3:4:5:6:7::8', '12345::', 'g::1', ':1']) {
      expect(ipv6Bytes(text)).toBeNull();
    }
  });
});
