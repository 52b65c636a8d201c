import {act, renderHook} from '@testing-library/react';
import {expect, it} from 'vitest';

import {emitWindowEvent} from './events';
import {useWindowEvent} from './use_window_event';

it('calls the newest handler with the detail until unmounted', () => {
  const heard: string[] = [];
  const {rerender, unmount} = renderHook(({prefix}) => useWindowEvent('navigate_view', (d) => heard.push(prefix + d)), {
    initialProps: {prefix: 'a:'},
  });
  act(() => emitWindowEvent('navigate_view', 'anchor'));
  rerender({prefix: 'b:'});
  act(() => emitWindowEvent('navigate_view', 'hub'));
  unmount();
  act(() => emitWindowEvent('navigate_view', 'trips'));
  expect(heard).toEqual(['a:anchor', 'b:hub']);
});
