import {render, screen} from '@testing-library/react';
import {expect, it} from 'vitest';

import {failed, succeeded} from '../base/outcome';
import {ResultLine} from './ResultLine';

it('shows what was done, or why not, and nothing before the first run', () => {
  const {rerender, container} = render(<ResultLine outcome={null} done="Valve closed." />);
  expect(container.textContent).toBe('');

  rerender(<ResultLine outcome={succeeded()} done="Valve closed." />);
  expect(screen.getByRole('status').textContent).toBe('✓ Valve closed.');

  rerender(
    <ResultLine outcome={failed('The gateway did not answer — check that it is powered.')} done="Valve closed." />,
  );
  expect(screen.getByRole('status').textContent).toBe('✗ The gateway did not answer — check that it is powered.');
});

it('shows outside text as text', () => {
  render(<ResultLine outcome={failed('<img src=x onerror=alert(1)>')} done="" />);
  expect(screen.getByRole('status').textContent).toBe('✗ <img src=x onerror=alert(1)>');
  expect(document.querySelector('img')).toBeNull();
});
