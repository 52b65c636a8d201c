// The add-position-source wizard with the hub's NMEA search: the 12-second sentence, the one feed
// with a fix filled in, the hand-over and the hub's completion text; and a hand-over that fails.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterEach, beforeEach, describe, expect, it} from 'vitest';
import {type HubGpsBody, provideHubDoor} from '../../routers/hub_door';
import {provideRouterVessel} from '../../routers/vessel_access';
import {installFakeShell} from '../../testing/fake_shell';
import {memoryVessel, type TestVessel} from '../../testing/routers/router_cloud';
import {AddGpsSourceWizard} from './AddGpsSourceWizard';
import {GPS_WIZARD_TEXTS} from './texts';

let vessel: TestVessel;
let undo: (() => void)[];
let configured: HubGpsBody[];
let release: () => void;

beforeEach(() => {
  installFakeShell();
  vessel = memoryVessel('v_boat00001');
  configured = [];
  const heard = new Promise<void>((resolve) => {
    release = resolve;
  });
  undo = [
    provideRouterVessel(vessel),
    provideHubDoor({
      hubDiscoversGps: async () => true,
      hubGpsDiscover: async () => {
        await heard;
        return [
          {protocol: 'UDP', host: '192.168.8.20', port: 10110, sentences: ['GGA', 'RMC'], fix: {lat: 50.1, lon: -1.2}},
          {protocol: 'TCP', host: '192.168.8.30', port: 2000, sentences: ['VDM'], fix: null},
        ];
      },
      hubGpsConfigure: async (body) => {
        configured.push(body);
        return {gps: {host: body.host, port: body.port, username: ''}};
      },
    }),
  ];
});
afterEach(() => {
  for (const step of undo) step();
});

describe('the add-position-source wizard', () => {
  it('fills in the feed the hub heard with a fix, and hands it to the hub', async () => {
    const user = userEvent.setup();
    render(<AddGpsSourceWizard onClose={() => {}} />);
    await user.click(screen.getByRole('button', {name: 'NMEA 0183 over TCP/UDP'}));
    await user.click(await screen.findByRole('button', {name: GPS_WIZARD_TEXTS.find}));
    expect(screen.getByRole('status').textContent).toBe(
      'The hub is listening for NMEA on the network — about 12 seconds.',
    );
    release();
    await screen.findByRole('button', {name: 'TCP 192.168.8.30:2000 · VDM · no fix yet'});
    expect((screen.getByLabelText('Source address') as HTMLInputElement).value).toBe('192.168.8.20');
    expect((screen.getByLabelText('Port') as HTMLInputElement).value).toBe('10110');
    expect((screen.getByLabelText('Protocol') as HTMLSelectElement).value).toBe('udp');
    await user.click(screen.getByRole('button', {name: 'Add Source'}));
    expect(await screen.findByText(GPS_WIZARD_TEXTS.completionHub)).toBeTruthy();
    expect(configured).toEqual([
      {
        kind: 'nmea',
        host: '192.168.8.20',
        port: 10110,
        protocol: 'udp',
        devId: expect.stringMatching(/^ovi_gps_/),
        enabled: true,
      },
    ]);
    expect(vessel.list).toMatchObject([
      {
        type: 'gps_source',
        role: 'GPS',
        name: 'NMEA 0183 over TCP/UDP',
        gpsSource: 'nmea',
        gpsViaHub: true,
        gpsPollSec: 120,
      },
    ]);
  });

  it('polls the source here when the hub does not take it, and says why', async () => {
    undo.push(
      provideHubDoor({
        hubDiscoversGps: async () => false,
        hubGpsConfigure: async () => {
          throw new Error('No hub is connected for this vessel right now.');
        },
      }),
    );
    const user = userEvent.setup();
    render(<AddGpsSourceWizard onClose={() => {}} />);
    await user.click(screen.getByRole('button', {name: 'NMEA 0183 over TCP/UDP'}));
    expect(screen.queryByRole('button', {name: GPS_WIZARD_TEXTS.find})).toBeNull();
    await user.type(screen.getByLabelText('Source address'), '192.168.8.20');
    await user.click(screen.getByRole('button', {name: 'Add Source'}));
    expect(await screen.findByText(GPS_WIZARD_TEXTS.completionApp)).toBeTruthy();
    expect(
      screen.getByText(GPS_WIZARD_TEXTS.handOverFailed('No hub is connected for this vessel right now.')),
    ).toBeTruthy();
    expect(vessel.list[0]?.gpsViaHub).toBeUndefined();
  });
});
