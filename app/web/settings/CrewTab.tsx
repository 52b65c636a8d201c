// The Crew Sharing tab: invite people aboard the active vessel with a role, see who has access,
// revoke them, hand the vessel over, and cancel pending invitations.

import {type ReactNode, useCallback, useEffect, useRef, useState} from 'react';
import {messageOf} from '../base/errors';
import {emitWindowEvent} from '../base/events';
import type {JsonRecord} from '../base/json';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {FieldProblem, fieldProblemProps} from '../ui/FieldProblem';
import {LimitNote, TEXT_LIMITS} from '../ui/LimitNote';
import {ResultLine} from '../ui/ResultLine';
import {
  cancelInvite,
  ensureOwner,
  inviteCrew,
  listMyInvitations,
  removeMember,
  transferOwnership,
} from '../vessel/crew';
import type {Invitation} from '../vessel/invitations';
import {roleLacks} from '../vessel/role_limits';
import {can, isRole, memberList, ownerOf, ROLE_CHOICES, ROLE_LABELS, type Role, standingOn} from '../vessel/roles';
import {CANNOT_INVITE_YOURSELF, ENTER_VALID_EMAIL} from '../vessel/texts';
import {useStanding} from '../vessel/use_standing';
import {isDemoVessel} from '../vessel/vessel_keys';
import {invitationMessage, revokeQuestion, roleLimitsFor, transferQuestion} from './texts';

export interface CrewTabProps {
  uid: string | null;
  email: string | null;
  activeId: string;
  localName: string;
  /** The active vessel's cloud document, when the cloud has one. */
  cloudDoc: JsonRecord | undefined;
  /** Every cloud vessel of the user, by id. */
  cloudVessels: readonly {id: string; data: JsonRecord}[];
  cloud?: CloudCallOptions;
  /** The sign-in form, shown here on request while signed out. */
  signInForm?: ReactNode;
}

type Result = {ok: boolean; text: string} | null;

/** The invitation's refusals that are about the address typed, said under its field. */
const ADDRESS_PROBLEMS: readonly string[] = [ENTER_VALID_EMAIL, CANNOT_INVITE_YOURSELF];
const ADDRESS_PROBLEM_ID = 'crew-address-problem';

const roleLabel = (role: string) => (isRole(role) ? ROLE_LABELS[role] : role);

