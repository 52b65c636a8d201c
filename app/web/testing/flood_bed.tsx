// The flood alarm as the app frame mounts it, for jsdom tests of what a flood does beside other
// screens: its host started (every road a flood comes by) and its overlay rendered with the screen
// under test. The host stops with the test.
//
//   const {host} = renderWithFloodAlarm(<ValveCard device={valve} />);

import {render} from '@testing-library/react';
import type {ReactNode} from 'react';
import {afterEach} from 'vitest';

import {FloodOverlay} from '../devices/flood/FloodOverlay';
import {type FloodAlarmHostOptions, startFloodAlarmHost} from '../devices/flood/flood_host';

const running = new Set<{stop(): void}>();
afterEach(() => {
  for (const host of running) host.stop();
  running.clear();
});

export function renderWithFloodAlarm(ui: ReactNode, options: FloodAlarmHostOptions = {}) {
  const host = startFloodAlarmHost(options);
  running.add(host);
  const rendered = render(
    <>
      <FloodOverlay />
      {ui}
    </>,
  );
  return {host, ...rendered};
}
