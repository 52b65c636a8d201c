// The vessels shared with the member: their roles, pending invitations, leaving a vessel, and where an
// owner's invitation reaches a person who has nothing shared yet.

import '../settings/settings.css';

import {useState} from 'react';
import {isPrivateRelayEmail} from '../auth/desktop_apple';
import {messageOf} from '../base/errors';
import {emitSettingsUpdated, emitWindowEvent} from '../base/events';
import type {JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {parseNotifyEndpoints, serializeNotifyEndpoints} from '../settings/notify_endpoints';
import {ResultLine} from '../ui/ResultLine';
import {updateVehicleConfig} from '../vessel/config_transaction';
import {acceptInvite, declineInvite, leaveVessel} from '../vessel/crew';
import {hideDemoVessel} from '../vessel/demo';
import {useMyInvitations} from '../vessel/invitations';
import {OwnershipTransferRow} from '../vessel/OwnershipTransferRow';
import {isRole, myRoleOn, ownerOf, ROLE_LABELS} from '../vessel/roles';
import {INVITE_LINK_FAILED, joinedMessage} from '../vessel/texts';
import {getActiveVehicleId} from '../vessel/vehicle_manager';
import {isDemoVessel} from '../vessel/vessel_keys';
import {isMuted, muteList} from './account_lists';

/** Where to send a person who has nothing shared yet: the address an owner's invitation reaches. */
function InviteHint({email, confirmedAltEmail}: {email: string | null; confirmedAltEmail: string}) {
  const address = confirmedAltEmail || email || 'your account email';
  if (isPrivateRelayEmail(email) && confirmedAltEmail === '') {
    return (
      <p className="settings-muted">
        You signed in with a hidden email address, so an invitation sent to your real one cannot reach this account. Add
        an address friends can find you by in{' '}
        <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'account')}>
          Account details
        </button>
        , or ask the owner to invite {address}.
      </p>
    );
  }
  return (
    <p className="settings-muted">
      Invitations are sent to this account's email address, so ask the vessel's owner to invite {address}.
    </p>
  );
}

