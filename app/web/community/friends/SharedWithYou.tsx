// "Shared with you": the positions friend boats publish to the user, each with its age and, on a
// tap, a small map. Reads again every 60 s while the page is visible.

import {useEffect, useState} from 'react';

import {MiniMap} from '../../ui/map/MiniMap';
import {formatAge, formatCoordinates} from '../../vessel/location';
import {useCommunityCloud} from '../frame/community_cloud';
import type {FriendBoat} from './friend_records';
import {type LivePosition, readLivePosition} from './location_share_api';
import * as T from './texts';
import {useTicking} from './use_people';

export const SHARED_RELOAD_MS = 60_000;

export function SharedWithYou({boats}: {boats: FriendBoat[]}) {
  const [positions, setPositions] = useState<Map<string, LivePosition>>(new Map());
  const [shown, setShown] = useState<string | null>(null);
  const now = useTicking(30_000);
  const cloud = useCommunityCloud();

  useEffect(() => {
    let live = true;
    const read = async () => {
      if (document.visibilityState === 'hidden') return;
      const found = new Map<string, LivePosition>();
      await Promise.all(
        boats.map(async (boat) => {
          try {
            const position = await readLivePosition(boat.vid, cloud);
            if (position) found.set(boat.vid, position);
          } catch {
            // Not shared with the user (any more).
          }
        }),
      );
      if (live) setPositions(found);
    };
    void read();
    const timer = setInterval(read, SHARED_RELOAD_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [boats, cloud]);

  const sharing = boats.filter((b) => positions.has(b.vid));
  if (sharing.length === 0) return null;
  return (
    <div className="glass-card">
      <h3>{T.SHARED_WITH_YOU}</h3>
      {sharing.map((boat) => {
        const p = positions.get(boat.vid) as LivePosition;
        return (
          <div key={boat.vid}>
            <div className="community-row">
              <span>{boat.name || T.A_FRIENDS_BOAT}</span>
              <span className="community-note">
                {formatCoordinates(p.lat, p.lon)} · {formatAge(p.ts, now)}
              </span>
              <button
                type="button"
                className="btn-secondary"
                onClick={() => setShown(shown === boat.vid ? null : boat.vid)}
              >
                {shown === boat.vid ? T.HIDE : T.MAP}
              </button>
            </div>
            {shown === boat.vid && (
              <MiniMap
                lat={p.lat}
                lon={p.lon}
                zoom={12}
                showVessel={false}
                markers={[
                  {id: boat.vid, lat: p.lat, lon: p.lon, color: '#0b7a4c', label: boat.name || T.A_FRIEND, glyph: '★'},
                ]}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}
