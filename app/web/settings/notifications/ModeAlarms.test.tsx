// The per-mode alarm table: a cell flipped is stored for the vessel, and a member who may not
// change it sees it locked and why.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {parseModeAlarms} from '../../alarms/presence/presence_modes';
import {vesselAs} from '../../testing/notifications_tab';
import {ModeAlarms} from './ModeAlarms';

describe('the mode alarm table', () => {
  it.each([true, false])('changeable by this member: %s', async (changeable) => {
    vesselAs();
    const user = userEvent.setup();
    render(<ModeAlarms canChange={changeable} />);
    const cell = screen.getByRole('checkbox', {name: 'Vessel moved in Aboard'}) as HTMLInputElement;
    expect(cell.checked).toBe(false);
    expect(cell.disabled).toBe(!changeable);
    expect(screen.queryByText('Only an owner or co-owner can change these.') === null).toBe(changeable);
    if (!changeable) return;
    await user.click(cell);
    expect((screen.getByRole('checkbox', {name: 'Vessel moved in Aboard'}) as HTMLInputElement).checked).toBe(true);
    expect(parseModeAlarms(localStorage.getItem('lt_mode_alarms')).aboard.moved).toBe(true);
  });

  it('says what the watch rows do, since an armed watch alarms whatever its box says', () => {
    vesselAs();
    render(<ModeAlarms canChange />);
    expect(
      screen.getByText(
        'Vessel moved and Anchor drag are watches: a box says whether switching to that mode arms the watch (ticked) or disarms it (not ticked). A watch that is armed alarms in every mode; changing a box changes nothing until the next switch of mode.',
      ),
    ).toBeTruthy();
  });
});
