// The vessel's home page: the chip of what needs attention, the customising row, the history range,
// the latest issues, the tiles (TileGrid.tsx) and the rail (DashboardRail.tsx). Tiles of other
// kinds and the rail's data come in through props (dashboard_slots.ts), so each area mounts its own
// tile without this page importing it.

import {useNow} from '../../base/use_now';
import './dashboard.css';

import {type ComponentType, useCallback, useMemo, useState} from 'react';

import {emitWindowEvent} from '../../base/events';
import {asList, parseJson} from '../../base/json';
import {useStoredText} from '../../base/use_stored';
import {useWindowEvent} from '../../base/use_window_event';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {addDeviceRefusal} from '../../vessel/role_limits';
import {type SectionId, SYSTEMS_TABS_KEY} from '../../vessel/systems_sections';
import {useStanding} from '../../vessel/use_standing';
import {isDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {ACTIVE_VEHICLE_KEY} from '../../vessel/vessel_keys';
import {CustomizePanel} from './CustomizePanel';
import {DashboardRail} from './DashboardRail';
import type {ActivityLine, DashboardIssue, OnLevel, TileSlots} from './dashboard_slots';
import {EventLine} from './EventLine';
import {HistoryRange} from './HistoryRange';
import {
  DASH_LAYOUT_KEY,
  DASH_RANGE_KEY,
  type DashLayout,
  orderedTiles,
  parseLayout,
  parseRange,
  readPageVisibility,
  writeLayout,
  writeRange,
} from './layout';
import {TileGrid} from './TileGrid';
import {
  ADD_A_DEVICE,
  ALL_HIDDEN_AFTER,
  ALL_HIDDEN_BEFORE,
  CUSTOMIZE,
  chipText,
  DEFAULT_VESSEL_NAME,
  DONE,
  type Level,
  LIVE_DASHBOARD,
  NO_DEVICES,
  NO_DEVICES_YET,
} from './texts';
import {deviceLabel, tileDevices} from './tiles';

export interface DashboardProps {
  /** A page of the systems view, or the Alerts screen. */
  onNavigate: (target: SectionId | 'alerts') => void;
  tiles?: TileSlots;
  /** The vessel's issues: the alarms going on now, then the recent ones of its event logs. */
  issues?: (vid: string, devices: readonly VesselDevice[], now: number) => DashboardIssue[];
  /** The vessel's events, newest first. */
  activity?: (vid: string, devices: readonly VesselDevice[]) => ActivityLine[];
  /** The rail's position card. */
  location?: ComponentType;
  /** What the member should know before the tiles (that they get no alerts, say). */
  notice?: ComponentType;
  hubLastHeardAt?: number | null;
  now?: () => number;
}

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);

export function Dashboard(props: DashboardProps) {
  const vid = useStoredText(ACTIVE_VEHICLE_KEY) ?? '';
  // A change of vessel starts afresh: its own layout and pages, not editing.
  return <VesselDashboard key={vid} vid={vid} {...props} />;
}

