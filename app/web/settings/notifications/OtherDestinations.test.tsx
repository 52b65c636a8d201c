// The destinations for other people, in the Notifications tab: adding one by SMS or voice call, a
// voice number verified by call, and a new e-mail address asked for its consent.

import {screen, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {sentCode} from '../../testing/fake_cloud/routes/account';
import {consentRequests} from '../../testing/fake_cloud/routes/settings';
import {mountOtherDestinations, storedEndpoints as stored, vesselAs} from '../../testing/notifications_tab';
import {annCloud, cloud, laySettingsCloud} from '../../testing/settings_screen';
import {addNotifyEndpoint, serializeNotifyEndpoints} from '../notify_endpoints';

laySettingsCloud();

describe('adding another person', () => {
  it('adds another person by SMS, and refuses the same number twice', async () => {
    vesselAs('coowner');
    const user = mountOtherDestinations();
    await user.selectOptions(screen.getByLabelText('Destination type'), 'sms');
    await user.type(screen.getByLabelText('Destination address'), '+1 (555) 123-4567');
    await user.type(screen.getByLabelText('Name (optional)'), 'Mom{Enter}');
    expect(stored().find((e) => e.channel === 'sms')).toMatchObject({id: 'sms:+15551234567', label: 'Mom'});
    const list = screen.getByText('Mom').closest('li') as HTMLElement;
    expect(within(list).getByText('Unverified')).toBeTruthy();
    await user.type(screen.getByLabelText('Destination address'), '+15551234567{Enter}');
    expect(screen.getByText('That destination is already on the list.')).toBeTruthy();
  });

  it('adds one voice call with its delay and the member, then offers no second', async () => {
    vesselAs('coowner');
    const user = mountOtherDestinations();
    await user.selectOptions(screen.getByLabelText('Destination type'), 'voice');
    await user.type(screen.getByLabelText('Destination address'), '(555) 123-4567');
    await user.selectOptions(screen.getByLabelText('Call after'), '5');
    await user.click(screen.getByRole('button', {name: 'Add'}));
    expect(stored().find((e) => e.channel === 'voice')).toMatchObject({
      id: 'voice:5551234567',
      callDelayMin: 5,
      memberUid: 'me',
    });
    expect(screen.getByText('This boat already has a voice call destination.')).toBeTruthy();
    expect((screen.getByRole('button', {name: 'Add'}) as HTMLButtonElement).disabled).toBe(true);
    // The entry's own delay stays changeable.
    const entry = screen.getByText('5551234567').closest('li') as HTMLElement;
    await user.selectOptions(within(entry).getByLabelText('Call after'), '30');
    expect(stored().find((e) => e.channel === 'voice')?.callDelayMin).toBe(30);
  });
});

describe('verifying a voice destination by call', () => {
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
    withVoice();
    vesselAs('coowner');
    const user = mountOtherDestinations({uid: 'ann', cloud: annCloud()});
    await user.click(screen.getByRole('button', {name: 'Verify by call'}));
    expect(await screen.findByText(/^Calling .* with your code\.$/)).toBeTruthy();
    const code = sentCode(cloud, 'ann', 'voice') ?? '';
    await user.type(screen.getByLabelText('Skipper verification code'), `${code}{Enter}`);
    expect(await screen.findByText('✓ Verified')).toBeTruthy();
    expect(stored().find((e) => e.channel === 'voice')).toMatchObject({verified: true, memberUid: 'ann'});
  });
});

describe('a new e-mail destination', () => {
  function mountWithCloud() {
    cloud.documents.seed('vehicles/v_1', {owner: 'ann', allowedUsers: ['ann']}, ['ann']);
    vesselAs('coowner');
    localStorage.setItem('lt_is_owner', '1');
    return mountOtherDestinations({uid: 'ann', cloud: annCloud()});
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
