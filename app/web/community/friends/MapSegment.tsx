// The Map segment, in place of the community's frame, between the app's banners and its tab bar:
// the friends' boats that publish to the user and the boats nearby, around the vessel's position.
// The nearby query follows the map's window and zoom. "←" returns to the segment it was opened
// from, and is named after it.

import {useEffect, useRef, useState} from 'react';

import {type MapMarker, type MapView, MiniMap} from '../../ui/map/MiniMap';
import {readVesselLocation} from '../../vessel/location';
import {useCommunityCloud} from '../frame/community_cloud';
import {type NearbyBoat, nearbyBoats} from './boat_search_api';
import type {FriendBoat} from './friend_records';
import {listFriendBoats} from './friends_api';
import {type LivePosition, readLivePosition} from './location_share_api';
import {nearbyRadiusMiles, nearFriend} from './nearby';
import * as T from './texts';

export const FRIEND_COLOUR = '#0b7a4c';
export const NEARBY_COLOUR = '#f59e0b';
export const PUBLIC_COLOUR = '#59716c';
/** The legend's marks, in the legend's order. */
const LEGEND_COLOURS = [FRIEND_COLOUR, NEARBY_COLOUR, PUBLIC_COLOUR];

/** Reports the map's window to the segment whenever it changes. */
function ViewReporter({view, onView}: {view: MapView; onView: (view: MapView) => void}) {
  const {lat, lon, zoom, widthPx, heightPx} = view;
  // biome-ignore lint/correctness/useExhaustiveDependencies: the window's numbers are what matter
  useEffect(() => onView(view), [lat, lon, zoom, widthPx, heightPx]);
  return null;
}

export interface MapSegmentProps {
  uid: string | null;
  onBack: () => void;
  /** Where "←" returns to, as a person reads it ("Back to Home Port"). */
  backLabel?: string;
}

function BackBar({label, onBack}: {label: string; onBack: () => void}) {
  return (
    <div className="community-map-bar">
      <button type="button" className="btn-secondary" aria-label={label} title={label} onClick={onBack}>
        ←
      </button>
    </div>
  );
}

export function MapSegment({uid, onBack, backLabel = T.BACK_TO_FRIENDS}: MapSegmentProps) {
  const here = readVesselLocation();
  const [friends, setFriends] = useState<{boat: FriendBoat; at: LivePosition}[]>([]);
  const [nearby, setNearby] = useState<NearbyBoat[]>([]);
  const [picked, setPicked] = useState<string | null>(null);
  const asked = useRef('');
  const cloud = useCommunityCloud();

  useEffect(() => {
    let live = true;
    void (async () => {
      const boats = await listFriendBoats({...cloud, uid}).catch(() => []);
      const found = await Promise.all(
        boats.map(async (boat) => ({boat, at: await readLivePosition(boat.vid, cloud).catch(() => null)})),
      );
      if (live) setFriends(found.filter((f): f is {boat: FriendBoat; at: LivePosition} => f.at !== null));
    })();
    return () => {
      live = false;
    };
  }, [uid, cloud]);

  const onView = (view: MapView) => {
    const miles = nearbyRadiusMiles(view.lat, view.zoom, view.widthPx, view.heightPx);
    const key = `${view.lat.toFixed(3)},${view.lon.toFixed(3)},${miles}`;
    if (key === asked.current) return;
    asked.current = key;
    void nearbyBoats(view.lat, view.lon, miles, cloud).then((boats) => {
      if (asked.current === key) setNearby(boats);
    });
  };

  if (!here) {
    return (
      <div className="community-map">
        <BackBar label={backLabel} onBack={onBack} />
        <h2>{T.MAP_TITLE}</h2>
        <p>{T.MAP_NEEDS_POSITION}</p>
      </div>
    );
  }

  const friendPoints = friends.map((f) => f.at);
  const markers: MapMarker[] = [
    ...friends.map((f) => ({
      id: `f_${f.boat.vid}`,
      lat: f.at.lat,
      lon: f.at.lon,
      color: FRIEND_COLOUR,
      glyph: '★',
      label: f.boat.name || T.A_FRIEND,
      onClick: () => setPicked(f.boat.name || T.A_FRIEND),
    })),
    ...nearby
      .filter((b) => !nearFriend(b, friendPoints))
      .map((b) => ({
        id: `n_${b.id}`,
        lat: b.lat,
        lon: b.lon,
        color: b.visibility === 'radius' ? NEARBY_COLOUR : PUBLIC_COLOUR,
        glyph: '●',
        label: b.name,
        onClick: () => setPicked(b.name),
      })),
  ];

  return (
    <div className="community-map">
      <BackBar label={backLabel} onBack={onBack} />
      <MiniMap lat={here.lat} lon={here.lon} zoom={12} fill markers={markers}>
        {(view: MapView) => <ViewReporter view={view} onView={onView} />}
      </MiniMap>
      <ul className="community-legend" aria-label="Legend">
        {T.LEGEND.map((label, index) => (
          <li key={label}>
            <span className="community-legend-mark" style={{background: LEGEND_COLOURS[index]}} aria-hidden="true" />
            {label}
          </li>
        ))}
      </ul>
      {picked !== null && (
        <div className="glass-card" role="dialog">
          <p>{picked}</p>
          <button type="button" className="btn-secondary" onClick={() => setPicked(null)}>
            {T.CLOSE}
          </button>
        </div>
      )}
    </div>
  );
}
