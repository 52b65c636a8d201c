// The place search of the new-route form and the route editor: asks 350 ms after typing stops
// once there are 3 characters, shows only the answer to the latest query, and is driven from the
// keyboard (Up and Down wrap, Enter picks, Escape hides).

import {type KeyboardEvent, useEffect, useId, useRef, useState} from 'react';

import {messageOf} from '../../base/errors';
import {PHOTON_ATTRIBUTION, PHOTON_COVERAGE_NOTE, type Place, type PlaceSearch} from '../charts/place_search';

export const SEARCH_DELAY_MS = 350;
export const MIN_QUERY_LENGTH = 3;
export const SEARCHING = 'Searching…';
export const LOOKUP_FAILED = 'Couldn’t reach the place lookup.';
export const NOT_A_RESULT = 'This isn’t a result — nothing was searched. Check your connection and try again.';

/**
 * What the brackets after the failure say: how the lookup failed in words a person reads (no
 * answer in time, the status it answered), nothing for the transport's or the parser's own text
 * ("Command lan_http_request not found"), and any other sentence as it is.
 */
export function lookupFailureDetail(error: string): string {
  const late = /^Photon request timed out after (\d+) ms$/.exec(error);
  if (late) return `no answer in ${Math.round(Number(late[1]) / 1000)} s`;
  const status = /^Photon HTTP (\d+)$/.exec(error);
  if (status) return `the lookup answered ${status[1]}`;
  return /^Photon /.test(error) ? '' : error;
}
export const NO_POSITION = 'No position for this vessel yet, so results aren’t narrowed to your area.';
export const noMatches = (query: string) => `No places matched “${query}”.`;

export interface PlaceSearchBoxProps {
  search: PlaceSearch;
  onPick: (place: Place) => void;
  bias?: {lat: number; lon: number} | null;
  label?: string;
  placeholder?: string;
  /** Say under the field that results are not narrowed (the form says it once for itself). */
  noteMissingPosition?: boolean;
}

type Answer =
  | {kind: 'idle'}
  | {kind: 'searching'}
  | {kind: 'failed'; error: string}
  | {kind: 'places'; query: string; places: Place[]};

export function PlaceSearchBox({
  search,
  onPick,
  bias = null,
  label = 'Find a place',
  placeholder = 'Address or place name',
  noteMissingPosition = true,
}: PlaceSearchBoxProps) {
  const [text, setText] = useState('');
  const [answer, setAnswer] = useState<Answer>({kind: 'idle'});
  const [highlight, setHighlight] = useState(0);
  const [hidden, setHidden] = useState(false);
  const latest = useRef(0);
  const id = useId();

  // biome-ignore lint/correctness/useExhaustiveDependencies: a new text is what starts a search
  useEffect(() => {
    const query = text.trim();
    const asked = ++latest.current;
    if (query.length < MIN_QUERY_LENGTH) {
      setAnswer({kind: 'idle'});
      return;
    }
    const timer = setTimeout(() => {
      setAnswer({kind: 'searching'});
      search(query, bias).then(
        (places) => {
          if (asked !== latest.current) return;
          setAnswer({kind: 'places', query, places});
          setHighlight(0);
          setHidden(false);
        },
        (error: unknown) => {
          if (asked === latest.current) setAnswer({kind: 'failed', error: messageOf(error)});
        },
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text]);

  const places = answer.kind === 'places' && !hidden ? answer.places : [];
  const pick = (place: Place) => {
    latest.current++;
    setText('');
    setAnswer({kind: 'idle'});
    onPick(place);
  };
  const keys = (event: KeyboardEvent) => {
    if (places.length === 0) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight((current) => (current + step + places.length) % places.length);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const place = places[highlight];
      if (place) pick(place);
    } else if (event.key === 'Escape') {
      setHidden(true);
    }
  };

  return (
    <div className="place-search">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        type="search"
        value={text}
        placeholder={placeholder}
        autoComplete="off"
        onKeyDown={keys}
        onChange={(event) => setText(event.target.value)}
      />
      {!bias && noteMissingPosition && <p className="place-search-note">{NO_POSITION}</p>}
      {answer.kind === 'searching' && <p>{SEARCHING}</p>}
      {answer.kind === 'failed' && (
        <p role="alert">
          {LOOKUP_FAILED} {NOT_A_RESULT}
          {lookupFailureDetail(answer.error) && ` (${lookupFailureDetail(answer.error)})`}
        </p>
      )}
      {answer.kind === 'places' && answer.places.length === 0 && (
        <p>
          {noMatches(answer.query)} {PHOTON_COVERAGE_NOTE}
        </p>
      )}
      {places.length > 0 && (
        <>
          <ul aria-label="Place suggestions">
            {places.map((place, index) => (
              <li key={place.id}>
                <button
                  type="button"
                  aria-current={index === highlight ? 'true' : undefined}
                  onClick={() => pick(place)}
                >
                  <span>{place.label || `${place.lat.toFixed(5)}, ${place.lon.toFixed(5)}`}</span>
                  {place.address && <small>{place.address}</small>}
                </button>
              </li>
            ))}
          </ul>
          <p className="place-search-attribution">{PHOTON_ATTRIBUTION}</p>
        </>
      )}
    </div>
  );
}
