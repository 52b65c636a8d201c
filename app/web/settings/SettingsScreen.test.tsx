// The Settings screen as a person uses it: the role explanation of the crew form, the crew tab's
// invitations, and the Updates tab. The Vessel tab's cards are tested beside them in vessel/.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it, vi} from 'vitest';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {Reply} from '../testing/fake_cloud/reply';
import {resultLineOf} from '../testing/result_line';
import {cloud, laySettingsCloud, mountSettings, vessels} from '../testing/settings_screen';
import {ROLES} from '../vessel/roles';
import {CANNOT_INVITE_YOURSELF, ENTER_VALID_EMAIL} from '../vessel/texts';
import {CrewTab} from './CrewTab';
import {roleLimitsFor} from './texts';

laySettingsCloud();

describe('the role explanation', () => {
  it.each([
    [
      'control',
      'They won’t be able to transfer the vessel, invite or remove people, add friends, add devices, remove devices, see passwords, change the router’s network, rename the Wi-Fi, change settings.',
    ],
    ['coowner', ''],
  ] as const)('%s', (role, text) => {
    expect(roleLimitsFor(role)).toBe(text);
  });

  it('every role but the co-owner names what it lacks', () => {
    const named = ROLES.filter((role) => roleLimitsFor(role) !== '');
    expect(named).toEqual(['monitor_quiet', 'monitor', 'control', 'admin']);
  });

  it('the crew tab asks a signed-out person to sign in, and shows the form in place until cancelled', async () => {
    const user = userEvent.setup();
    render(
      <CrewTab
        uid={null}
        email={null}
        activeId="v_0"
        localName=""
        cloudDoc={undefined}
        cloudVessels={[]}
        signInForm={<form aria-label="Sign in" />}
      />,
    );
    expect(
      screen.getByText('Sign in to give crew access to this vessel — the people who help you run it.'),
    ).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Log into your account'}));
    expect(screen.getByRole('form', {name: 'Sign in'})).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Cancel'}));
    expect(screen.queryByRole('form', {name: 'Sign in'})).toBeNull();
    expect(screen.getByRole('button', {name: 'Log into your account'})).toBeTruthy();
  });
});

describe('the Updates tab', () => {
  it('marks the tab while a newer version is known and offers it', async () => {
    vessels('Sea Owl');
    const {user} = mountSettings({fetchLatest: async () => '1.0.120'});
    await waitFor(() => expect(screen.getByTitle('Update available')).toBeTruthy());
    await user.click(screen.getByRole('tab', {name: /Updates/}));
    expect(screen.getByText('🎉 New Update Available!')).toBeTruthy();
    expect(screen.getByText('You are currently running v1.0.119 · build 53dace4')).toBeTruthy();
    expect(screen.getByRole('button', {name: '⬇️ Download Update'})).toBeTruthy();
  });

  it('says up to date when the latest version is this one', async () => {
    const {user} = mountSettings({fetchLatest: async () => '1.0.119', tab: 'updates'});
    expect(await screen.findByText('You are up to date!')).toBeTruthy();
    expect(screen.queryByTitle('Update available')).toBeNull();
    await user.click(screen.getByRole('tab', {name: 'Vessel'}));
  });

  it('"Copy diagnostics" copies the bundle of a signed-out person and shows it', async () => {
    const {user} = mountSettings({tab: 'updates'});
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', {value: {writeText}, configurable: true});
    await user.click(screen.getByRole('button', {name: '📋 Copy diagnostics'}));
    expect(await screen.findByText('Copied — paste it into your support ticket.')).toBeTruthy();
    const text = writeText.mock.calls[0]?.[0] as string;
    expect(text.split('\n')[0]).toBe('Saltwhistler — diagnostic bundle');
    expect(text).toContain('signed in: no\nuid: (signed out)');
    expect((screen.getByLabelText('Diagnostic bundle contents') as HTMLTextAreaElement).value).toBe(text);
  });

  it('a refused clipboard gives the red line', async () => {
    const {user} = mountSettings({tab: 'updates'});
    Object.defineProperty(navigator, 'clipboard', {
      value: {writeText: () => Promise.reject(new Error('no'))},
      configurable: true,
    });
    await user.click(screen.getByRole('button', {name: '📋 Copy diagnostics'}));
    const line = await screen.findByText('Could not reach the clipboard. Select the text below and copy it.');
    expect(resultLineOf(line)).toEqual({tone: 'error', role: 'status'});
  });
});

