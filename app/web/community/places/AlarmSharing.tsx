// "Let {marina} staff see my alarms": which of the vessel's alarms the marina's staff are told of,
// and whether they see its devices' health. Only the owner or a co-owner changes it.

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {cloudRead} from '../../cloud/cloud_read';
import {ResultLine} from '../../ui/ResultLine';
import {categoryDescription, categoryLabel} from '../../vessel/alert_categories';
import {useCommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {type Place, SHAREABLE, type Shareable, shareableOf, sharingChange} from './place_model';
import {grantWatch, revokeWatch} from './places_api';

export function AlarmSharing({marina, vessel}: {marina: Place; vessel: CommunityVessel}) {
  const cloud = useCommunityCloud();
  const [saved, setSaved] = useState<{categories: Shareable[]; health: boolean}>({categories: [], health: false});
  const [pending, setPending] = useState<Shareable[]>([]);
  const [on, setOn] = useState(false);
  const [health, setHealth] = useState<boolean | undefined>(undefined);
  const [line, setLine] = useState<string | null>(null);
  const name = marina.label || 'Marina';

  useEffect(() => {
    if (vessel.vid === '') return;
    cloudRead.get(`vehicles/${vessel.vid}/marinaWatch/${marina.id}`, cloud).then(
      (s) => {
        const data = s.data() ?? {};
        const categories = shareableOf(data.categories);
        setSaved({categories, health: data.shareDeviceHealth === true});
        setPending(categories);
        setOn(categories.length > 0);
      },
      () => {},
    );
  }, [vessel.vid, marina.id, cloud]);

  if (!vessel.isCoOwner) {
    return (
      <div className="glass-card">
        <h3>Let {name} staff see my alarms</h3>
        <p className="community-note">Only the vessel’s owner or a co-owner can change this.</p>
      </div>
    );
  }
  const wanted = on ? pending : [];
  const change = sharingChange(saved.categories, wanted, health !== undefined && health !== saved.health);
  const save = async () => {
    try {
      if (change === 'revoke') {
        await revokeWatch(vessel.vid, marina.id, cloud);
        setSaved({categories: [], health: false});
        setLine(`${name} staff can no longer see your alarms.`);
      } else if (change === 'grant') {
        const answer = await grantWatch(vessel.vid, marina.id, wanted, health, cloud);
        setSaved({categories: answer.categories, health: answer.shareDeviceHealth ?? saved.health});
        setLine('Saved.');
      }
      setHealth(undefined);
    } catch (reason) {
      setLine(messageOf(reason, 'Something went wrong.'));
    }
  };
  return (
    <div className="glass-card">
      <h3>Let {name} staff see my alarms</h3>
      <p className="community-note">
        Staff are told when one of the alarms you pick goes off, and can acknowledge it. They see the alarm, never your
        sensor readings or your position.
      </p>
      <label>
        <input type="checkbox" checked={on} onChange={(e) => setOn(e.target.checked)} />
        Share alarms with {name} staff
      </label>
      {on && (
        <fieldset className="community-choices">
          <legend>Which alarms</legend>
          {SHAREABLE.map((c) => (
            <label key={c} className="community-choice">
              <input
                type="checkbox"
                checked={pending.includes(c)}
                onChange={() => setPending((p) => (p.includes(c) ? p.filter((x) => x !== c) : [...p, c]))}
              />
              {categoryLabel(c)}
              <span className="community-note"> {categoryDescription(c)}</span>
            </label>
          ))}
        </fieldset>
      )}
      {on && pending.length > 0 && (
        <label className="community-choice">
          <input type="checkbox" checked={health ?? saved.health} onChange={(e) => setHealth(e.target.checked)} />
          Share device health with {name}
          <span className="community-note">
            {' '}
            {name} staff will see each device's name and type, whether it's online and when it was last seen, its
            battery level and its signal strength. They won't see any readings or your house battery voltage.
          </span>
        </label>
      )}
      {on && pending.length === 0 && <p className="community-note">Pick at least one alarm, or turn sharing off.</p>}
      <button
        type="button"
        className="btn-primary"
        disabled={change === 'none' || (on && pending.length === 0)}
        onClick={() => void save()}
      >
        Save
      </button>
      {change !== 'none' && (
        <button
          type="button"
          className="btn-secondary"
          onClick={() => {
            setPending(saved.categories);
            setOn(saved.categories.length > 0);
            setHealth(undefined);
          }}
        >
          Cancel
        </button>
      )}
      {change === 'none' && saved.categories.length > 0 && (
        <button
          type="button"
          className="btn-secondary"
          onClick={() =>
            revokeWatch(vessel.vid, marina.id, cloud).then(
              () => {
                setSaved({categories: [], health: false});
                setPending([]);
                setOn(false);
                setLine(`${name} staff can no longer see your alarms.`);
              },
              (reason) => setLine(messageOf(reason)),
            )
          }
        >
          Stop sharing
        </button>
      )}
      {line && <ResultLine text={line} />}
    </div>
  );
}
