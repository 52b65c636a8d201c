// The choice of SMS or WhatsApp for the member's messages, and the consent line carriers require
// beside the number.

import {ResultLine} from '../ui/ResultLine';
import '../settings/settings.css';

import {useEffect, useRef, useState} from 'react';
import {config} from '../base/config';
import {messageOf} from '../base/errors';
import {updateUserConfig} from '../cloud/account_document';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {openExternal} from '../platform/open_external';
import type {MessagingTransport} from './account_lists';
import {moveMessagingChannel} from './messaging_move';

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
export function MessagingChoice({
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

/**
 * What the person agrees to by giving the number: carriers require it beside the field for text
 * messages. On WhatsApp nothing is texted and STOP is no reply, so it says what happens there.
 */
export function MessagingConsent({messaging = 'sms'}: {messaging?: MessagingTransport}) {
  return (
    <p className="settings-muted">
      {messaging === 'whatsapp'
        ? 'We send this number a one-time verification code on WhatsApp, then only the alerts you turn on.'
        : 'We text this number a one-time verification code, then only the alerts you turn on. Message frequency varies. Message and data rates may apply. Reply STOP to cancel or HELP for help.'}{' '}
      <PageLink href={config.pages.privacyPolicyUrl}>Privacy Policy</PageLink>{' '}
      <PageLink href={config.pages.termsUrl}>Terms</PageLink>
    </p>
  );
}
