// The signed-in user's pending invitations on the vessel chooser, the one an e-mail link named
// first: accept or decline a place aboard, or take over a boat a marina hands over (choosing
// whether the marina keeps seeing its alarms and, then, its device health). Names and addresses
// in them are outside text and show as text.

import {useState, useSyncExternalStore} from 'react';

import {messageOf} from '../base/errors';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {acceptInvite, acceptOwnershipTransfer, declineInvite} from '../vessel/crew';
import {type Invitation, useMyInvitations} from '../vessel/invitations';
import {isRole, ROLE_LABELS} from '../vessel/roles';
import {
  CHOOSE_YES_OR_NO,
  FAILED_TO_ACCEPT,
  FAILED_TO_DECLINE,
  keepSharingWith,
  OWNERSHIP_ACCEPT_TEXT,
  OWNERSHIP_TRANSFER,
  ownershipFrom,
  shareDeviceHealthWith,
  youNowOwn,
} from '../vessel/texts';
import {ACCEPT, DECLINE, DISMISS, INVITED_YOU, NO, YES} from './texts';

// The success of a transfer outlives its card: the invitation leaves the list once accepted, and
// the app opens on the new boat, so the sentence is kept here until dismissed.
let ownedNotice: string | null = null;
const noticeListeners = new Set<() => void>();

function setOwnedNotice(text: string | null): void {
  ownedNotice = text;
  for (const listener of [...noticeListeners]) listener();
}

function subscribeNotice(listener: () => void): () => void {
  noticeListeners.add(listener);
  return () => noticeListeners.delete(listener);
}

/** "You now own {vessel}.", on the chooser and in the frame, until dismissed. */
export function OwnershipNotice() {
  const text = useSyncExternalStore(subscribeNotice, () => ownedNotice);
  if (text === null) return null;
  return (
    <div className="glass-card" role="status">
      <p>{text}</p>
      <button type="button" className="btn-secondary" onClick={() => setOwnedNotice(null)}>
        {DISMISS}
      </button>
    </div>
  );
}

const SHARE_HEALTH_NOTE =
  'The marina also sees whether the boat’s sensors and hub are online and their batteries, so it can tell you when something needs looking at.';

function OwnershipTransfer({invite, cloud}: {invite: Invitation; cloud: CloudCallOptions}) {
  const marina = invite.marinaName ?? '';
  const [share, setShare] = useState<boolean | null>(null);
  const [health, setHealth] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const accept = async () => {
    if (share === null) {
      setError(CHOOSE_YES_OR_NO);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await acceptOwnershipTransfer(invite, {shareWithMarina: share, shareDeviceHealth: share && health}, cloud);
      setOwnedNotice(youNowOwn(invite.vehicleName));
    } catch (reason) {
      setError(messageOf(reason, FAILED_TO_ACCEPT));
    } finally {
      setBusy(false);
    }
  };
  return (
    <article className="glass-card" aria-label={OWNERSHIP_TRANSFER}>
      <h3>{OWNERSHIP_TRANSFER}</h3>
      <p>
        <strong>{invite.vehicleName}</strong> {ownershipFrom(marina, invite.invitedByEmail)}
      </p>
      <p>{OWNERSHIP_ACCEPT_TEXT}</p>
      <fieldset>
        <legend>{keepSharingWith(marina)}</legend>
        <label>
          <input type="radio" name={`share-${invite.id}`} checked={share === true} onChange={() => setShare(true)} />
          {YES}
        </label>
        <label>
          <input type="radio" name={`share-${invite.id}`} checked={share === false} onChange={() => setShare(false)} />
          {NO}
        </label>
      </fieldset>
      {share === true && (
        <label>
          <input type="checkbox" checked={health} onChange={(e) => setHealth(e.target.checked)} />
          {shareDeviceHealthWith(marina)}
          <small>{SHARE_HEALTH_NOTE}</small>
        </label>
      )}
      {error && <p role="alert">{error}</p>}
      <button type="button" className="btn-primary" disabled={busy} onClick={() => void accept()}>
        {ACCEPT}
      </button>
    </article>
  );
}

function CrewInvitation({invite, cloud}: {invite: Invitation; cloud: CloudCallOptions}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (action: () => Promise<unknown>, fallback: string) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (reason) {
      setError(messageOf(reason, fallback));
    } finally {
      setBusy(false);
    }
  };
  const role = isRole(invite.role) ? ROLE_LABELS[invite.role] : invite.role;
  return (
    <article className="glass-card" aria-label={invite.vehicleName}>
      <p>
        <strong>{invite.vehicleName}</strong>
      </p>
      <p>{`${invite.invitedByEmail} · ${role}`}</p>
      {error && <p role="alert">{error}</p>}
      <button
        type="button"
        className="btn-primary"
        disabled={busy}
        onClick={() => void run(() => acceptInvite(invite, cloud), FAILED_TO_ACCEPT)}
      >
        {ACCEPT}
      </button>
      <button
        type="button"
        className="btn-secondary"
        disabled={busy}
        onClick={() => void run(() => declineInvite(invite.id, cloud), FAILED_TO_DECLINE)}
      >
        {DECLINE}
      </button>
    </article>
  );
}

export function FirstRunInvitations({email, cloud}: {email: string | null; cloud: CloudCallOptions}) {
  const {invitations, error} = useMyInvitations(email);
  if (error) return <p role="alert">{error}</p>;
  if (invitations.length === 0) return <OwnershipNotice />;
  return (
    <section aria-label={INVITED_YOU}>
      <OwnershipNotice />
      <h2>{INVITED_YOU}</h2>
      {invitations.map((invite) =>
        invite.kind === 'ownership' ? (
          <OwnershipTransfer key={invite.id} invite={invite} cloud={cloud} />
        ) : (
          <CrewInvitation key={invite.id} invite={invite} cloud={cloud} />
        ),
      )}
    </section>
  );
}
