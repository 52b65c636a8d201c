// The integration card against the fake cloud's token endpoint: create, Show/Hide/Copy, rotate
// with a scope change, revoke, an unknown scope, and the webhook form's public-https rule.

import {render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {useState} from 'react';
import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {integrationToken} from '../testing/fake_cloud/routes/settings';
import {FakeCloud} from '../testing/fake_cloud/server';
import {IntegrationsPanel, NEEDS_PUBLIC_HTTPS} from './IntegrationsPanel';
import {readIntegrationToken, SESSION_EXPIRED, SIGN_IN_FOR_INTEGRATION} from './integration_token';
import type {NotifyEndpoint} from './notify_endpoints';

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

const VID = 'v_sea0owl01';
const options = (name: keyof typeof ACCOUNTS = 'ann') => ({
  workerBase: cloud.origin,
  getIdToken: async () => ACCOUNTS[name].idToken,
});

beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, {
    allowedUsers: ['ann', 'bob'],
    owner: 'ann',
    members: {ann: {role: 'coowner'}, bob: {role: 'monitor'}},
  });
});

function Harness({canManage = true, start = []}: {canManage?: boolean; start?: NotifyEndpoint[]}) {
  const [list, setList] = useState<NotifyEndpoint[]>(start);
  return (
    <IntegrationsPanel
      vid={VID}
      vesselName="Sea Owl"
      endpoints={list}
      onChange={setList}
      canManage={canManage}
      cloud={cloudOptions}
    />
  );
}
let cloudOptions: ReturnType<typeof options>;

function mount(canManage = true) {
  cloudOptions = options();
  return {user: userEvent.setup(), ...render(<Harness canManage={canManage} />)};
}

const tokenText = () => screen.getByTestId('integration-token').textContent;

