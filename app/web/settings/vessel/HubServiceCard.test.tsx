// The hub service card: whether this computer's hub is signed to a vessel, as the hub itself says
// when asked again, and the way to the hub's page.

import {act, screen} from '@testing-library/react';
import {expect, it} from 'vitest';

import {onWindowEvent} from '../../base/events';
import {FakeHub} from '../../testing/fake_hub';
import {installFakeShell} from '../../testing/fake_shell';
import {laySettingsCloud, mountVesselTab, vessels} from '../../testing/settings_screen';

laySettingsCloud();

it('offers to start a hub until this computer runs a signed one, and opens the hub page', async () => {
  vessels('Sea Owl');
  const shell = installFakeShell();
  shell.lan.selfAddresses = [];
  const hub = new FakeHub({vid: 'v_0'});
  shell.lan.add('127.0.0.1:8722', hub.device);
  const user = mountVesselTab();
  const button = await screen.findByRole('button', {name: 'Start / Manage Hub Service'});

  hub.token = 'dtok';
  act(() => {
    window.dispatchEvent(new Event('settings_updated'));
  });
  expect(await screen.findByRole('button', {name: 'Stop / Manage Hub Service'})).toBe(button);

  const asked: string[] = [];
  const stop = onWindowEvent('navigate_view', (word) => asked.push(word));
  await user.click(button);
  expect(asked).toEqual(['hub']);
  stop();
});
