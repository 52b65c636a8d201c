// The You segment's messaging parts: who may message the vessel and how far, the switches that turn
// messaging down, the person's own direct-message opt-in, and the lists of blocked people and
// vessels with their unblocking.

import {useCallback, useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {cloudRead} from '../../cloud/cloud_read';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import {type AllowFrom, RADII, saveVesselProfile, type VesselProfile} from '../profile/profile_api';
import {refreshBlocks} from './block_set';
import {type AccountBlock, listAccountBlocks, removeAccountBlock, setDmOptIn, unblockVessel} from './messaging_api';
import {permissions} from './messaging_model';

const CHOICES: {value: AllowFrom; label: string; note: string}[] = [
  {value: 'friends', label: 'Friends only', note: 'Vessels you have friended.'},
  {
    value: 'radius',
    label: 'Vessels nearby',
    note: 'Boats within your chosen distance. Both vessels must be listed on the map.',
  },
  {value: 'anyone', label: 'Anyone on Saltwhistler', note: 'Any vessel can start a conversation with yours.'},
  {value: 'nobody', label: 'Nobody', note: 'No new vessel conversations at all.'},
];

export function VesselMessagingSettings({
  vid,
  profile,
  saved,
}: {
  vid: string;
  profile: VesselProfile;
  saved: () => void;
}) {
  const cloud = useCommunityCloud();
  const [draft, setDraft] = useState(profile);
  const [line, setLine] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => setDraft(profile), [profile]);
  const allowed = permissions(draft);
  const save = async () => {
    setBusy(true);
    try {
      await saveVesselProfile(
        vid,
        {
          allowMessagesFrom: draft.allowMessagesFrom,
          messagingRadiusMiles: draft.messagingRadiusMiles,
          disableExternalVessel: draft.disableExternalVessel,
          messagingCrewOnly: draft.messagingCrewOnly,
          messagingAllOff: draft.messagingAllOff,
        },
        cloud,
      );
      try {
        await setDmOptIn(vid, draft.allowDm, cloud);
      } catch {
        setLine('Could not save your direct-message setting.');
        return;
      }
      setLine('Messaging settings saved.');
      saved();
    } catch (reason) {
      setLine(messageOf(reason, 'Something went wrong.'));
    } finally {
      setBusy(false);
    }
  };
  // The stronger switches leave the choice of who may start a vessel conversation without effect.
  const choiceOff = draft.disableExternalVessel || draft.messagingCrewOnly || draft.messagingAllOff;
  return (
    <div className="glass-card">
      <h3>Messaging</h3>
      <p className="community-note">
        You message a vessel, not a person — everyone with crew access to either boat can read a vessel conversation.
        Messages are kept for one year.
      </p>
      <fieldset disabled={choiceOff} className={allowed.vessel ? undefined : 'community-dimmed'}>
        <legend>Who can message this vessel</legend>
        {CHOICES.map((c) => (
          <label key={c.value} className="community-row">
            <input
              type="radio"
              name="allow-messages-from"
              checked={draft.allowMessagesFrom === c.value}
              onChange={() => setDraft({...draft, allowMessagesFrom: c.value})}
            />
            <span>{c.label}</span>
            <span className="community-note">{c.note}</span>
          </label>
        ))}
        {draft.allowMessagesFrom === 'radius' && (
          <label>
            Within
            <select
              className="form-input"
              value={draft.messagingRadiusMiles}
              onChange={(e) => setDraft({...draft, messagingRadiusMiles: Number(e.target.value)})}
            >
              {RADII.map((r) => (
                <option key={r} value={r}>
                  {r} miles
                </option>
              ))}
            </select>
            <span className="community-note">
              Your distance is what counts, not theirs. Nearby messaging needs both vessels set to Nearby or Public
              above, and both reporting a position.
            </span>
          </label>
        )}
      </fieldset>
      {(
        [
          [
            'disableExternalVessel',
            'Disable external vessel messaging',
            'No conversations with other vessels. Groups and direct messages still work.',
            draft.messagingCrewOnly || draft.messagingAllOff,
          ],
          [
            'messagingCrewOnly',
            'Disable all but crew messaging',
            'Only your own crew group. No other vessels, no groups, no direct messages.',
            draft.messagingAllOff,
          ],
          ['messagingAllOff', 'Disable all messaging', 'Nothing at all, your own crew included.', false],
        ] as const
      ).map(([key, label, note, dimmed]) => (
        <label key={key} className="community-row">
          <input
            type="checkbox"
            checked={draft[key]}
            disabled={dimmed}
            onChange={(e) => setDraft({...draft, [key]: e.target.checked})}
          />
          <span>{label}</span>
          <span className="community-note">{note}</span>
        </label>
      ))}
      <label className="community-row">
        <input
          type="checkbox"
          checked={draft.allowDm}
          disabled={!allowed.dm}
          onChange={(e) => setDraft({...draft, allowDm: e.target.checked})}
        />
        <span>Allow direct messages to me from friends’ crew</span>
        <span className="community-note">
          Your own setting — other crew on this vessel set their own. Someone can only reach you directly after they
          have messaged your vessel and you have replied to them.
        </span>
      </label>
      <button type="button" className="btn-primary" disabled={busy} onClick={() => void save()}>
        Save messaging settings
      </button>
      {line && <ResultLine text={line} />}
    </div>
  );
}

