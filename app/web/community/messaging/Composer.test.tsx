// The composer: blank and over-long texts refused before sending, several lines sent as they are.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {Composer} from './Composer';
import {TOO_LONG, TYPE_FIRST} from './messaging_model';

describe('composing', () => {
  it('refuses blank and over-long messages before sending, and sends several lines as they are', async () => {
    const user = userEvent.setup();
    const sent: string[] = [];
    render(
      <Composer
        send={async (text) => {
          sent.push(text);
        }}
      />,
    );
    const box = screen.getByRole('textbox', {name: 'Message'});
    await user.type(box, '   ');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(screen.getByRole('status').textContent).toBe(TYPE_FIRST);
    await user.clear(box);
    await user.click(box);
    await user.paste('x'.repeat(2001));
    expect(screen.getByText('2001/2000')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(screen.getByRole('status').textContent).toBe(TOO_LONG);
    expect(sent).toEqual([]);
    await user.clear(box);
    await user.type(box, 'Ahoy{Enter}<b>second</b> line');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(sent).toEqual(['Ahoy\n<b>second</b> line']);
    expect((box as HTMLTextAreaElement).value).toBe('');
  });
});
