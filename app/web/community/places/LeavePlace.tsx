// Leaving a marina or a dock, after a second ask; a marina whose dock the vessel is still on asks
// to leave the dock first.

import {useState} from 'react';
import {messageOf} from '../../base/errors';
import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {leaveMarinaProblem, type Place} from './place_model';
import {leaveDock, leaveMarina} from './places_api';

export function LeavePlace({
  place,
  myDocks,
  vessel,
  onLine,
  go,
}: {
  place: Place;
  myDocks: Place[];
  vessel: CommunityVessel;
  onLine: (line: string) => void;
  go: GoSocial;
}) {
  const cloud = useCommunityCloud();
  const [asking, setAsking] = useState(false);
  const marina = place.kind === 'marina';
  const problem = marina ? leaveMarinaProblem(place, myDocks) : null;
  const ask = () => (problem ? onLine(problem) : setAsking(true));
  return (
    <div className="glass-card">
      <button type="button" className="btn-danger-glow" onClick={ask}>
        {marina ? 'Leave this marina' : 'Leave this dock'}
      </button>
      {asking && (
        <div role="alertdialog" aria-label={marina ? 'Leave marina' : 'Leave dock'}>
          <p>
            {marina
              ? `You will leave ${place.label}. Messages you have already sent stay for everyone else.`
              : 'You will stop seeing this dock. Messages you have already sent stay in it for everyone else, and you keep your marina.'}
          </p>
          <button type="button" className="btn-secondary" onClick={() => setAsking(false)}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-danger-glow"
            onClick={() =>
              (marina ? leaveMarina(vessel.vid, place.id, cloud) : leaveDock(vessel.vid, place.id, cloud)).then(
                () => {
                  onLine(marina ? 'Left the marina.' : 'Left the dock.');
                  go({segment: 'port', page: 'home'});
                },
                (reason) => onLine(messageOf(reason)),
              )
            }
          >
            {marina ? 'Leave marina' : 'Leave dock'}
          </button>
        </div>
      )}
    </div>
  );
}