export function SharedWithMe({
  uid,
  email,
  confirmedAltEmail,
  vessels,
  vesselsLoaded,
  cloud,
}: {
  uid: string;
  email: string | null;
  confirmedAltEmail: string;
  vessels: readonly {id: string; data: JsonRecord}[];
  /** The hint waits for the list, so it does not flash before the shared vessels arrive. */
  vesselsLoaded: boolean;
  cloud?: CloudCallOptions;
}) {
  const [status, setStatus] = useState('');
  const [leaving, setLeaving] = useState<{id: string; name: string} | null>(null);
  const invitations = useMyInvitations(email);
  const shared = vessels.filter(
    (v) => !isDemoVessel(v.id) && myRoleOn(v.data, uid) !== null && ownerOf(v.data) !== uid,
  );
  const demo = vessels.find((v) => isDemoVessel(v.id));
  const nameOf = (v: {id: string; data: JsonRecord}) =>
    typeof v.data.lt_vessel_name === 'string' && v.data.lt_vessel_name !== '' ? v.data.lt_vessel_name : v.id;
  const mute = async (vessel: {id: string; data: JsonRecord}, muting: boolean) => {
    const name = nameOf(vessel);
    try {
      const users = Array.isArray(vessel.data.allowedUsers) ? (vessel.data.allowedUsers as string[]) : [];
      await updateVehicleConfig(
        vessel.id,
        (fresh) => ({
          sh_notify_endpoints: serializeNotifyEndpoints(
            muteList(parseNotifyEndpoints(String(fresh.sh_notify_endpoints ?? '')), uid, users, muting),
          ),
        }),
        cloud,
      );
      if (vessel.id === getActiveVehicleId()) {
        const local = muteList(parseNotifyEndpoints(localStore.text('sh_notify_endpoints')), uid, users, muting);
        localStore.setText('sh_notify_endpoints', serializeNotifyEndpoints(local));
        emitSettingsUpdated();
      }
      setStatus(muting ? `${name} muted — its alerts won't reach you.` : `${name} unmuted.`);
    } catch (reason) {
      setStatus(messageOf(reason) || (muting ? 'Failed to mute' : 'Failed to unmute'));
    }
  };
  return (
    <section className="glass-card">
      <h3>Invitations &amp; Shared Boats</h3>
      <p className="settings-muted">
        Boats other people have shared with you. Mute stops a vessel's alerts reaching you but keeps your access; Leave
        gives the access up, and you'd need a fresh invite to get it back. To share one of your OWN vessels, open it
        from Manage Vessel and use its Crew Sharing tab.
      </p>
      {status !== '' && <p role="status">{status}</p>}
      <h4>Pending invitations</h4>
      {invitations.error ? (
        <ResultLine
          text={
            invitations.error === INVITE_LINK_FAILED
              ? "Couldn't open the invitation from your email. Try the link again, or ask for a new one."
              : "Couldn't load invitations."
          }
          tone="error"
          announce="none"
        />
      ) : invitations.invitations.length === 0 ? (
        <p>No pending invitations. When someone shares a vessel with you, it appears here to accept.</p>
      ) : (
        <ul className="settings-list">
          {invitations.invitations.map((invite) =>
            invite.kind === 'ownership' ? (
              <li key={invite.id}>
                <OwnershipTransferRow invite={invite} cloud={cloud} onAccepted={setStatus} />
              </li>
            ) : (
              <li key={invite.id} className="settings-row">
                <span>
                  {invite.vehicleName} — {isRole(invite.role) ? ROLE_LABELS[invite.role] : invite.role}
                </span>
                <span className="settings-muted">from {invite.invitedByEmail}</span>
                <button
                  type="button"
                  className="btn-primary"
                  onClick={() =>
                    void acceptInvite(invite, cloud)
                      .then(() => setStatus(joinedMessage(invite.vehicleName, invite.role)))
                      .catch((reason) => setStatus(messageOf(reason) || 'Failed to accept'))
                  }
                >
                  Accept
                </button>
                <button
                  type="button"
                  className="btn-secondary"
                  onClick={() =>
                    void declineInvite(invite.id, cloud)
                      .then(() => setStatus('Invitation declined.'))
                      .catch((reason) => setStatus(messageOf(reason) || 'Failed to decline'))
                  }
                >
                  Decline
                </button>
              </li>
            ),
          )}
        </ul>
      )}
      <h4>Shared with me</h4>
      {shared.length === 0 && !demo ? (
        <p>No vessels are shared with you yet.</p>
      ) : (
        <ul className="settings-list">
          {shared.map((vessel) => {
            const muted = isMuted(parseNotifyEndpoints(String(vessel.data.sh_notify_endpoints ?? '')), uid);
            const role = myRoleOn(vessel.data, uid);
            return (
              <li key={vessel.id} className="settings-row">
                <span>
                  {nameOf(vessel)} — {role ? ROLE_LABELS[role] : ''}
                  {muted && ' · 🔇 muted'}
                </span>
                <button type="button" className="btn-secondary" onClick={() => void mute(vessel, !muted)}>
                  {muted ? 'Unmute' : 'Mute'}
                </button>
                <button
                  type="button"
                  className="btn-secondary"
                  onClick={() => setLeaving({id: vessel.id, name: nameOf(vessel)})}
                >
                  Leave
                </button>
              </li>
            );
          })}
          {demo && (
            <li className="settings-row">
              <span>🎬 Demo Vessel — Demo (read-only)</span>
              <button
                type="button"
                className="btn-secondary"
                onClick={() => setLeaving({id: demo.id, name: 'Demo Vessel'})}
              >
                Leave
              </button>
            </li>
          )}
        </ul>
      )}
      {vesselsLoaded &&
        !invitations.loading &&
        !invitations.error &&
        invitations.invitations.length === 0 &&
        shared.length === 0 &&
        !demo && <InviteHint email={email} confirmedAltEmail={confirmedAltEmail} />}
      {leaving && (
        <div className="settings-confirm" role="alertdialog" aria-label="Leave">
          <p>Leave "{leaving.name}"? You'll lose access to it until its owner invites you again.</p>
          <button type="button" className="btn-secondary" onClick={() => setLeaving(null)}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-primary"
            onClick={() => {
              const target = leaving;
              setLeaving(null);
              const work = isDemoVessel(target.id)
                ? hideDemoVessel(cloud).then(() => 'Demo vessel removed.')
                : leaveVessel(target.id, cloud).then(() => `You've left ${target.name}.`);
              void work.then(setStatus).catch((reason) => setStatus(messageOf(reason) || 'Failed to leave'));
            }}
          >
            Leave
          </button>
        </div>
      )}
    </section>
  );
}
