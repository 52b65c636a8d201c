// The support access dialog against the fake cloud's support routes: the durations a request
// allows, a dismissed request that opens, ending a session, and what it never asks or shows.

import {act, render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {config} from '../../base/config';
import {supportArea} from '../../testing/fake_cloud/routes/support';
import {cloud, laySupportCloud, annOptions as options} from '../../testing/support_desk';
import {SupportAccessDialog} from './SupportAccessDialog';

laySupportCloud();

describe('SupportAccessDialog', () => {
  const request = (state: string, minutes = 45) => ({
    sid: 'abcdefghijklmnopqrstuv',
    deviceKind: 'hub',
    deviceId: 'h1',
    state,
    minutes,
    stationName: ' Boat hub ',
  });

  it('offers the durations a request allows and approves no more than it asked', async () => {
    supportArea(cloud).requests = [request('requested')];
    const user = userEvent.setup();
    render(<SupportAccessDialog uid="ann" cloud={options()} />);
    const dialog = await screen.findByRole('dialog', {name: 'Support access requested'});
    expect(dialog.textContent).toContain('Saltwhistler support asks to connect to Boat hub.');
    const choice = screen.getByLabelText('For how long?') as HTMLSelectElement;
    expect([...choice.options].map((o) => o.textContent)).toEqual(['30 minutes', '45 minutes']);
    await user.click(screen.getByRole('button', {name: 'Approve'}));
    await waitFor(() =>
      expect(supportArea(cloud).decisions).toEqual([{sid: 'abcdefghijklmnopqrstuv', action: 'approve', minutes: 45}]),
    );
    expect(await screen.findByRole('dialog', {name: 'Support access opened'})).toBeTruthy();
  });

  it('a dismissed approved request shows again once it is open', async () => {
    supportArea(cloud).requests = [request('approved')];
    const user = userEvent.setup();
    render(<SupportAccessDialog uid="ann" cloud={options()} />);
    await screen.findByRole('dialog');
    await user.click(screen.getByRole('button', {name: 'Close'}));
    expect(screen.queryByRole('dialog')).toBeNull();
    supportArea(cloud).requests = [request('open')];
    act(() => {
      window.dispatchEvent(new Event('support_requests_refresh'));
    });
    expect(await screen.findByRole('dialog', {name: 'Support access opened'})).toBeTruthy();
  });

  it('ending a session: a failure keeps it with its line, success leaves the ended note', async () => {
    supportArea(cloud).requests = [{...request('open'), expiresAt: Date.parse('2026-12-16T15:07:00')}];
    cloud.failNext('POST /api/support/sessions/:sid/end', {status: 500, body: {code: 'internal', error: 'Down'}});
    const user = userEvent.setup();
    render(<SupportAccessDialog uid="ann" cloud={options()} />);
    const dialog = await screen.findByRole('dialog', {name: 'Support access opened'});
    expect(dialog.textContent).toContain('Saltwhistler support may connect to Boat hub.');
    expect(dialog.textContent).toMatch(/Saltwhistler support may connect until 0?3:07\s?PM\.|until 15:07\./);
    await user.click(screen.getByRole('button', {name: 'End session'}));
    expect(await screen.findByText('That did not work. Try again.')).toBeTruthy();
    expect(screen.getByRole('button', {name: 'End session'})).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'End session'}));
    const ended = await screen.findByRole('dialog', {name: 'Support access ended'});
    expect(ended.textContent).toContain('The support session on Boat hub has ended.');
    expect(ended.textContent).not.toContain('That did not work.');
    await user.click(screen.getByRole('button', {name: 'Close'}));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('asks nothing of the shared demo account', async () => {
    supportArea(cloud).requests = [request('requested')];
    render(<SupportAccessDialog uid="ann" email={config.signIn.demoEmail} cloud={options()} />);
    render(<SupportAccessDialog uid="ann" email="ann@example.test" cloud={options()} />);
    await screen.findByRole('dialog');
    expect(cloud.calls.filter((c) => c.path === '/api/support/requests')).toHaveLength(1);
  });

  it('never shows a malformed request', async () => {
    supportArea(cloud).requests = [
      {...request('requested'), sid: 'short'},
      {...request('requested'), minutes: 0},
    ];
    render(<SupportAccessDialog uid="ann" cloud={options()} />);
    await waitFor(() => expect(cloud.calls.some((c) => c.path === '/api/support/requests')).toBe(true));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
