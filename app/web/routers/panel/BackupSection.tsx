// The router panel's view of the router's configuration backup: what it holds and when it was
// captured; and the backups opened once the panel shows, the cloud's copies synced in.

import {useEffect, useState} from 'react';

import {
  BACKUP_FOOTNOTE,
  openRouterBackups,
  readRouterBackup,
  routerBackupLines,
  routerBackupSummary,
} from '../backup/router_backup';
import type {RouterCloudOptions} from '../cloud_calls';
import {Section} from './PanelSection';

/** Opens the backups for the panel of a router; the panel draws again when some came in. */
export function useOpenedBackups(deviceId: string, options: RouterCloudOptions): void {
  const [, setBackupsRead] = useState(0);
  useEffect(() => {
    let live = true;
    void openRouterBackups(deviceId, options).then((imported) => {
      if (imported && live) setBackupsRead((n) => n + 1);
    });
    return () => {
      live = false;
    };
  }, [deviceId, options]);
}

export function BackupSection({deviceId, formatTime}: {deviceId: string; formatTime?: (ms: number) => string}) {
  const backup = readRouterBackup(deviceId);
  const view = backup && routerBackupLines(backup, formatTime ?? ((ms) => new Date(ms).toLocaleString()));
  return (
    <Section title={`Configuration backup — ${routerBackupSummary(backup)}`}>
      {view && (
        <>
          <p>{view.captured}</p>
          <ul>
            {view.lines.map((text) => (
              <li key={text}>{text}</li>
            ))}
          </ul>
        </>
      )}
      <p>{BACKUP_FOOTNOTE}</p>
    </Section>
  );
}