export function BlockedLists({vid}: {vid: string}) {
  const cloud = useCommunityCloud();
  const [account, setAccount] = useState<AccountBlock[]>([]);
  const [vessels, setVessels] = useState<{vid: string; blockedAt: number; reported: boolean}[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [line, setLine] = useState<string | null>(null);

  const load = useCallback(async () => {
    setAccount(await listAccountBlocks(cloud).catch(() => []));
    if (vid === '') return;
    const snapshot = await cloudRead.getDocs({collection: `vehicles/${vid}/messagingBlocks`}, cloud).catch(() => null);
    setVessels(
      (snapshot?.docs ?? [])
        .map((d) => {
          const data = d.data() ?? {};
          return {
            vid: d.id,
            blockedAt: typeof data.blockedAt === 'number' ? data.blockedAt : 0,
            reported: data.reported === true,
          };
        })
        .sort((a, b) => b.blockedAt - a.blockedAt),
    );
  }, [vid, cloud]);
  useEffect(() => {
    void load();
  }, [load]);

  const run = async (key: string, work: () => Promise<unknown>, done: string | null, failure: string) => {
    setBusy(key);
    try {
      await work();
      setLine(done);
      await refreshBlocks(vid, cloud);
      await load();
    } catch {
      setLine(failure);
    } finally {
      setBusy(null);
    }
  };

  return (
    <>
      {account.length > 0 && (
        <div className="glass-card">
          <h3>People and vessels you blocked</h3>
          <p className="community-note">
            They cannot direct-message you or send you friend requests, and what they say is hidden from you.
          </p>
          {account.map((b) => (
            <div key={b.key} className="community-row">
              <span>
                {b.name || (b.kind === 'vessel' ? 'A vessel' : 'A person')} · {b.kind}
              </span>
              <button
                type="button"
                className="btn-secondary"
                disabled={busy !== null}
                onClick={() => void run(b.key, () => removeAccountBlock(b.key, cloud), null, 'Could not unblock.')}
              >
                {busy === b.key ? 'Unblocking…' : 'Unblock'}
              </button>
            </div>
          ))}
        </div>
      )}
      {vid !== '' && vessels.length > 0 && (
        <div className="glass-card">
          <h3>Blocked vessels</h3>
          <p className="community-note">These vessels — and everyone aboard them — cannot message this boat.</p>
          {vessels.map((v) => (
            <div key={v.vid} className="community-row">
              <span>
                {v.vid}
                {v.reported ? ' · reported' : ''}
              </span>
              <button
                type="button"
                className="btn-secondary"
                disabled={busy !== null}
                onClick={() =>
                  void run(v.vid, () => unblockVessel(vid, v.vid, cloud), 'Unblocked.', 'Could not unblock.')
                }
              >
                Unblock
              </button>
            </div>
          ))}
        </div>
      )}
      {line && <ResultLine text={line} />}
    </>
  );
}
