// A rename on a slow cloud, with the vessel sync running over the fake cloud: the nickname card says
// the new name is being saved there while the push waits for an answer, and that it was once it
// went through.

import {act, render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {routes} from '../../testing/fake_cloud/routes/vessels';
import {cloud, configCalls, knownHere, layVesselSync, mount, seedVessel} from '../../testing/vessel_sync';
import {PUSH_DELAY_MS} from '../../vessel/sync';
import {readSettingsRecord, type SettingsFieldSetter, writeSettingsRecord} from '../settings_record';
import {NAME_SAVED, NAME_SAVING} from '../texts';
import {VesselNickname} from './VesselNickname';

layVesselSync();

const setField: SettingsFieldSetter = (field, value) => {
  const before = readSettingsRecord();
  writeSettingsRecord({...before, [field]: value}, before);
};

describe('a rename on a slow cloud', () => {
  it('says the name is being saved to the cloud until the push goes through, then that it was', async () => {
    seedVessel();
    knownHere({}, {});
    const {advance} = mount();
    let release: () => void = () => undefined;
    const answered = new Promise<void>((resolve) => {
      release = resolve;
    });
    // The cloud takes the change, but answers only when the test lets it.
    const real = routes.find((route) => route.path === '/api/vehicles/:vid/config')?.handle;
    if (!real) throw new Error('The fake cloud has no config route.');
    const held = new Promise<void>((resolve) => {
      cloud.override('POST /api/vehicles/:vid/config', async (request, fake) => {
        resolve();
        await answered;
        return real(request, fake);
      });
    });
    const user = userEvent.setup();
    render(<VesselNickname record={readSettingsRecord()} setField={setField} />);
    expect(screen.queryByText(NAME_SAVING)).toBeNull();
    await user.click(screen.getByRole('button', {name: 'Edit'}));
    await user.type(screen.getByLabelText('Vessel Nickname'), ' II');
    await user.click(screen.getByRole('button', {name: 'Save'}));
    expect(screen.getByRole('status').textContent).toBe(NAME_SAVING);
    advance(PUSH_DELAY_MS);
    await held;
    expect(screen.getByRole('status').textContent).toBe(NAME_SAVING);
    await act(async () => release());
    expect((await screen.findByText(NAME_SAVED)).getAttribute('role')).toBe('status');
    expect(configCalls().length).toBeGreaterThan(0);
  });
});