describe('the read token', () => {
  it('creates a token revealed, hides it to nine characters and copies it', async () => {
    const {user} = mount();
    // After the user-event set-up, which puts a clipboard of its own in place.
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', {value: {writeText}, configurable: true});
    await user.click(await screen.findByRole('button', {name: 'Create token'}));
    const stored = await waitFor(() => integrationToken(cloud, VID) ?? Promise.reject(new Error('none yet')));
    expect(tokenText()).toBe(stored.token);
    expect(screen.getByText('Vessel: Sea Owl · ID', {exact: false})).toBeTruthy();
    expect(screen.getByText('Status only', {selector: 'span'})).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Hide'}));
    expect(tokenText()).toBe(`${stored.token.slice(0, 9)}…`);
    await user.click(screen.getByRole('button', {name: 'Copy'}));
    expect(writeText).toHaveBeenCalledWith(stored.token);
    expect(await screen.findByRole('button', {name: 'Copied'})).toBeTruthy();
  });

  it('a refused copy reveals the token and says how to copy it by hand', async () => {
    const {user} = mount();
    Object.defineProperty(navigator, 'clipboard', {
      value: {writeText: () => Promise.reject(new Error('denied'))},
      configurable: true,
    });
    await user.click(await screen.findByRole('button', {name: 'Create token'}));
    await user.click(await screen.findByRole('button', {name: 'Hide'}));
    await user.click(screen.getByRole('button', {name: 'Copy'}));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Could not copy — select the token above and copy it manually.',
    );
    expect(tokenText()).toBe(integrationToken(cloud, VID)?.token);
  });

  it('rotating with the scope changed names the new scope and replaces the token', async () => {
    const {user} = mount();
    await user.click(await screen.findByRole('button', {name: 'Create token'}));
    await screen.findByTestId('integration-token');
    const first = integrationToken(cloud, VID)?.token;
    await user.selectOptions(screen.getByLabelText('What this token may do'), 'control');
    await user.click(screen.getByRole('button', {name: 'Rotate'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      'Create a new token with "Status + open and close the valve"? The current one stops working immediately.',
    );
    await user.click(screen.getByRole('button', {name: 'OK'}));
    await waitFor(() => expect(integrationToken(cloud, VID)?.scope).toBe('control'));
    expect(integrationToken(cloud, VID)?.token).not.toBe(first);
    await waitFor(() => expect(tokenText()).toBe(integrationToken(cloud, VID)?.token));
  });

  it('revoking leaves the card offering "Create token"', async () => {
    const {user} = mount();
    await user.click(await screen.findByRole('button', {name: 'Create token'}));
    await user.click(await screen.findByRole('button', {name: 'Revoke'}));
    expect(screen.getByRole('alertdialog').textContent).toContain('Revoke this token?');
    await user.click(screen.getByRole('button', {name: 'OK'}));
    expect(await screen.findByRole('button', {name: 'Create token'})).toBeTruthy();
    expect(integrationToken(cloud, VID)).toBeUndefined();
  });

  it('an answer with an unknown scope reads "Status only"', async () => {
    cloud.override('GET /api/integration/token', () => ({
      token: 'ovik_it_abcdef123456',
      scope: 'admin',
      createdAt: 'x',
    }));
    mount();
    expect(await screen.findByText('Status only', {selector: 'span'})).toBeTruthy();
    expect(tokenText()).toBe('ovik_it_a…');
    expect(screen.queryByText(/^Created /)).toBeNull();
  });

  it('others see no token', async () => {
    mount(false);
    expect(screen.getByText('Only the owner and co-owners can see this vessel’s token.')).toBeTruthy();
    expect(screen.getByText('Only the owner and co-owners can change this vessel’s integration.')).toBeTruthy();
  });
});

describe('integrationTokenCall', () => {
  it.each([
    ['signed out', {getIdToken: async () => null}, SIGN_IN_FOR_INTEGRATION],
    ['a refused token', {getIdToken: async () => 'stale-token'}, SESSION_EXPIRED],
  ])('%s', async (_, tokenOption, error) => {
    expect(await readIntegrationToken(VID, {workerBase: cloud.origin, ...tokenOption})).toEqual({ok: false, error});
  });

  it('tells other refusals by status, and a member who may not manage is refused', async () => {
    cloud.failNext('GET /api/integration/token', {status: 500, body: {}});
    expect(await readIntegrationToken(VID, options())).toEqual({ok: false, error: 'Could not reach the cloud (500).'});
    const refused = await readIntegrationToken(VID, options('bob'));
    expect(refused.ok).toBe(false);
  });

  it('tells a failure to reach the cloud', async () => {
    const answer = await readIntegrationToken(VID, {...options(), fetchFn: () => Promise.reject(new Error('offline'))});
    expect(answer).toEqual({ok: false, error: 'Could not reach the cloud: offline'});
  });
});

describe('the webhook', () => {
  it.each(['http://hooks.example.com/', 'https://192.168.1.5/', 'https://nas.local/', 'https://me@hooks.example.com/'])(
    'refuses %s with the public https message',
    async (url) => {
      const {user} = mount();
      await user.type(screen.getByLabelText('Webhook URL'), `${url}{Enter}`);
      expect(screen.getByRole('alert').textContent).toBe(NEEDS_PUBLIC_HTTPS);
    },
  );

  it('stores an accepted address without its fragment; removing it brings the form back', async () => {
    const {user} = mount();
    await user.selectOptions(screen.getByLabelText('Webhook format'), 'slack');
    await user.type(screen.getByLabelText('Webhook URL'), 'https://hooks.example.com/a#b');
    await user.click(screen.getByRole('button', {name: 'Save'}));
    expect(screen.getByText('Slack')).toBeTruthy();
    expect(screen.getByText('https://hooks.example.com/a')).toBeTruthy();
    expect(screen.queryByLabelText('Webhook URL')).toBeNull();
    await user.click(screen.getByRole('button', {name: 'Remove'}));
    expect(screen.getByLabelText('Webhook URL')).toBeTruthy();
  });
});
