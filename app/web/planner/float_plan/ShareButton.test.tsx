import {act, fireEvent, render, screen} from '@testing-library/react';
import {afterEach, expect, it, vi} from 'vitest';

import {COPY_REFUSED, LINK_COPIED, LINK_LABEL, SHARE_MESSAGE_MS, ShareButton} from './ShareButton';

afterEach(() => vi.useRealTimers());

it('copies the link, says so with the note, and clears the message after 6 s', async () => {
  vi.useFakeTimers();
  const copied: string[] = [];
  const clipboard = {writeText: async (text: string) => void copied.push(text)};
  render(<ShareButton label="Share trip" link="https://p/#r=1.x" note="It goes as one path." clipboard={clipboard} />);
  await act(async () => {
    fireEvent.click(screen.getByRole('button', {name: '🔗 Share trip'}));
  });
  expect(copied).toEqual(['https://p/#r=1.x']);
  expect(screen.getByRole('status').textContent).toBe(`${LINK_COPIED}. It goes as one path.`);
  act(() => vi.advanceTimersByTime(SHARE_MESSAGE_MS));
  expect(screen.queryByRole('status')).toBeNull();
});

it('says when the clipboard refused and shows the link selected to copy by hand, and is not there without a link', async () => {
  vi.useFakeTimers();
  const clipboard = {writeText: async () => Promise.reject(new DOMException('denied', 'NotAllowedError'))};
  const {rerender} = render(<ShareButton label="Share" link="https://p/#r=1.x" clipboard={clipboard} />);
  await act(async () => {
    fireEvent.click(screen.getByRole('button', {name: '🔗 Share'}));
  });
  expect(screen.getByRole('status').textContent).toBe(COPY_REFUSED);
  const field = screen.getByRole('textbox', {name: LINK_LABEL}) as HTMLInputElement;
  expect(field.value).toBe('https://p/#r=1.x');
  expect(field.readOnly).toBe(true);
  expect([field.selectionStart, field.selectionEnd]).toEqual([0, 'https://p/#r=1.x'.length]);
  // It stays as long as copying by hand takes.
  act(() => vi.advanceTimersByTime(10 * SHARE_MESSAGE_MS));
  expect(screen.getByRole('textbox', {name: LINK_LABEL})).toBeTruthy();
  rerender(<ShareButton label="Share" link={null} clipboard={clipboard} />);
  expect(screen.queryByRole('button')).toBeNull();
});
