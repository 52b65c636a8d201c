// The composer under a conversation: the text area, its counter and Send. The area holds no more
// than a message may (a longer paste is cut, and the limit said); a blank text is refused before
// sending; a failed send keeps the draft and says why.

import {useState} from 'react';

import {messageOf} from '../../base/errors';
import {LimitNote} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import {MESSAGE_LIMIT, messageProblem} from './messaging_model';

export function Composer({
  send,
  placeholder = 'Message…',
}: {
  send: (text: string) => Promise<void>;
  placeholder?: string;
}) {
  const [draft, setDraft] = useState('');
  const [line, setLine] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    const problem = messageProblem(draft);
    if (problem) {
      setLine(problem);
      return;
    }
    setBusy(true);
    try {
      await send(draft);
      setDraft('');
      setLine(null);
    } catch (reason) {
      setLine(messageOf(reason, 'Could not send.') || 'Could not send.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="community-composer">
      <textarea
        className="form-input"
        aria-label="Message"
        placeholder={placeholder}
        maxLength={MESSAGE_LIMIT}
        value={draft}
        onChange={(e) => {
          setDraft(e.target.value);
          setLine(null);
        }}
      />
      <LimitNote length={draft.length} max={MESSAGE_LIMIT} counts={false} />
      <span className="community-note">
        {draft.length}/{MESSAGE_LIMIT}
      </span>
      <button type="button" className="btn-primary" disabled={busy} onClick={() => void submit()}>
        Send
      </button>
      {line && <ResultLine text={line} tone="error" />}
    </div>
  );
}
