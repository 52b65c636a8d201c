import {act, renderHook} from '@testing-library/react';
import {afterEach, expect, it, vi} from 'vitest';

import {useOnline} from '../../base/use_online';
import {tilesMissingText} from './MiniMap';

afterEach(() => vi.restoreAllMocks());

it('follows the device going offline and back, and the map says why its tiles are missing', () => {
  const onLine = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
  const {result} = renderHook(() => tilesMissingText(useOnline()));
  expect(result.current).toBe(
    'Map tiles could not be loaded — the map server is not answering. The marks are still drawn.',
  );
  onLine.mockReturnValue(false);
  act(() => {
    window.dispatchEvent(new Event('offline'));
  });
  expect(result.current).toBe('Map tiles unavailable offline');
  onLine.mockReturnValue(true);
  act(() => {
    window.dispatchEvent(new Event('online'));
  });
  expect(result.current).toMatch(/^Map tiles could not be loaded/);
});
