// A marina's transfer of a boat to the user, as the vessel chooser and the Account view both show
// it: accepting needs a choice of whether the marina keeps seeing the boat's alarms (and then,
// optionally, its device health). The marina's name and address are outside text.

import {useState} from 'react';

import {messageOf} from '../base/errors';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {acceptOwnershipTransfer} from './crew';
import type {Invitation} from './invitations';
import {
  ACCEPT,
  CHOOSE_YES_OR_NO,
  FAILED_TO_ACCEPT,
  keepSharingWith,
  NO,
  OWNERSHIP_ACCEPT_TEXT,
  OWNERSHIP_TRANSFER,
  ownershipFrom,
  shareDeviceHealthWith,
  YES,
  youNowOwn,
} from './texts';

const SHARE_HEALTH_NOTE =
  'The marina also sees whether the boat’s sensors and hub are online and their batteries, so it can tell you when something needs looking at.';

export function OwnershipTransferRow({
  invite,
  cloud,
  onAccepted,
}: {
  invite: Invitation;
  cloud?: CloudCallOptions;
  /** Hears "You now own {vessel}." once the boat is the user's. */
  onAccepted: (text: string) => void;
}) {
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
      onAccepted(youNowOwn(invite.vehicleName));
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
