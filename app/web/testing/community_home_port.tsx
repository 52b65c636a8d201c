// The Home Port's tests' bed (community/places and community/stays), over the community bed: the
// fake cloud laid anew before each test with ann signed in as crew of Tern (v1), and a screen
// mounted over the fake cloud's real feed with a user ready to act.

import {render} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type {ReactNode} from 'react';

import type {JsonRecord} from '../base/json';
import type {PlaceSection, SocialRoute} from '../community/frame/social_route';
import type {CommunityVessel} from '../community/frame/use_community_vessel';
import {PlaceScreen} from '../community/places/PlaceScreen';
import {type Place, readPlace} from '../community/places/place_model';
import {inCommunityCloud, layCommunityCloud} from './community_bed';

export {cloud} from './community_bed';

/** Ann's vessel, of which she is a co-owner. */
export const TERN: CommunityVessel = {
  vid: 'v1',
  name: 'Tern',
  isDemo: false,
  uid: 'ann',
  can: () => true,
  isCoOwner: true,
};

/** Bay (m1), a marina Tern belongs to; `more` changes its record. */
export const bayMarina = (more: JsonRecord = {}) =>
  readPlace('marina', 'm1', {name: 'Bay', vehicleIds: ['v1'], ...more});

/** "A dock" (d1) at Bay, which Tern is on; `more` changes its record. */
export const bayDock = (more: JsonRecord = {}) =>
  readPlace('dock', 'd1', {dockLabel: 'A dock', marinaId: 'm1', marinaName: 'Bay', vehicleIds: ['v1'], ...more});

/** Tern's pump-out at Bay, as the service lists it just after it was asked. */
export const PUMP_OUT_AT_BAY: JsonRecord = {
  id: 'r1',
  marinaId: 'm1',
  marinaName: 'Bay',
  kind: 'pump_out',
  kindLabel: 'Pump-out',
  status: 'new',
  createdAt: 1,
};

export const layHomePortCloud = (): void => layCommunityCloud();

/** Renders a piece of the Home Port over the feed and the fake cloud. */
export function mountHomePort(node: ReactNode) {
  const view = render(inCommunityCloud(node));
  return {user: userEvent.setup(), view};
}

export interface PlaceOptions {
  vessel?: CommunityVessel;
  myDocks?: Place[];
  marina?: Place | null;
}

/** A place's screen open on one section; `routes` are where it sent the user. */
export function mountPlace(place: Place, section: PlaceSection, options: PlaceOptions = {}) {
  const routes: SocialRoute[] = [];
  const mounted = mountHomePort(
    <PlaceScreen
      place={place}
      section={section}
      vessel={options.vessel ?? TERN}
      myDocks={options.myDocks ?? []}
      marina={options.marina ?? null}
      go={(route) => routes.push(route)}
    />,
  );
  return {...mounted, routes};
}
