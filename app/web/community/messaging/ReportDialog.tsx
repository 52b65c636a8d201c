// The report dialog used across the Community view: report a vessel, a person, a message, a post
// or an event to the product's team, optionally blocking its author at the same time. A vessel is
// blocked from the user's selected vessel when that is a real one, else from the account; a person
// from the account. A click outside closes it unless an action is running.

import {useState} from 'react';
import {config} from '../../base/config';
import {messageOf} from '../../base/errors';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {openExternal} from '../../platform/open_external';
import {LimitNote} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import {isDemoVessel} from '../../vessel/vessel_keys';
import {useCommunityCloud} from '../frame/community_cloud';
import {refreshBlocks} from './block_set';
import {
  addAccountBlock,
  blockVessel,
  REPORT_REASONS,
  type ReportReason,
  type ReportTarget,
  sendReport,
} from './messaging_api';

export type BlockTarget =
  | {kind: 'vessel-messaging'; vid: string}
  | {kind: 'account-vessel'; vid: string}
  | {kind: 'account-person'; uid: string}
  | null;

export interface ReportSubject {
  /** "vessel", "person", "message", "post", … */
  what: string;
  target: ReportTarget;
  /** The author to offer blocking. */
  authorVid?: string;
  authorUid?: string;
  name?: string;
}

export function blockTargetOf(subject: ReportSubject, myVid: string, myUid: string | null): BlockTarget {
  const vid = subject.authorVid;
  if (vid && vid !== myVid && !isDemoVessel(vid)) {
    return myVid !== '' && !isDemoVessel(myVid) ? {kind: 'vessel-messaging', vid} : {kind: 'account-vessel', vid};
  }
  if (subject.authorUid && subject.authorUid !== myUid) return {kind: 'account-person', uid: subject.authorUid};
  return null;
}

export const BLOCK_NOTE_VESSEL =
  'Blocking a vessel stops it, and everyone aboard, messaging your boat, and hides what it says to you.';
export const BLOCK_NOTE_PERSON =
  'Blocking stops direct messages and friend requests between you, and hides what they say to you.';
export const CHOOSE_REASON = 'Choose a reason first.';
export const REPORT_SENT = 'Thanks — your report was sent to the Saltwhistler team.';
export const blockFailedAfterReport = (error: string) =>
  `Your report was sent, but the block failed: ${error || 'try again'}`;
export const blockedAlone = (name: string) => `${name} is blocked. You can unblock in Community settings.`;
export const REASON_LABELS: Record<ReportReason, string> = {
  spam: 'Spam',
  harassment: 'Harassment',
  inappropriate: 'Inappropriate',
  other: 'Other',
};
export const reportIntro = (isMessage: boolean) =>
  `The Saltwhistler team reviews every report. ${
    isMessage
      ? 'A copy of this message and the last day of the conversation, both sides, are included. '
      : 'A copy of what you are reporting is included. '
  }The person you report is not told who reported them.`;

async function block(target: Exclude<BlockTarget, null>, myVid: string, note: string, options: CloudCallOptions) {
  if (target.kind === 'vessel-messaging') await blockVessel(myVid, target.vid, false, note, options);
  else if (target.kind === 'account-vessel') await addAccountBlock({vid: target.vid}, options);
  else await addAccountBlock({uid: target.uid}, options);
  await refreshBlocks(myVid, options);
}

/** Reports, blocks, or both; answers the sentence to show. */
export async function runReport(
  subject: ReportSubject,
  choice: {reason: ReportReason | null; note: string; report: boolean; block: boolean},
  me: {vid: string; uid: string | null},
  options: CloudCallOptions = {},
): Promise<{ok: boolean; text: string}> {
  const target = blockTargetOf(subject, me.vid, me.uid);
  const name = subject.name || (target?.kind === 'account-person' ? 'this person' : 'this vessel');
  if (!choice.report) {
    if (!target) return {ok: false, text: 'Could not block.'};
    try {
      await block(target, me.vid, choice.note, options);
      return {ok: true, text: blockedAlone(name)};
    } catch (reason) {
      return {ok: false, text: messageOf(reason, 'Could not block.') || 'Could not block.'};
    }
  }
  if (!choice.reason) return {ok: false, text: CHOOSE_REASON};
  try {
    await sendReport(subject.target, choice.reason, choice.note, isDemoVessel(me.vid) ? null : me.vid || null, options);
  } catch (reason) {
    return {ok: false, text: messageOf(reason, 'Could not send the report.') || 'Could not send the report.'};
  }
  if (!choice.block || !target) return {ok: true, text: REPORT_SENT};
  try {
    await block(target, me.vid, choice.note, options);
    return {ok: true, text: `${REPORT_SENT} ${name} is blocked.`};
  } catch (reason) {
    return {ok: false, text: blockFailedAfterReport(messageOf(reason))};
  }
}

