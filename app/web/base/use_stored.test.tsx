import {act, render, renderHook, screen} from '@testing-library/react';
import {expect, it, vi} from 'vitest';

import {emitSettingsUpdated} from './events';
import {asList, parseJson} from './json';
import {localStore, sessionStore} from './storage';
import {useStored, useStoredText} from './use_stored';

const parseVessels = vi.fn((text: string | null) => asList(parseJson(text)));

function VesselCount() {
  const vessels = useStored('lt_vehicles', parseVessels);
  return <p>{vessels.length} vessels</p>;
}

it('reads the key, and reads it again when keys change', () => {
  localStore.setJson('lt_vehicles', [{id: 'v1'}]);
  render(<VesselCount />);
  expect(screen.getByText('1 vessels')).toBeTruthy();

  localStore.setJson('lt_vehicles', [{id: 'v1'}, {id: 'v2'}]);
  act(() => emitSettingsUpdated());
  expect(screen.getByText('2 vessels')).toBeTruthy();

  localStore.setText('lt_vehicles', '[{"id":');
  act(() => window.dispatchEvent(new StorageEvent('storage', {key: 'lt_vehicles'})));
  expect(screen.getByText('0 vessels')).toBeTruthy();
});

it('gives the same value while the text is unchanged, parsing it once', () => {
  localStore.setJson('lt_vehicles', [{id: 'v1'}]);
  parseVessels.mockClear();
  const {result} = renderHook(() => useStored('lt_vehicles', parseVessels));
  const first = result.current;
  act(() => emitSettingsUpdated());
  act(() => emitSettingsUpdated());
  expect(result.current).toBe(first);
  expect(parseVessels).toHaveBeenCalledOnce();
});

it('reads text, absent as null, from the store it is given', () => {
  sessionStore.setText('login_error', 'Wrong password.');
  const {result, rerender} = renderHook(({key}) => useStoredText(key, sessionStore), {
    initialProps: {key: 'login_error'},
  });
  expect(result.current).toBe('Wrong password.');
  rerender({key: 'lt_unit'});
  expect(result.current).toBeNull();
});
