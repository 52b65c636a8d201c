// A request's message thread with the marina: an empty thread says who reads it, a message sent
// clears the box, and a refused one says why.

import {screen, waitFor} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {placesState} from '../../testing/fake_cloud/routes/places';
import {cloud, layHomePortCloud, mountHomePort, TERN} from '../../testing/home_port';
import {MyRequests} from './ServicesScreens';

layHomePortCloud();

async function openThread() {
  placesState(cloud).requests = [{id: 'r1', marinaId: 'm1', marinaName: 'Bay', kindLabel: 'Laundry', status: 'new'}];
  cloud.documents.seed('marinas/m1/serviceRequests/r1', {vid: 'v1', status: 'new'});
  const mounted = mountHomePort(<MyRequests vessel={TERN} go={() => {}} focus={null} />);
  await mounted.user.click(await screen.findByRole('button', {name: 'Messages'}));
  return mounted;
}

describe('a request’s thread', () => {
  it('an empty thread says the marina reads it; a message sent clears the box', async () => {
    const {user} = await openThread();
    await screen.findByText('No messages yet. Anything you write here goes to Bay.');
    const box = screen.getByRole('textbox', {name: 'Message the marina…'}) as HTMLTextAreaElement;
    await user.type(box, 'Before noon please');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    await waitFor(() => expect(box.value).toBe(''));
    expect(placesState(cloud).sent).toEqual([
      {op: 'requests/message', body: {vid: 'v1', marinaId: 'm1', requestId: 'r1', body: 'Before noon please'}},
    ]);
  });

  it.each([
    [{status: 403, body: {error: 'This request is closed.'}}, 'This request is closed.'],
    [{status: 500, body: {}}, 'Failed (500)'],
  ])('a refused message %j reads %s and keeps the draft', async (answer, sentence) => {
    cloud.failNext('POST /api/docks/requests/message', answer);
    const {user} = await openThread();
    const box = screen.getByRole('textbox', {name: 'Message the marina…'}) as HTMLTextAreaElement;
    await user.type(box, 'Hello');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(sentence));
    expect(box.value).toBe('Hello');
  });
});
