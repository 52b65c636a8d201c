// The signed-in user's pending invitations on the vessel chooser, the one an e-mail link named
// first: accept or decline a place aboard, or take over a boat a marina hands over (choosing
// whether the marina keeps seeing its alarms and, then, its device health). Names and addresses
// in them are outside text and show as text.

import {useState, useSyncExternalStore} from 'react';

import {messageOf} from '../base/errors';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {acceptInvite, declineInvite} from '../vessel/crew';
import {type Invitation, useMyInvitations} from '../vessel/invitations';
import {OwnershipTransferRow} from '../vessel/OwnershipTransferRow';
import {isRole, ROLE_LABELS} from '../vessel/roles';
import {FAILED_TO_ACCEPT, FAILED_TO_DECLINE, joinedMessage} from '../vessel/texts';
import {ACCEPT, DECLINE, DISMISS, INVITED_YOU} from './texts';

// The success of a transfer, or of joining a crew, outlives its card: the invitation leaves the
// list once accepted, and the app opens on the new boat, so the sentence is kept here until
// dismissed.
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

/** "You now own {vessel}." or what joining means for the alerts, on the chooser and in the frame, until dismissed. */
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
      <div className="button-row">
        <button
          type="button"
          className="btn-primary"
          disabled={busy}
          onClick={() =>
            void run(async () => {
              await acceptInvite(invite, cloud);
              setOwnedNotice(joinedMessage(invite.vehicleName, invite.role));
            }, FAILED_TO_ACCEPT)
          }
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
      </div>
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
          <OwnershipTransferRow key={invite.id} invite={invite} cloud={cloud} onAccepted={setOwnedNotice} />
        ) : (
          <CrewInvitation key={invite.id} invite={invite} cloud={cloud} />
        ),
      )}
    </section>
  );
}
