// The offline and outage timings as offered from what is stored, and the snooze.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {vesselAs} from '../../testing/notifications_tab';
import {OfflineAlerts} from './OfflineAlerts';

describe('offline alerts', () => {
  it('offers a hub threshold of 45 minutes as an extra choice and shows a device one of 45 as the default', () => {
    vesselAs();
    localStorage.setItem('sh_offline_hub_mins', '45');
    localStorage.setItem('sh_offline_device_mins', '45');
    render(<OfflineAlerts />);
    const hub = screen.getByLabelText(/^Hub offline/) as HTMLSelectElement;
    expect(hub.selectedOptions[0]?.textContent).toBe('45 minutes');
    const device = screen.getByLabelText(/^Device offline/) as HTMLSelectElement;
    expect(device.selectedOptions[0]?.textContent).toBe('6 hours (default)');
    expect([...device.options].map((o) => o.value)).toEqual(['360', '720', '1440']);
  });

  it('snoozes for an hour and resumes', async () => {
    vesselAs();
    const user = userEvent.setup();
    render(<OfflineAlerts />);
    await user.click(screen.getByRole('button', {name: '1h'}));
    expect(Number(localStorage.getItem('sh_alerts_snoozed_until'))).toBeGreaterThan(Date.now());
    await user.click(await screen.findByRole('button', {name: 'Resume alerts'}));
    expect(localStorage.getItem('sh_alerts_snoozed_until')).toBe('');
  });
});
