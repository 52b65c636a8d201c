// The composer: blank texts refused before sending, a text held to the limit and the limit said,
// several lines sent as they are.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {Composer} from './Composer';
import {MESSAGE_LIMIT, TYPE_FIRST} from './messaging_model';

describe('composing', () => {
  it('refuses a blank message before sending, holds a pasted one to the limit and says so, and sends several lines as they are', async () => {
    const user = userEvent.setup();
    const sent: string[] = [];
    render(
      <Composer
        send={async (text) => {
          sent.push(text);
        }}
      />,
    );
    const box = screen.getByRole('textbox', {name: 'Message'}) as HTMLTextAreaElement;
    await user.type(box, '   ');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(screen.getByRole('status').textContent).toBe(TYPE_FIRST);
    expect(box.value).toBe('   ');
    await user.clear(box);
    expect(screen.queryByText(TYPE_FIRST)).toBeNull();
    await user.click(box);
    await user.paste('x'.repeat(2001));
    expect(box.value).toHaveLength(MESSAGE_LIMIT);
    expect(screen.getByText('2000/2000')).toBeTruthy();
    expect(screen.getByText('That is the limit: 2000 characters.')).toBeTruthy();
    expect(sent).toEqual([]);
    await user.clear(box);
    await user.type(box, 'Ahoy{Enter}<b>second</b> line');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(sent).toEqual(['Ahoy\n<b>second</b> line']);
    expect((box as HTMLTextAreaElement).value).toBe('');
  });
});