describe('the crew tab', () => {
  it('asks before revoking a member, and revokes only when confirmed', async () => {
    cloud.reset();
    const doc = {
      owner: 'ann',
      allowedUsers: ['ann', 'bob'],
      lt_vessel_name: 'Sea Owl',
      members: {ann: {role: 'coowner', email: 'ann@example.test'}, bob: {role: 'control', email: 'bob@example.test'}},
    };
    cloud.documents.seed('vehicles/v_0', doc, ['ann', 'bob']);
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('lt_is_owner', '1');
    const options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
    const user = userEvent.setup();
    render(
      <CrewTab
        uid="ann"
        email="ann@example.test"
        activeId="v_0"
        localName=""
        cloudDoc={doc}
        cloudVessels={[{id: 'v_0', data: doc}]}
        cloud={options}
      />,
    );
    const removals = () =>
      cloud.calls.filter((call) => call.path.includes('/members/') && !call.path.endsWith('/ensure-owner'));
    await user.click(screen.getByRole('button', {name: 'Revoke'}));
    const asked = screen.getByRole('alertdialog', {name: 'Revoke access'});
    expect(asked.textContent).toContain('Revoke bob@example.test’s access to "Sea Owl"?');
    await user.click(within(asked).getByRole('button', {name: 'Cancel'}));
    expect(removals()).toEqual([]);
    await user.click(screen.getByRole('button', {name: 'Revoke'}));
    await user.click(screen.getByRole('button', {name: 'Revoke access'}));
    expect(await screen.findByText('bob@example.test removed.')).toBeTruthy();
    expect(removals()).toHaveLength(1);
  });

  // Each case first invites carl, so a message to pass on is showing, then tries the address.
  it.each([
    ['an address no mail reaches', '🐙@🐙.test', null, ENTER_VALID_EMAIL, 'field'],
    ['her own address', 'Ann@Example.test', null, CANNOT_INVITE_YOURSELF, 'field'],
    [
      'an invitation the cloud refuses',
      'dora@example.test',
      'No more invitations today.',
      'No more invitations today.',
      'button',
    ],
  ] as const)(
    'says under what it is about why %s was not invited, and drops the last message to pass on',
    async (_, typed, refusal, said, where) => {
      cloud.reset();
      const doc = {owner: 'ann', allowedUsers: ['ann'], lt_vessel_name: 'Sea Owl', members: {ann: {role: 'coowner'}}};
      cloud.documents.seed('vehicles/v_0', doc, ['ann']);
      localStorage.setItem('lt_my_role', 'coowner');
      localStorage.setItem('lt_is_owner', '1');
      const options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
      const user = userEvent.setup();
      render(
        <CrewTab
          uid="ann"
          email="ann@example.test"
          activeId="v_0"
          localName=""
          cloudDoc={doc}
          cloudVessels={[{id: 'v_0', data: doc}]}
          cloud={options}
        />,
      );
      const field = screen.getByLabelText('Crew Member’s Email') as HTMLInputElement;
      await user.type(field, 'carl@example.test');
      await user.click(screen.getByRole('button', {name: 'Create Invite'}));
      await screen.findByText('carl@example.test');
      const invites = () => cloud.calls.filter((call) => call.path === '/api/invites');
      expect(invites()).toHaveLength(1);
      if (refusal) cloud.override('POST /api/invites', () => new Reply(429, {error: refusal}));

      await user.type(field, typed);
      await user.click(screen.getByRole('button', {name: 'Create Invite'}));
      const line = await screen.findByText(new RegExp(said));
      expect(screen.queryByText(/^Send this to/)).toBeNull();
      expect(screen.queryByLabelText('Invitation message')).toBeNull();
      expect(field.value).toBe(typed);
      const follows = (a: Node, b: Node) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
      const create = screen.getByRole('button', {name: 'Create Invite'});
      if (where === 'field') {
        expect(field.getAttribute('aria-invalid')).toBe('true');
        expect(field.getAttribute('aria-describedby')).toBe(line.id);
        expect(follows(field, line) && follows(line, screen.getByLabelText('Privilege Level'))).toBe(true);
        expect(invites()).toHaveLength(1);
        await user.type(field, 'x');
        expect(screen.queryByText(said)).toBeNull();
        expect(field.getAttribute('aria-invalid')).toBeNull();
      } else {
        expect(field.getAttribute('aria-invalid')).toBeNull();
        expect(follows(create, line)).toBe(true);
        expect(invites()).toHaveLength(2);
      }
      expect(screen.queryByText(/\(pending\)$/)?.textContent ?? '').not.toContain(typed.toLowerCase());
    },
  );

  it('invites with a message to pass on, and holds every crew button while a cancel runs', async () => {
    cloud.reset();
    const doc = {
      owner: 'ann',
      allowedUsers: ['ann', 'bob'],
      lt_vessel_name: 'Sea Owl',
      members: {ann: {role: 'coowner', email: 'ann@example.test'}, bob: {role: 'control', email: 'bob@example.test'}},
    };
    cloud.documents.seed('vehicles/v_0', doc, ['ann', 'bob']);
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('lt_is_owner', '1');
    const options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
    const user = userEvent.setup();
    render(
      <CrewTab
        uid="ann"
        email="ann@example.test"
        activeId="v_0"
        localName=""
        cloudDoc={doc}
        cloudVessels={[{id: 'v_0', data: doc}]}
        cloud={options}
      />,
    );
    await user.type(screen.getByLabelText('Crew Member’s Email'), 'carl@example.test');
    await user.selectOptions(screen.getByLabelText('Privilege Level'), 'control');
    await user.click(screen.getByRole('button', {name: 'Create Invite'}));
    expect(await screen.findByText('Invite created — share the message below with your crew member.')).toBeTruthy();
    expect((screen.getByLabelText('Invitation message') as HTMLTextAreaElement).value).toMatch(
      /^You've been invited to "Sea Owl" on Saltwhistler as ".+"\. To accept: 1\) Install Saltwhistler, 2\) Sign in with carl@example\.test, 3\) open Account → Invitations & Shared Boats and accept the pending invitation\.$/,
    );
    const pending = await screen.findByText(/^carl@example\.test — .+ \(pending\)$/);

    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    cloud.override('POST /api/invites/:id/cancel', async () => {
      await held;
      return {ok: true};
    });
    await user.click(within(pending.closest('li') as HTMLElement).getByRole('button', {name: 'Cancel'}));
    await waitFor(() =>
      expect((screen.getByRole('button', {name: 'Revoke'}) as HTMLButtonElement).disabled).toBe(true),
    );
    release();
    await waitFor(() =>
      expect((screen.getByRole('button', {name: 'Revoke'}) as HTMLButtonElement).disabled).toBe(false),
    );
  });
});
