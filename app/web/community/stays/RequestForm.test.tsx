// A service's request form: the fields each kind asks for, when the service wants it done, the
// marina's notice, bringing it to the boat and urgency, and what is sent.

import {screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it, vi} from 'vitest';

import type {JsonRecord} from '../../base/json';
import {cloud, layHomePortCloud, mountHomePort, TERN} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {MarinaServices} from './MarinaServices';
import {RequestForm} from './RequestForm';
import {readService} from './request_form';

layHomePortCloud();

const NOW = new Date('2030-06-10T10:00').getTime();

function form(data: JsonRecord, marinaName = 'Bay') {
  const service = readService({label: 'Service', ...data});
  if (!service) throw new Error(`not a service: ${JSON.stringify(data)}`);
  const done: string[] = [];
  const mounted = mountHomePort(
    <RequestForm
      vessel={TERN}
      marinaId="m1"
      marinaName={marinaName}
      service={service}
      onSent={() => done.push('sent')}
      onBack={() => done.push('back')}
      now={() => NOW}
    />,
  );
  return {...mounted, done};
}

const labels = () =>
  [...document.querySelectorAll('label')].map((l) => l.firstChild?.textContent?.trim() ?? '').filter(Boolean);

describe('the fields of each kind', () => {
  it.each([
    ['fuel_delivery', ['Fuel type', 'Gallons', 'Details']],
    ['package_hold', ['Carrier', 'Expected', 'Details']],
    ['reservation', ['Party size', 'Details']],
    ['maintenance', ['What needs attention?']],
    ['food_to_go', ['Your order']],
    ['provisions', ['Your list']],
    ['custom:bait', ['Your request']],
  ])('a %s request asks for %j', (kind, expected) => {
    form({kind});
    expect(labels()).toEqual(expected);
  });

  it('a choice offers its options and a number takes a number', () => {
    form({kind: 'fuel_delivery'});
    const fuel = screen.getByRole('combobox', {name: 'Fuel type'});
    expect([...fuel.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['', 'Gasoline', 'Diesel']);
    expect(screen.getByRole('spinbutton', {name: 'Gallons'})).toBeTruthy();
    expect(screen.getByRole('textbox', {name: 'Details'}).getAttribute('placeholder')).toBe(
      'Anything the marina should know',
    );
  });

  it('an order asks with its own placeholder', () => {
    form({kind: 'food_delivery'});
    expect(screen.getByRole('textbox', {name: 'Your order'}).getAttribute('placeholder')).toBe('What would you like?');
  });
});

describe('when', () => {
  it('a service without a time asks for none', () => {
    form({kind: 'laundry', schedule: 'none'});
    expect(screen.queryByRole('group')).toBeNull();
  });

  it('an optional time is as soon as possible or picked, no earlier than the marina’s notice allows', async () => {
    const {user} = form({kind: 'boat_wash', schedule: 'optional', leadTimeMin: 120});
    expect(screen.getByRole('group', {name: 'When'})).toBeTruthy();
    expect(screen.getByText('Bay needs at least 2 hours of notice.')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    expect(screen.getByRole('status').textContent).toBe('Choose “As soon as possible” or pick a time.');
    expect(screen.queryByLabelText('When', {selector: 'input'})).toBeNull();

    await user.click(screen.getByRole('radio', {name: 'Pick a time'}));
    const at = screen.getByLabelText('When', {selector: 'input'}) as HTMLInputElement;
    expect(at.type).toBe('datetime-local');
    expect(at.min).toBe('2030-06-10T12:00');
    await user.type(at, '2030-06-10T11:30');
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    expect(screen.getByRole('status').textContent).toBe(
      'Service needs at least 2 hours of notice — pick a later time.',
    );
    expect(placesState(cloud).sent).toEqual([]);

    await user.clear(at);
    await user.type(at, '2030-06-10T12:30');
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    await expect.poll(() => placesState(cloud).sent.length).toBe(1);
    expect(placesState(cloud).sent[0]?.body).toEqual({
      vid: 'v1',
      marinaId: 'm1',
      kind: 'boat_wash',
      details: '',
      wantedAt: new Date('2030-06-10T12:30').getTime(),
    });
  });

  it('a required time is asked at once, under the kind’s own name', async () => {
    const {user} = form({kind: 'food_to_go', label: 'Deli', schedule: 'required', leadTimeMin: 45}, '');
    expect(screen.queryByRole('radio')).toBeNull();
    expect(screen.getByLabelText('Pickup time', {selector: 'input'})).toBeTruthy();
    expect(screen.getByText('The marina needs at least 45 minutes of notice.')).toBeTruthy();
    await user.type(screen.getByRole('textbox', {name: 'Your order'}), 'Two soups');
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    expect(screen.getByRole('status').textContent).toBe('Pick a time — Deli needs one.');
  });
});

describe('what is sent', () => {
  it('as soon as possible, brought to the boat: no time, the delivery, and urgency only where the kind allows it', async () => {
    const {user, done} = form({kind: 'boat_wash', schedule: 'optional', deliverToBoat: true});
    expect(screen.queryByRole('checkbox', {name: 'Urgent'})).toBeNull();
    await user.click(screen.getByRole('radio', {name: 'As soon as possible'}));
    await user.click(screen.getByRole('checkbox', {name: 'Bring it to my boat'}));
    await user.type(screen.getByRole('textbox', {name: 'Details'}), ' Hull only ');
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    await expect.poll(() => done).toEqual(['sent']);
    expect(placesState(cloud).sent[0]?.body).toEqual({
      vid: 'v1',
      marinaId: 'm1',
      kind: 'boat_wash',
      details: 'Hull only',
      deliverToBoat: true,
    });
  });

  it('an urgent repair says so; a service that does not deliver offers no delivery', async () => {
    const {user} = form({kind: 'maintenance'});
    expect(screen.queryByRole('checkbox', {name: 'Bring it to my boat'})).toBeNull();
    await user.type(screen.getByRole('textbox', {name: 'What needs attention?'}), 'Bilge pump');
    await user.click(screen.getByRole('checkbox', {name: 'Urgent'}));
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    await expect.poll(() => placesState(cloud).sent.length).toBe(1);
    expect(placesState(cloud).sent[0]?.body).toEqual({
      vid: 'v1',
      marinaId: 'm1',
      kind: 'maintenance',
      details: 'Bilge pump',
      priority: 'urgent',
    });
  });

  it('a held parcel sends its carrier and date as fields', async () => {
    const {user} = form({kind: 'package_hold'});
    await user.type(screen.getByRole('textbox', {name: 'Carrier'}), 'UPS');
    await user.type(screen.getByLabelText('Expected'), '2030-06-12');
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    await expect.poll(() => placesState(cloud).sent.length).toBe(1);
    expect(placesState(cloud).sent[0]?.body).toMatchObject({fields: {carrier: 'UPS', expected: '2030-06-12'}});
  });

  it('the back arrow leaves the form unsent', async () => {
    const {user, done} = form({kind: 'laundry'});
    await user.click(screen.getByRole('button', {name: '←'}));
    expect(done).toEqual(['back']);
    expect(placesState(cloud).sent).toEqual([]);
  });
});

describe('through the services list', () => {
  it('a fuel delivery of 0 gallons is refused before sending; a good one is sent', async () => {
    placesState(cloud).services.set('m1', {
      marinaName: 'Bay',
      services: [
        {kind: 'fuel_delivery', label: 'Fuel dock', schedule: 'none', hours: '8–5', priceNote: 'At the pump price'},
      ],
    });
    const user = userEvent.setup();
    mountHomePort(<MarinaServices vessel={TERN} marinaId="m1" go={() => {}} />);
    await user.click(await screen.findByRole('button', {name: /Fuel dock/}));
    await user.selectOptions(screen.getByRole('combobox', {name: 'Fuel type'}), 'diesel');
    await user.type(screen.getByRole('spinbutton', {name: 'Gallons'}), '0');
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    expect(screen.getByRole('status').textContent).toBe('Gallons must be a number from 1 to 5000.');
    expect(placesState(cloud).sent).toEqual([]);
    await user.clear(screen.getByRole('spinbutton', {name: 'Gallons'}));
    await user.type(screen.getByRole('spinbutton', {name: 'Gallons'}), '40');
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    await screen.findByText('Request sent to Bay. You’ll be notified as it moves along.');
    expect(placesState(cloud).sent[0]?.body).toEqual({
      vid: 'v1',
      marinaId: 'm1',
      kind: 'fuel_delivery',
      details: '',
      fields: {fuel: 'diesel', gallons: '40'},
    });
  });
});

describe('a menu', () => {
  it('opens a web menu outside the app; a menu of another scheme is not offered', async () => {
    placesState(cloud).services.set('m1', {
      marinaName: 'Bay',
      services: [
        {kind: 'food_to_go', label: 'Deli', menuText: 'Soup\nBread', menuUrl: 'https://deli.example.test/menu'},
        {kind: 'food_delivery', label: 'Grill', menuUrl: 'file:///etc/passwd'},
      ],
    });
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    const user = userEvent.setup();
    mountHomePort(<MarinaServices vessel={TERN} marinaId="m1" go={() => {}} />);
    await user.click(await screen.findByRole('button', {name: /Deli/}));
    expect(screen.getByText((_, el) => el?.textContent === 'Soup\nBread')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'See the menu ›'}));
    expect(opened).toHaveBeenCalledWith('https://deli.example.test/menu', '_blank', 'noopener');
    await user.click(screen.getByRole('button', {name: '←'}));
    await user.click(screen.getByRole('button', {name: /Grill/}));
    expect(screen.queryByRole('button', {name: 'See the menu ›'})).toBeNull();
    opened.mockRestore();
  });
});

describe('sending a request', () => {
  it.each([
    [404, 'unknown route', 'Available with the next server update.'],
    [400, 'Unknown op: no such route', 'Available with the next server update.'],
    [403, 'not_berthed', 'This boat can’t request that service at this marina.'],
    [429, 'Daily limit reached for this boat.', 'Daily limit reached for this boat.'],
  ])('a %d answer “%s” reads %s', async (status, error, text) => {
    placesState(cloud).services.set('m1', {marinaName: 'Bay', services: [{kind: 'laundry', label: 'Laundry'}]});
    cloud.failNext('POST /api/docks/requests/create', {status, body: {error}});
    const user = userEvent.setup();
    mountHomePort(<MarinaServices vessel={TERN} marinaId="m1" go={() => {}} />);
    await user.click(await screen.findByRole('button', {name: /Laundry/}));
    await user.click(screen.getByRole('button', {name: 'Send request'}));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(text));
  });
});
