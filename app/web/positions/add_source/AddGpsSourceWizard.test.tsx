// The add-position-source wizard with the hub's NMEA search: the 12-second sentence, the one feed
// with a fix filled in, the hand-over and the hub's completion text; a hand-over that fails; and a
// port there is no such thing as, refused beside its field.

import {fireEvent, render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterEach, beforeEach, describe, expect, it} from 'vitest';
import {type HubGpsBody, provideHubDoor} from '../../routers/hub_door';
import {provideRouterVessel} from '../../routers/vessel_access';
import {type FakeShell, installFakeShell} from '../../testing/fake_shell';
import {memoryVessel, type TestVessel} from '../../testing/routers/router_cloud';
import {AddGpsSourceWizard} from './AddGpsSourceWizard';
import {GPS_WIZARD_TEXTS} from './texts';

let vessel: TestVessel;
let shell: FakeShell;
let undo: (() => void)[];
let configured: HubGpsBody[];
let release: () => void;

beforeEach(() => {
  shell = installFakeShell();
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

  it.each([
    ['-1', '-1 is out of range — enter a whole number from 1 to 65535, or leave it blank.'],
    ['99999', '99999 is out of range — enter a whole number from 1 to 65535, or leave it blank.'],
    ['0', '0 is out of range — enter a whole number from 1 to 65535, or leave it blank.'],
    ['80.5', '80.5 isn’t a whole number — enter a whole number from 1 to 65535, or leave it blank.'],
  ])('refuses the port %s beside its field, keeps it, and neither tests nor adds it', async (typed, problem) => {
    const user = userEvent.setup();
    render(<AddGpsSourceWizard onClose={() => {}} />);
    await user.click(screen.getByRole('button', {name: 'NMEA 0183 over TCP/UDP'}));
    await user.type(screen.getByLabelText('Source address'), '192.168.8.20');
    const port = screen.getByLabelText('Port') as HTMLInputElement;
    fireEvent.change(port, {target: {value: typed}});
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe(problem);
    expect(port.getAttribute('aria-describedby')).toBe(alert.id);
    expect(port.getAttribute('aria-invalid')).toBe('true');
    expect(port.value).toBe(typed);
    expect(screen.getByRole('button', {name: GPS_WIZARD_TEXTS.test})).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', {name: 'Add Source'})).toHaveProperty('disabled', true);
    // A port that is one goes through: the test reads that port and nothing else.
    fireEvent.change(port, {target: {value: '2000'}});
    expect(screen.queryByRole('alert')).toBeNull();
    shell.lan.addNmea('192.168.8.20:2000', {
      text: '$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n',
    });
    await user.click(screen.getByRole('button', {name: GPS_WIZARD_TEXTS.test}));
    await screen.findByText(/^✓ Fix acquired/);
    expect(shell.calls.filter((c) => c.command === 'read_nmea').map((c) => c.args.port)).toEqual([2000]);
    expect(configured).toEqual([]);
    expect(vessel.list).toEqual([]);
  });
});
