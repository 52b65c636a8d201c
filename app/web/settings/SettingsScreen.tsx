// The Settings view: the active vessel's configuration under five tabs (Vessel, Devices,
// Notifications, Crew Sharing, Updates). The screen keeps a working copy of the keys it edits and
// writes back only the field a person changed; any other change re-reads it.

import './settings.css';

import {type ReactNode, useCallback, useEffect, useMemo, useRef, useState} from 'react';

import {APP_VERSION} from '../base/identity';
import type {JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import {useWindowEvent} from '../base/use_window_event';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {feedDiagnostics, useFeed} from '../cloud/feed/FeedProvider';
import {PENDING_DEVICE_KEY} from '../hub/navigation';
import {useAppUpdater} from '../platform/app_updater';
import {getActiveVehicleId, getVehiclesMap} from '../vessel/vehicle_manager';
import {useVesselList} from '../vessel/vessel_list';
import {CrewTab} from './CrewTab';
import {DevicesTab, type DevicesTabProps} from './devices/DevicesTab';
import {localSyncSummary} from './diagnostics';
import {NotificationsTab} from './NotificationsTab';
import {
  isOwnSettingsAnnouncement,
  readSettingsRecord,
  type SettingsField,
  type SettingsRecord,
  writeSettingsRecord,
} from './settings_record';
import {UpdatesTab} from './UpdatesTab';
import {fetchLatestVersion} from './updates';
import {useAccountDocument} from './use_account_document';
import {VesselTab} from './VesselTab';

export const SETTINGS_TABS = [
  {id: 'vehicle', label: 'Vessel'},
  {id: 'devices', label: 'Devices'},
  {id: 'notifications', label: 'Notifications'},
  {id: 'crew', label: 'Crew Sharing'},
  {id: 'updates', label: 'Updates'},
] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number]['id'];

const isTab = (value: unknown): value is SettingsTab => SETTINGS_TABS.some((tab) => tab.id === value);

export interface SettingsUser {
  uid: string;
  email: string | null;
}

export interface SettingsScreenProps {
  user: SettingsUser | null;
  tab?: string;
  onTab?: (tab: SettingsTab) => void;
  cloud?: CloudCallOptions;
  /** The latest published version, when the caller knows it; fetched once otherwise. */
  fetchLatest?: () => Promise<string | null>;
  /** What the hub's card in the Devices tab shows at its end. */
  hubCardEnd?: DevicesTabProps['hubCardEnd'];
  /** The sign-in form the Crew Sharing tab offers while signed out. */
  signInForm?: ReactNode;
}

export function SettingsScreen({user, tab, onTab, cloud, fetchLatest, hubCardEnd, signInForm}: SettingsScreenProps) {
  const [record, setRecord] = useState<SettingsRecord>(readSettingsRecord);
  const recordRef = useRef(record);
  const [vehicles, setVehicles] = useState(getVehiclesMap);
  const [activeId, setActiveId] = useState(getActiveVehicleId);
  // A device a hub screen asked to open is on the Devices tab, which takes it.
  const [shownTab, setShownTab] = useState<SettingsTab>(() =>
    isTab(tab) ? tab : localStore.text(PENDING_DEVICE_KEY) !== null ? 'devices' : 'vehicle',
  );
  const [latest, setLatest] = useState<string | null>(null);
  const uid = user?.uid ?? null;
  const {list} = useVesselList(uid);
  const account = useAccountDocument(uid);
  const {feed} = useFeed();
  const updater = useAppUpdater();

  useEffect(() => {
    if (isTab(tab)) setShownTab(tab);
  }, [tab]);

  // biome-ignore lint/correctness/useExhaustiveDependencies: once on opening.
  useEffect(() => {
    let live = true;
    const load = fetchLatest ?? (() => fetchLatestVersion());
    void load().then((version) => {
      if (live) setLatest(version);
    });
    void updater.checkForUpdate();
    return () => {
      live = false;
    };
  }, []);

  useWindowEvent('settings_updated', () => {
    if (isOwnSettingsAnnouncement()) return;
    const fresh = readSettingsRecord();
    recordRef.current = fresh;
    setRecord(fresh);
    setVehicles(getVehiclesMap());
    setActiveId(getActiveVehicleId());
  });

  const setField = useCallback(<F extends SettingsField>(field: F, value: SettingsRecord[F]) => {
    const before = recordRef.current;
    const next = {...before, [field]: value};
    recordRef.current = next;
    setRecord(next);
    writeSettingsRecord(next, before);
  }, []);

  const cloudVessels = useMemo(
    () => list.vessels.flatMap((doc) => (doc.data() ? [{id: doc.id, data: doc.data() as JsonRecord}] : [])),
    [list],
  );
  const cloudDoc = cloudVessels.find((vessel) => vessel.id === activeId)?.data;

  const sync = useCallback(
    () =>
      localSyncSummary(
        {status: list.status, vessels: list.vessels, partial: list.partial, error: list.error?.message ?? null},
        feedDiagnostics(feed),
      ),
    [list, feed],
  );

  const choose = (next: SettingsTab) => {
    setShownTab(next);
    onTab?.(next);
  };

  const newer = latest !== null && latest !== APP_VERSION;

  return (
    <div className="settings-screen">
      <h2>Settings</h2>
      <div className="settings-tabs" role="tablist">
        {SETTINGS_TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={shownTab === t.id}
            className="btn-secondary"
            onClick={() => choose(t.id)}
          >
            {t.label}
            {t.id === 'updates' && newer && <span className="settings-dot" title="Update available" />}
          </button>
        ))}
      </div>
      {shownTab === 'vehicle' && (
        <VesselTab
          record={record}
          setField={setField}
          vehicles={vehicles}
          activeId={activeId}
          uid={uid}
          email={user?.email ?? null}
          account={account}
          cloudDoc={cloudDoc}
          listLoaded={list.status === 'loaded'}
          cloud={cloud}
        />
      )}
      {shownTab === 'devices' && <DevicesTab record={record} setField={setField} hubCardEnd={hubCardEnd} />}
      {shownTab === 'notifications' && (
        <NotificationsTab
          record={record}
          setField={setField}
          uid={uid}
          email={user?.email ?? null}
          account={account}
          activeId={activeId}
          cloudDoc={cloudDoc}
          cloud={cloud}
        />
      )}
      {shownTab === 'crew' && (
        <CrewTab
          uid={uid}
          email={user?.email ?? null}
          activeId={activeId}
          localName={record.vesselNickname}
          cloudDoc={cloudDoc}
          cloudVessels={cloudVessels}
          cloud={cloud}
          signInForm={signInForm}
        />
      )}
      {shownTab === 'updates' && <UpdatesTab uid={uid} latest={latest} sync={sync} />}
    </div>
  );
}
