// The row where a code sent to a destination (by text, e-mail or call) is typed and confirmed,
// with "Resend"; the account's contact details and other people's destinations both use it.

import type {ReactNode} from 'react';

export function CodeEntryRow({
  lead,
  label,
  code,
  onCode,
  busy,
  onConfirm,
  onResend,
  children,
}: {
  /** What was sent where, first in the row. */
  lead: ReactNode;
  label: string;
  code: string;
  onCode: (code: string) => void;
  busy: boolean;
  onConfirm: () => void;
  onResend: () => void;
  children?: ReactNode;
}) {
  const empty = code.trim() === '';
  return (
    <div className="settings-row">
      <span>{lead}</span>
      <input
        className="form-input"
        inputMode="numeric"
        aria-label={label}
        placeholder="6-digit code"
        value={code}
        onChange={(event) => onCode(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && !empty) onConfirm();
        }}
      />
      <button type="button" className="btn-primary" disabled={busy || empty} onClick={onConfirm}>
        {busy ? 'Checking…' : 'Confirm'}
      </button>
      <button type="button" className="btn-secondary" disabled={busy} onClick={onResend}>
        Resend
      </button>
      {children}
    </div>
  );
}
