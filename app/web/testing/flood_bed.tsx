// The flood alarm as the app frame mounts it, for jsdom tests of what a flood does beside other
// screens: its host started (every road a flood comes by) and its overlay rendered with the screen
// under test. The host stops with the test (testing/dom_setup.ts stops it after each one).
//
//   const {host} = renderWithFloodAlarm(<ValveCard device={valve} />);

import {render} from '@testing-library/react';
import type {ReactNode} from 'react';

import {FloodOverlay} from '../devices/flood/FloodOverlay';
import {type FloodAlarmHostOptions, startFloodAlarmHost} from '../devices/flood/flood_host';

const running = new Set<{stop(): void}>();

/**
 * Stops every host a test started. The jsdom files of a worker share this module, so a hook
 * registered here would run for the first file to import it only, and the hosts of every later
 * file would go on raising (and notifying) each flood of the tests after theirs: the setup file,
 * which runs for every file, calls this instead.
 */
export function stopFloodHosts(): void {
  for (const host of running) host.stop();
  running.clear();
}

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
