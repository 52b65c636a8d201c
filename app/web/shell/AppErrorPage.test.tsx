import {act} from 'react';
import {createRoot} from 'react-dom/client';
import {ErrorBoundary} from 'react-error-boundary';
import {afterEach, expect, it, vi} from 'vitest';

import {AppErrorPage} from './AppErrorPage';

afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

function Broken(): never {
  throw new Error('the vessel list is not a list');
}

it('a rendering error shows the error page with its message and stack instead of a blank window', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const container = document.body.appendChild(document.createElement('div'));
  const root = createRoot(container);
  act(() =>
    root.render(
      <ErrorBoundary FallbackComponent={AppErrorPage}>
        <Broken />
      </ErrorBoundary>,
    ),
  );
  expect(container.querySelector('h1')?.textContent).toBe('⚠️ App Error');
  expect(container.querySelector('p')?.textContent).toBe('the vessel list is not a list');
  expect(container.querySelector('pre')?.textContent).toContain('Broken');
  act(() => root.unmount());
});
