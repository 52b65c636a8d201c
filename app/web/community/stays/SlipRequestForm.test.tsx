// The slip-request form over the fake place service: its date checks, the nights it shows, what
// it sends and what it says after.

import {screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';
import {cloud, layHomePortCloud, mountHomePort, TERN as vessel} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import type {SocialRoute} from '../frame/social_route';
import {SlipRequestForm} from './SlipRequestForm';

layHomePortCloud();
const NOW = new Date('2030-06-10T12:00').getTime();

function mount(contact = {name: 'Ann', phone: '', email: 'ann@example.test'}) {
  const routes: SocialRoute[] = [];
  mountHomePort(
    <SlipRequestForm
      vessel={vessel}
      marina={{id: 'm1', name: 'Bay'}}
      contact={contact}
      go={(r) => routes.push(r)}
      now={() => NOW}
    />,
  );
  return routes;
}

const dates = async (user: ReturnType<typeof userEvent.setup>, arrive: string, depart: string) => {
  const arriveBox = screen.getByLabelText('Arrive');
  const departBox = screen.getByLabelText('Depart');
  await user.clear(arriveBox);
  if (arrive) await user.type(arriveBox, arrive);
  await user.clear(departBox);
  if (depart) await user.type(departBox, depart);
};

describe('a slip request', () => {
  it.each([
    ['', '2030-06-12', 'Pick an arrival date.'],
    ['2030-06-12', '', 'Pick a departure date.'],
    ['2030-06-09', '2030-06-12', 'The arrival date has already passed.'],
    ['2030-06-12', '2030-06-12', 'The departure date must be after the arrival date.'],
  ])('arriving %j and departing %j is refused: %s', async (arrive, depart, text) => {
    const user = userEvent.setup();
    mount();
    await dates(user, arrive, depart);
    await user.click(screen.getByRole('button', {name: 'Request a slip'}));
    expect(screen.getByRole('status').textContent).toBe(text);
    expect(placesState(cloud).sent).toEqual([]);
  });

  it('shows the nights, sends only what is filled in, and points to My stays', async () => {
    const user = userEvent.setup();
    const routes = mount();
    await dates(user, '2030-06-12', '2030-06-13');
    expect(screen.getByText('Jun 12 – Jun 13 · 1 night')).toBeTruthy();
    await user.selectOptions(screen.getByLabelText('Shore power'), '50A');
    await user.click(screen.getByRole('button', {name: 'Request a slip'}));
    await screen.findByText(
      'Request sent to Bay for Jun 12 – Jun 13 · 1 night. You will be notified when the marina answers.',
    );
    expect(placesState(cloud).sent).toEqual([
      {
        op: 'stays/request',
        body: {
          vid: 'v1',
          marinaId: 'm1',
          arrive: '2030-06-12',
          depart: '2030-06-13',
          power: '50A',
          contact: {name: 'Ann', email: 'ann@example.test'},
        },
      },
    ]);
    await user.click(screen.getByRole('button', {name: 'My stays ›'}));
    expect(routes).toEqual([{segment: 'port', page: 'stays'}]);
  });

  it('a phone without a name asks for one', async () => {
    const user = userEvent.setup();
    mount({name: '', phone: '555 0100', email: ''});
    await dates(user, '2030-06-12', '2030-06-14');
    await user.click(screen.getByRole('button', {name: 'Request a slip'}));
    expect(screen.getByRole('status').textContent).toBe('Add a contact name.');
  });
});
