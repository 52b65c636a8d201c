// "I'm away": the vessel's future away windows at its marina, marking a new one with its date
// checks, withdrawing one, and a vessel that holds no seasonal slip there.

import {screen, waitFor} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {cloud, layHomePortCloud, mountHomePort, TERN} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {AwayWindows} from './AwayWindows';

layHomePortCloud();

const NOW = new Date('2030-06-10T12:00').getTime();
const open = () => mountHomePort(<AwayWindows vessel={TERN} marina={{id: 'm1', name: 'Bay'}} now={() => NOW} />);
const windows = () => screen.queryAllByText(/^Away /, {selector: 'span'}).map((s) => s.textContent);

async function mark(user: ReturnType<typeof open>['user'], from: string, to: string) {
  if (from) await user.type(screen.getByLabelText('Away from'), from);
  if (to) await user.type(screen.getByLabelText('Back on'), to);
  await user.click(screen.getByRole('button', {name: 'Mark away'}));
}

describe('the away windows', () => {
  it('lists only the vessel’s away windows at this marina that are not over', async () => {
    placesState(cloud).stays = [
      {id: 'a', marinaId: 'm1', arrive: '2030-07-01', depart: '2030-07-05', state: 'away'},
      {id: 'b', marinaId: 'm2', arrive: '2030-07-01', depart: '2030-07-05', state: 'away'},
      {id: 'c', marinaId: 'm1', arrive: '2030-06-01', depart: '2030-06-10', state: 'away'},
      {id: 'd', marinaId: 'm1', arrive: '2030-07-01', depart: '2030-07-05', state: 'requested'},
      {id: 'e', marinaId: 'm1', arrive: '2030-06-09', depart: '2030-06-11', state: 'away'},
    ];
    open();
    await waitFor(() => expect(windows()).toEqual(['Away Jul 1 – Jul 5 · 4 nights', 'Away Jun 9 – Jun 11 · 2 nights']));
  });

  it.each([
    ['', '2030-07-05', 'Pick an away date.'],
    ['2030-07-01', '', 'Pick a back date.'],
    ['2030-06-09', '2030-07-05', 'The away date has already passed.'],
    ['2030-07-01', '2030-07-01', 'The back date must be after the away date.'],
  ])('away %j and back %j is refused: %s', async (from, to, sentence) => {
    const {user} = open();
    await mark(user, from, to);
    expect(screen.getByRole('status').textContent).toBe(sentence);
    expect(placesState(cloud).sent).toEqual([]);
  });

  it('marks a window, says what the marina may do, clears the dates and lists it', async () => {
    const {user} = open();
    await mark(user, '2030-07-01', '2030-07-05');
    expect((await screen.findByRole('status')).textContent).toBe(
      'Bay can offer your slip for Jul 1 – Jul 5 · 4 nights.',
    );
    expect(placesState(cloud).sent).toEqual([
      {op: 'stays/away', body: {vid: 'v1', marinaId: 'm1', arrive: '2030-07-01', depart: '2030-07-05'}},
    ]);
    expect((screen.getByLabelText('Away from') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('Back on') as HTMLInputElement).value).toBe('');
    await waitFor(() => expect(windows()).toEqual(['Away Jul 1 – Jul 5 · 4 nights']));
  });

  it('withdraws a window at the second ask', async () => {
    placesState(cloud).stays = [{id: 'a', marinaId: 'm1', arrive: '2030-07-01', depart: '2030-07-05', state: 'away'}];
    const {user} = open();
    await user.click(await screen.findByRole('button', {name: 'Withdraw'}));
    await user.click(screen.getByRole('button', {name: 'Keep it'}));
    await user.click(screen.getByRole('button', {name: 'Withdraw'}));
    await user.click(screen.getByRole('button', {name: 'Yes, withdraw'}));
    expect((await screen.findByRole('status')).textContent).toBe('Away window withdrawn.');
    expect(placesState(cloud).sent).toEqual([
      {op: 'stays/away-cancel', body: {vid: 'v1', marinaId: 'm1', stayId: 'a'}},
    ]);
    await waitFor(() => expect(windows()).toEqual([]));
  });
});

describe('a vessel that holds no seasonal slip', () => {
  it.each([
    [403, {error: 'Your slip is not seasonal.'}, 'Your slip is not seasonal.'],
    [404, {}, 'Only the seasonal holder of a slip at Bay can mark it away.'],
  ])('a %d answer %j puts %s in place of the form', async (status, body, sentence) => {
    cloud.failNext('POST /api/docks/stays/away', {status, body});
    const {user} = open();
    await mark(user, '2030-07-01', '2030-07-05');
    await screen.findByText(sentence);
    expect(screen.queryByRole('button', {name: 'Mark away'})).toBeNull();
  });

  it('another failure keeps the form and says what went wrong', async () => {
    cloud.failNext('POST /api/docks/stays/away', {status: 500, body: {error: 'Try later.'}});
    const {user} = open();
    await mark(user, '2030-07-01', '2030-07-05');
    expect((await screen.findByRole('status')).textContent).toBe('Try later.');
    expect(screen.getByRole('button', {name: 'Mark away'})).toBeTruthy();
  });
});
