// The quiet-mode banner: shown while quiet mode is not standard, opening the Quiet Mode screen,
// hidden by its ✕ until the mode changes or the app comes back into view.

import {act, fireEvent, render, screen} from '@testing-library/react';
import {afterEach, describe, expect, it, vi} from 'vitest';

import {setCurrentQuietMode} from '../engine/quiet_mode';
import {QuietModeBanner, QuietModeIndicator} from './QuietModeBanner';

afterEach(() => setCurrentQuietMode('standard'));

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => state});
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('the quiet-mode banner', () => {
  it('follows the mode and opens the screen', () => {
    const onOpen = vi.fn();
    const {container} = render(<QuietModeBanner onOpen={onOpen} />);
    expect(container.childElementCount).toBe(0);
    act(() => setCurrentQuietMode('all'));
    fireEvent.click(screen.getByRole('button', {name: 'Silent mode — Silence all Alarms'}));
    expect(onOpen).toHaveBeenCalledOnce();
    act(() => setCurrentQuietMode('non_emergency'));
    expect(screen.getByRole('status').textContent).toBe('🔕 Silent mode — Silence non-Emergency alarms✕');
    act(() => setCurrentQuietMode('standard'));
    expect(container.childElementCount).toBe(0);
  });

  it('hides until the mode changes or the app is shown again', () => {
    setCurrentQuietMode('all');
    const {container} = render(<QuietModeBanner onOpen={() => {}} />);
    const onOpen = vi.fn();
    render(<QuietModeIndicator onOpen={onOpen} />);
    fireEvent.click(screen.getByRole('button', {name: 'Hide until the app is next opened'}));
    expect(container.childElementCount).toBe(0);
    // Hiding the bar leaves quiet mode on, and the header's reminder says so.
    fireEvent.click(screen.getByRole('button', {name: 'Quiet Mode is on: Silence all Alarms'}));
    expect(onOpen).toHaveBeenCalledOnce();
    act(() => setCurrentQuietMode('non_emergency'));
    expect(screen.queryByRole('status')).not.toBeNull();

    fireEvent.click(screen.getByRole('button', {name: 'Hide until the app is next opened'}));
    act(() => setVisibility('hidden'));
    expect(container.childElementCount).toBe(0);
    act(() => setVisibility('visible'));
    expect(screen.queryByRole('status')).not.toBeNull();
    delete (document as {visibilityState?: unknown}).visibilityState;
  });

  it('has no reminder in the header while every alarm sounds', () => {
    const {container} = render(<QuietModeIndicator onOpen={() => {}} />);
    expect(container.childElementCount).toBe(0);
    act(() => setCurrentQuietMode('non_emergency'));
    expect(screen.getByRole('button', {name: 'Quiet Mode is on: Silence non-Emergency alarms'})).toBeTruthy();
  });
});