export interface ReportDialogProps {
  subject: ReportSubject;
  me: {vid: string; uid: string | null};
  label?: string;
}

export function ReportButton({subject, me, label = 'Report'}: ReportDialogProps) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="btn-secondary" onClick={() => setOpen(true)}>
        {label}
      </button>
      {open && <ReportDialog subject={subject} me={me} onClose={() => setOpen(false)} />}
    </>
  );
}

export function ReportDialog({subject, me, onClose}: ReportDialogProps & {onClose: () => void}) {
  const cloud = useCommunityCloud();
  const [reason, setReason] = useState<ReportReason | null>(null);
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<{ok: boolean; text: string} | null>(null);
  const target = blockTargetOf(subject, me.vid, me.uid);
  const name = subject.name || (target?.kind === 'account-person' ? 'this person' : 'this vessel');
  const done = result?.ok === true;

  const go = async (report: boolean, alsoBlock: boolean) => {
    setBusy(true);
    setResult(await runReport(subject, {reason, note, report, block: alsoBlock}, me, cloud));
    setBusy(false);
  };

  return (
    // biome-ignore lint/a11y/noStaticElementInteractions: the backdrop closes the dialog on a click outside
    // biome-ignore lint/a11y/useKeyWithClickEvents: Close and Cancel are the keyboard's way out
    <div className="community-dialog-backdrop" onClick={(e) => e.target === e.currentTarget && !busy && onClose()}>
      <div
        className="community-dialog glass-card"
        role="dialog"
        aria-modal="true"
        aria-label={`Report ${subject.what}`}
      >
        <h2>Report {subject.what}</h2>
        {!done && (
          <>
            {target && (
              <p className="community-note">
                {target.kind === 'account-person' ? BLOCK_NOTE_PERSON : BLOCK_NOTE_VESSEL}
              </p>
            )}
            <fieldset>
              <legend>Why are you reporting this?</legend>
              {REPORT_REASONS.map((r) => (
                <label key={r}>
                  <input type="radio" name="report-reason" checked={reason === r} onChange={() => setReason(r)} />
                  {REASON_LABELS[r]}
                </label>
              ))}
            </fieldset>
            <label>
              Add a note (optional)
              <textarea className="form-input" maxLength={500} value={note} onChange={(e) => setNote(e.target.value)} />
            </label>
            <LimitNote length={note.length} max={500} />
            <p className="community-note">{reportIntro(subject.target.type === 'message')}</p>
            <button type="button" className="btn-secondary" disabled={busy} onClick={onClose}>
              Cancel
            </button>
            <button type="button" className="btn-primary" disabled={busy} onClick={() => void go(true, false)}>
              Report
            </button>
            {target && (
              <>
                <button type="button" className="btn-secondary" disabled={busy} onClick={() => void go(false, true)}>
                  Block {name}
                </button>
                <button type="button" className="btn-danger-glow" disabled={busy} onClick={() => void go(true, true)}>
                  Report and block {name}
                </button>
              </>
            )}
          </>
        )}
        {result && <ResultLine text={result.text} tone={result.ok ? 'ok' : 'error'} />}
        {done && (
          <button type="button" className="btn-primary" onClick={onClose}>
            Close
          </button>
        )}
        {config.community.supportEmail !== '' && (
          <p className="community-note">
            Report abuse:{' '}
            <a
              href={`mailto:${config.community.supportEmail}`}
              onClick={(e) => {
                e.preventDefault();
                void openExternal(`mailto:${config.community.supportEmail}`);
              }}
            >
              {config.community.supportEmail}
            </a>
          </p>
        )}
      </div>
    </div>
  );
}
