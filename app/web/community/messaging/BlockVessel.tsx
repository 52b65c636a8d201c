// Blocking the other vessel of a conversation, with or without a report: what a block does, the
// reason sent with a report, and the sentence of a block that failed.

import {useState} from 'react';
import {messageOf} from '../../base/errors';
import {LimitNote} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';

export function BlockVessel({
  name,
  onBlock,
  onCancel,
}: {
  name: string;
  onBlock: (report: boolean, reason: string) => Promise<void>;
  onCancel: () => void;
}) {
  const [reason, setReason] = useState('');
  const [line, setLine] = useState<string | null>(null);
  const run = (report: boolean) =>
    onBlock(report, reason).catch((failure) => setLine(messageOf(failure, 'Could not block.') || 'Could not block.'));
  return (
    <div className="glass-card" role="dialog" aria-label={`Block ${name}?`}>
      <h3>Block {name}?</h3>
      <p>
        Blocking stops this vessel and everyone aboard it, direct messages included. Becoming friends with them again
        clears the block.
      </p>
      <label>
        Reason (only sent if you report)
        <textarea className="form-input" maxLength={500} value={reason} onChange={(e) => setReason(e.target.value)} />
      </label>
      <LimitNote length={reason.length} max={500} />
      <p className="community-note">
        Reporting opens a support ticket for our team and includes the last day of this conversation, both sides, so it
        can be reviewed in context.
      </p>
      <button type="button" className="btn-secondary" onClick={onCancel}>
        Cancel
      </button>
      <button type="button" className="btn-secondary" onClick={() => void run(false)}>
        Block
      </button>
      <button type="button" className="btn-danger-glow" onClick={() => void run(true)}>
        Report and block
      </button>
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}
