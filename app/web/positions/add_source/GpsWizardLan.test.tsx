// The add-position-source wizard on the LAN test bed: testing an NMEA feed, the live update mode,
// a GL.iNet whose modem GPS is off switched on from the test's failure, and a Cradlepoint source
// converted into a router the hub manages, its record becoming the router's GPS source.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterEach, beforeEach, describe, expect, it} from 'vitest';

import {LAN_FAILURE_TEXTS} from '../../platform/fetch_errors';
import {provideHubDoor} from '../../routers/hub_door';
import {provideRouterVessel} from '../../routers/vessel_access';
import {FakeHub} from '../../testing/fake_hub';
import {installFakeShell} from '../../testing/fake_shell';
import {wireHubClientDoor} from '../../testing/hub_client_door';
import {FakeGlinet} from '../../testing/routers/fake_glinet';
import {memoryVessel, type TestVessel} from '../../testing/routers/router_cloud';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from '../../testing/routers/shadows';
import {addDevice, getDevices} from '../../vessel/vehicle_manager';
import {ConvertToManagedRouter} from '../ConvertToManagedRouter';
import {AddGpsSourceWizard} from './AddGpsSourceWizard';
import {GPS_WIZARD_TEXTS as T} from './texts';

const GGA = '$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n';
let shell: ReturnType<typeof installFakeShell>;
let vessel: TestVessel;
let undo: (() => void)[];

beforeEach(() => {
  shell = installFakeShell();
  vessel = memoryVessel('v_boat00001');
  undo = [provideRouterVessel(vessel)];
});
afterEach(() => {
  for (const step of undo.reverse()) step();
});

describe('testing a source and its update mode', () => {
  beforeEach(() => {
    undo.push(
      provideHubDoor({
        hubGpsConfigure: async () => {
          throw new Error('No hub is connected for this vessel right now.');
        },
      }),
    );
  });

  it('tests an NMEA feed, and adds it live with the stationary interval', async () => {
    shell.lan.addNmea('192.168.8.20:10110', {text: GGA});
    const user = userEvent.setup();
    render(<AddGpsSourceWizard onClose={() => {}} />);
    await user.click(screen.getByRole('button', {name: 'NMEA 0183 over TCP/UDP'}));
    await user.type(screen.getByLabelText('Source address'), '192.168.8.20');
    await user.click(screen.getByRole('button', {name: T.test}));
    await screen.findByText('✓ Fix acquired: 48.1173° N, 11.5167° E (±5 m)');
    expect(screen.getByLabelText(T.intervalPoll)).toBeTruthy();
    await user.selectOptions(screen.getByLabelText(T.modeLabel), 'listen');
    await user.selectOptions(screen.getByLabelText(T.intervalListen), '300');
    await user.click(screen.getByRole('button', {name: 'Add Source'}));
    await screen.findByText(T.completionApp);
    expect(vessel.list).toMatchObject([{gpsSource: 'nmea', gpsMode: 'listen', gpsPollSec: 300}]);
  });

  it.each([
    ['192.168.8.99', 'Could not connect to 192.168.8.99:10110: Connection refused'],
    // The reader looked the name up as "xn--ho8h"; the person typed an octopus.
    ['🐙', LAN_FAILURE_TEXTS.unknownName('🐙')],
  ])('shows the failure of a test of %s', async (address, said) => {
    const user = userEvent.setup();
    render(<AddGpsSourceWizard onClose={() => {}} />);
    await user.click(screen.getByRole('button', {name: 'NMEA 0183 over TCP/UDP'}));
    await user.type(screen.getByLabelText('Source address'), address);
    await user.click(screen.getByRole('button', {name: T.test}));
    await screen.findByText(said);
    expect(screen.queryByRole('button', {name: T.enableGps})).toBeNull();
  });

  it('switches on a GL.iNet modem’s GPS from the test, and tests again', async () => {
    const router = new FakeGlinet({shadow: ADMIN_SHADOW});
    router.at.set('AT+QGPSLOC=2', '+CME ERROR: 505');
    router.at.set('AT+QGPSCFG="autogps",1', 'OK');
    router.at.set('AT+QGPS=1', 'OK');
    shell.lan.add('192.168.8.1', (request) => {
      if (request.body.includes('AT+QGPS=1')) {
        router.at.set(
          'AT+QGPSLOC=2',
          '+QGPSLOC: 123519.0,48.11730,11.51667,0.9,545.4,3,0.0,0.0,0.0,230394,08\r\n\r\nOK',
        );
      }
      return router.device(request);
    });
    const user = userEvent.setup();
    render(<AddGpsSourceWizard kind="glinet" onClose={() => {}} />);
    expect(screen.getByText(T.glinetNote)).toBeTruthy();
    await user.type(screen.getByLabelText('Router address'), '192.168.8.1');
    await user.type(screen.getByLabelText('Password'), ADMIN_PASSWORD);
    await user.click(screen.getByRole('button', {name: T.test}));
    await user.click(await screen.findByRole('button', {name: T.enableGps}));
    await screen.findByText(/^✓ Fix acquired: 48\.1173° N, 11\.5167° E/);
    expect(screen.queryByRole('button', {name: T.enableGps})).toBeNull();
  });
});

describe('converting a Cradlepoint source to a managed router', () => {
  it('hands the router to the hub with the source linked as its GPS', async () => {
    const VID = 'v_boat00001';
    localStorage.setItem('lt_active_vehicle_id', VID);
    localStorage.setItem(`lt_hub_key_${VID}`, 'k-ann');
    const hub = new FakeHub({vid: VID, token: 'dtok'});
    hub.keys.set('k-ann', 'owner');
    hub.reachable.set('192.168.0.1', {
      probe: {model: 'IBR900', firmware: '7.2', mac: '00:30:44:00:00:02'},
      gpsSupported: 'yes',
    });
    shell.lan.add('127.0.0.1:8722', hub.device);
    undo.push(wireHubClientDoor());
    addDevice({id: 'hub_fake0001', hubRole: true, name: 'Hub'});
    const source = {
      id: 'ovi_gps_cradle001',
      type: 'gps_source',
      gpsSource: 'cradlepoint',
      gpsHost: '192.168.0.1',
      gpsPort: 443,
    };
    addDevice(source);
    localStorage.setItem('gps_cred_ovi_gps_cradle001', JSON.stringify({username: 'admin', password: 'cp'}));
    const user = userEvent.setup();
    render(<ConvertToManagedRouter source={source} vesselName="Tern" />);
    await user.click(screen.getByRole('button', {name: 'Convert to a managed router'}));
    await user.click(await screen.findByRole('button', {name: 'Quick set-up'}));
    expect((screen.getByLabelText('Router address') as HTMLInputElement).value).toBe('192.168.0.1');
    await user.type(screen.getByLabelText('Admin password'), 'cp-admin-1');
    await user.click(screen.getByRole('button', {name: 'Next'}));
    await user.click(await screen.findByRole('button', {name: 'Add Router'}));
    await screen.findByText('Router Added!');
    const router = hub.routers[0];
    expect(router).toMatchObject({vendor: 'cradlepoint', host: '192.168.0.1', gpsDevId: 'ovi_gps_cradle001'});
    expect(getDevices().find((d) => d.id === 'ovi_gps_cradle001')).toMatchObject({
      gpsViaHub: true,
      gpsRouterId: router?.id,
      gpsHost: '192.168.0.1',
    });
    expect(getDevices().filter((d) => d.type === 'gps_source')).toHaveLength(1);
    expect(localStorage.getItem('gps_cred_ovi_gps_cradle001')).toBeNull();
  });
});
