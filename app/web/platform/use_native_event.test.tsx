import {act, render, renderHook, waitFor} from '@testing-library/react';
import {StrictMode} from 'react';
import {expect, it} from 'vitest';

import {installFakeShell} from '../testing/fake_shell';
import {useNativeEvent} from './use_native_event';

function FloodCounter({heard}: {heard: unknown[]}) {
  useNativeEvent('flood-alarm', (event) => heard.push(event.event));
  return null;
}

it('ends a strict-mode double mount with one subscription, delivering each event once', async () => {
  const shell = installFakeShell();
  const heard: unknown[] = [];
  const {unmount} = render(
    <StrictMode>
      <FloodCounter heard={heard} />
    </StrictMode>,
  );
  await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(1));
  await waitFor(() => expect(shell.callbackCount()).toBe(1));
  act(() => shell.emit('flood-alarm', null));
  expect(heard).toEqual(['flood-alarm']);
  unmount();
  await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(0));
  act(() => shell.emit('flood-alarm', null));
  expect(heard).toEqual(['flood-alarm']);
});

it('releases a subscription that arrives after the unmount', async () => {
  const shell = installFakeShell();
  let register: (() => void) | undefined;
  const registered = new Promise<void>((resolve) => {
    register = resolve;
  });
  let eventId = 0;
  shell.answer('plugin:event|listen', async () => {
    await registered;
    return ++eventId;
  });
  const {unmount} = renderHook(() => useNativeEvent('nmea-data', () => {}));
  await waitFor(() => expect(shell.calls.map((c) => c.command)).toContain('plugin:event|listen'));
  unmount();
  register?.();
  await waitFor(() => expect(shell.calls.map((c) => c.command)).toContain('plugin:event|unlisten'));
  expect(shell.callbackCount()).toBe(0);
});
