// The flood alarm as the app frame mounts it, for jsdom tests of what a flood does beside other
// screens: its host started (every road a flood comes by) and its overlay rendered with the screen
// under test. The host stops with the test that started it: a hook of this module would be laid
// only by the first file of a worker to load it, and the hosts of its later files would run on.
//
//   const {host} = renderWithFloodAlarm(<ValveCard device={valve} />);

import {render} from '@testing-library/react';
import type {ReactNode} from 'react';
import {onTestFinished} from 'vitest';

import {FloodOverlay} from '../devices/flood/FloodOverlay';
import {type FloodAlarmHostOptions, startFloodAlarmHost} from '../devices/flood/flood_host';

export function renderWithFloodAlarm(ui: ReactNode, options: FloodAlarmHostOptions = {}) {
  const host = startFloodAlarmHost(options);
  onTestFinished(() => host.stop());
  const rendered = render(
    <>
      <FloodOverlay />
      {ui}
    </>,
  );
  return {host, ...rendered};
}
