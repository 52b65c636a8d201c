// The hub's recent activity on the Hub Service page, against a hub on the virtual LAN: its newest
// 200 log lines, newest first; and the lines as read from the log's text.

import {screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';
import {hub} from '../testing/hub_on_lan';
import {layHubScreens, showHubServicePage} from '../testing/hub_screens';
import {getDevices} from '../vessel/vehicle_manager';
import {recentLogLines} from './HubActivity';

layHubScreens();

describe('recent activity', () => {
  it('shows the signed hub and its newest 200 log lines, newest first', async () => {
    hub.logLines = Array.from({length: 500}, (_, n) => `line ${n + 1}`);
    showHubServicePage();
    expect(await screen.findByText('Nav hub is signed to this boat and running here (hub_fake0001)')).toBeTruthy();
    expect(getDevices().map((d) => d.id)).toEqual(['hub_fake0001']);
    await userEvent.click(screen.getByRole('tab', {name: 'Configuration'}));
    await userEvent.click(screen.getByRole('button', {name: 'Show recent activity'}));
    const items = await screen.findAllByRole('listitem');
    expect(items).toHaveLength(200);
    expect(items[0]?.textContent).toBe('line 500');
    expect(items[199]?.textContent).toBe('line 301');
    expect(screen.getByText(`Newest first · on the hub at ${hub.logPath}`)).toBeTruthy();
  });

  it('reads the log’s lines without their line ends and leaves out empty ones', () => {
    expect(recentLogLines('first\r\n\nsecond\r\nthird\n')).toEqual(['third', 'second', 'first']);
    expect(recentLogLines('')).toEqual([]);
  });
});
