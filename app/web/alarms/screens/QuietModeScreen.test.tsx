// The Quiet Mode screen over the real feed of the fake cloud, with the quiet-mode service and the
// banner mounted as the app frame mounts them: a choice is saved with PATCH /api/me and the banner
// follows; a refusal restores the previous choice with its error; a change made in the cloud
// reaches the banner and the screen live.

import {act, fireEvent, render, screen, waitFor, within} from '@testing-library/react';
import {type ReactNode, useEffect} from 'react';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {FeedProvider} from '../../cloud/feed/FeedProvider';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {currentQuietMode, setCurrentQuietMode, startQuietModeService} from '../engine/quiet_mode';
import {QuietModeBanner} from '../watch_alarms/QuietModeBanner';
import {QuietModeScreen} from './QuietModeScreen';

let cloud: FakeCloud;
let options: CloudCallOptions;
const getIdToken = async () => ACCOUNTS.ann.idToken;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken};
});
afterAll(() => cloud.close());
beforeEach(() => cloud.reset());
afterEach(() => setCurrentQuietMode('standard'));

function QuietModeService({uid}: {uid: string}) {
  useEffect(() => startQuietModeService(uid), [uid]);
  return null;
}

function mount(props: Partial<Parameters<typeof QuietModeScreen>[0]> = {}) {
  const onExit = vi.fn();
  const onOpen = vi.fn();
  const wrapper = ({children}: {children: ReactNode}) => (
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken}>
      <QuietModeService uid="ann" />
      <QuietModeBanner onOpen={onOpen} />
      {children}
    </FeedProvider>
  );
  const rendered = render(<QuietModeScreen onExit={onExit} cloud={options} {...props} />, {wrapper});
  return {...rendered, onExit, onOpen};
}

const choice = (label: string) =>
  within(screen.getByRole('group', {name: 'Quiet Mode'})).getByRole('button', {name: new RegExp(label)});
const pressed = () =>
  within(screen.getByRole('group', {name: 'Quiet Mode'}))
    .getAllByRole('button', {pressed: true})
    .map((b) => b.textContent)
    .join();
const banner = () => document.querySelector('.quiet-mode-banner')?.textContent ?? null;
const patches = () => cloud.calls.filter((c) => c.method === 'PATCH').map((c) => c.body);

