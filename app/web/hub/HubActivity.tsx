// The hub's recent activity on the Hub Service page: its log, read on request, newest first. What
// was read stays while the hub is not signed, and shows again when it is.

import {useEffect, useRef, useState} from 'react';

import {messageOf} from '../base/errors';
import {type HubCallOptions, hubLogs} from './hub_client';
import {SERVICE_TEXTS as T} from './texts';

export const MAX_LOG_LINES = 200;

/** The log's lines, newest first, at most 200. */
export function recentLogLines(text: string): string[] {
  return text
    .split('\n')
    .map((line) => line.replace(/\r$/, ''))
    .filter((line) => line !== '')
    .reverse()
    .slice(0, MAX_LOG_LINES);
}

export function HubActivity({cloud, shown}: {cloud: HubCallOptions; shown: boolean}) {
  const [log, setLog] = useState<{path: string; lines: string[]} | {error: string} | null>(null);
  const [reading, setReading] = useState(false);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const readLog = async () => {
    setReading(true);
    try {
      const read = await hubLogs(cloud);
      if (mounted.current) setLog({path: read.path, lines: recentLogLines(read.lines)});
    } catch (reason) {
      if (mounted.current) setLog({error: messageOf(reason, 'The hub is not answering.')});
    } finally {
      if (mounted.current) setReading(false);
    }
  };

  if (!shown) return null;
  return (
    <>
      <h3>Recent activity</h3>
      <button type="button" disabled={reading} onClick={() => void readLog()}>
        {reading ? 'Reading…' : log === null ? 'Show recent activity' : 'Refresh'}
      </button>
      {log !== null && 'error' in log && <p>{log.error}</p>}
      {log !== null && 'lines' in log && log.lines.length === 0 && <p>{T.emptyLog}</p>}
      {log !== null && 'lines' in log && log.lines.length > 0 && (
        <>
          <p>{`Newest first · on the hub at ${log.path}`}</p>
          <ol className="plain-list hub-log">
            {log.lines.map((line, at) => (
              // Lines repeat; their place is what tells them apart.
              // biome-ignore lint/suspicious/noArrayIndexKey: a log line has no identity of its own
              <li key={at}>{line}</li>
            ))}
          </ol>
        </>
      )}
    </>
  );
}
