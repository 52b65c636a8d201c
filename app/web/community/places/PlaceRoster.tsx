// A place's roster: the boats that belong there with each one's photo and card line as the user's
// vessel sees them, the user's vessel and the admins marked, and a dock's slips, which its admins
// edit.

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {readVehiclesMap} from '../../vessel/vessel_keys';
import {useCommunityCloud} from '../frame/community_cloud';
import {ReportButton} from '../messaging/ReportDialog';
import {cardLine, loadVesselCard, type VesselCard, vesselPhoto} from '../profile/profile_api';
import {count} from './place_model';
import type {PlaceSectionProps} from './place_section';
import {setSlip} from './places_api';

/** What a boat is called here: the place's name for it, else this device's own name for its vessel. */
function knownName(vid: string, placeNames: Readonly<Record<string, string>>): string {
  const own = readVehiclesMap()[vid]?.config.lt_vessel_name;
  return placeNames[vid] || (typeof own === 'string' ? own.trim() : '');
}

/** A boat nobody has named where the user can see it: never its raw id. */
export const UNNAMED_BOAT = 'A boat without a public name';

export function PlaceRoster({place, vessel, isAdmin, onLine}: PlaceSectionProps) {
  const cloud = useCommunityCloud();
  const [slips, setSlips] = useState(place.slips);
  if (place.vehicleIds.length === 0) return <p>No boats yet.</p>;
  return (
    <div className="glass-card">
      <p className="community-note">
        {count(place.vehicleIds.length, 'vessel')} belong here. The board shows who has announced arriving or leaving.
      </p>
      {place.vehicleIds.map((vid) => (
        <div key={vid} className="community-row">
          <RosterLook vid={vid} asVid={vessel.vid} name={knownName(vid, place.names)} />
          {vid === vessel.vid && <span className="community-note">your vessel</span>}
          {place.adminVids.includes(vid) && <span className="community-note">admin</span>}
          {place.kind === 'dock' &&
            (isAdmin ? (
              <input
                className="form-input"
                aria-label={`Slip of ${knownName(vid, place.names) || UNNAMED_BOAT}`}
                maxLength={24}
                value={slips[vid] ?? ''}
                onChange={(e) => setSlips({...slips, [vid]: e.target.value})}
                onBlur={(e) => {
                  const slip = e.target.value.trim();
                  if (slip === (place.slips[vid] ?? '')) return;
                  setSlip(vessel.vid, place.id, vid, slip, cloud).then(
                    () => onLine(slip === '' ? 'Slip cleared.' : 'Slip saved.'),
                    (reason) => onLine(messageOf(reason)),
                  );
                }}
              />
            ) : (
              place.slips[vid] && <span className="community-note">{place.slips[vid]}</span>
            ))}
          {vid !== vessel.vid && (
            <ReportButton
              subject={{what: 'vessel', target: {type: 'vesselProfile', vid}, authorVid: vid, name: place.names[vid]}}
              me={{vid: vessel.vid, uid: vessel.uid}}
            />
          )}
        </div>
      ))}
    </div>
  );
}

/** A boat's photo and card line as the user's vessel sees them; the photo only when the card has one. */
function useVesselLook(vid: string, asVid: string): {card: VesselCard | null; photo: string | null} {
  const cloud = useCommunityCloud();
  const [card, setCard] = useState<VesselCard | null>(null);
  const [photo, setPhoto] = useState<string | null>(null);
  // biome-ignore lint/correctness/useExhaustiveDependencies: the look is read once per boat and viewer
  useEffect(() => {
    setCard(null);
    setPhoto(null);
    if (asVid === '') return;
    let live = true;
    let url: string | null = null;
    void (async () => {
      const read = await loadVesselCard(vid, asVid, cloud);
      if (!live) return;
      setCard(read);
      if (!read?.hasPhoto) return;
      url = await vesselPhoto(vid, asVid, cloud);
      if (live) setPhoto(url);
      else if (url) URL.revokeObjectURL(url);
    })();
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [vid, asVid]);
  return {card, photo};
}

function RosterLook({vid, asVid, name}: {vid: string; asVid: string; name: string}) {
  const {card, photo} = useVesselLook(vid, asVid);
  const line = card ? cardLine(card) : '';
  return (
    <>
      {photo ? <img className="community-photo community-photo-40" src={photo} alt="" /> : <span>🛥</span>}
      <span>{name || card?.publicName || UNNAMED_BOAT}</span>
      {line && <span className="community-note">{line}</span>}
    </>
  );
}
