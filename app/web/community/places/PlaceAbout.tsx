// A place's About section: arrivals and departures (with setting where the place is, for an
// admin), and for a marina the cards of the vessel's standing there: alarm sharing, the Home
// Station, a slip request or the away windows, the way to its services, requests and stays; then
// the docks (or a dock's invite code) and leaving.

import {messageOf} from '../../base/errors';
import {readVesselLocation} from '../../vessel/location';
import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {AwayWindows} from '../stays/AwayWindows';
import {SlipRequestForm} from '../stays/SlipRequestForm';
import {AlarmSharing} from './AlarmSharing';
import {DockCode, Docks} from './Docks';
import {HomeStationSection} from './HomeStation';
import {LeavePlace} from './LeavePlace';
import {type Place, placeName} from './place_model';
import type {PlaceSectionProps} from './place_section';
import {announce, locatePlace} from './places_api';

export interface PlaceAboutProps {
  place: Place;
  vessel: CommunityVessel;
  myDocks: Place[];
  /** The vessel's dock at this marina. */
  myDock: Place | undefined;
  onLine: (line: string) => void;
  go: GoSocial;
}

export function PlaceAbout({place, vessel, myDocks, myDock, onLine, go}: PlaceAboutProps) {
  const isAdmin = place.adminVids.includes(vessel.vid);
  const member = vessel.vid !== '' && place.vehicleIds.includes(vessel.vid);
  const realVessel = vessel.vid !== '' && !vessel.isDemo;
  const marina = {id: place.id, name: place.label};
  return (
    <div className="community-about">
      <Arrivals place={place} vessel={vessel} isAdmin={isAdmin} onLine={onLine} />
      {place.kind === 'marina' && member && <AlarmSharing marina={place} vessel={vessel} />}
      {place.kind === 'marina' && member && vessel.isCoOwner && <HomeStationSection vessel={vessel} marina={marina} />}
      {place.kind === 'marina' && place.transientWelcome && realVessel && !member && (
        <SlipRequestForm vessel={vessel} marina={marina} contact={{name: '', phone: '', email: ''}} go={go} />
      )}
      {place.kind === 'marina' && member && realVessel && <AwayWindows vessel={vessel} marina={marina} />}
      {place.kind === 'marina' && member && <MarinaLinks marinaId={place.id} go={go} />}
      {place.kind === 'marina' && <Docks marina={place} myDock={myDock} vessel={vessel} onLine={onLine} go={go} />}
      {place.kind === 'dock' && isAdmin && <DockCode dock={place} vessel={vessel} onLine={onLine} />}
      <LeavePlace place={place} myDocks={myDocks} vessel={vessel} onLine={onLine} go={go} />
    </div>
  );
}

function Arrivals({place, vessel, isAdmin, onLine}: PlaceSectionProps) {
  const cloud = useCommunityCloud();
  const name = placeName(place);
  const act = async (work: () => Promise<unknown>, done: string) => {
    try {
      await work();
      onLine(done);
    } catch (reason) {
      onLine(messageOf(reason, 'Something went wrong.'));
    }
  };
  return (
    <div className="glass-card">
      <h3>Arrivals and departures</h3>
      {place.located ? (
        <label className="community-row">
          <input
            type="checkbox"
            onChange={(e) => {
              const on = e.target.checked;
              void act(() => announce(vessel.vid, place.kind, place.id, on, cloud), 'Saved.');
            }}
          />
          <span>Tell {name} when my vessel arrives and when it leaves</span>
          <span className="community-note">
            Everyone here will see that your boat has left, which means it is unattended. Off by default, and you can
            turn it off at any time.
          </span>
        </label>
      ) : (
        <p className="community-note">
          {isAdmin
            ? `Nobody can announce arrivals here until ${name} has a position on the chart.`
            : `Nobody announces arrivals here yet — an admin has to set where ${name} is first.`}
        </p>
      )}
      {isAdmin && (
        <button
          type="button"
          className="btn-secondary"
          onClick={() => {
            const fix = readVesselLocation();
            if (!fix) {
              onLine('No position from this vessel yet — a GPS device has to report first.');
              return;
            }
            void act(
              () => locatePlace(vessel.vid, place.kind, place.id, fix.lat, fix.lon, cloud),
              "Set to this vessel's position. Boats within 400 m count as here.",
            );
          }}
        >
          {place.located ? 'Move the place to this vessel’s position' : 'Use this vessel’s position'}
        </button>
      )}
    </div>
  );
}

function MarinaLinks({marinaId, go}: {marinaId: string; go: GoSocial}) {
  return (
    <div className="glass-card">
      <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'services', marinaId})}>
        Marina services
      </button>
      <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'requests'})}>
        My requests
      </button>
      <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'stays'})}>
        My stays
      </button>
      <span className="community-note">Slip requests and away windows ›</span>
    </div>
  );
}
