// The You segment: how the person appears (name, photo, direct messages, personal pairing code) or,
// with one of the user's vessels selected, the vessel's community settings (who can see it, how it
// appears, its photo, its status page and its private pairing code). The demo vessel's are fixed.

import {type ReactNode, useCallback, useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {cloudRead} from '../../cloud/cloud_read';
import {LimitNote} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {PairingCodeCard} from './PairingCode';
import {
  loadVesselProfile,
  PHOTO_TYPES,
  PROFILE_LIMITS,
  personPairingCode,
  personPhoto,
  RADII,
  savePersonProfile,
  saveVesselProfile,
  setVisibility,
  uploadPersonPhoto,
  uploadVesselPhoto,
  type VesselProfile,
  type Visibility,
  vesselPairingCode,
} from './profile_api';
import {StatusPageCard} from './StatusPageCard';
import * as T from './texts';

export interface YouSegmentProps {
  vessel: CommunityVessel;
  /** The account's display name, the default name in messages. */
  displayName?: string;
  /** The messaging settings and block lists, shown with the profile they belong to. */
  messaging?: (profile: VesselProfile | null, reload: () => void) => ReactNode;
  onBack?: () => void;
}

function Line({text}: {text: string | null}) {
  return text ? <ResultLine text={text} /> : null;
}

export function YouSegment({vessel, displayName = '', messaging, onBack}: YouSegmentProps) {
  if (vessel.isDemo) {
    return (
      <div className="glass-card">
        <h2>{T.DEMO_TITLE}</h2>
        <p>{T.DEMO_NOTE}</p>
      </div>
    );
  }
  if (vessel.vid === '') {
    return (
      <>
        <PersonProfile uid={vessel.uid} />
        {messaging?.(null, () => {})}
      </>
    );
  }
  return <VesselSettings vessel={vessel} displayName={displayName} messaging={messaging} onBack={onBack} />;
}

function PersonProfile({uid}: {uid: string | null}) {
  const cloud = useCommunityCloud();
  const [saved, setSaved] = useState<{name: string; allowDm: boolean; photo: string | null} | null>(null);
  const [name, setName] = useState('');
  const [line, setLine] = useState<Record<string, string | null>>({});
  const say = (card: string, text: string | null) => setLine((l) => ({...l, [card]: text}));

  const load = useCallback(async () => {
    if (!uid) return;
    const data = (await cloudRead.get(`users/${uid}`, cloud).catch(() => null))?.data() ?? {};
    const photo =
      typeof data.socialPhotoKey === 'string' && data.socialPhotoKey !== '' ? await personPhoto(uid, cloud) : null;
    const read = {
      name: typeof data.messagingName === 'string' ? data.messagingName : '',
      allowDm: data.socialAllowDm === true,
      photo,
    };
    setSaved(read);
    setName(read.name);
  }, [uid, cloud]);
  useEffect(() => {
    void load();
  }, [load]);

  const act = async (card: string, work: () => Promise<void>, done: string) => {
    try {
      await work();
      say(card, done);
      await load();
    } catch (reason) {
      say(card, messageOf(reason, T.SOMETHING_WRONG) || T.SOMETHING_WRONG);
    }
  };

  if (!saved) return <p>Loading…</p>;
  return (
    <>
      <div className="glass-card">
        <h2>{T.HOW_YOU_APPEAR}</h2>
        <p className="community-note">{T.HOW_YOU_APPEAR_NOTE}</p>
        <label>
          {T.YOUR_NAME}
          <input className="form-input" maxLength={40} value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <LimitNote length={name.length} max={40} />
        <button
          type="button"
          className="btn-primary"
          disabled={name === saved.name}
          onClick={() => act('name', () => savePersonProfile({messagingName: name}, cloud), T.NAME_SAVED)}
        >
          {T.SAVE}
        </button>
        <Line text={line.name ?? null} />
      </div>
      <div className="glass-card">
        <h3>{T.YOUR_PHOTO}</h3>
        <p className="community-note">{T.YOUR_PHOTO_NOTE}</p>
        {saved.photo && <img className="community-photo community-photo-64" src={saved.photo} alt="" />}
        <input
          type="file"
          accept={PHOTO_TYPES}
          aria-label={T.YOUR_PHOTO}
          onChange={(e) => {
            const file = e.target.files?.[0];
            if (file) void act('photo', () => uploadPersonPhoto(file, cloud), T.PHOTO_UPDATED);
          }}
        />
        <Line text={line.photo ?? null} />
      </div>
      <div className="glass-card">
        <h3>{T.DIRECT_MESSAGES}</h3>
        <label>
          <input
            type="checkbox"
            checked={saved.allowDm}
            onChange={(e) => {
              const on = e.target.checked;
              void act('dm', () => savePersonProfile({socialAllowDm: on}, cloud), on ? T.DM_ON : T.DM_OFF);
            }}
          />
          {T.ALLOW_DM}
        </label>
        <p className="community-note">{T.ALLOW_DM_NOTE}</p>
        <Line text={line.dm ?? null} />
      </div>
      <div className="glass-card">
        <h3>{T.YOUR_PAIRING_CODE}</h3>
        <p className="community-note">{T.YOUR_PAIRING_CODE_NOTE}</p>
        <PairingCodeCard load={(rotate) => personPairingCode(rotate, cloud)} shareName={saved.name || 'me'} />
      </div>
    </>
  );
}

type Fields = Pick<VesselProfile, 'publicName' | 'messagingName' | 'vesselType' | 'loa' | 'homePort'>;

function VesselSettings({vessel, displayName, messaging, onBack}: YouSegmentProps & {displayName: string}) {
  const cloud = useCommunityCloud();
  const {vid} = vessel;
  const [profile, setProfile] = useState<VesselProfile | null>(null);
  const [fields, setFields] = useState<Fields | null>(null);
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<Record<string, string | null>>({});
  const [loadFailed, setLoadFailed] = useState<string | null>(null);

  const load = useCallback(async () => {
    const read = await loadVesselProfile(vid, cloud);
    setLoadFailed(null);
    setProfile(read);
    setFields({
      publicName: read.publicName || vessel.name,
      messagingName: read.messagingName || displayName,
      vesselType: read.vesselType,
      loa: read.loa,
      homePort: read.homePort,
    });
  }, [vid, cloud, vessel.name, displayName]);
  const firstLoad = useCallback(
    () => load().catch((reason) => setLoadFailed(messageOf(reason, T.SOMETHING_WRONG) || T.SOMETHING_WRONG)),
    [load],
  );
  useEffect(() => {
    void firstLoad();
  }, [firstLoad]);

  const act = async (card: string, work: () => Promise<void>, done: string) => {
    setBusy(true);
    try {
      await work();
      // Said once the profile is read again, together with the form coming back: a choice made
      // before that would go to a form still disabled.
      await load();
      setLine((l) => ({...l, [card]: done}));
    } catch (reason) {
      setLine((l) => ({...l, [card]: messageOf(reason, T.SOMETHING_WRONG) || T.SOMETHING_WRONG}));
    } finally {
      setBusy(false);
    }
  };

  // Until the profile is read nothing is offered: a form of defaults would be saved over it.
  if (!profile || !fields) {
    if (loadFailed === null) return <p>Loading…</p>;
    return (
      <div className="glass-card">
        <p role="alert">{loadFailed}</p>
        <button type="button" className="btn-secondary" onClick={() => void firstLoad()}>
          {T.TRY_AGAIN}
        </button>
      </div>
    );
  }
  const changeVisibility = (visibility: Visibility, radius: number) =>
    act('visibility', () => setVisibility(vid, visibility, radius, cloud), T.visibilitySaved(visibility, radius));

  return (
    <fieldset className="community-settings" disabled={busy}>
      <h2>
        {onBack && (
          <button type="button" className="btn-secondary" onClick={onBack} aria-label="Back">
            ←
          </button>
        )}
        {T.COMMUNITY_SETTINGS}
      </h2>
      <div className="glass-card">
        <h3>{T.WHO_CAN_SEE}</h3>
        {T.VISIBILITY_CHOICES.map((choice) => (
          <label key={choice.value} className="community-row">
            <input
              type="radio"
              name="community-visibility"
              checked={profile.visibility === choice.value}
              onChange={() => void changeVisibility(choice.value, profile.radiusMiles)}
            />
            <span>{choice.label}</span>
            <span className="community-note">{choice.note}</span>
          </label>
        ))}
        {profile.visibility === 'radius' && (
          <label>
            {T.VISIBLE_WITHIN}
            <select
              className="form-input"
              value={profile.radiusMiles}
              onChange={(e) => void changeVisibility('radius', Number(e.target.value))}
            >
              {RADII.map((r) => (
                <option key={r} value={r}>
                  {T.miles(r)}
                </option>
              ))}
            </select>
            <span className="community-note">{T.MEASURED_FROM_BOAT}</span>
          </label>
        )}
        <Line text={line.visibility ?? null} />
      </div>
      <div className="glass-card">
        <h3>{T.HOW_YOU_APPEAR}</h3>
        {T.PROFILE_FIELDS.map((field) => (
          <label key={field.key} className="community-field">
            {field.label}
            <input
              className="form-input"
              placeholder={field.placeholder}
              maxLength={PROFILE_LIMITS[field.key]}
              value={fields[field.key]}
              onChange={(e) => setFields({...fields, [field.key]: e.target.value})}
            />
            {field.note && <span className="community-note">{field.note}</span>}
          </label>
        ))}
        <button
          type="button"
          className="btn-primary"
          onClick={() => act('appear', () => saveVesselProfile(vid, fields, cloud), T.SAVED)}
        >
          {busy ? T.SAVING : T.SAVE}
        </button>
        <Line text={line.appear ?? null} />
      </div>
      {messaging?.(profile, () => void load())}
      <div className="glass-card">
        <h3>{T.VESSEL_PHOTO}</h3>
        <p className="community-note">{T.photoState(profile.hasPhoto)}</p>
        <input
          type="file"
          accept={PHOTO_TYPES}
          aria-label={T.VESSEL_PHOTO}
          onChange={(e) => {
            const file = e.target.files?.[0];
            if (file) void act('photo', () => uploadVesselPhoto(vid, file, cloud), T.PHOTO_UPDATED);
          }}
        />
        <Line text={line.photo ?? null} />
      </div>
      <StatusPageCard vid={vid} canEdit={vessel.isCoOwner} />
      <div className="glass-card">
        <h3>{T.PRIVATE_PAIRING_CODE}</h3>
        <p className="community-note">{T.PRIVATE_PAIRING_NOTE}</p>
        <PairingCodeCard
          load={(rotate) => vesselPairingCode(vid, rotate, cloud)}
          shareName={profile.publicName || 'my vessel'}
        />
        <p className="community-note">{T.WORKS_FOR_7_DAYS}</p>
      </div>
    </fieldset>
  );
}
