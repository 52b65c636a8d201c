// Whether the notification settings follow the cloud or stay on this device, and which version
// to keep when both changed.

import {useState} from 'react';
import {emitSettingsUpdated} from '../../base/events';
import {localStore} from '../../base/storage';
import {useWindowEvent} from '../../base/use_window_event';
import {DEMO_VEHICLE_ID} from '../../vessel/demo';
import {
  clearPendingPersonalPush,
  isNotifSyncOn,
  notifShadowDiffers,
  readNotifShadow,
  restoreNotifShadow,
  setNotifSync,
} from '../../vessel/notif_sync';
import {syncRootToActiveVehicle} from '../../vessel/vehicle_manager';
import {readVehiclesMap} from '../../vessel/vessel_keys';
import {parseNotifyEndpoints} from '../notify_endpoints';
import {OFFLINE_DEVICE_KEY, OFFLINE_HUB_KEY, readOfflineMinutes} from '../notify_settings';

export function CloudSyncChoice({vesselName, activeId}: {vesselName: string; activeId: string}) {
  const [on, setOn] = useState(isNotifSyncOn);
  const [choosing, setChoosing] = useState(false);
  useWindowEvent('settings_updated', () => setOn(isNotifSyncOn()));
  const turnOn = (keepCloud: boolean) => {
    if (keepCloud) restoreNotifShadow(activeId);
    syncRootToActiveVehicle();
    setNotifSync(true);
    if (keepCloud) for (const vid of Object.keys(readVehiclesMap())) clearPendingPersonalPush(vid);
    // The demo vessel is never pushed, so a push waiting for it would hold back its cloud values for good.
    else clearPendingPersonalPush(DEMO_VEHICLE_ID);
    setChoosing(false);
    setOn(true);
    emitSettingsUpdated();
  };
  const chooseSync = () => {
    if (notifShadowDiffers(activeId)) setChoosing(true);
    else turnOn(false);
  };
  const chooseLocal = () => {
    setNotifSync(false);
    setOn(false);
    emitSettingsUpdated();
  };
  const count = (text: string | null | undefined) => {
    const n = parseNotifyEndpoints(text ?? '').length;
    return `${n} notification ${n === 1 ? 'destination' : 'destinations'}`;
  };
  const shadow = readNotifShadow(activeId) ?? {};
  const versions = [
    {
      title: 'This device',
      note: 'What you see below now.',
      endpoints: localStore.text('sh_notify_endpoints'),
      hub: localStore.text(OFFLINE_HUB_KEY),
      device: localStore.text(OFFLINE_DEVICE_KEY),
    },
    {
      title: 'The cloud',
      note: 'Set aside while you were local only.',
      endpoints: shadow.sh_notify_endpoints,
      hub: shadow.sh_offline_hub_mins ?? null,
      device: shadow.sh_offline_device_mins ?? null,
    },
  ];
  return (
    <section className="glass-card">
      <h3>Notification cloud sync</h3>
      <p>
        Should the settings below — who gets alerted, and the offline-alert timings — be shared with your other devices
        through the cloud? Alarms on this device (sound, volume, repeat) are always local either way.
      </p>
      {/* Each choice on its own line, apart from the other: inline, the second ran on from the first's last words. */}
      <div className="form-steps" role="radiogroup" aria-label="Notification cloud sync">
        <label>
          <input type="radio" name="notif-sync" checked={on} onChange={chooseSync} /> Sync with the cloud
          <span className="settings-muted">
            {' '}
            Change them on any device and every device follows. This is the default.
          </span>
        </label>
        <label>
          <input type="radio" name="notif-sync" checked={!on} onChange={chooseLocal} /> Local only
          <span className="settings-muted">
            {' '}
            Nothing set below leaves this device, and a change made on another device is set aside instead of applied
            here. Turning sync back on asks which version to keep.
          </span>
        </label>
      </div>
      {!on && <p>Local only — these settings apply to {vesselName} on this device alone.</p>}
      {choosing && (
        <div className="settings-confirm" role="dialog" aria-label="Two versions to choose from">
          <h4>Two versions to choose from</h4>
          <p>
            {vesselName}'s notification settings changed elsewhere while this device was local only. Turning sync on
            keeps one version and discards the other.
          </p>
          {versions.map((v) => (
            <div key={v.title} className="settings-block">
              <strong>{v.title}</strong> <span className="settings-muted">{v.note}</span>
              <div>{count(v.endpoints)}</div>
              <div>Hub offline after {readOfflineMinutes('hub', v.hub)} min</div>
              <div>Device offline after {readOfflineMinutes('device', v.device)} min</div>
            </div>
          ))}
          <button type="button" className="btn-secondary" onClick={() => setChoosing(false)}>
            Stay local only
          </button>
          <button type="button" className="btn-secondary" onClick={() => turnOn(true)}>
            Use the cloud version
          </button>
          <button type="button" className="btn-primary" onClick={() => turnOn(false)}>
            Keep this device's, overwrite the cloud
          </button>
          <p className="settings-muted">
            Overwriting replaces the cloud copy on every device you're signed in on. Your answer covers all of your
            boats; the comparison above is {vesselName}'s.
          </p>
        </div>
      )}
    </section>
  );
}
