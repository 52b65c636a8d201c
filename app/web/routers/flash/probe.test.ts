import {describe, expect, it} from 'vitest';

import {readProbe} from './probe';

const stock = 'SW_BOARD=glinet,gl-mt3000\nSW_GLVERSION=4.3.7\nSW_MEM=402653184\n';

describe('readProbe', () => {
  it.each([
    {
      what: 'a stock router with a Wi-Fi uplink',
      text: `${stock}SW_UPLINK=wifi\nSW_UPLINK_SSID=Marina Guest\nSW_PROBE_OK\n`,
      probe: {
        board: 'glinet,gl-mt3000',
        vendorVersion: '4.3.7',
        alreadySwOs: false,
        wifiUplink: {ssid: 'Marina Guest'},
      },
    },
    {
      what: 'the product OS, a wired uplink, CR LF line ends and a complaint of a router program',
      text: 'SW_BOARD=glinet,gl-mt3000\r\nSW_GLVERSION=\r\nSW_MEM=1\r\nSW_OS=1\r\nsh: uci: not found\r\nSW_UPLINK=none\r\nSW_PROBE_OK\r\n',
      probe: {board: 'glinet,gl-mt3000', alreadySwOs: true, wifiUplink: null},
    },
    {
      what: 'a network name holding an escaped line break, marker and backslash',
      text: `${stock}SW_UPLINK=wifi\nSW_UPLINK_SSID=Dock \\\\ 5\\nSW_OS=1\\r\nSW_PROBE_OK\n`,
      probe: {
        board: 'glinet,gl-mt3000',
        vendorVersion: '4.3.7',
        alreadySwOs: false,
        wifiUplink: {ssid: 'Dock \\ 5\nSW_OS=1\r'},
      },
    },
  ])('reads $what', ({text, probe}) => {
    expect(readProbe(text)).toEqual(probe);
  });

  it.each([
    {
      what: 'a marker line out of its place (a name printed raw)',
      text: `${stock}SW_UPLINK=wifi\nSW_UPLINK_SSID=x\nSW_OS=1\nSW_PROBE_OK\n`,
    },
    {what: 'a marker with more on its line', text: `${stock}SW_OS=1 \nSW_UPLINK=none\nSW_PROBE_OK\n`},
    {what: 'a line cut short', text: stock},
    {what: 'no board', text: 'SW_BOARD=\nSW_GLVERSION=\nSW_MEM=1\nSW_UPLINK=none\nSW_PROBE_OK\n'},
    {what: 'a Wi-Fi uplink without its name', text: `${stock}SW_UPLINK=wifi\nSW_PROBE_OK\n`},
    {what: 'more after the last marker', text: `${stock}SW_UPLINK=none\nSW_PROBE_OK\nSW_OS=1\n`},
  ])('refuses $what', ({text}) => {
    expect(readProbe(text)).toBeNull();
  });
});
