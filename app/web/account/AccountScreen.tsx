// The Account view: what belongs to the person rather than to a vessel — their contact details
// and the proof those destinations want alerts, SMS or WhatsApp, the vessels shared with them,
// the privacy portal, API tokens for integrations, and the deletion of the whole account.

import {ResultLine} from '../ui/ResultLine';
import '../settings/settings.css';

import {type ReactNode, useEffect, useRef, useState} from 'react';
import {isPrivateRelayEmail} from '../auth/desktop_apple';
import type {SignInService, SignInUser} from '../auth/sign_in_service';
import {config} from '../base/config';
import {messageOf} from '../base/errors';
import {emitSettingsUpdated, emitWindowEvent} from '../base/events';
import type {JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import {useStoredText} from '../base/use_stored';
import {updateUserConfig} from '../cloud/account_document';
import {type CloudCallOptions, resolveWorkerBase} from '../cloud/cloud_write';
import {isHubServed} from '../platform/hosts';
import {openExternal} from '../platform/open_external';
import {parseNotifyEndpoints, serializeNotifyEndpoints} from '../settings/notify_endpoints';
import {useAccountDocument} from '../settings/use_account_document';
import {updateVehicleConfig} from '../vessel/config_transaction';
import {acceptInvite, declineInvite, leaveVessel} from '../vessel/crew';
import {hideDemoVessel, isDemoEmail} from '../vessel/demo';
import {useMyInvitations} from '../vessel/invitations';
import {OwnershipTransferRow} from '../vessel/OwnershipTransferRow';
import {isRole, myRoleOn, ownerOf, ROLE_LABELS} from '../vessel/roles';
import {INVITE_LINK_FAILED} from '../vessel/texts';
import {getActiveVehicleId} from '../vessel/vehicle_manager';
import {isDemoVessel} from '../vessel/vessel_keys';
import {useVesselList} from '../vessel/vessel_list';
import {AltEmailField, PasswordSignIn, showsAltEmail} from './AltEmailField';
import {
  appleDeletionSteps,
  classifyVessels,
  deletionBlock,
  hasAppleProvider,
  listMyVehicleDocs,
  routedAccountDeletionDeps,
  runAccountDeletion,
  sharedOwnerBlock,
  type VesselClasses,
} from './account_deletion';
import {
  API_TOKENS_KEY,
  addApiToken,
  generateApiToken,
  isMuted,
  type MessagingTransport,
  muteList,
  parseApiTokens,
  shortToken,
} from './account_lists';
import {CodeRow, ContactEditor, useContactVerification, VerifiedChip} from './ContactVerification';
import {moveMessagingChannel} from './messaging_move';
import {DIAL_CODES, INVALID_NUMBER, normalizeMobileInput, showSavedNumber, splitSavedNumber} from './mobile_number';
import {PasswordCard} from './PasswordCard';
import {DELETING_ACCOUNT, needsFreshSignIn} from './password';
import {useVerifiedContacts} from './use_verified_contacts';

export interface AccountScreenProps {
  user: SignInUser | null;
  signIn: SignInService | null;
  cloud?: CloudCallOptions;
  /** Reloads the page after a full deletion. */
  reload?: () => void;
  /** Shown in place of the account cards while signed out. */
  signInForm?: ReactNode;
}

export const movesFailed = (count: number) =>
  `Couldn't update your alerts on ${count} ${count === 1 ? 'vessel' : 'vessels'} — it will be retried next time the app opens.`;

const MESSAGING_LABELS: Record<MessagingTransport, string> = {sms: 'SMS (text message)', whatsapp: 'WhatsApp'};
const MESSAGING_NOTES: Record<MessagingTransport, string> = {
  sms: 'Alerts are sent as text messages. Changing this asks you to verify the number again.',
  whatsapp: 'Alerts go to this number on WhatsApp. Changing this asks you to verify the number again.',
};

/**
 * SMS or WhatsApp for the member's messages. A new choice moves the member's destinations to it on
 * every vessel, unconfirmed: the number has not proved it receives messages on the other channel.
 * Once the number is confirmed the choice rests as a line until the person asks to change it.
 */
function MessagingChoice({
  uid,
  saved,
  numberVerified,
  demo,
  cloudVehicles,
  cloud,
}: {
  uid: string;
  saved: MessagingTransport;
  numberVerified: boolean;
  demo: boolean;
  cloudVehicles: readonly string[];
  cloud?: CloudCallOptions;
}) {
  const [problem, setProblem] = useState('');
  const [changing, setChanging] = useState(false);
  const choice = useRef<HTMLSelectElement>(null);
  const resting = numberVerified && !changing;
  useEffect(() => {
    if (changing) choice.current?.focus();
  }, [changing]);
  const choose = async (transport: MessagingTransport) => {
    setProblem('');
    try {
      await updateUserConfig({contact: {messaging: transport}}, cloud);
    } catch (reason) {
      setProblem(messageOf(reason) || 'Could not save.');
      return;
    }
    setChanging(false);
    if (transport === saved) return;
    const {failed} = await moveMessagingChannel({uid, transport, verified: false, cloudVehicles, cloud});
    if (failed.length > 0) setProblem(movesFailed(failed.length));
  };
  return (
    <>
      {resting ? (
        <fieldset className="settings-row">
          <legend>Send messages by</legend>
          <strong>{MESSAGING_LABELS[saved]}</strong>
          <button type="button" className="btn-secondary" disabled={demo} onClick={() => setChanging(true)}>
            Change
          </button>
        </fieldset>
      ) : (
        <label className="form-label">
          Send messages by
          <select
            ref={choice}
            className="form-input"
            value={saved}
            disabled={demo}
            onChange={(event) => void choose(event.target.value === 'whatsapp' ? 'whatsapp' : 'sms')}
          >
            <option value="sms">{MESSAGING_LABELS.sms}</option>
            <option value="whatsapp">{MESSAGING_LABELS.whatsapp}</option>
          </select>
        </label>
      )}
      <p className="settings-muted">{MESSAGING_NOTES[saved]}</p>
      <ResultLine text={problem} tone="error" announce="alert" />
    </>
  );
}

/** A product page, opened outside the app like every link that leaves it. */
function PageLink({href, children}: {href: string; children: string}) {
  return (
    <a
      href={href}
      target="_blank"
      rel="noreferrer"
      onClick={(event) => {
        event.preventDefault();
        void openExternal(href).catch(() => undefined);
      }}
    >
      {children}
    </a>
  );
}

/** What the person agrees to by giving the number: carriers require it beside the field. */
function MessagingConsent() {
  return (
    <p className="settings-muted">
      We text this number a one-time verification code, then only the alerts you turn on. Message frequency varies.
      Message and data rates may apply. Reply STOP to cancel or HELP for help.{' '}
      <PageLink href={config.pages.privacyPolicyUrl}>Privacy Policy</PageLink>{' '}
      <PageLink href={config.pages.termsUrl}>Terms</PageLink>
    </p>
  );
}

function MobileField({
  saved,
  verified,
  demo,
  messaging,
  cloud,
}: {
  saved: string;
  verified: boolean;
  demo: boolean;
  messaging: 'sms' | 'whatsapp';
  cloud?: CloudCallOptions;
}) {
  const [shown, setShown] = useState(saved);
  const [editing, setEditing] = useState(false);
  const [code, setCode] = useState(splitSavedNumber(saved).code);
  const [input, setInput] = useState('');
  useEffect(() => setShown(saved), [saved]);
  const verification = useContactVerification({
    channel: messaging,
    address: null,
    demoSentTo: demo ? `•••• ${shown.slice(-4)}` : null,
    cloud,
  });
  const {busy, error, setError} = verification;
  const save = async () => {
    const number = normalizeMobileInput(input, code);
    if (number === null) {
      setError(INVALID_NUMBER);
      return;
    }
    setError('');
    if (!demo) {
      try {
        await updateUserConfig({contact: {mobile: number}}, cloud);
      } catch (reason) {
        setError(messageOf(reason) || 'Could not save.');
        return;
      }
    }
    setShown(number);
    setEditing(false);
  };
  return (
    <div className="settings-block">
      <div className="settings-row">
        <span>Mobile number</span>
        <strong>{showSavedNumber(shown)}</strong>
        {shown !== '' && <VerifiedChip verified={verified} />}
        {shown !== '' && !verified && (
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => void verification.verify()}>
            {busy ? 'Sending…' : 'Verify'}
          </button>
        )}
        <button type="button" className="btn-secondary" onClick={() => setEditing(true)}>
          {shown === '' ? 'Add' : 'Change'}
        </button>
      </div>
      {editing && (
        <ContactEditor
          label="Mobile number"
          placeholder="555 123 4567"
          value={input}
          onChange={setInput}
          onSave={() => void save()}
          onCancel={() => setEditing(false)}
          lead={
            <select
              className="form-input"
              aria-label="Country code"
              value={code}
              onChange={(e) => setCode(e.target.value)}
            >
              {DIAL_CODES.map(([dial, country]) => (
                <option key={country} value={dial}>
                  {dial} {country}
                </option>
              ))}
            </select>
          }
        />
      )}
      <CodeRow verification={verification} demo={demo} />
      <ResultLine text={error} tone="error" announce="alert" />
    </div>
  );
}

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

