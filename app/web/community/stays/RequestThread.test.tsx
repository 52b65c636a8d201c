// A request's message thread with the marina: an empty thread says who reads it, a message sent
// clears the box, and a refused one says why.

import {screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {beforeEach, describe, expect, it} from 'vitest';
import {cloud, layHomePortCloud, mountHomePort, PUMP_OUT_AT_BAY, TERN} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {MyRequests} from './MyRequests';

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

const chips = () => screen.getAllByText((_, el) => el?.classList.contains('status-chip') ?? false);

describe('a thread with the marina', () => {
  beforeEach(() => {
    placesState(cloud).requests = [{...PUMP_OUT_AT_BAY}];
  });

  it('a thread names its authors, keeps lines as text, marks itself read once and checks what is sent', async () => {
    placesState(cloud).requests[0] = {...placesState(cloud).requests[0], unreadForCrew: true};
    cloud.documents.seed('marinas/m1', {name: 'Bay'});
    cloud.documents.seed('marinas/m1/serviceRequests/r1', {...placesState(cloud).requests[0], vid: 'v1'});
    const thread = 'marinas/m1/serviceRequests/r1/messages';
    cloud.documents.seed(`${thread}/a`, {by: 'crew', body: 'Tank is full', at: 1});
    cloud.documents.seed(`${thread}/b`, {by: 'staff', authorName: 'Joe', body: 'On it\n<b>soon</b>', at: 2});
    cloud.documents.seed(`${thread}/c`, {by: 'staff', body: 'Done', at: 3});
    const user = userEvent.setup();
    mountHomePort(<MyRequests vessel={TERN} go={() => {}} focus={null} />);
    expect(await screen.findByRole('img', {name: 'New message'})).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Messages'}));
    await screen.findByText('Tank is full');
    const notes = [...document.querySelectorAll('.community-request-thread > div > .community-note')];
    expect(notes.map((n) => n.textContent?.split(' · ')[0])).toEqual(['Crew', 'Joe', 'Bay']);
    const body = screen.getByText((_, el) => el?.textContent === 'On it\n<b>soon</b>');
    expect(body.querySelector('b')).toBeNull();
    expect(screen.getAllByRole('button', {name: /Report/})).toHaveLength(2);

    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(screen.getByRole('status').textContent).toBe('Write a message first.');
    const box = screen.getByRole('textbox', {name: 'Message the marina…'});
    await user.click(box);
    await user.paste('x'.repeat(2001));
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(screen.getByRole('status').textContent).toBe('A message can be at most 2000 characters.');
    await user.clear(box);
    await user.type(box, 'Thanks');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    await waitFor(() => expect(placesState(cloud).sent.some((s) => s.op === 'requests/message')).toBe(true));

    // The marina moves the request on while the thread is open: no second read.
    cloud.documents.write('marinas/m1/serviceRequests/r1', {
      vid: 'v1',
      kindLabel: 'Pump-out',
      status: 'acknowledged',
      createdAt: 1,
      unreadForCrew: true,
    });
    await waitFor(() => expect(chips().map((c) => c.textContent)).toEqual(['Acknowledged']));
    expect(screen.getByText('Tank is full')).toBeTruthy();
    const sent = placesState(cloud).sent.map((s) => s.op);
    expect(sent.filter((op) => op === 'requests/read')).toHaveLength(1);
    expect(placesState(cloud).sent.find((s) => s.op === 'requests/message')?.body).toEqual({
      vid: 'v1',
      marinaId: 'm1',
      requestId: 'r1',
      body: 'Thanks',
    });
  });
});

describe('a long thread', () => {
  it('shows the latest 200 messages, oldest first', async () => {
    placesState(cloud).requests = [{id: 'r1', marinaId: 'm1', marinaName: 'Bay', status: 'new', createdAt: 1}];
    cloud.documents.seed('marinas/m1', {name: 'Bay'});
    cloud.documents.seed('marinas/m1/serviceRequests/r1', {vid: 'v1', status: 'new', createdAt: 1});
    // Seeded oldest first: the first 200 the store holds are not the latest 200.
    for (let i = 1; i <= 201; i++) {
      cloud.documents.seed(`marinas/m1/serviceRequests/r1/messages/m${i}`, {by: 'crew', body: `note ${i}`, at: i});
    }
    const user = userEvent.setup();
    mountHomePort(<MyRequests vessel={TERN} go={() => {}} focus={null} />);
    await user.click(await screen.findByRole('button', {name: 'Messages'}));
    await screen.findByText('note 201');
    const bodies = [...document.querySelectorAll('.community-request-thread .community-text')].map(
      (p) => p.textContent,
    );
    expect(bodies).toHaveLength(200);
    expect(bodies[0]).toBe('note 2');
    expect(bodies.at(-1)).toBe('note 201');
  });
});
