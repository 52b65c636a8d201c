// The member's mobile number on the Account view: shown, changed with its country code, and verified.

import {ResultLine} from '../ui/ResultLine';
import '../settings/settings.css';

import {useEffect, useState} from 'react';
import {messageOf} from '../base/errors';
import {updateUserConfig} from '../cloud/account_document';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {CodeRow, ContactEditor, useContactVerification, VerifiedChip} from './ContactVerification';
import {DIAL_CODES, readMobileInput, showSavedNumber, splitSavedNumber} from './mobile_number';

/** Where a code went, written as the number above it is: "+44 7700900123". */
const sentToShown = (sentTo: string) => (/^\+\d{7,15}$/.test(sentTo) ? showSavedNumber(sentTo) : sentTo);

export function MobileField({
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
    const read = readMobileInput(input, code);
    if (!read.ok) {
      setError(read.problem);
      return;
    }
    const number = read.number;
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
      <CodeRow verification={verification} demo={demo} shownAs={sentToShown} />
      <ResultLine text={error} tone="error" announce="alert" />
    </div>
  );
}
