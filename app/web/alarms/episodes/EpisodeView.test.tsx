// One episode as a member sees it: its status line, the buttons of each role, the comments and
// their form, and what a failed action says; the actions go to the fake cloud.

import {act, fireEvent, render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {EpisodeView} from './EpisodeView';
import {type AlarmEpisode, readEpisode} from './episode';
import {clockTime} from './texts';

const ID = 'feedfacecafebeef';
const STARTED = Date.parse('2025-06-01T03:12:00Z');

let cloud: FakeCloud;
let options: CloudCallOptions;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  localStorage.setItem('lt_tz', 'UTC');
});

function episode(fields: Record<string, unknown> = {}): AlarmEpisode {
  const data = {
    episodeId: ID,
    vid: 'v1',
    state: 'active',
    startedAt: STARTED,
    headline: 'Flood in the bilge',
    body: 'The bilge sensor reads wet.',
    ...fields,
  };
  cloud.documents.seed('vehicles/v1', {allowedUsers: ['ann', 'bob']});
  cloud.documents.seed('vehicles/v1/alarmEpisodes/flood-1', data);
  return readEpisode('flood-1', data) as AlarmEpisode;
}

const view = (e: AlarmEpisode, role: 'crew' | 'friend' = 'crew', extra = {}) =>
  render(<EpisodeView episode={e} role={role} cloud={options} me="ann" {...extra} />);

const buttons = () => screen.queryAllByRole('button').map((b) => b.textContent);

describe('the status line', () => {
  it.each([
    [{}, 'crew', 'Nobody has said they’ve got it yet.'],
    [{friendEscalation: 'sent'}, 'crew', 'Nobody has said they’ve got it yet. Your friends have been told.'],
    [{friendEscalation: 'immediate'}, 'friend', 'Nobody has said they’ve got it yet.'],
    [{state: 'acknowledged', ackByName: 'Bob', ackAt: STARTED}, 'crew', 'Bob has it ({time}).'],
    [{state: 'acknowledged', ackAt: STARTED}, 'crew', 'Someone has it ({time}).'],
    [
      {state: 'resolved', resolvedBy: 'sensor', resolvedAt: STARTED, friendEscalation: 'sent'},
      'crew',
      'Cleared — the alarm stopped at {time}.',
    ],
    [{state: 'resolved', resolvedBy: 'bob', resolvedAt: STARTED}, 'crew', 'Resolved by the crew at {time}.'],
    [
      {state: 'resolved', resolvedBy: 'bob', resolvedByName: 'Bob', resolvedAt: STARTED},
      'crew',
      'Resolved by Bob at {time}.',
    ],
  ] as const)('of %j for the %s reads %s', (fields, role, line) => {
    view(episode(fields), role);
    // The vessel's clock, here UTC: 03:12.
    expect(clockTime(STARTED)).toMatch(/^0?3:12/);
    expect(screen.getByText(line.replace('{time}', clockTime(STARTED)))).toBeTruthy();
  });

  it('shows the headline with its time and the body, as text', () => {
    view(episode({headline: '<b>Flood</b>', body: '<img src=x onerror=alert(1)>'}));
    expect(screen.getByText('<b>Flood</b>')).toBeTruthy();
    expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeTruthy();
    expect(screen.getByText(`· ${clockTime(STARTED)}`, {exact: false})).toBeTruthy();
    expect(document.querySelector('img')).toBeNull();
  });
});

