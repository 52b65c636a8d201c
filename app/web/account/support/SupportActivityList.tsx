// What support staff did on one device, shown at the end of the hub's card: read once per device,
// drawn only once the cloud has answered, newest first, each with the time since it.

import {useEffect, useState} from 'react';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {type SupportActivity, sinceText} from './support_access';
import {readSupportAccessActivity} from './support_api';

export interface SupportActivityListProps {
  deviceKind: 'hub' | 'station';
  deviceId: string;
  cloud?: CloudCallOptions;
  now?: () => number;
}

export function SupportActivityList({deviceKind, deviceId, cloud, now = Date.now}: SupportActivityListProps) {
  const [read, setRead] = useState<{key: string; activity: SupportActivity[]} | null>(null);
  const key = `${deviceKind}\n${deviceId}`;
  // biome-ignore lint/correctness/useExhaustiveDependencies: read once per device, not per render's options
  useEffect(() => {
    let live = true;
    void readSupportAccessActivity(deviceKind, deviceId, cloud ?? {}).then((answer) => {
      if (live && answer.ok) setRead({key, activity: answer.body});
    });
    return () => {
      live = false;
    };
  }, [key]);
  if (read === null || read.key !== key) return null;
  return (
    <section className="settings-block" aria-label="Support access">
      <h4>Support access</h4>
      {read.activity.length === 0 ? (
        <p className="settings-muted">No support access yet.</p>
      ) : (
        <ul className="settings-list">
          {read.activity.map((entry) => (
            <li key={`${entry.at} ${entry.kind} ${entry.text}`}>
              {entry.text}{' '}
              <span className="settings-muted" title={new Date(entry.at).toLocaleString()}>
                {`${sinceText(now() - entry.at)} ago`}
              </span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
