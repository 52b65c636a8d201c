// The router panel as a member uses it: a refused saved password opens the prompt, and without the
// right to change the router its buttons that would stay off.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {ROUTER, setUpGlinetPanel, status} from '../../testing/routers/glinet_panel';
import {ADMIN_PASSWORD} from '../../testing/routers/shadows';
import {credentialsKey} from '../records/credentials';
import {RouterPanel} from './RouterPanel';
import {PANEL_TEXTS} from './texts';

setUpGlinetPanel();

describe('on the vessel’s network', () => {
  it('opens the password prompt when the saved password is refused, and the action works after it', async () => {
    localStore.setJson(credentialsKey(ROUTER.id), {username: '', password: 'changed-since'});
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange />);
    await user.click(screen.getByRole('button', {name: PANEL_TEXTS.refresh}));
    expect(await screen.findByText(PANEL_TEXTS.promptLead)).toBeTruthy();
    expect(status()).toBe(
      'Router sign-in failed — check the admin password (4.x signs in as root with the web-UI password).',
    );
    await user.type(screen.getByLabelText('Admin password'), ADMIN_PASSWORD);
    await user.click(screen.getByRole('button', {name: PANEL_TEXTS.verifyAndSave}));
    await screen.findByText(PANEL_TEXTS.verifiedSaved);
    expect(screen.queryByText(PANEL_TEXTS.promptLead)).toBeNull();
    expect(localStore.json(credentialsKey(ROUTER.id))).toEqual({username: 'root', password: ADMIN_PASSWORD});
    await user.click(screen.getByRole('button', {name: PANEL_TEXTS.refresh}));
    await screen.findByText(PANEL_TEXTS.statusUpdated);
    expect(screen.getByText('SIM ok · Sea Mobile · RSRP -92 dBm · Internet: lte')).toBeTruthy();
  });

  it('keeps the buttons that change the router off without the right to change it', () => {
    render(<RouterPanel device={ROUTER} canChange={false} />);
    expect(screen.getByText(PANEL_TEXTS.noPermission)).toBeTruthy();
    expect((screen.getByRole('button', {name: PANEL_TEXTS.updatePassword}) as HTMLButtonElement).disabled).toBe(true);
  });
});
