// The banner across every page but the underway view while a trip is running or a voyage is being
// recorded: its name, elapsed time and speed; pressing it opens the underway view.

import {emitWindowEvent} from '../../base/events';
import {vesselValue} from '../../vessel/config_keys';
import {useWatchView} from '../presence/use_watch_view';
import {currentSpeed, formatDuration, formatSpeed} from './motion';
import {BANNER_RECORDING, BANNER_UNDERWAY, OPEN} from './texts';
import {currentTrip, readTripTrack} from './trip_store';

export function TripBanner({view, clock = Date.now}: {view: string; clock?: () => number}) {
  const now = useWatchView(clock, 1000, ['settings_updated', 'trip_updated', 'voyage_updated']);
  const trip = currentTrip();
  if (!trip || view === 'underway') return null;
  const speed = currentSpeed(readTripTrack(trip));
  const parts = [trip.name, formatDuration(now - trip.startedAt)];
  if (speed !== null) parts.push(formatSpeed(speed, vesselValue('lt_unit')));
  return (
    <button type="button" className="trip-banner" onClick={() => emitWindowEvent('navigate_view', 'underway')}>
      <span aria-hidden="true">🧭</span> {trip.underway ? BANNER_UNDERWAY : BANNER_RECORDING}{' '}
      {`· ${parts.filter((part) => part !== '').join(' · ')}`}
      <span className="trip-banner-open">{OPEN}</span>
    </button>
  );
}
