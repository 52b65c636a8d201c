// Which vessel the app opens with: the choice as the account holds it, each change saved to the
// account, a refusal's line, and the demo account, which changes nothing.

import {screen, waitFor} from '@testing-library/react';
import type userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {config} from '../../base/config';
import {readAccountDocument} from '../../cloud/account_document';
import {resultLineOf} from '../../testing/result_line';
import {cloud, laySettingsCloud, mountVesselTab, vessels} from '../../testing/settings_screen';

laySettingsCloud();

const patches = () => cloud.calls.filter((c) => c.method === 'PATCH' && c.path === '/api/me').map((c) => c.body);
const account = (fields: Record<string, unknown>) => readAccountDocument(fields);

describe('when the app opens', () => {
  it.each([
    ['no choice yet', {}, 'last', null, 'Opens whichever vessel you used last on this device.'],
    [
      'a vessel of this device',
      {startupMode: 'default', activeVehicleId: 'v_1'},
      'default',
      'v_1',
      'Opens this vessel every time you log in.',
    ],
    [
      'a vessel this device does not have',
      {startupMode: 'default', activeVehicleId: 'v_gone'},
      'default',
      '',
      'No vessel chosen yet — pick one, or the app opens whichever you used last.',
    ],
  ])('with %s, shows the choice and what it does', (_, fields, mode, vessel, sentence) => {
    vessels('Sea Owl', 'Tern');
    mountVesselTab({account: account(fields)});
    expect((screen.getByLabelText('When the app opens') as HTMLSelectElement).value).toBe(mode);
    const chosen = screen.queryByLabelText('Vessel to open') as HTMLSelectElement | null;
    expect(chosen?.value ?? null).toBe(vessel);
    expect(screen.getByText(sentence)).toBeTruthy();
  });

  type User = ReturnType<typeof userEvent.setup>;
  it.each([
    [
      '"A specific vessel" while the stored one is not on this device saves the first vessel',
      {startupMode: 'last', activeVehicleId: 'v_gone'},
      (user: User) => user.selectOptions(screen.getByLabelText('When the app opens'), 'default'),
      {startupMode: 'default', activeVehicleId: 'v_0'},
    ],
    [
      'a vessel picked is saved with the choice',
      {startupMode: 'default', activeVehicleId: 'v_0'},
      (user: User) => user.selectOptions(screen.getByLabelText('Vessel to open'), 'v_1'),
      {startupMode: 'default', activeVehicleId: 'v_1'},
    ],
    [
      '"Last used vessel" is saved alone',
      {startupMode: 'default', activeVehicleId: 'v_0'},
      (user: User) => user.selectOptions(screen.getByLabelText('When the app opens'), 'last'),
      {startupMode: 'last'},
    ],
  ])('%s', async (_, fields, choose, saved) => {
    vessels('Sea Owl', 'Tern');
    const user = mountVesselTab({account: account(fields)});
    await choose(user);
    await waitFor(() => expect(patches()).toHaveLength(1));
    expect(patches()[0]).toMatchObject(saved);
  });

  it('a refused save says why in the error tone', async () => {
    vessels('Sea Owl', 'Tern');
    cloud.failNext('PATCH /api/me', {status: 500, body: {code: 'internal', error: 'The account store is down.'}});
    const user = mountVesselTab();
    await user.selectOptions(screen.getByLabelText('When the app opens'), 'default');
    const line = await screen.findByText('The account store is down.');
    expect(resultLineOf(line)).toEqual({tone: 'error', role: null});
    expect(screen.queryByText('Saving…')).toBeNull();
  });

  it('the demo account may not change it', () => {
    vessels('Sea Owl');
    mountVesselTab({email: config.signIn.demoEmail, account: account({startupMode: 'default'})});
    expect((screen.getByLabelText('When the app opens') as HTMLSelectElement).disabled).toBe(true);
    expect((screen.getByLabelText('Vessel to open') as HTMLSelectElement).disabled).toBe(true);
  });

  it('with no vessel there is nothing to choose', () => {
    localStorage.removeItem('lt_vehicles');
    mountVesselTab({vehicles: {}});
    expect(screen.queryByLabelText('When the app opens')).toBeNull();
  });
});
