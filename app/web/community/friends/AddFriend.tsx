// Adding a friend: searching public vessels by name once three characters are typed and typing
// pauses (nearest first when the vessel's position is known), and inviting one found.

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {readVesselLocation} from '../../vessel/location';
import {useCommunityCloud} from '../frame/community_cloud';
import {type FoundVessel, milesAway, searchVessels} from './boat_search_api';
import {inviteBySearch} from './friends_api';
import * as T from './texts';
import type {Act} from './use_people';

export function AddFriend({vid, busy, act}: {vid: string; busy: boolean; act: Act}) {
  const cloud = useCommunityCloud();
  const [text, setText] = useState('');
  const [found, setFound] = useState<FoundVessel[] | null>(null);
  const [searching, setSearching] = useState(false);
  const query = text.trim();

  useEffect(() => {
    setFound(null);
    if (query.length < 3) return;
    let live = true;
    const timer = setTimeout(async () => {
      setSearching(true);
      const location = readVesselLocation();
      const answer = await searchVessels(query, location ? {lat: location.lat, lon: location.lon} : null, cloud);
      if (!live) return;
      setSearching(false);
      setFound(answer);
    }, 300);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query, cloud]);

  const invite = (vessel: FoundVessel) =>
    act(async () => {
      try {
        await inviteBySearch(vid, vessel.token, cloud);
      } catch (reason) {
        throw new Error(messageOf(reason, T.INVITE_FAILED) || T.INVITE_FAILED);
      }
    }, T.invitationSent(vessel.name));

  return (
    <div className="glass-card">
      <h3>{T.ADD_A_FRIEND}</h3>
      <p className="community-note">{T.ADD_A_FRIEND_NOTE}</p>
      <input
        className="form-input"
        aria-label={T.SEARCH_LABEL}
        placeholder={T.SEARCH_PLACEHOLDER}
        maxLength={TEXT_LIMITS.email}
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <LimitNote length={text.length} max={TEXT_LIMITS.email} />
      {query.length > 0 && query.length < 3 && <p className="community-note">{T.KEEP_TYPING}</p>}
      {searching && <p className="community-note">{T.SEARCHING}</p>}
      {found !== null && found.length === 0 && <p className="community-note">{T.NO_VESSELS_FOUND}</p>}
      {found?.map((vessel) => (
        <div key={vessel.id} className="community-row">
          <span>{vessel.name}</span>
          {vessel.distanceMeters !== null && <span className="community-note">{milesAway(vessel.distanceMeters)}</span>}
          <button type="button" className="btn-primary" disabled={busy} onClick={() => invite(vessel)}>
            {T.ADD}
          </button>
        </div>
      ))}
    </div>
  );
}
