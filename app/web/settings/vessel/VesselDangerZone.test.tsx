// The vessel's danger zone: deleting a vessel (never the only one, only once ticked, and nothing
// deleted when the cloud refuses), and the shared demo boat, which is only taken off the list.

import {fireEvent, screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {onWindowEvent} from '../../base/events';
import {cloud, laySettingsCloud, mountSettings, mountVesselTab, vessels} from '../../testing/settings_screen';
import {OWNER_CANNOT_LEAVE} from '../../vessel/texts';
import {DEMO_VEHICLE_ID} from '../../vessel/vessel_keys';

laySettingsCloud();

const stored = () => Object.keys(JSON.parse(localStorage.getItem('lt_vehicles') ?? '{}'));

describe('deleting a vessel', () => {
  it('with one vessel, "Delete this Vessel" is disabled and says why', () => {
    vessels('Sea Owl');
    mountSettings();
    expect((screen.getByRole('button', {name: 'Delete this Vessel'}) as HTMLButtonElement).disabled).toBe(true);
    const note = screen.getByText(
      (_, element) => element?.tagName === 'P' && element.textContent?.startsWith('You cannot delete') === true,
    );
    expect(note.textContent).toBe(
      'You cannot delete your only vessel. To remove everything, delete your account on the Account Profile screen (in the vessel menu at the top).',
    );
    const asked: string[] = [];
    const stop = onWindowEvent('navigate_view', (word) => asked.push(word));
    fireEvent.click(within(note).getByRole('button', {name: 'Account Profile'}));
    expect(asked).toEqual(['account']);
    stop();
  });

  it('with one vessel someone else owns, says it is theirs to delete and hers to leave', () => {
    vessels('Tern');
    localStorage.setItem('lt_my_role', 'control');
    mountVesselTab({cloudDoc: {owner: 'bob', allowedUsers: ['bob', 'ann'], members: {ann: {role: 'control'}}}});
    expect(
      screen.getByText(
        'This vessel is shared with you, so it is not yours to delete. To stop seeing it, leave it under Account → Invitations & Shared Boats.',
      ),
    ).toBeTruthy();
    expect(screen.queryByText(/You cannot delete your only vessel/)).toBeNull();
  });

  it('"Delete Permanently" waits for the tick', async () => {
    vessels('Sea Owl', 'Tern');
    const {user} = mountSettings();
    await user.click(screen.getByRole('button', {name: 'Delete this Vessel'}));
    const dialog = screen.getByRole('dialog', {name: 'Delete Vessel'});
    const confirm = within(dialog).getByRole('button', {name: 'Delete Permanently'}) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    await user.click(within(dialog).getByRole('checkbox'));
    expect(confirm.disabled).toBe(false);
  });

  it('a deletion refused for the owner of a shared vessel keeps it and says why', async () => {
    cloud.reset();
    vessels('Sea Owl', 'Tern');
    const doc = {owner: 'ann', allowedUsers: ['ann', 'bob'], members: {bob: {role: 'control'}}};
    cloud.documents.seed('vehicles/v_0', doc, ['ann', 'bob']);
    const user = mountVesselTab({cloudDoc: doc});
    await user.click(screen.getByRole('button', {name: 'Delete this Vessel'}));
    const dialog = screen.getByRole('dialog', {name: 'Delete Vessel'});
    const confirm = within(dialog).getByRole('button', {name: 'Delete Permanently'}) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    await user.click(within(dialog).getByRole('checkbox'));
    await user.click(confirm);
    expect(
      await within(dialog).findByText(
        `Nothing was deleted — this vessel and its data are still here. ${OWNER_CANNOT_LEAVE}`,
      ),
    ).toBeTruthy();
    expect(Object.keys(JSON.parse(localStorage.getItem('lt_vehicles') ?? '{}'))).toEqual(['v_0', 'v_1']);
  });

  it('a vessel only ann holds goes from the cloud and this device, and the dialog with it', async () => {
    vessels('Sea Owl', 'Tern');
    const doc = {owner: 'ann', allowedUsers: ['ann'], members: {}};
    cloud.documents.seed('vehicles/v_0', doc, ['ann']);
    const user = mountVesselTab({cloudDoc: doc});
    await user.click(screen.getByRole('button', {name: 'Delete this Vessel'}));
    const dialog = screen.getByRole('dialog', {name: 'Delete Vessel'});
    expect(within(dialog).getByText('Sea Owl').tagName).toBe('STRONG');
    await user.click(within(dialog).getByRole('checkbox'));
    await user.click(within(dialog).getByRole('button', {name: 'Delete Permanently'}));
    await waitFor(() => expect(stored()).toEqual(['v_1']));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(cloud.documents.peek('ann', 'vehicles/v_0')).toBeNull();
  });
});

describe('the demo boat', () => {
  it('is taken off the list once asked, and forgotten on the account', async () => {
    vessels('Sea Owl');
    const map = JSON.parse(localStorage.getItem('lt_vehicles') ?? '{}');
    map[DEMO_VEHICLE_ID] = {id: DEMO_VEHICLE_ID, config: {lt_vessel_name: 'Demo Vehicle'}};
    localStorage.setItem('lt_vehicles', JSON.stringify(map));
    const user = mountVesselTab({activeId: DEMO_VEHICLE_ID, vehicles: map});
    expect(screen.queryByRole('button', {name: 'Delete this Vessel'})).toBeNull();
    await user.click(screen.getByRole('button', {name: 'Remove demo boat'}));
    const asking = screen.getByRole('alertdialog', {name: 'Remove demo boat'});
    await user.click(within(asking).getByRole('button', {name: 'Cancel'}));
    expect(stored()).toContain(DEMO_VEHICLE_ID);
    await user.click(screen.getByRole('button', {name: 'Remove demo boat'}));
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', {name: 'OK'}));
    expect(stored()).toEqual(['v_0']);
    await waitFor(() =>
      expect(cloud.calls.filter((c) => c.method === 'PATCH' && c.path === '/api/me').map((c) => c.body)).toEqual([
        {showDemoVessel: false},
      ]),
    );
  });
});
