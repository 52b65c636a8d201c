// What the "Add Shelly Device" dialog's steps share: the road's progress line, the way back, and
// the eye that shows a password as typed.

import {ResultLine} from '../../ui/ResultLine';
import type {FormChange, ShellyForm, Step} from './shelly_form';

/** A road's progress; its stop sentences ("Error: …", a failure) in the error tone. */
export function ProgressLine({progress}: {progress: string}) {
  return <ResultLine text={progress} tone={/fail/i.test(progress) || progress.includes('Error') ? 'error' : 'plain'} />;
}

export function BackButton({to, go, busy}: {to: Step; go: (step: Step) => void; busy: boolean}) {
  return (
    <button type="button" className="btn-secondary" onClick={() => go(to)} disabled={busy}>
      Back
    </button>
  );
}

export function PasswordEye({form, change}: {form: ShellyForm; change: FormChange}) {
  return (
    <button
      type="button"
      aria-label={form.showPassword ? 'Hide password' : 'Show password'}
      onClick={() => change((f) => ({showPassword: !f.showPassword}))}
    >
      👁️
    </button>
  );
}
