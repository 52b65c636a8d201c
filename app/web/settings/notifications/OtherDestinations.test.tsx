// The destinations for other people, in the Notifications tab: a voice number verified by call,
// and a new e-mail address asked for its consent.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {sentCode} from '../../testing/fake_cloud/routes/account';
import {consentRequests} from '../../testing/fake_cloud/routes/settings';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {NotificationsTab} from '../NotificationsTab';
import {addNotifyEndpoint, parseNotifyEndpoints, serializeNotifyEndpoints} from '../notify_endpoints';
import {readSettingsRecord} from '../settings_record';

const stored = () => parseNotifyEndpoints(localStorage.getItem('sh_notify_endpoints'));

describe('verifying a voice destination by call', () => {
  let cloud: FakeCloud;
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());

  function withVoice() {
    const entry = addNotifyEndpoint([], {
      channel: 'voice',
      address: '+15551234567',
      label: 'Skipper',
      memberUid: 'ann',
    });
    localStorage.setItem('sh_notify_endpoints', serializeNotifyEndpoints(entry.endpoints));
  }

  it('calls with a code and stores the entry verified once the code is confirmed', async () => {
    cloud.reset();
    withVoice();
    localStorage.setItem('lt_vehicles', JSON.stringify({v_1: {id: 'v_1', config: {}}}));
    localStorage.setItem('lt_active_vehicle_id', 'v_1');
    localStorage.setItem('lt_my_role', 'coowner');
    const user = userEvent.setup();
    render(
      <NotificationsTab
        record={readSettingsRecord()}
        setField={() => undefined}
        uid="ann"
        email="ann@example.test"
        account={null}
        activeId="v_1"
        cloud={{workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken}}
      />,
    );
    await user.click(screen.getByRole('button', {name: 'Verify by call'}));
    expect(await screen.findByText(/^Calling .* with your code\.$/)).toBeTruthy();
    const code = sentCode(cloud, 'ann', 'voice') ?? '';
    await user.type(screen.getByLabelText('Skipper verification code'), `${code}{Enter}`);
    expect(await screen.findByText('✓ Verified')).toBeTruthy();
    expect(stored().find((e) => e.channel === 'voice')).toMatchObject({verified: true, memberUid: 'ann'});
  });
});

describe('a new e-mail destination', () => {
  let cloud: FakeCloud;
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());

  function mountWithCloud() {
    cloud.reset();
    cloud.documents.seed('vehicles/v_1', {owner: 'ann', allowedUsers: ['ann']}, ['ann']);
    localStorage.setItem('lt_vehicles', JSON.stringify({v_1: {id: 'v_1', config: {}}}));
    localStorage.setItem('lt_active_vehicle_id', 'v_1');
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('lt_is_owner', '1');
    const user = userEvent.setup();
    render(
      <NotificationsTab
        record={readSettingsRecord()}
        setField={() => undefined}
        uid="ann"
        email="ann@example.test"
        account={null}
        activeId="v_1"
        cloud={{workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken}}
      />,
    );
    return user;
  }

  it('is asked for its consent and says so; the next addition clears the note', async () => {
    const user = mountWithCloud();
    await user.type(screen.getByLabelText('Destination address'), ' Mom@Example.COM {Enter}');
    expect(
      await screen.findByText(
        'Confirmation email sent to mom@example.com — they’ll receive alerts once they click Confirm.',
      ),
    ).toBeTruthy();
    expect(consentRequests(cloud)).toEqual([{vid: 'v_1', address: 'mom@example.com'}]);
    expect(stored().find((e) => e.channel === 'email')).toMatchObject({id: 'email:mom@example.com'});
    await user.selectOptions(screen.getByLabelText('Destination type'), 'sms');
    await user.type(screen.getByLabelText('Destination address'), '+15551234567{Enter}');
    expect(screen.queryByText(/^Confirmation email sent/)).toBeNull();
  });

  it('stays on the list when the confirmation cannot be sent', async () => {
    const user = mountWithCloud();
    cloud.failNext('POST /api/notify/request-consent', {status: 502, body: {error: 'mail relay down'}});
    await user.type(screen.getByLabelText('Destination address'), 'dad@example.com{Enter}');
    expect(await screen.findByText('Added, but couldn’t send the confirmation: mail relay down')).toBeTruthy();
    expect(stored().some((e) => e.id === 'email:dad@example.com')).toBe(true);
  });
});