export function CrewTab({uid, email, activeId, localName, cloudDoc, cloudVessels, cloud, signInForm}: CrewTabProps) {
  const standing = useStanding();
  const [result, setResult] = useState<Result>(null);
  // The result line heads the tab, which may be scrolled far from the button that was pressed; a
  // new result, and a question opening at the foot of the list, are brought into sight.
  const resultLine = useRef<HTMLDivElement>(null);
  const question = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (result) resultLine.current?.scrollIntoView?.({block: 'nearest'});
  }, [result]);
  const [address, setAddress] = useState('');
  const [role, setRole] = useState<Role>('monitor');
  const [busy, setBusy] = useState(false);
  // The invitation's own outcome stays in its card: a refused address under the field, anything
  // else under Create Invite.
  const [addressProblem, setAddressProblem] = useState<string | null>(null);
  const [inviteResult, setInviteResult] = useState<Result>(null);
  const [sent, setSent] = useState<{email: string; message: string} | null>(null);
  const [pending, setPending] = useState<Invitation[]>([]);
  const [asking, setAsking] = useState<{uid: string; email: string} | null>(null);
  const [revoking, setRevoking] = useState<{uid: string; email: string} | null>(null);
  useEffect(() => {
    if (revoking || asking) question.current?.scrollIntoView?.({block: 'nearest'});
  }, [revoking, asking]);
  const [signingIn, setSigningIn] = useState(false);

  const cloudName =
    typeof cloudDoc?.lt_vessel_name === 'string' && cloudDoc.lt_vessel_name !== '' ? cloudDoc.lt_vessel_name : '';
  const name = cloudName || localName || 'this vessel';
  const mayManage = cloudDoc !== undefined && can(standing, 'manage_members');

  const loadPending = useCallback(async () => {
    if (!uid) return;
    const managed = cloudVessels.filter((vessel) => can(standingOn(vessel.data, uid), 'manage_members'));
    const found: Invitation[] = [];
    for (const vessel of managed) {
      try {
        found.push(...(await listMyInvitations(vessel.id, cloud, uid)).filter((i) => i.status === 'pending'));
      } catch {
        // A list that cannot be read shows nothing pending for that vessel.
      }
    }
    setPending(found);
  }, [uid, cloudVessels, cloud]);

  useEffect(() => {
    void loadPending();
    if (uid && mayManage) void ensureOwner(activeId, cloud).catch(() => undefined);
  }, [loadPending, uid, mayManage, activeId, cloud]);

  if (!uid) {
    return (
      <section className="glass-card">
        <h3>Crew Access</h3>
        <p>Sign in to give crew access to this vessel — the people who help you run it.</p>
        {signingIn ? (
          <>
            {signInForm}
            <button type="button" className="btn-secondary" onClick={() => setSigningIn(false)}>
              Cancel
            </button>
          </>
        ) : (
          <button
            type="button"
            className="btn-primary"
            onClick={() => (signInForm ? setSigningIn(true) : emitWindowEvent('navigate_view', 'account'))}
          >
            Log into your account
          </button>
        )}
      </section>
    );
  }

  const run = async (work: () => Promise<string>, fallback: string) => {
    setBusy(true);
    try {
      setResult({ok: true, text: await work()});
    } catch (reason) {
      setResult({ok: false, text: messageOf(reason) || fallback});
    } finally {
      setBusy(false);
    }
  };

  const invite = async () => {
    // A new invitation replaces what the last one said, its message to pass on included.
    setSent(null);
    setAddressProblem(null);
    setInviteResult(null);
    setBusy(true);
    try {
      if (isDemoVessel(activeId)) throw new Error('The demo vessel is read-only.');
      if (!activeId || !mayManage) throw new Error(roleLacks(standing, 'manage_members'));
      const vesselName = cloudName || localName || 'Boat';
      const invited = address.trim();
      await inviteCrew({vid: activeId, vesselName, email: invited, role, myEmail: email}, cloud);
      setSent({email: invited, message: invitationMessage(vesselName, ROLE_LABELS[role], invited)});
      setAddress('');
      void loadPending();
      setInviteResult({ok: true, text: 'Invite created — share the message below with your crew member.'});
    } catch (reason) {
      const said = messageOf(reason) || 'Failed to create invite';
      if (ADDRESS_PROBLEMS.includes(said)) setAddressProblem(said);
      else setInviteResult({ok: false, text: said});
    } finally {
      setBusy(false);
    }
  };

  const members = memberList(cloudDoc);
  const owner = ownerOf(cloudDoc);
  if (mayManage && !members.some((m) => m.uid === uid)) members.unshift({uid, role: 'coowner', email: email ?? ''});
  const denied = roleLimitsFor(role);
  const choice = ROLE_CHOICES.find((c) => c.value === role);

  return (
    <>
      <div ref={resultLine}>{result && <ResultLine text={result.text} tone={result.ok ? 'ok' : 'error'} />}</div>
      <section className="glass-card">
        <h3>Share {name}</h3>
        {isDemoVessel(activeId) ? (
          <p>The demo vessel is read-only.</p>
        ) : mayManage ? (
          <>
            <label className="form-label">
              Crew Member’s Email
              <input
                className="form-input"
                type="email"
                placeholder="crew@example.com"
                maxLength={TEXT_LIMITS.email}
                value={address}
                onChange={(event) => {
                  setAddress(event.target.value);
                  setAddressProblem(null);
                }}
                {...fieldProblemProps(ADDRESS_PROBLEM_ID, addressProblem)}
              />
            </label>
            <FieldProblem id={ADDRESS_PROBLEM_ID} problem={addressProblem} />
            <LimitNote length={address.length} max={TEXT_LIMITS.email} />
            <label className="form-label">
              Privilege Level
              <select className="form-input" value={role} onChange={(event) => setRole(event.target.value as Role)}>
                {ROLE_CHOICES.map((c) => (
                  <option key={c.value} value={c.value}>
                    {c.label}
                  </option>
                ))}
              </select>
            </label>
            {choice && <p className="settings-muted">{choice.description}</p>}
            {denied !== '' && <p className="settings-muted">{denied}</p>}
            <button
              type="button"
              className="btn-primary"
              disabled={address.trim() === '' || busy}
              onClick={() => void invite()}
            >
              {busy ? 'Working…' : 'Create Invite'}
            </button>
            {inviteResult && <ResultLine text={inviteResult.text} tone={inviteResult.ok ? 'ok' : 'error'} />}
          </>
        ) : (
          <p>
            {cloudDoc !== undefined
              ? roleLacks(standing, 'manage_members')
              : 'The active vessel isn’t synced to the cloud yet. Sign in and sync it to share.'}
          </p>
        )}
        {sent && (
          <div className="settings-block">
            <p>
              Send this to <strong>{sent.email}</strong> (no email is sent automatically):
            </p>
            <textarea className="form-input" readOnly value={sent.message} aria-label="Invitation message" />
            <div className="button-row">
              <button
                type="button"
                className="btn-secondary"
                onClick={() =>
                  void navigator.clipboard
                    .writeText(sent.message)
                    .then(() => setInviteResult({ok: true, text: 'Invitation message copied to clipboard.'}))
                    .catch(() => undefined)
                }
              >
                📋 Copy invitation message
              </button>
            </div>
          </div>
        )}
      </section>
      {mayManage && (
        <section className="glass-card">
          <h3>People With Access — {name}</h3>
          <ul className="settings-list">
            {members.map((member) => (
              <li key={member.uid} className="settings-row">
                {member.uid === owner && <span title="Owner">👑</span>}
                <span>{member.email || '(you)'}</span>
                {member.uid === uid && <span>(you)</span>}
                <span>— {member.uid === owner ? 'Owner' : ROLE_LABELS[member.role]}</span>
                {member.uid !== uid && (
                  <>
                    {owner === uid && member.uid !== owner && (
                      <button
                        type="button"
                        className="btn-secondary"
                        disabled={busy}
                        onClick={() => setAsking({uid: member.uid, email: member.email})}
                      >
                        Make owner
                      </button>
                    )}
                    <button
                      type="button"
                      className="btn-secondary"
                      disabled={busy}
                      onClick={() => setRevoking({uid: member.uid, email: member.email})}
                    >
                      Revoke
                    </button>
                  </>
                )}
              </li>
            ))}
            {pending
              .filter((invite) => invite.vehicleId === activeId)
              .map((invite) => (
                <li key={invite.id} className="settings-row">
                  <span>
                    {invite.inviteeEmail} — {roleLabel(invite.role)} (pending)
                  </span>
                  <button
                    type="button"
                    className="btn-secondary"
                    disabled={busy}
                    onClick={async () => {
                      setBusy(true);
                      try {
                        await cancelInvite(invite.id, cloud).catch(() => undefined);
                        await loadPending();
                      } finally {
                        setBusy(false);
                      }
                    }}
                  >
                    Cancel
                  </button>
                </li>
              ))}
          </ul>
          {revoking && (
            <div ref={question} className="settings-confirm" role="alertdialog" aria-label="Revoke access">
              <p>{revokeQuestion(name, revoking.email)}</p>
              <div className="button-row">
                <button type="button" className="btn-secondary" onClick={() => setRevoking(null)}>
                  Cancel
                </button>
                <button
                  type="button"
                  className="btn-danger-glow"
                  onClick={() => {
                    const gone = revoking;
                    setRevoking(null);
                    void run(async () => {
                      await removeMember(activeId, gone.uid, cloud);
                      return `${gone.email} removed.`;
                    }, 'Failed to remove');
                  }}
                >
                  Revoke access
                </button>
              </div>
            </div>
          )}
          {asking && (
            <div ref={question} className="settings-confirm" role="alertdialog" aria-label="Make owner">
              <p>{transferQuestion(name, asking.email)}</p>
              <div className="button-row">
                <button type="button" className="btn-secondary" onClick={() => setAsking(null)}>
                  Cancel
                </button>
                <button
                  type="button"
                  className="btn-primary"
                  onClick={() => {
                    const next = asking;
                    setAsking(null);
                    void run(async () => {
                      await transferOwnership(activeId, next, cloud);
                      return `Ownership transferred to ${next.email}.`;
                    }, 'Failed to transfer ownership');
                  }}
                >
                  OK
                </button>
              </div>
            </div>
          )}
        </section>
      )}
      <section className="glass-card">
        <p>
          <strong>Crew</strong> are the people who help you run the vessel — they get a role and can operate things.{' '}
          <strong>Friends</strong> are different: they see where you are, and can accept your anchor, high-water and
          low-battery alerts for up to 24 hours. Friends have their own page.
        </p>
        <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'friends')}>
          Open Friends →
        </button>
      </section>
    </>
  );
}
