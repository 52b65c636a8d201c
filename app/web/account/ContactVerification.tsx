// What the mobile number and the alternative address share: the chip that says whether the
// destination confirmed it wants alerts, and the sending and confirming of a code (typed in the
// settings' one code row). The demo account sends nothing and takes any code.

import {type ReactNode, useEffect, useState} from 'react';

import {messageOf} from '../base/errors';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {type ContactChannel, confirmContactVerification, startContactVerification} from '../cloud/contact_verification';
import {CodeEntryRow} from '../settings/CodeEntryRow';

export function VerifiedChip({verified}: {verified: boolean}) {
  return verified ? (
    <span className="status-chip status-ok" title="This destination confirmed it wants these alerts.">
      ✓ Verified
    </span>
  ) : (
    <span
      className="status-chip"
      title="We haven't confirmed this destination yet — it won't receive alerts until it does."
    >
      Awaiting confirmation
    </span>
  );
}

export interface ContactVerification {
  /** Where the code went: undefined before one was sent, null when the cloud did not say. */
  sentTo: string | null | undefined;
  busy: boolean;
  error: string;
  setError: (text: string) => void;
  verify: () => Promise<void>;
  confirm: (code: string) => Promise<boolean>;
}

export function useContactVerification({
  channel,
  address,
  demoSentTo,
  cloud,
}: {
  channel: ContactChannel;
  /** The address the code goes to, for the channels that name one. */
  address: string | null;
  /** The demo account's stand-in for where the code went; null outside the demo account. */
  demoSentTo: string | null;
  cloud?: CloudCallOptions;
}): ContactVerification {
  const [sentTo, setSentTo] = useState<string | null | undefined>(undefined);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  // A code sent on one channel (and its error) means nothing once the person changes channel.
  // biome-ignore lint/correctness/useExhaustiveDependencies: only a change of channel resets
  useEffect(() => {
    setSentTo(undefined);
    setError('');
  }, [channel]);
  const verify = async () => {
    setBusy(true);
    setError('');
    try {
      const answer =
        demoSentTo !== null ? {sentTo: demoSentTo} : await startContactVerification(channel, address, cloud);
      setSentTo(answer.sentTo);
    } catch (reason) {
      setError(messageOf(reason) || 'Could not send a code.');
    } finally {
      setBusy(false);
    }
  };
  const confirm = async (code: string) => {
    setBusy(true);
    setError('');
    try {
      if (demoSentTo === null) await confirmContactVerification(channel, code.trim(), cloud);
      setSentTo(undefined);
      return true;
    } catch (reason) {
      setError(messageOf(reason) || 'Could not verify.');
      return false;
    } finally {
      setBusy(false);
    }
  };
  return {sentTo, busy, error, setError, verify, confirm};
}

export function CodeRow({
  verification,
  demo,
  shownAs = (sentTo) => sentTo,
}: {
  verification: ContactVerification;
  demo: boolean;
  /** How the destination is written, as the field above it writes it. */
  shownAs?: (sentTo: string) => string;
}) {
  const [typed, setTyped] = useState('');
  const {sentTo, busy} = verification;
  if (sentTo === undefined) return null;
  const confirm = async () => {
    if (await verification.confirm(typed)) setTyped('');
  };
  return (
    <CodeEntryRow
      lead={`Code sent to ${sentTo === null ? 'your contact' : shownAs(sentTo)}.`}
      label="Verification code"
      code={typed}
      onCode={setTyped}
      busy={busy}
      onConfirm={() => void confirm()}
      onResend={() => void verification.verify()}
    >
      {demo && <span className="settings-muted">Demo — no text message is sent.</span>}
    </CodeEntryRow>
  );
}

/** The editor of one contact detail: its field (after any `lead` controls), saved with Enter or Save, Escape cancels. */
export function ContactEditor({
  label,
  placeholder,
  type,
  value,
  onChange,
  onSave,
  onCancel,
  lead,
}: {
  label: string;
  placeholder: string;
  type?: 'email';
  value: string;
  onChange: (value: string) => void;
  onSave: () => void;
  onCancel: () => void;
  lead?: ReactNode;
}) {
  return (
    <div className="settings-row">
      {lead}
      <input
        className="form-input"
        type={type}
        aria-label={label}
        placeholder={placeholder}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') onSave();
          if (event.key === 'Escape') onCancel();
        }}
      />
      <button type="button" className="btn-primary" onClick={onSave}>
        Save
      </button>
    </div>
  );
}
