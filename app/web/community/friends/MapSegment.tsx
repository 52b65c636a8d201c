// The Map segment, full window: the friends' boats that publish to the user and the boats nearby,
// around the vessel's position. The nearby query follows the map's window and zoom.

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

/** Reports the map's window to the segment whenever it changes. */
function ViewReporter({view, onView}: {view: MapView; onView: (view: MapView) => void}) {
  const {lat, lon, zoom, widthPx, heightPx} = view;
  // biome-ignore lint/correctness/useExhaustiveDependencies: the window's numbers are what matter
  useEffect(() => onView(view), [lat, lon, zoom, widthPx, heightPx]);
  return null;
}

export function MapSegment({uid, onBack}: {uid: string | null; onBack: () => void}) {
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
        <button type="button" className="btn-secondary" aria-label={T.BACK_TO_FRIENDS} onClick={onBack}>
          ←
        </button>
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
      <button type="button" className="btn-secondary" aria-label={T.BACK_TO_FRIENDS} onClick={onBack}>
        ←
      </button>
      <MiniMap lat={here.lat} lon={here.lon} zoom={12} fill markers={markers}>
        {(view: MapView) => <ViewReporter view={view} onView={onView} />}
      </MiniMap>
      <ul className="community-legend" aria-label="Legend">
        {T.LEGEND.map((label) => (
          <li key={label}>{label}</li>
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
