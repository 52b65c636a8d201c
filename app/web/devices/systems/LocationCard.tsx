// The dashboard rail's position card: where the vessel is, by which source and how long ago, on
// a small map with the armed anchor watch's rings (loaded once the card is seen, after the first
// view), and a warning when the always-on router GPS sources have no fix.

import type {ComponentType} from 'react';

import {FIX_UNRELIABLE} from '../../alarms/anchor_watch/texts';
import {useNow} from '../../base/use_now';
import {useStoredText} from '../../base/use_stored';
import {DeferredMiniMap} from '../../ui/map/DeferredMiniMap';
import type {MapRing} from '../../ui/map/map_geometry';
import {formatAge, LOCATION_SOURCE_LABELS, readVesselLocation, VESSEL_LOCATION_KEY} from '../../vessel/location';
import {AlwaysOnGpsNote} from './AlwaysOnGpsNote';
import {NO_POSITION, positionPill} from './texts';

export interface LocationCardProps {
  /** The armed anchor watch's alarm and warning rings. */
  rings?: () => readonly MapRing[];
  /** The armed watch's line (its status, or that it cannot see the vessel). */
  watch?: ComponentType;
  now?: () => number;
}

export function LocationCard({rings = () => [], watch: Watch, now = Date.now}: LocationCardProps) {
  useStoredText(VESSEL_LOCATION_KEY);
  // The age counts on while the card is open.
  const at = useNow(now);
  const location = readVesselLocation();
  return (
    <section className="rail-card" aria-label="Location">
      <h2>Location</h2>
      {location ? (
        <>
          <p>
            {LOCATION_SOURCE_LABELS[location.src] ?? 'GPS'}
            {location.ts > 0 ? ` · ${formatAge(location.ts, at)}` : ''}
            {/* Drawn beside the watch's rings, a fix the watch does not count says so. */}
            {location.unreliable ? ` · ${FIX_UNRELIABLE}` : ''}
          </p>
          <DeferredMiniMap lat={location.lat} lon={location.lon} zoom={13} aspect="4 / 3" rings={rings()} />
          <p className="location-pill">{positionPill(location.lat, location.lon)}</p>
        </>
      ) : (
        <p>{NO_POSITION}</p>
      )}
      {Watch && <Watch />}
      <AlwaysOnGpsNote />
    </section>
  );
}
