// The notification settings' cloud sync choice: local only, and the choice between two versions.

import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {addNotifyEndpoint, parseNotifyEndpoints, serializeNotifyEndpoints} from '../notify_endpoints';
import {CloudSyncChoice} from './CloudSyncChoice';

const stored = () => parseNotifyEndpoints(localStorage.getItem('sh_notify_endpoints'));

describe('the notification cloud sync choice', () => {
  const pending = () => JSON.parse(localStorage.getItem('lt_notif_push_pending') ?? '[]');

  function localOnlyWithCloudChanges() {
    localStorage.setItem(
      'lt_vehicles',
      JSON.stringify({
        v_1: {id: 'v_1', config: {}},
        v_2: {id: 'v_2', config: {}},
        'demo-vehicle': {id: 'demo-vehicle', config: {}},
      }),
    );
    localStorage.setItem('lt_active_vehicle_id', 'v_1');
    localStorage.setItem('lt_vessel_name', 'Sea Breeze');
    localStorage.setItem('lt_notif_sync', 'false');
    localStorage.setItem('sh_offline_hub_mins', '30');
    const cloudList = addNotifyEndpoint([], {channel: 'sms', address: '+15551234567', label: 'Mom'}).endpoints;
    localStorage.setItem(
      'lt_notif_shadow',
      JSON.stringify({v_1: {sh_offline_hub_mins: '120', sh_notify_endpoints: serializeNotifyEndpoints(cloudList)}}),
    );
    const user = userEvent.setup();
    render(<CloudSyncChoice vesselName="Sea Breeze" activeId="v_1" />);
    return user;
  }

  it('while local only names the vessel, and asks which version to keep when the cloud changed meanwhile', async () => {
    const user = localOnlyWithCloudChanges();
    expect(screen.getByText('Local only — these settings apply to Sea Breeze on this device alone.')).toBeTruthy();
    await user.click(screen.getByRole('radio', {name: /^Sync with the cloud/}));
    const dialog = screen.getByRole('dialog', {name: 'Two versions to choose from'});
    expect(within(dialog).getByText('0 notification destinations')).toBeTruthy();
    expect(within(dialog).getByText('1 notification destination')).toBeTruthy();
    expect(within(dialog).getByText('Hub offline after 30 min')).toBeTruthy();
    expect(within(dialog).getByText('Hub offline after 120 min')).toBeTruthy();
    await user.click(within(dialog).getByRole('button', {name: 'Stay local only'}));
    expect(localStorage.getItem('lt_notif_sync')).toBe('false');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('taking the cloud version restores it and pushes nothing of this device', async () => {
    const user = localOnlyWithCloudChanges();
    await user.click(screen.getByRole('radio', {name: /^Sync with the cloud/}));
    await user.click(screen.getByRole('button', {name: 'Use the cloud version'}));
    expect(localStorage.getItem('lt_notif_sync')).toBe('true');
    expect(localStorage.getItem('sh_offline_hub_mins')).toBe('120');
    expect(stored().map((e) => e.label)).toEqual(['Mom']);
    expect(pending()).toEqual([]);
    expect(localStorage.getItem('lt_notif_shadow')).toBeNull();
  });

  it("keeping this device's marks every vessel but the demo for a push", async () => {
    const user = localOnlyWithCloudChanges();
    await user.click(screen.getByRole('radio', {name: /^Sync with the cloud/}));
    await user.click(screen.getByRole('button', {name: "Keep this device's, overwrite the cloud"}));
    expect(localStorage.getItem('lt_notif_sync')).toBe('true');
    expect(localStorage.getItem('sh_offline_hub_mins')).toBe('30');
    expect(pending().sort()).toEqual(['v_1', 'v_2']);
    expect(localStorage.getItem('lt_notif_shadow')).toBeNull();
  });

  it('going local only again clears the waiting pushes', async () => {
    const user = localOnlyWithCloudChanges();
    await user.click(screen.getByRole('radio', {name: /^Sync with the cloud/}));
    await user.click(screen.getByRole('button', {name: "Keep this device's, overwrite the cloud"}));
    await user.click(screen.getByRole('radio', {name: /^Local only/}));
    expect(localStorage.getItem('lt_notif_sync')).toBe('false');
    expect(pending()).toEqual([]);
  });
});
