// The gateway commands against fake gateways on the virtual LAN, through the desktop shell's
// raw_linktap_post: set-up reading, the search, the valve list and the direct close, which must
// never report a stop the gateway did not confirm.

import {beforeEach, describe, expect, it} from 'vitest';

import {FakeLinkTapGateway} from '../../testing/fake_linktap_gateway';
import {installFakeShell} from '../../testing/fake_shell';
import {
  discoverGateways,
  extractJsonFromMaybeHtml,
  GATEWAY_ANSWER_UNREADABLE,
  readGatewayInfo,
  sendStop,
  valveChoices,
} from './gateway';

let shell: ReturnType<typeof installFakeShell>;

beforeEach(() => {
  shell = installFakeShell();
});

const gateway = (id: string, valves: [string, string][]) =>
  new FakeLinkTapGateway(
    id,
    valves.map(([vid, name]) => ({id: vid, name, watering: false})),
  );

describe('reading answers', () => {
  it.each([
    ['{"a":1}', '{"a":1}'],
    ['<html><body>{"gw_id":"G"} trailing</body></html>', '{"gw_id":"G"}'],
    ['<body>no json</body>', '<body>no json</body>'],
    ['plain {x} text', 'plain {x} text'],
  ])('extracts %s', (text, expected) => {
    expect(extractJsonFromMaybeHtml(text)).toBe(expected);
  });
});

describe('readGatewayInfo', () => {
  it('asks once when the first answer lists the valves, and reads the unit', async () => {
    const gw = gateway('GW1', [['D1', ' Galley ']]);
    gw.volUnit = 'Gallon';
    shell.lan.add('192.168.1.50', gw.device);
    expect(await readGatewayInfo('192.168.1.50')).toEqual({
      host: '192.168.1.50',
      gatewayId: 'GW1',
      deviceIds: ['D1'],
      deviceNames: [' Galley '],
      volUnit: 'gal',
    });
    expect(gw.commands).toEqual([{cmd: 16}]);
  });

  it('asks again with the gateway id when the first answer has no list, through an HTML page', async () => {
    const gw = gateway('GW2', [['D7', 'Deck']]);
    gw.listsOnlyWhenAsked = true;
    gw.htmlWrapped = true;
    shell.lan.add('192.168.1.51', gw.device);
    const info = await readGatewayInfo('192.168.1.51');
    expect(info).toMatchObject({gatewayId: 'GW2', deviceIds: ['D7'], volUnit: 'L'});
    expect(gw.commands).toEqual([{cmd: 16}, {cmd: 16, gw_id: 'GW2'}]);
  });

  it('reads nothing where no gateway answers, or where something else answers', async () => {
    shell.lan.add('192.168.1.52', () => ({status: 200, body: '<html>router login</html>'}));
    shell.lan.add('192.168.1.53', () => ({status: 200, body: '{"gw_id":"  "}'}));
    expect(await readGatewayInfo('192.168.1.99')).toBeNull();
    expect(await readGatewayInfo('192.168.1.52')).toBeNull();
    expect(await readGatewayInfo('192.168.1.53')).toBeNull();
  });
});

describe('discovery and choices', () => {
  it('keeps one gateway per id and offers each valve once, with the first gateway', async () => {
    const first = gateway('GW1', [
      ['D1', 'Galley'],
      ['D2', ''],
    ]);
    const other = gateway('GW3', [
      ['D2', 'Dup'],
      ['D3', 'Deck'],
    ]);
    shell.lan.add('192.168.1.50', first.device);
    shell.lan.add('192.168.1.60', first.device);
    shell.lan.add('192.168.1.70', other.device);
    const found = await discoverGateways();
    expect(found.map((g) => [g.host, g.gatewayId])).toEqual([
      ['192.168.1.50', 'GW1'],
      ['192.168.1.70', 'GW3'],
    ]);
    expect(valveChoices(found)).toEqual([
      {id: 'D1', name: 'Galley', gatewayId: 'GW1', host: '192.168.1.50'},
      {id: 'D2', name: 'D2', gatewayId: 'GW1', host: '192.168.1.50'},
      {id: 'D3', name: 'Deck', gatewayId: 'GW3', host: '192.168.1.70'},
    ]);
  });

  it('finds nothing when the search fails', async () => {
    shell.fail('discover_gateway', 'no adapter');
    expect(await discoverGateways()).toEqual([]);
  });
});

describe('sendStop', () => {
  it('posts command 7 and settles when the gateway confirms', async () => {
    const gw = gateway('GW1', [['D1', 'Galley']]);
    gw.valves[0] = {id: 'D1', name: 'Galley', watering: true};
    shell.lan.add('192.168.1.50', gw.device);
    await sendStop('192.168.1.50', 'GW1', 'D1');
    expect(gw.commands).toEqual([{cmd: 7, gw_id: 'GW1', dev_id: 'D1'}]);
    expect(gw.valves[0]?.watering).toBe(false);
  });

  it.each([
    ['a wrong gateway id', 'GWX', 'D1', 'Gateway ID not matched (ret 3)'],
    ['an unknown valve', 'GW1', 'D9', 'End device ID not found (ret 5)'],
  ])('rejects %s with the gateway’s reason', async (_case, gwId, devId, message) => {
    shell.lan.add('192.168.1.50', gateway('GW1', [['D1', 'Galley']]).device);
    await expect(sendStop('192.168.1.50', gwId, devId)).rejects.toThrow(message);
  });

  it('rejects an answer that is not the gateway’s, and no answer at all', async () => {
    shell.lan.add('192.168.1.52', () => ({status: 200, body: '<html>router login</html>'}));
    await expect(sendStop('192.168.1.52', 'GW1', 'D1')).rejects.toThrow(GATEWAY_ANSWER_UNREADABLE);
    await expect(sendStop('192.168.1.99', 'GW1', 'D1')).rejects.toThrow(/^Couldn’t reach 192\.168\.1\.99\.$/);
  });
});