function SharedWithMe({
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
      <h3>Crew Sharing</h3>
      <p className="settings-muted">
        Boats other people have shared with you. Mute stops a vessel's alerts reaching you but keeps your access; Leave
        gives the access up, and you'd need a fresh invite to get it back. To share one of your OWN vessels, open it
        from Manage Vessel and use its Crew Sharing tab.
      </p>
      {status !== '' && <p role="status">{status}</p>}
      <h4>Pending invitations</h4>
      {invitations.error ? (
        <p className="settings-error">
          {invitations.error === INVITE_LINK_FAILED
            ? "Couldn't open the invitation from your email. Try the link again, or ask for a new one."
            : "Couldn't load invitations."}
        </p>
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
                      .then(() => setStatus(`You've joined ${invite.vehicleName}.`))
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

function ApiTokens() {
  const tokens = parseApiTokens(useStoredText(API_TOKENS_KEY));
  const [label, setLabel] = useState('');
  const write = (list: typeof tokens) => {
    localStore.setText(API_TOKENS_KEY, JSON.stringify(list));
    emitSettingsUpdated();
  };
  const generate = () => {
    write(addApiToken(tokens, generateApiToken(), label, Date.now()));
    setLabel('');
  };
  return (
    <section className="glass-card">
      <h3>Integrations &amp; API tokens</h3>
      <p>
        Create a token for an external integration. Copy it now — store it in your integration's config. (Validation
        goes live with the integration endpoints.)
      </p>
      <ul className="settings-list">
        {tokens.map((entry) => (
          <li key={entry.token} className="settings-row">
            <span>{entry.label}</span>
            <code className="settings-mono">{shortToken(entry.token)}</code>
            <button
              type="button"
              className="btn-secondary"
              onClick={() => write(tokens.filter((t) => t.token !== entry.token))}
            >
              Revoke
            </button>
          </li>
        ))}
      </ul>
      <div className="settings-row">
        <input
          className="form-input"
          aria-label="Token label"
          placeholder="Label (e.g. Home Assistant)"
          value={label}
          onChange={(event) => setLabel(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') generate();
          }}
        />
        <button type="button" className="btn-primary" onClick={generate}>
          Generate
        </button>
      </div>
    </section>
  );
}

function DangerZone({
  user,
  signIn,
  cloud,
  reload,
}: {
  user: SignInUser;
  signIn: SignInService;
  cloud?: CloudCallOptions;
  reload: () => void;
}) {
  const [open, setOpen] = useState(false);
  const [classes, setClasses] = useState<VesselClasses | null>(null);
  const [typed, setTyped] = useState('');
  const [ticked, setTicked] = useState(false);
  const [running, setRunning] = useState(false);
  const [status, setStatus] = useState('');
  const [message, setMessage] = useState('');
  const apple = hasAppleProvider(user.providerIds);

  const start = async () => {
    setOpen(true);
    setTyped('');
    setTicked(false);
    setMessage('');
    setClasses(null);
    try {
      setClasses(classifyVessels(await listMyVehicleDocs(user.uid, cloud), user.uid));
    } catch {
      // Without the list the panel offers the deletion without these checks.
      setClasses({toDelete: [], ownedShared: [], toLeave: []});
    }
  };

  const block = classes ? deletionBlock(classes) : null;
  const only = classes?.toDelete.length === 1 ? classes.toDelete[0] : undefined;

  const confirm = async () => {
    setRunning(true);
    setStatus(apple ? 'Confirming with Apple so we can disconnect it…' : '');
    const appleSteps = appleDeletionSteps(signIn, resolveWorkerBase(cloud?.workerBase));
    const outcome = await runAccountDeletion(
      routedAccountDeletionDeps(
        {
          hasAppleProvider: apple,
          ...appleSteps,
          appleSignIn: async () => {
            try {
              return await appleSteps.appleSignIn();
            } finally {
              // Apple has answered: what runs now is the deletion itself.
              setStatus('');
            }
          },
          deleteUser: () => signIn.deleteUser(),
          clearStorage: () => {
            for (const key of localStore.keys()) localStore.remove(key);
          },
          signOut: () => signIn.signOut(),
        },
        cloud,
      ),
      // The cloud's refusal is the shared owner's, whether or not this list knew of those vessels.
      () => sharedOwnerBlock(classes),
      config.pages.appleAccountUrl,
    );
    setRunning(false);
    setStatus('');
    if (outcome.kind === 'reload') reload();
    else setMessage(outcome.text);
  };

  return (
    <section className="glass-card">
      <h3>Danger Zone</h3>
      <p>Permanently delete my account and all my vessels.</p>
      {isHubServed() ? (
        // The hub's copy keeps its sign-in for the tab alone and cannot prove the person afresh.
        <p className="settings-muted">{needsFreshSignIn(DELETING_ACCOUNT)}</p>
      ) : (
        <button type="button" className="btn-danger-glow" onClick={() => void start()}>
          Delete account
        </button>
      )}
      {open && (
        <div className="settings-confirm" role="dialog" aria-label="Delete account">
          {block !== null ? (
            <>
              <p>{block}</p>
              <button type="button" className="btn-secondary" onClick={() => setOpen(false)}>
                Close
              </button>
            </>
          ) : (
            <>
              <p>
                This permanently deletes your account, the vessels you solely own, and removes you from any shared
                vessels. This cannot be undone.
              </p>
              {only && (
                <label>
                  <input type="checkbox" checked={ticked} onChange={(event) => setTicked(event.target.checked)} /> I
                  understand that my vehicle {only.name} will also be permanently deleted.
                </label>
              )}
              {apple && (
                <p className="settings-muted">
                  Apple will ask you to sign in once more. That is how we disconnect Saltwhistler from your Apple
                  Account — it happens before anything is deleted, and cancelling it stops the whole deletion.
                </p>
              )}
              <label className="form-label">
                Type DELETE to confirm.
                <input
                  className="form-input"
                  placeholder="DELETE"
                  value={typed}
                  onChange={(event) => setTyped(event.target.value)}
                />
              </label>
              {status !== '' && <p>{status}</p>}
              <ResultLine text={message} tone="error" announce="alert" />
              <button
                type="button"
                className="btn-danger-glow"
                disabled={classes === null || typed !== 'DELETE' || (only !== undefined && !ticked) || running}
                onClick={() => void confirm()}
              >
                {running ? 'Deleting…' : 'Permanently delete'}
              </button>
              <button
                type="button"
                className="btn-secondary"
                onClick={() => {
                  setOpen(false);
                  setTyped('');
                  setTicked(false);
                }}
              >
                Cancel
              </button>
            </>
          )}
        </div>
      )}
    </section>
  );
}

export function AccountScreen({
  user,
  signIn,
  cloud,
  reload = () => window.location.reload(),
  signInForm,
}: AccountScreenProps) {
  const uid = user?.uid ?? null;
  const account = useAccountDocument(uid);
  const confirmed = useVerifiedContacts(uid);
  const {list} = useVesselList(uid);
  const demo = isDemoEmail(user?.email);
  const vessels = list.vessels.flatMap((d) => (d.data() ? [{id: d.id, data: d.data() as JsonRecord}] : []));
  if (!user || !signIn) {
    return (
      <div className="settings-screen">
        <h2>Account</h2>
        <section className="glass-card">
          <h3>Account Information</h3>
          <p>
            Sign in to Saltwhistler to enable remote monitoring, cloud synchronization of your settings, and push
            notifications when you are away from the local network.
          </p>
          {signInForm}
        </section>
      </div>
    );
  }
  const messaging = account?.contact?.messaging === 'whatsapp' ? 'whatsapp' : 'sms';
  const mobile = demo ? config.pages.demoMobile : (account?.contact?.mobile ?? '');
  const savedAltEmail = account?.contact?.altEmail ?? '';
  const privateRelay = isPrivateRelayEmail(user.email);
  const mobileVerified = demo || account?.contact?.verified.mobile === true;
  return (
    <div className="settings-screen">
      <h2>Account</h2>
      <PasswordCard user={user} signIn={signIn} />
      <section className="glass-card">
        <h3>Account Information</h3>
        <div className="settings-row">
          <span>Email:</span>
          <strong>{demo ? 'Demo Account' : user.email}</strong>
          <button type="button" className="btn-secondary" onClick={() => void signIn.signOut()}>
            Sign Out
          </button>
        </div>
        <h4>Contact details</h4>
        <p className="settings-muted">
          Used to reach you with alerts. Shared with the boats you're a member of, not with anyone else.
        </p>
        <MobileField saved={mobile} verified={mobileVerified} demo={demo} messaging={messaging} cloud={cloud} />
        {showsAltEmail(privateRelay, savedAltEmail, confirmed.altEmail) && (
          <AltEmailField
            saved={savedAltEmail}
            confirmed={confirmed.altEmail}
            privateRelay={privateRelay}
            demo={demo}
            cloud={cloud}
          />
        )}
        {!demo && confirmed.altEmail !== '' && !user.providerIds.includes('password') && (
          <PasswordSignIn email={confirmed.altEmail} signIn={signIn} cloud={cloud} />
        )}
        <MessagingChoice
          uid={user.uid}
          saved={messaging}
          numberVerified={mobile !== '' && mobileVerified}
          demo={demo}
          cloudVehicles={vessels.map((v) => v.id)}
          cloud={cloud}
        />
        <MessagingConsent />
      </section>
      <SharedWithMe
        uid={user.uid}
        email={user.email}
        confirmedAltEmail={confirmed.altEmail}
        vessels={vessels}
        vesselsLoaded={list.status === 'loaded'}
        cloud={cloud}
      />
      <section className="glass-card">
        <h3>Data &amp; privacy</h3>
        <p>Manage your data and export GDPR reports via our secure web portal.</p>
        <button
          type="button"
          className="btn-secondary"
          onClick={() => void openExternal(config.pages.privacyPortalUrl).catch(() => undefined)}
        >
          Privacy Portal
        </button>
      </section>
      <ApiTokens />
      {!demo && <DangerZone user={user} signIn={signIn} cloud={cloud} reload={reload} />}
    </div>
  );
}