function VesselDashboard({
  vid,
  onNavigate,
  tiles = {},
  issues,
  activity,
  location,
  notice: Notice,
  hubLastHeardAt = null,
  now = Date.now,
}: DashboardProps & {vid: string}) {
  const devices = parseDevices(useStoredText(DEVICES_KEY));
  const vesselName = useStoredText('lt_vessel_name')?.trim() || DEFAULT_VESSEL_NAME;
  const layout = parseLayout(useStoredText(DASH_LAYOUT_KEY), vid);
  const range = parseRange(useStoredText(DASH_RANGE_KEY));
  useStoredText(SYSTEMS_TABS_KEY);
  const visibility = readPageVisibility(vid);
  const [editing, setEditing] = useState(false);
  const standing = useStanding();
  const addRefusal = addDeviceRefusal(vid, standing);
  const [levels, setLevels] = useState<ReadonlyMap<string, Level>>(new Map());
  // The devices whose tiles say they have not reported within their freshness limit.
  const [silent, setSilent] = useState<ReadonlySet<string>>(new Set());
  const [, redraw] = useState(0);
  // The issues include the alarms going on now: a new one, or one silenced or ended, is read again.
  useWindowEvent('watch_alarm_changed', () => redraw((n) => n + 1));

  const onLevel = useCallback<OnLevel>((id, level, reporting = level !== 'none') => {
    setLevels((current) => (current.get(id) === level ? current : new Map(current).set(id, level)));
    setSilent((current) => {
      if (current.has(id) === !reporting) return current;
      const next = new Set(current);
      if (reporting) next.delete(id);
      else next.add(id);
      return next;
    });
  }, []);
  const setLayout = (next: DashLayout | null) => {
    writeLayout(vid, next);
    redraw((n) => n + 1);
  };

  const tileList = useMemo(() => tileDevices(devices, levels), [devices, levels]);
  const ids = tileList.map((d) => d.id);
  const byId = new Map(tileList.map((d) => [d.id, d]));
  const ordered = orderedTiles(ids, layout).map((id) => byId.get(id) as VesselDevice);
  const hidden = new Set(layout.hidden);
  const visible = ordered.filter((d) => !hidden.has(d.id));

  // Every age counts on while the dashboard is open.
  const at = useNow(now);
  const recent = issues ? issues(vid, devices, at) : [];
  const crit = tileList.filter((d) => levels.get(d.id) === 'crit').length;
  const warn = tileList.filter((d) => levels.get(d.id) === 'warn').length;
  // Hidden tiles count too: a device is watched whether or not its tile is in sight.
  const unreported = tileList.filter((d) => silent.has(d.id)).map(deviceLabel);
  const chip = chipText(crit + recent.length, warn, tileList.length, unreported);
  const worst: Level =
    crit + recent.length > 0
      ? 'crit'
      : warn > 0 || unreported.length > 0
        ? 'warn'
        : tileList.length === 0
          ? 'none'
          : 'ok';

  return (
    <div className="dashboard dashboard-body">
      <div className="dashboard-main">
        <header className="dashboard-head">
          <div>
            <h1>{vesselName}</h1>
            <p className="dashboard-sub">{LIVE_DASHBOARD}</p>
          </div>
          <button
            type="button"
            className={`dashboard-chip dashboard-chip-${worst}`}
            aria-label={chip.label}
            onClick={() => onNavigate('alerts')}
          >
            {chip.text}
          </button>
          <button type="button" className="btn-secondary" onClick={() => setEditing((e) => !e)}>
            {editing ? DONE : CUSTOMIZE}
          </button>
        </header>
        {Notice ? <Notice /> : null}
        {editing ? (
          <CustomizePanel
            vid={vid}
            devices={devices}
            visibility={visibility}
            layout={layout}
            hiddenTiles={ordered.filter((d) => hidden.has(d.id))}
            setLayout={setLayout}
            onPagesChanged={() => redraw((n) => n + 1)}
          />
        ) : null}
        <HistoryRange
          range={range}
          onChoose={(key) => {
            writeRange(key);
            redraw((n) => n + 1);
          }}
        />
        {recent.length > 0 ? (
          <ul className="dashboard-issues" aria-label="Recent issues">
            {recent.slice(0, 3).map((issue, i) => (
              // Issues have no id of their own; their place in the list is stable for one render.
              // biome-ignore lint/suspicious/noArrayIndexKey: see above
              <li key={i}>
                <EventLine event={issue} now={at} />
              </li>
            ))}
          </ul>
        ) : null}
        {tileList.length === 0 ? (
          <div className="dashboard-empty">
            {addRefusal === null ? (
              <>
                <p>{NO_DEVICES}</p>
                <button
                  type="button"
                  className="btn-primary"
                  onClick={() => emitWindowEvent('navigate_view', 'devices')}
                >
                  {ADD_A_DEVICE}
                </button>
              </>
            ) : (
              <p>
                {NO_DEVICES_YET} {addRefusal}
              </p>
            )}
          </div>
        ) : visible.length === 0 ? (
          <p className="dashboard-empty">
            {ALL_HIDDEN_BEFORE}
            <strong>{CUSTOMIZE}</strong>
            {ALL_HIDDEN_AFTER}
          </p>
        ) : null}
        <TileGrid
          devices={ordered}
          ids={ids}
          layout={layout}
          setLayout={setLayout}
          tiles={tiles}
          range={range}
          editing={editing}
          onLevel={onLevel}
          onOpen={onNavigate}
          hubLastHeardAt={hubLastHeardAt}
        />
      </div>
      <DashboardRail
        location={location}
        devices={tileList}
        levels={levels}
        activity={activity ? activity(vid, devices).slice(0, 6) : []}
        now={at}
        onAll={() => onNavigate('alerts')}
      />
    </div>
  );
}