describe('the buttons', () => {
  it('offer the crew "Acknowledge for All", "Dismiss" and "Mark resolved" on a dismissible episode', () => {
    view(episode({dismissible: true}));
    expect(buttons()).toEqual(['Acknowledge for All', 'Dismiss', 'Mark resolved', 'Send']);
  });

  it('offer a friend only "I’ve got it"', () => {
    view(episode({dismissible: true}), 'friend');
    expect(buttons()).toEqual(['I’ve got it', 'Send']);
  });

  it('show Dismiss pressed and disabled once the member dismissed it', () => {
    view(episode({dismissible: true, dismissedBy: ['ann']}));
    const dismiss = screen.getByRole('button', {name: 'Dismiss'}) as HTMLButtonElement;
    expect(dismiss.disabled).toBe(true);
    expect(dismiss.getAttribute('aria-pressed')).toBe('true');
  });

  it('leave only "Mark resolved" once acknowledged', () => {
    view(episode({state: 'acknowledged', dismissible: true}));
    expect(buttons()).toEqual(['Mark resolved', 'Send']);
  });

  it('leave nothing to do once resolved', () => {
    view(episode({state: 'resolved'}));
    expect(buttons()).toEqual([]);
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it('"I’ve got it" posts ack, saying "Sending…" meanwhile with every button disabled', async () => {
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    cloud.override('POST /api/alarms/:action', async () => {
      await held;
      return {ok: true};
    });
    view(episode());
    fireEvent.click(screen.getByRole('button', {name: 'I’ve got it'}));
    expect(await screen.findByRole('button', {name: 'Sending…'})).toBeTruthy();
    expect((screen.getByRole('button', {name: 'Mark resolved'}) as HTMLButtonElement).disabled).toBe(true);
    release();
    await screen.findByRole('button', {name: 'I’ve got it'});
    expect(cloud.calls.map(({path, body}) => ({path, body}))).toEqual([
      {path: '/api/alarms/ack', body: {vid: 'v1', episode: 'flood-1', episodeId: ID, via: 'app'}},
    ]);
  });

  it('for a friend whose acknowledgement keeps the crew alerted, says so and hides the button', async () => {
    cloud.override('POST /api/alarms/:action', () => ({ok: true, keepsRepeating: true}));
    view(episode(), 'friend');
    fireEvent.click(screen.getByRole('button', {name: 'I’ve got it'}));
    expect(await screen.findByText('You acknowledged. The crew is still being alerted.')).toBeTruthy();
    expect(buttons()).toEqual(['Send']);
  });

  it('say that an episode that went off again has ended', async () => {
    const e = episode();
    cloud.documents.write('vehicles/v1/alarmEpisodes/flood-1', {episodeId: 'b'.repeat(16), state: 'active'});
    view(e);
    fireEvent.click(screen.getByRole('button', {name: 'Mark resolved'}));
    expect((await screen.findByRole('alert')).textContent).toBe('That alarm has already ended.');
  });
});

describe('the comments', () => {
  it('show each with its name and time, hide the blocked, and offer a report for another’s', () => {
    const onReport = vi.fn();
    view(
      episode({
        comments: [
          {by: 'bob', name: 'Bob', text: 'On my way', at: STARTED + 120000},
          {by: 'ann', name: '', text: 'Thanks', at: STARTED + 180000},
          {by: 'eve', name: 'Eve', text: 'spam', at: STARTED + 240000},
        ],
      }),
      'crew',
      {blocked: new Set(['eve']), onReport},
    );
    const items = screen.getAllByRole('listitem').map((item) => item.textContent);
    expect(items).toEqual([
      `Bob: On my way${clockTime(STARTED + 120000)}Report`,
      `Someone: Thanks${clockTime(STARTED + 180000)}`,
    ]);
    fireEvent.click(screen.getByRole('button', {name: 'Report'}));
    expect(onReport).toHaveBeenCalledWith({type: 'alarmComment', vid: 'v1', episode: 'flood-1', at: STARTED + 120000});
  });

  it('cannot send blanks, keeps to 280 characters, and clears the field once sent', async () => {
    const user = userEvent.setup();
    view(episode());
    const field = screen.getByRole('textbox', {name: 'Add a comment'}) as HTMLInputElement;
    expect(field.placeholder).toBe('Add a comment (e.g. On my way)');
    expect(field.maxLength).toBe(280);
    const send = screen.getByRole('button', {name: 'Send'}) as HTMLButtonElement;
    await user.type(field, '   ');
    expect(send.disabled).toBe(true);
    await act(async () => {
      fireEvent.submit(field.form as HTMLFormElement);
    });
    expect(cloud.calls).toEqual([]);
    await user.type(field, ' On my way ');
    expect(send.disabled).toBe(false);
    await user.click(send);
    await waitFor(() => expect(field.value).toBe(''));
    expect(cloud.calls.map((call) => call.body)).toEqual([
      {vid: 'v1', episode: 'flood-1', episodeId: ID, via: 'app', comment: 'On my way'},
    ]);
  });
});
