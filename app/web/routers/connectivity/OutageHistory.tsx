// A router's outage history: its uptime for the chosen range and, behind a button, its outages.

import {useEffect, useState} from 'react';

import {emitSettingsUpdated} from '../../base/events';
import {localStore} from '../../base/storage';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {routerVessel} from '../vessel_access';
import {readOutageLog} from './cloud_readings';
import {type OutageHistoryView, readOutageHistory} from './outage';
import {formatSpan} from './router_sample';
import {CARD_TEXTS as T} from './texts';
import {OUTAGE_RANGE_KEY, OUTAGE_RANGES, type OutageRange, readOutageRange, shortOutageMinutes} from './thresholds';

export function OutageHistory({deviceId, cloud = {}}: {deviceId: string; cloud?: CloudCallOptions}) {
  const [options] = useState(cloud);
  const [range, setRange] = useState<OutageRange>(readOutageRange);
  const [view, setView] = useState<OutageHistoryView | 'checking' | 'failed'>('checking');
  const [open, setOpen] = useState(false);

  useEffect(() => {
    const vid = routerVessel().activeVesselId();
    if (!vid) return;
    let live = true;
    setView('checking');
    readOutageLog(vid, range, options).then(
      (answer) => live && setView(readOutageHistory(answer, deviceId, shortOutageMinutes())),
      () => live && setView('failed'),
    );
    return () => {
      live = false;
    };
  }, [deviceId, range, options]);

  const choose = (next: OutageRange) => {
    localStore.setText(OUTAGE_RANGE_KEY, next);
    emitSettingsUpdated();
    setRange(next);
  };

  return (
    <div className="outage-history">
      <p>
        {view === 'checking' ? T.outageChecking : view === 'failed' ? T.outageFailed : (view.uptime ?? T.outageNone)}
      </p>
      <div>
        {OUTAGE_RANGES.map((option) => (
          <button key={option.key} type="button" aria-pressed={option.key === range} onClick={() => choose(option.key)}>
            {option.label}
          </button>
        ))}
      </div>
      {typeof view === 'object' && view.outages.length > 0 && (
        <>
          <button type="button" onClick={() => setOpen(!open)}>
            {open ? T.hideOutages : T.showOutages(view.outages.length)}
          </button>
          {open && (
            <ul>
              {view.outages.map((outage) => (
                <li key={`${outage.atMs}${outage.state}`} className={outage.short ? 'muted' : undefined}>
                  {outage.state === 'down' ? `⛔ ${T.uplinkDown}` : `⚠️ ${T.unreadable}`}{' '}
                  {new Date(outage.atMs).toLocaleString()} · {formatSpan(outage.heldMs)}
                  {outage.ongoing ? T.soFar : ''}
                </li>
              ))}
            </ul>
          )}
          {view.truncated && <p>{T.truncated}</p>}
        </>
      )}
    </div>
  );
}
