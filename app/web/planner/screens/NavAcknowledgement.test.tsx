import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {expect, it} from 'vitest';

import {NAV_ACK_BUTTON, NAV_ACK_KEY, NAV_ACK_TITLE, NavAcknowledgementGate} from './NavAcknowledgement';

const trips = () => (
  <NavAcknowledgementGate>
    <p>Your routes</p>
  </NavAcknowledgementGate>
);

it('asks once per app run, holding focus on its button', async () => {
  const first = render(trips());
  expect(screen.getByRole('dialog', {name: NAV_ACK_TITLE})).toBeTruthy();
  const button = screen.getByRole('button', {name: NAV_ACK_BUTTON});
  expect(document.activeElement).toBe(button);
  await userEvent.tab();
  expect(document.activeElement).toBe(button);
  expect(screen.queryByText('Your routes')).toBeNull();
  await userEvent.click(button);
  expect(screen.getByText('Your routes')).toBeTruthy();
  expect(window.sessionStorage.getItem(NAV_ACK_KEY)).toBe('1');
  first.unmount();

  // The tab opened again in the same run.
  render(trips());
  expect(screen.queryByRole('dialog')).toBeNull();
});

it('asks again in a new run', () => {
  // A new run starts with an empty temporary store.
  render(trips());
  expect(screen.getByRole('dialog', {name: NAV_ACK_TITLE})).toBeTruthy();
});
