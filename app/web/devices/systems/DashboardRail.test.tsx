// The dashboard's rail: every tile device with its level's word, and the vessel's recent activity.

import {fireEvent, render, screen, within} from '@testing-library/react';
import {describe, expect, it, vi} from 'vitest';

import {seed, sensor, show, TILES} from '../../testing/dashboard';
import {Dashboard} from './Dashboard';

describe('the rail', () => {
  it('lists each tile device with its level word, and the first six events', async () => {
    seed([sensor('a', 'Flood Sensor', 'crit'), sensor('b', 'Switch', 'none')]);
    const lines = Array.from({length: 8}, (_, i) => ({
      key: String(i),
      deviceName: 'a',
      message: `event ${i}`,
      type: 'info',
      ts: null,
    }));
    const onNavigate = vi.fn();
    render(<Dashboard onNavigate={onNavigate} tiles={TILES} activity={() => lines} />);
    const status = screen.getByRole('region', {name: 'System status'});
    await within(status).findByText('Alert');
    expect(
      within(status)
        .getAllByRole('listitem')
        .map((li) => li.textContent?.replace(/\s+/g, ' ').trim()),
    ).toEqual(['🚨 a Alert', '📟 b No data']);
    const activity = screen.getByRole('region', {name: 'Recent activity'});
    expect(within(activity).getAllByRole('listitem')).toHaveLength(6);
    fireEvent.click(within(activity).getByRole('button', {name: 'View all →'}));
    expect(onNavigate).toHaveBeenCalledWith('alerts');
  });

  it('says when no events are recorded', () => {
    seed([]);
    show();
    expect(screen.getByText('No events recorded yet.')).toBeTruthy();
  });
});
