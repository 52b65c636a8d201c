import {render, screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {failed, succeeded} from '../base/outcome';
import {ResultLine, type ResultLineProps} from './ResultLine';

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

describe('the result line', () => {
  it.each<[string, ResultLineProps, {text: string; className: string; role: string | null; tag: string}]>([
    ['a plain sentence', {text: 'Sent.'}, {text: 'Sent.', className: 'result-line', role: 'status', tag: 'P'}],
    [
      'a failure that interrupts',
      {text: 'Refused.', tone: 'error', announce: 'alert'},
      {text: 'Refused.', className: 'result-line result-error', role: 'alert', tag: 'P'},
    ],
    [
      'a quiet mark beside a control',
      {text: '✓ Saved', tone: 'ok', inline: true, announce: 'none'},
      {text: '✓ Saved', className: 'result-line result-ok', role: null, tag: 'SPAN'},
    ],
    [
      'a flow that succeeded',
      {outcome: succeeded(), done: 'Renamed.'},
      {text: '✓ Renamed.', className: 'result-line result-ok', role: 'status', tag: 'P'},
    ],
    [
      'a flow that failed',
      {outcome: failed('No answer.'), done: 'Renamed.'},
      {text: '✗ No answer.', className: 'result-line result-error', role: 'status', tag: 'P'},
    ],
  ])('shows %s', (_, props, shown) => {
    render(<ResultLine {...props} />);
    const line = screen.getByText(shown.text);
    expect([line.className, line.getAttribute('role'), line.tagName]).toEqual([shown.className, shown.role, shown.tag]);
  });

  it('shows nothing before a first run or for an empty sentence', () => {
    const {container} = render(
      <>
        <ResultLine outcome={null} done="Renamed." />
        <ResultLine text="" tone="error" />
      </>,
    );
    expect(container.childElementCount).toBe(0);
  });
});
