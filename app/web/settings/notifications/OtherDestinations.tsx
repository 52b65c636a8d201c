// The destinations for other people: adding one by e-mail, SMS or voice call with its consent,
// its categories and delay, and verifying a voice number by call.

import {useState} from 'react';
import {messageOf} from '../../base/errors';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {confirmContactVerification, startContactVerification} from '../../cloud/contact_verification';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import {ALERT_CATEGORIES, categoryLabel} from '../../vessel/alert_categories';
import {ROLE_LABELS} from '../../vessel/roles';
import {CodeEntryRow} from '../CodeEntryRow';
import {
  addNotifyEndpoint,
  CALL_DELAYS,
  CHANNEL_ICONS,
  CHANNEL_LABELS,
  markEndpointVerified,
  type NotifyEndpoint,
  othersEndpoints,
  removeNotifyEndpoint,
  setCallDelay,
  toggleEndpointCategory,
} from '../notify_endpoints';
import {requestEmailConsent} from '../notify_settings';

function VoiceVerify({
  entry,
  uid,
  demo,
  onVerified,
  cloud,
}: {
  entry: NotifyEndpoint;
  uid: string | null;
  demo: boolean;
  onVerified: () => void;
  cloud?: CloudCallOptions;
}) {
  const [calling, setCalling] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [verified, setVerified] = useState(false);
  const name = entry.label || entry.address;
  const start = async () => {
    setBusy(true);
    setError('');
    try {
      const answer = demo
        ? {sentTo: `•••• ${entry.address.slice(-4)}`}
        : await startContactVerification('voice', entry.address, cloud);
      setCalling(answer.sentTo ?? entry.address);
    } catch (reason) {
      setError(messageOf(reason) || 'Could not send a code.');
    } finally {
      setBusy(false);
    }
  };
  const confirm = async () => {
    setBusy(true);
    setError('');
    try {
      if (!demo) await confirmContactVerification('voice', code.trim(), cloud);
      setVerified(true);
      setCalling(null);
      if (!demo) onVerified();
    } catch (reason) {
      setError(messageOf(reason));
    } finally {
      setBusy(false);
    }
  };
  if (verified) return <span className="status-chip status-ok">✓ Verified</span>;
  if (entry.verified === true || (!uid && !demo)) return null;
  return (
    <div className="settings-block">
      {calling === null ? (
        <button type="button" className="btn-secondary" disabled={busy} onClick={() => void start()}>
          Verify by call
        </button>
      ) : (
        <CodeEntryRow
          lead={`Calling ${calling} with your code.`}
          label={`${name} verification code`}
          code={code}
          onCode={setCode}
          busy={busy}
          onConfirm={() => void confirm()}
          onResend={() => void start()}
        />
      )}
      {demo && <p className="settings-muted">Demo — no call is placed.</p>}
      <ResultLine text={error} tone="error" announce="none" />
    </div>
  );
}

type AddChannel = 'email' | 'sms' | 'whatsapp' | 'voice';

// A member's own entries carry labels from where they stand ("This account", "Me"): shown to
// someone else, they are named by whose they are.
const OWN_LABELS = new Set(['This account', 'Me']);
const ownerOfEntry = (entry: NotifyEndpoint, uid: string | null, emails: Readonly<Record<string, string>>) =>
  entry.memberUid && entry.memberUid !== uid ? (emails[entry.memberUid] ?? 'another member') : null;

function entryName(entry: NotifyEndpoint, uid: string | null, emails: Readonly<Record<string, string>>): string {
  const whose = ownerOfEntry(entry, uid, emails);
  if (whose !== null && (entry.label === '' || OWN_LABELS.has(entry.label))) return whose;
  return entry.label || entry.address;
}

/** Under the name: the channel, and with a label whose address it is ("this account" only for one's own). */
function entrySubline(entry: NotifyEndpoint, uid: string | null, emails: Readonly<Record<string, string>>): string {
  const whose = ownerOfEntry(entry, uid, emails);
  if (entry.channel === 'push') {
    if (whose !== null) return ` · ${whose}’s account, not yours`;
    return entry.label ? ' · this account' : '';
  }
  return entry.label ? ` · ${entry.address}` : '';
}

