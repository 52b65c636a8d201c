// The add menu in a build that cannot reach the boat's network (the browser copy): the hub and
// Shelly tiles are off and say that set-up needs the desktop or mobile app; the others stay open.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, describe, expect, it, vi} from 'vitest';

// The jsdom files of a worker share one module cache: the browser copy's flags are put in for this
// file's own fresh modules only, and taken out again after it.
let SettingsScreen: typeof import('../SettingsScreen').SettingsScreen;
beforeAll(async () => {
  vi.resetModules();
  vi.doMock('../../platform/build_flags', () => ({
    buildTarget: 'web',
    isNativeBuild: false,
    isTripPlannerBuild: false,
  }));
  ({SettingsScreen} = await import('../SettingsScreen'));
  // Fresh modules have fresh seams: the stand-ins go into them too.
  const {provideStandIns} = await import('../../testing/stand_ins');
  provideStandIns();
});
afterAll(() => {
  vi.doUnmock('../../platform/build_flags');
  vi.resetModules();
});

describe('the add menu without the boat network', () => {
  it('turns off the tiles that need it, with the reasons', async () => {
    localStorage.setItem('lt_vehicles', JSON.stringify({v_1: {id: 'v_1', config: {}}}));
    localStorage.setItem('lt_active_vehicle_id', 'v_1');
    localStorage.setItem('lt_my_role', 'coowner');
    const user = userEvent.setup();
    render(<SettingsScreen user={null} tab="devices" fetchLatest={async () => null} />);
    await user.click(screen.getByRole('tab', {name: '+ Add a device'}));
    const tile = (name: RegExp) => screen.getByRole('button', {name}) as HTMLButtonElement;
    expect([/^🛰️ Hub/, /^⚡ Shelly Sensor/, /^🚰 LinkTap Valve/, /^📶 Router/].map((n) => tile(n).disabled)).toEqual([
      true,
      true,
      false,
      false,
    ]);
    expect(tile(/^🛰️ Hub/).title).toBe('Setting up a hub needs the desktop or mobile app');
    expect(
      screen.getByText(
        /^Setting up a hub needs the desktop or mobile app\. Adding a Shelly sensor needs the desktop or mobile app\. /,
      ),
    ).toBeTruthy();
  });
});
