// The new-route form: a name, where from, where to and up to ten stops between, each found with
// the place search; the route it makes has every chosen place as a placed waypoint, in order.

import {useRef, useState} from 'react';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';

import type {Place, PlaceSearch} from '../charts/place_search';
import {placeToWaypoint} from '../charts/place_search';
import {newRouteId} from '../route/ids';
import type {Route} from '../route/route_model';
import {canAddStop, STOP_LIMIT_TEXT} from './library_texts';
import {PlaceSearchBox} from './PlaceSearchBox';

export const NEEDS_BOTH_ENDS = 'A route needs somewhere to leave from and somewhere to go.';
export const NO_BOAT_POSITION = 'No position for this boat yet, so place results aren’t narrowed to your area.';
export const FORM_FOOTNOTE =
  'The path between these places is worked out afterwards, from the charts, one leg at a time — and every stretch it is not sure about is marked. Nothing here is a course.';

const placeText = (place: Place) => place.label || `${place.lat.toFixed(4)}, ${place.lon.toFixed(4)}`;

export interface NewRouteFormProps {
  search: PlaceSearch;
  bias: {lat: number; lon: number} | null;
  defaultSpeedKts: number | null;
  onCreate: (route: Route) => void;
  onCancel: () => void;
  now?: () => number;
}

function End({
  label,
  placeholder,
  place,
  onChange,
  search,
  bias,
}: {
  label: string;
  placeholder: string;
  place: Place | null;
  onChange: (place: Place | null) => void;
  search: PlaceSearch;
  bias: {lat: number; lon: number} | null;
}) {
  if (place) {
    return (
      <p>
        {`${label} · ${placeText(place)}`}{' '}
        <button type="button" onClick={() => onChange(null)}>
          Change
        </button>
      </p>
    );
  }
  return (
    <PlaceSearchBox
      search={search}
      bias={bias}
      label={label}
      placeholder={placeholder}
      noteMissingPosition={false}
      onPick={onChange}
    />
  );
}

export function NewRouteForm({search, bias, defaultSpeedKts, onCreate, onCancel, now = Date.now}: NewRouteFormProps) {
  const [name, setName] = useState('');
  const [from, setFrom] = useState<Place | null>(null);
  const [to, setTo] = useState<Place | null>(null);
  const [stops, setStops] = useState<{key: number; place: Place}[]>([]);
  const nextKey = useRef(0);
  const [addingStop, setAddingStop] = useState(false);
  const bothEnds = from !== null && to !== null;
  const mayAdd = canAddStop(stops.length);
  return (
    <section className="glass-card new-route" aria-label="New route">
      <label>
        Name (optional)
        <input
          maxLength={TEXT_LIMITS.name}
          type="text"
          value={name}
          placeholder="Left blank, it is named after its two ends"
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      <LimitNote length={name.length} max={TEXT_LIMITS.name} />
      <End
        label="Departure"
        placeholder="Where are you leaving from?"
        place={from}
        onChange={setFrom}
        search={search}
        bias={bias}
      />
      {stops.map((stop, index) => (
        <p key={stop.key}>
          {`Stop ${index + 1} · ${placeText(stop.place)}`}{' '}
          <button type="button" onClick={() => setStops(stops.filter((other) => other.key !== stop.key))}>
            Remove
          </button>
        </p>
      ))}
      {addingStop && mayAdd ? (
        <div>
          <PlaceSearchBox
            search={search}
            bias={bias}
            label={`Stop ${stops.length + 1}`}
            placeholder="Somewhere along the way"
            noteMissingPosition={false}
            onPick={(place) => {
              setStops([...stops, {key: nextKey.current++, place}]);
              setAddingStop(false);
            }}
          />
          <button type="button" onClick={() => setAddingStop(false)}>
            Cancel this stop
          </button>
        </div>
      ) : (
        <button type="button" disabled={!mayAdd} onClick={() => setAddingStop(true)}>
          + Add a stop
        </button>
      )}
      {!mayAdd && <p>{STOP_LIMIT_TEXT}</p>}
      <End
        label="Destination"
        placeholder="Where are you going?"
        place={to}
        onChange={setTo}
        search={search}
        bias={bias}
      />
      {!bothEnds && <p>{NEEDS_BOTH_ENDS}</p>}
      {!bias && <p>{NO_BOAT_POSITION}</p>}
      <div className="button-row">
        <button
          type="button"
          disabled={!bothEnds}
          onClick={() => {
            if (!from || !to) return;
            onCreate({
              id: newRouteId(),
              name: name.trim(),
              waypoints: [from, ...stops.map((stop) => stop.place), to].map((place) => placeToWaypoint(place)),
              plannedSpeedKts: defaultSpeedKts,
              departAt: null,
              updatedAt: now(),
            });
          }}
        >
          Create route
        </button>
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
      </div>
      <p className="new-route-footnote">{FORM_FOOTNOTE}</p>
    </section>
  );
}
