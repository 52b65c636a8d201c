import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {expect, it} from 'vitest';

import {PLANNER_SETTINGS_KEY} from '../route/planner_settings';
import {NO_CLEARANCE_NOTE, NO_DRAFT_NOTE, PlannerSettingsCard} from './PlannerSettingsCard';

const stored = () => JSON.parse(window.localStorage.getItem(PLANNER_SETTINGS_KEY) ?? '{}');

it('saves the draft in metres and shows it again in the other unit', async () => {
  const user = userEvent.setup();
  render(<PlannerSettingsCard />);
  expect(screen.getByText(NO_DRAFT_NOTE)).toBeTruthy();
  await user.click(screen.getByRole('button', {name: 'Set draft'}));
  const draft = screen.getByRole('textbox', {name: 'Boat draft (ft)'}) as HTMLInputElement;
  expect(draft.placeholder).toBe('e.g. 4.5');
  await user.type(draft, '4.5{Enter}');
  expect(stored().draftM).toBeCloseTo(1.3716, 6);
  expect(screen.getByText('4.5 ft')).toBeTruthy();
  expect(screen.getByText(NO_CLEARANCE_NOTE)).toBeTruthy();

  // Switching units while editing keeps what was typed, shown in the new unit.
  await user.click(screen.getByRole('button', {name: 'Edit'}));
  await user.type(screen.getByRole('textbox', {name: 'Default speed (kn)'}), '6');
  await user.click(screen.getByRole('button', {name: 'Metric (km, km/h)'}));
  expect(stored()).toMatchObject({distanceUnit: 'metric', defaultSpeedKts: 6});
  expect((screen.getByRole('textbox', {name: 'Boat draft (m)'}) as HTMLInputElement).value).toBe('1.37');
  expect((screen.getByRole('textbox', {name: 'Default speed (km/h)'}) as HTMLInputElement).value).toBe('11.1');
});

it('refuses an entry that is not valid with the reason, clears a blank one, and cancels with Escape', async () => {
  const user = userEvent.setup();
  window.localStorage.setItem(PLANNER_SETTINGS_KEY, JSON.stringify({draftM: 2, distanceUnit: 'metric'}));
  render(<PlannerSettingsCard />);
  await user.click(screen.getByRole('button', {name: 'Edit'}));
  await user.type(screen.getByRole('textbox', {name: 'Boat draft (m)'}), '9{Escape}');
  expect(stored().draftM).toBe(2);
  await user.click(screen.getByRole('button', {name: 'Edit'}));
  const draft = screen.getByRole('textbox', {name: 'Boat draft (m)'});
  await user.clear(draft);
  await user.type(draft, '-1');
  await user.click(screen.getByRole('button', {name: 'Save'}));
  expect(stored().draftM).toBe(2);
  expect(screen.getByRole('alert').textContent).toBe(
    '-1 is out of range — enter a number more than 0 and at most 30 m, or leave it blank.',
  );
  await user.clear(draft);
  await user.click(screen.getByRole('button', {name: 'Save'}));
  expect(stored().draftM).toBeNull();
  expect(screen.getByRole('button', {name: 'Set draft'})).toBeTruthy();
});

it('says why a draft of “five” and a speed of 600 are not saved, and keeps the settings', async () => {
  const user = userEvent.setup();
  window.localStorage.setItem(
    PLANNER_SETTINGS_KEY,
    JSON.stringify({draftM: 1.5, defaultSpeedKts: 6, distanceUnit: 'nautical'}),
  );
  render(<PlannerSettingsCard />);
  await user.click(screen.getByRole('button', {name: 'Edit'}));
  const draft = screen.getByRole('textbox', {name: 'Boat draft (ft)'});
  const speed = screen.getByRole('textbox', {name: 'Default speed (kn)'});
  await user.clear(draft);
  await user.type(draft, 'five');
  await user.clear(speed);
  await user.type(speed, '600{Enter}');
  expect(screen.getAllByRole('alert').map((line) => line.textContent)).toEqual([
    '“five” isn’t a number — enter a number more than 0 and at most 98 ft, or leave it blank.',
    '600 is out of range — enter a number more than 0 and at most 80 kn, or leave it blank.',
  ]);
  expect(stored()).toMatchObject({draftM: 1.5, defaultSpeedKts: 6});
  expect(screen.getByRole('textbox', {name: 'Boat draft (ft)'})).toBeTruthy();
});
