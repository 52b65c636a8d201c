// Leaving a marina or a dock: asked once more, sent, said, and back to Home Port; a marina whose
// dock the vessel is still on asks to leave the dock first.

import {screen, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {bayDock, bayMarina, cloud, layHomePortCloud, mountPlace} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';

layHomePortCloud();

const bay = bayMarina();
const aDock = bayDock();

describe('leaving', () => {
  it.each([
    [
      'a marina',
      bay,
      'Leave this marina',
      'Leave marina',
      'You will leave Bay. Messages you have already sent stay for everyone else.',
      {op: 'marinas/leave', body: {vid: 'v1', marinaId: 'm1'}},
      'Left the marina.',
    ],
    [
      'a dock',
      aDock,
      'Leave this dock',
      'Leave dock',
      'You will stop seeing this dock. Messages you have already sent stay in it for everyone else, and you keep your marina.',
      {op: 'leave', body: {vid: 'v1', dockId: 'd1'}},
      'Left the dock.',
    ],
  ])('%s is left after a second ask', async (_, place, ask, confirm, question, sent, said) => {
    const {user, routes} = mountPlace(place, 'about');
    await user.click(screen.getByRole('button', {name: ask}));
    const dialog = screen.getByRole('alertdialog', {name: confirm});
    expect(within(dialog).getByText(question)).toBeTruthy();
    await user.click(within(dialog).getByRole('button', {name: 'Cancel'}));
    expect(screen.queryByRole('alertdialog')).toBeNull();

    await user.click(screen.getByRole('button', {name: ask}));
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', {name: confirm}));
    expect((await screen.findByRole('status')).textContent).toBe(said);
    expect(placesState(cloud).sent).toEqual([sent]);
    expect(routes).toEqual([{segment: 'port', page: 'home'}]);
  });

  it('a marina whose dock the vessel is on asks to leave the dock first', async () => {
    const {user} = mountPlace(bay, 'about', {myDocks: [aDock]});
    await user.click(screen.getByRole('button', {name: 'Leave this marina'}));
    expect(screen.getByRole('status').textContent).toBe(
      'To leave Bay, leave A dock first — it is part of this marina.',
    );
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('a refused leave reads as the service gave it and stays on the place', async () => {
    cloud.failNext('POST /api/docks/marinas/leave', {status: 409, body: {error: 'You are the last admin.'}});
    const {user, routes} = mountPlace(bay, 'about');
    await user.click(screen.getByRole('button', {name: 'Leave this marina'}));
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', {name: 'Leave marina'}));
    expect((await screen.findByRole('status')).textContent).toBe('You are the last admin.');
    expect(routes).toEqual([]);
  });
});
