// A marina's event card: its RSVP limits, a full and an ended event, and the vessel's own RSVP read
// back from the marina's record over the fake cloud's real feed.

import {screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';
import {cloud, layHomePortCloud, mountHomePort, TERN as vessel} from '../../testing/community_home_port';
import {placesState} from '../../testing/fake_cloud/routes/places';
import {EventCard} from './EventCard';
import {readEvent} from './place_model';

layHomePortCloud();

/** A BBQ in an hour with 10 places, of which three boats have taken 9. */
const bbq = () =>
  readEvent('e1', {
    title: 'BBQ',
    startAt: Date.now() + 3600_000,
    rsvp: true,
    capacity: 10,
    rsvpVessels: 3,
    rsvpHeadcount: 9,
  });

describe('events', () => {
  it('with capacity 10 and 9 others going, the vessel may bring one person', async () => {
    const user = userEvent.setup();
    const event = bbq();
    mountHomePort(<EventCard event={event} marinaId="m1" vessel={vessel} />);
    expect(screen.getByText('3 boats · 9 people going · 9 of 10 places taken')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Going'}));
    expect(screen.getByText('1 person')).toBeTruthy();
    expect((screen.getByRole('button', {name: 'One more'}) as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole('button', {name: 'Going'}));
    await screen.findByText('✅ You’re going · 1 person');
    expect(placesState(cloud).rsvps.get('e1')).toBe(1);
  });

  it('a full event says so, and an ended one is closed', () => {
    const full = readEvent('e2', {startAt: Date.now() + 3600_000, rsvp: true, capacity: 4, rsvpHeadcount: 4});
    const {view} = mountHomePort(<EventCard event={full} marinaId="m1" vessel={vessel} />);
    expect(screen.getByText('This event is full.')).toBeTruthy();
    view.unmount();
    const past = readEvent('e3', {startAt: Date.now() - 3600_000, rsvp: true});
    mountHomePort(<EventCard event={past} marinaId="m1" vessel={vessel} mine={2} />);
    expect(screen.getByText('You went · 2 people. RSVPs are closed.')).toBeTruthy();
  });
});

describe('an event’s RSVP read back', () => {
  const rsvpPath = 'marinas/m1/events/e1/rsvps/v1';
  const upcoming = bbq();

  it('knows the RSVP made in another session, follows its changes, and counts only the others as taken', async () => {
    const user = userEvent.setup();
    cloud.documents.seed('marinas/m1', {name: 'Bay', vehicleIds: ['v1', 'v2', 'v3']});
    cloud.documents.seed(rsvpPath, {headcount: 3});
    mountHomePort(<EventCard event={upcoming} marinaId="m1" vessel={vessel} />);
    await screen.findByText('✅ You’re going · 3 people');

    // 6 others of 10 places: this vessel may come with up to 4.
    await user.click(screen.getByRole('button', {name: 'Change'}));
    await user.click(screen.getByRole('button', {name: 'One more'}));
    expect(screen.getByText('4 people')).toBeTruthy();
    expect((screen.getByRole('button', {name: 'One more'}) as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole('button', {name: 'Back'}));

    cloud.documents.write(rsvpPath, {headcount: 2});
    await screen.findByText('✅ You’re going · 2 people');

    await user.click(screen.getByRole('button', {name: 'Not going'}));
    await screen.findByRole('button', {name: 'Going'});
    expect(placesState(cloud).rsvps.get('e1')).toBe(0);
    expect(cloud.documents.has(rsvpPath)).toBe(false);
  });

  it('after the event, says how many went', async () => {
    cloud.documents.seed('marinas/m1', {name: 'Bay', vehicleIds: ['v1', 'v2', 'v3']});
    cloud.documents.seed(rsvpPath, {headcount: 2});
    const past = readEvent('e1', {startAt: Date.now() - 3600_000, rsvp: true});
    mountHomePort(<EventCard event={past} marinaId="m1" vessel={vessel} />);
    await screen.findByText('You went · 2 people. RSVPs are closed.');
  });
});