export function OtherDestinations({
  uid,
  demo,
  activeId,
  endpoints,
  persist,
  manager,
  memberEmails = {},
  cloud,
}: {
  uid: string | null;
  demo: boolean;
  activeId: string;
  endpoints: NotifyEndpoint[];
  persist: (list: NotifyEndpoint[]) => void;
  manager: boolean;
  /** Members' addresses by uid, to name whose own destination an entry is. */
  memberEmails?: Readonly<Record<string, string>>;
  cloud?: CloudCallOptions;
}) {
  const [openId, setOpenId] = useState<string | null>(null);
  const [channel, setChannel] = useState<AddChannel>('email');
  const [address, setAddress] = useState('');
  const [label, setLabel] = useState('');
  const [delay, setDelay] = useState(2);
  const [error, setError] = useState('');
  const [note, setNote] = useState('');
  const others = othersEndpoints(endpoints, uid).filter((entry) => entry.channel !== 'webhook');
  const hasVoice = endpoints.some((entry) => entry.channel === 'voice');
  const add = async () => {
    setNote('');
    const added = addNotifyEndpoint(endpoints, {
      channel,
      address,
      label,
      ...(channel === 'voice' ? {callDelayMin: delay, ...(uid ? {memberUid: uid} : {})} : {}),
    });
    if (added.error !== null) {
      setError(added.error);
      return;
    }
    const entry = added.endpoints[added.endpoints.length - 1];
    persist(added.endpoints);
    setAddress('');
    setLabel('');
    setError('');
    setOpenId(entry?.id ?? null);
    if (channel === 'email' && entry) {
      const answer = await requestEmailConsent(activeId, entry.address, cloud);
      if (!answer.ok) setNote(`Added, but couldn’t send the confirmation: ${answer.error}`);
      else if (answer.confirmed) setNote(`${entry.address} is confirmed.`);
      else setNote(`Confirmation email sent to ${entry.address} — they’ll receive alerts once they click Confirm.`);
    }
  };
  return (
    <section className="glass-card">
      <h3>Additional notifications</h3>
      <p>Other people who should hear about this boat — crew, family, the marina.</p>
      <p className="settings-muted">Each destination chooses which alerts it receives.</p>
      {others.length === 0 ? (
        <p>Nobody else yet.</p>
      ) : (
        <ul className="settings-list">
          {others.map((entry) => {
            const shownName = entryName(entry, uid, memberEmails);
            const mayTick = manager || (entry.channel === 'push' && entry.memberUid === uid);
            return (
              <li key={entry.id} className="settings-block">
                <div className="settings-row">
                  <span>{CHANNEL_ICONS[entry.channel]}</span>
                  <div>
                    <strong>{shownName}</strong>
                    <div className="settings-muted">
                      {CHANNEL_LABELS[entry.channel]}
                      {entrySubline(entry, uid, memberEmails)}
                    </div>
                  </div>
                  {entry.verified !== true && (
                    <span className="status-chip" title="This destination receives nothing until it is verified.">
                      Unverified
                    </span>
                  )}
                  <button
                    type="button"
                    className="btn-secondary"
                    onClick={() => setOpenId(openId === entry.id ? null : entry.id)}
                  >
                    {entry.categories.length === 0 ? 'Nothing selected' : `${entry.categories.length} selected`}{' '}
                    {openId === entry.id ? '▴' : '▾'}
                  </button>
                  {manager && (
                    <button
                      type="button"
                      className="btn-secondary"
                      aria-label={`Remove ${shownName}`}
                      onClick={() => persist(removeNotifyEndpoint(endpoints, entry.id))}
                    >
                      ×
                    </button>
                  )}
                </div>
                {entry.channel === 'voice' && manager && (
                  <label className="form-label">
                    Call after
                    <select
                      className="form-input"
                      value={entry.callDelayMin ?? 2}
                      onChange={(event) => persist(setCallDelay(endpoints, entry.id, Number(event.target.value)))}
                    >
                      {CALL_DELAYS.map((m) => (
                        <option key={m} value={m}>
                          {m} min
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                {entry.channel === 'voice' &&
                  manager &&
                  // A vessel has one voice destination, so one verification runs at a time.
                  (!entry.memberUid || entry.memberUid === uid) && (
                    <VoiceVerify
                      entry={entry}
                      uid={uid}
                      demo={demo}
                      cloud={cloud}
                      onVerified={() => persist(markEndpointVerified(endpoints, entry.id, uid ?? undefined))}
                    />
                  )}
                {openId === entry.id && (
                  <ul className="settings-list">
                    {ALERT_CATEGORIES.map((category) => (
                      <li key={category.key}>
                        <label title={category.description}>
                          <input
                            type="checkbox"
                            disabled={!mayTick}
                            checked={entry.categories.includes(category.key)}
                            onChange={(event) =>
                              persist(toggleEndpointCategory(endpoints, entry.id, category.key, event.target.checked))
                            }
                          />{' '}
                          {categoryLabel(category.key)}
                        </label>
                      </li>
                    ))}
                  </ul>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {manager ? (
        <div className="settings-block">
          <label className="form-label">
            Destination type
            <select
              className="form-input"
              value={channel}
              onChange={(event) => setChannel(event.target.value as AddChannel)}
            >
              <option value="email">Email</option>
              <option value="sms">SMS</option>
              <option value="whatsapp">WhatsApp</option>
              <option value="voice">Voice call</option>
            </select>
          </label>
          <label className="form-label">
            Destination address
            <input
              className="form-input"
              type={channel === 'email' ? 'email' : 'tel'}
              placeholder={channel === 'email' ? 'name@example.com' : '+1 555 123 4567'}
              maxLength={TEXT_LIMITS.email}
              value={address}
              onChange={(event) => setAddress(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter' && !(channel === 'voice' && hasVoice)) void add();
              }}
            />
          </label>
          <LimitNote length={address.length} max={TEXT_LIMITS.email} />
          {channel === 'voice' &&
            (hasVoice ? (
              <p className="settings-muted">This boat already has a voice call destination.</p>
            ) : (
              <label className="form-label">
                Call after
                <select className="form-input" value={delay} onChange={(event) => setDelay(Number(event.target.value))}>
                  {CALL_DELAYS.map((m) => (
                    <option key={m} value={m}>
                      {m} min
                    </option>
                  ))}
                </select>
              </label>
            ))}
          <input
            className="form-input"
            aria-label="Name (optional)"
            placeholder="Name (optional) — e.g. Mom"
            maxLength={TEXT_LIMITS.name}
            value={label}
            onChange={(event) => setLabel(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && !(channel === 'voice' && hasVoice)) void add();
            }}
          />
          <LimitNote length={label.length} max={TEXT_LIMITS.name} />
          <button
            type="button"
            className="btn-primary"
            disabled={channel === 'voice' && hasVoice}
            onClick={() => void add()}
          >
            Add
          </button>
          <ResultLine text={error} tone="error" announce="alert" />
          {note !== '' && <p className="settings-muted">{note}</p>}
        </div>
      ) : (
        <p className="settings-muted">
          You can see who gets alerted, but only the boat's owner or a {ROLE_LABELS.coowner} can change this list. Your
          own notifications are yours to set, above.
        </p>
      )}
    </section>
  );
}
