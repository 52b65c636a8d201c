// The usage statistics dialog of a valve card: the hourly history summed by hour, day, week or
// month, each bucket a row with its total and a bar relative to the largest.

import {useState} from 'react';

import {vesselTimeZone} from '../../vessel/time';
import type {Unit} from './run_profile';
import {unitWords, volumeIn} from './run_profile';
import {type StatsTab, usageBuckets} from './valve_display';
import type {UsageHistory} from './valve_history';

const TABS: StatsTab[] = ['hourly', 'daily', 'weekly', 'monthly'];

export function UsageStatsDialog({
  history,
  unit,
  onClose,
  now = Date.now,
}: {
  history: UsageHistory;
  unit: Unit;
  onClose: () => void;
  now?: () => number;
}) {
  const [tab, setTab] = useState<StatsTab>('hourly');
  const buckets = usageBuckets(history, tab, now());
  const largest = Math.max(0, ...buckets.map((b) => b.litres));
  return (
    <div role="dialog" aria-label="📊 Usage Statistics" className="glass-card">
      <h3>📊 Usage Statistics</h3>
      <p>{`Water volume consumed (${unitWords(unit).volume}).`}</p>
      <p>
        <strong>Note:</strong>
        {' This is only historical data recorded '}
        <em>while the app is open and connected</em>. It is backed up to the cloud and restored on your other devices.
        {` Times shown in ${vesselTimeZone()}.`}
      </p>
      <div role="tablist">
        {TABS.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={t === tab}
            className={t === tab ? 'btn-primary' : 'btn-secondary'}
            onClick={() => setTab(t)}
          >
            {t}
          </button>
        ))}
      </div>
      {buckets.length === 0 ? (
        <p>No historical data available for this timeframe.</p>
      ) : (
        <ul>
          {buckets.map((bucket) => (
            <li key={bucket.key}>
              <span>{bucket.label}</span> <strong>{volumeIn(bucket.litres, unit).toFixed(1)}</strong>
              <progress max={100} value={largest > 0 ? (bucket.litres / largest) * 100 : 0} />
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="btn-secondary" onClick={onClose}>
        Close
      </button>
    </div>
  );
}