describe('the Quiet Mode screen', () => {
  it('offers the three modes, the current one ticked', () => {
    mount();
    expect(screen.getByRole('group', {name: 'Quiet Mode'})).toBeTruthy();
    expect(
      screen
        .getAllByRole('button')
        .filter((b) => b.className.startsWith('quiet-mode-choice'))
        .map((b) => b.textContent),
    ).toEqual(['Silence all Alarms', 'Silence non-Emergency alarms', '✓ Standard Notifications']);
    expect(pressed()).toBe('✓ Standard Notifications');
  });

  it('says under each mode what it silences, and how long a mode holds', () => {
    mount();
    const what = (label: string) => document.getElementById(choice(label).getAttribute('aria-describedby') ?? '');
    expect(what('Silence all Alarms')?.textContent).toBe(
      'Nothing sounds on your devices — not even a flood, security, anchor or vessel-moved alarm. Their banners and notifications still show.',
    );
    expect(what('Silence non-Emergency alarms')?.textContent).toBe(
      'Routine alarms, such as a valve opening, make no sound. Flood, security, anchor and vessel-moved alarms still sound.',
    );
    expect(what('Standard Notifications')?.textContent).toBe('Every alarm sounds.');
    expect(
      screen.getByText('The mode holds on every device you are signed in on until you choose another one here.'),
    ).toBeTruthy();
  });

  it('silences every alarm only on a second press within 4 s', () => {
    let now = 1000;
    mount({clock: () => now});
    fireEvent.click(choice('Silence all Alarms'));
    expect(choice('Click again to silence every alarm')).toBeTruthy();
    expect(pressed()).toBe('✓ Standard Notifications');
    now += 4001;
    fireEvent.click(choice('Click again to silence every alarm'));
    // Too late: asked again, nothing saved.
    expect(choice('Click again to silence every alarm')).toBeTruthy();
    expect(pressed()).toBe('✓ Standard Notifications');
    expect(patches()).toEqual([]);
  });

  it('saves "Silence all Alarms" with PATCH /api/me, and the banner follows', async () => {
    mount();
    fireEvent.click(choice('Silence all Alarms'));
    fireEvent.click(choice('Click again to silence every alarm'));
    expect(pressed()).toBe('✓ Silence all Alarms');
    await waitFor(() => expect(banner()).toBe('🔕 Silent mode — Silence all Alarms✕'));
    expect(patches()).toEqual([{quietMode: 'all'}]);
    expect(currentQuietMode()).toBe('all');
    // Choosing the mode in force again sends nothing.
    fireEvent.click(choice('Silence all Alarms'));
    expect(patches()).toHaveLength(1);
  });

  it('after a refusal goes back to the mode in force and shows the error', async () => {
    cloud.failNext('PATCH /api/me', {status: 500, body: {code: 'internal', error: 'The account store is down.'}});
    mount();
    fireEvent.click(choice('Silence non-Emergency alarms'));
    expect((await screen.findByRole('alert')).textContent).toBe('The account store is down.');
    expect(pressed()).toBe('✓ Standard Notifications');
    expect(banner()).toBeNull();
    // The next choice clears the error.
    fireEvent.click(choice('Silence non-Emergency alarms'));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    await waitFor(() => expect(banner()).toBe('🔕 Silent mode — Silence non-Emergency alarms✕'));
  });

  it('ignores a second choice while the first is being saved', async () => {
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    cloud.override('PATCH /api/me', async ({uid, body}, fake) => {
      await held;
      fake.documents.seed(`users/${uid}`, {...(body as object)});
      return {ok: true};
    });
    mount();
    fireEvent.click(choice('Silence all Alarms'));
    fireEvent.click(choice('Click again to silence every alarm'));
    fireEvent.click(choice('Standard Notifications'));
    expect(choice('Silence all Alarms').getAttribute('aria-busy')).toBe('true');
    await act(async () => release());
    await waitFor(() => expect(pressed()).toBe('✓ Silence all Alarms'));
    expect(patches()).toEqual([{quietMode: 'all'}]);
  });

  it('follows a change made in the cloud, live, as does the banner', async () => {
    cloud.documents.seed('users/ann', {quietMode: 'all'});
    mount();
    await waitFor(() => expect(banner()).toBe('🔕 Silent mode — Silence all Alarms✕'));
    expect(pressed()).toBe('✓ Silence all Alarms');
    act(() => cloud.documents.write('users/ann', {quietMode: 'non_emergency'}));
    await waitFor(() => expect(banner()).toBe('🔕 Silent mode — Silence non-Emergency alarms✕'));
    expect(pressed()).toBe('✓ Silence non-Emergency alarms');
    act(() => cloud.documents.write('users/ann', {}));
    await waitFor(() => expect(banner()).toBeNull());
  });

  it('✕ goes back to where it was opened from, the systems view without one', () => {
    const {onExit, unmount} = mount({from: 'anchor'});
    fireEvent.click(screen.getByRole('button', {name: 'Exit Quiet Mode'}));
    expect(onExit).toHaveBeenCalledWith('anchor');
    unmount();
    const again = mount();
    fireEvent.click(screen.getByRole('button', {name: 'Exit Quiet Mode'}));
    expect(again.onExit).toHaveBeenCalledWith('systems');
  });

  it('offers "Notifications" only when the host gives it somewhere to go', () => {
    const onNotificationSettings = vi.fn();
    const {unmount} = mount();
    expect(screen.queryByRole('button', {name: 'Notifications'})).toBeNull();
    unmount();
    mount({onNotificationSettings});
    fireEvent.click(screen.getByRole('button', {name: 'Notifications'}));
    expect(onNotificationSettings).toHaveBeenCalledOnce();
  });
});
