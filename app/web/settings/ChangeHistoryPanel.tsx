// The "Change history" panel of the Vessel tab: the latest settings changes, when, who and what,
// and a two-press restore of how the settings were before any one of them.

import {useEffect, useState} from 'react';
import {messageOf} from '../base/errors';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {ResultLine} from '../ui/ResultLine';
import {historySummary} from '../vessel/history_summary';
import {formatDateTime} from '../vessel/time';
import {entryTime, type HistoryEntry, restoreConfig, subscribeConfigHistory} from './change_history';

export interface ChangeHistoryPanelProps {
  vid: string;
  /** The vessel's members by uid. */
  members: Readonly<Record<string, {email?: string}>>;
  cloud?: CloudCallOptions;
}

export function ChangeHistoryPanel({vid, members, cloud}: ChangeHistoryPanelProps) {
  const [list, setList] = useState<{vid: string; entries: HistoryEntry[]}>({vid, entries: []});
  const [armed, setArmed] = useState<number | null>(null);
  const [restoring, setRestoring] = useState<number | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    setList({vid, entries: []});
    setArmed(null);
    setError('');
    return subscribeConfigHistory(
      vid,
      (entries) => setList({vid, entries}),
      () => undefined,
    );
  }, [vid]);

  // Entries of a vessel that is no longer the current one are never shown.
  const entries = list.vid === vid ? list.entries : [];

  const press = async (entry: HistoryEntry) => {
    if (armed !== entry.rev) {
      setArmed(entry.rev);
      setError('');
      return;
    }
    setArmed(null);
    setRestoring(entry.rev);
    try {
      await restoreConfig(vid, entry.data, cloud);
    } catch (reason) {
      setError(`Restore failed: ${messageOf(reason)}`);
    } finally {
      setRestoring(null);
    }
  };

  return (
    <section className="glass-card settings-history">
      <h3>Change history</h3>
      {error !== '' && <ResultLine text={error} tone="error" announce="alert" />}
      {entries.length === 0 ? (
        <p>No changes recorded yet.</p>
      ) : (
        <ul className="settings-history-list">
          {entries.map((entry) => {
            const at = entryTime(entry.data.at);
            const uid = typeof entry.data.uid === 'string' ? entry.data.uid : '';
            const who = members[uid]?.email || uid;
            return (
              <li key={entry.id} className="settings-history-row">
                <div>
                  <div>
                    {at === null ? '—' : formatDateTime(at)} · {who}
                  </div>
                  <div className="settings-muted">{historySummary(entry.data)}</div>
                </div>
                <button
                  type="button"
                  className="btn-secondary"
                  disabled={restoring !== null}
                  onClick={() => void press(entry)}
                >
                  {armed === entry.rev ? 'Click again to restore' : 'Restore'}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
