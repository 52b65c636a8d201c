// The vessel's home page: one tile per device with its live metric, a chip of what needs
// attention, the latest issues, the customising controls (order, width, hidden tiles, page
// buttons), the history range, and a rail with the vessel's position, the status of every tile
// device and the recent activity. Tiles of other kinds and the rail's data come in through props,
// so each area mounts its own tile without this page importing it.

import './dashboard.css';

import {type ComponentType, type ReactNode, useCallback, useEffect, useMemo, useRef, useState} from 'react';

import {emitWindowEvent} from '../../base/events';
import {asList, parseJson} from '../../base/json';
import {useStoredText} from '../../base/use_stored';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {formatAge} from '../../vessel/location';
import {SECTIONS, type SectionId, SYSTEMS_TABS_KEY} from '../../vessel/systems_sections';
import {isDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {ACTIVE_VEHICLE_KEY} from '../../vessel/vessel_keys';
import {
  DASH_LAYOUT_KEY,
  DASH_RANGE_KEY,
  type DashLayout,
  isPageShown,
  moveTile,
  orderedTiles,
  parseLayout,
  parseRange,
  RANGES,
  type RangeKey,
  readPageVisibility,
  tileColumnSpan,
  toggleHidden,
  togglePage,
  toggleWide,
  writeLayout,
  writePageVisibility,
  writeRange,
} from './layout';
import {MetricCard} from './MetricCard';
import {
  ADD_A_DEVICE,
  ALL_HIDDEN_AFTER,
  ALL_HIDDEN_BEFORE,
  CUSTOMIZE,
  chipText,
  DEFAULT_VESSEL_NAME,
  DONE,
  DOUBLE_WIDTH,
  EDIT_HINT,
  HIDE_TILE,
  HISTORY,
  hiddenCount,
  ISSUE_ICONS,
  LEVEL_WORDS,
  type Level,
  LIVE_DASHBOARD,
  MOVE_EARLIER,
  MOVE_LATER,
  NO_DEVICES,
  NO_DEVICES_STATUS,
  NO_EVENTS,
  PAGES,
  pageToggleLabel,
  RECENT_ACTIVITY,
  RESET_LAYOUT,
  SYSTEM_STATUS,
  unhideLabel,
  VIEW_ALL,
} from './texts';
import {deviceLabel, pageOfCategory, tileDevices, tileLook} from './tiles';

/** What every tile is given. */
export interface TileProps {
  device: VesselDevice;
  range: RangeKey;
  /** The edit controls while customising; the tile shows them instead of its badge. */
  editControls?: ReactNode;
  /** Tiles report their level as they load; the chip and the order follow. */
  onLevel: (deviceId: string, level: Level) => void;
  onOpen: (page: SectionId) => void;
  /** When the cloud last heard the vessel's hub; sleeping sensors count as heard while it speaks. */
  hubLastHeardAt?: number | null;
}

/** Tiles by device type ("linktap_valve", "shelly_sensor", "network_device"). */
export type TileSlots = Partial<Record<string, ComponentType<TileProps>>>;

export interface DashboardIssue {
  deviceName: string;
  message: string;
  /** "danger", "warning", "success" or "info". */
  type: string;
  ts: number | null;
}

export interface ActivityLine extends DashboardIssue {
  key: string;
}

export interface DashboardProps {
  /** A page of the systems view, or the Alerts screen. */
  onNavigate: (target: SectionId | 'alerts') => void;
  tiles?: TileSlots;
  /** The vessel's recent issues from its event logs, newest first. */
  issues?: (vid: string, devices: readonly VesselDevice[], now: number) => DashboardIssue[];
  /** The vessel's events, newest first. */
  activity?: (vid: string, devices: readonly VesselDevice[]) => ActivityLine[];
  /** The rail's position card. */
  location?: ComponentType;
  hubLastHeardAt?: number | null;
  now?: () => number;
}

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);

/** A tile for a kind nobody mounted yet: its name and no data. */
function PlainTile({device, editControls, onOpen}: TileProps) {
  const look = tileLook(device);
  return (
    <MetricCard
      icon={look.icon}
      iconColor={look.color}
      title={deviceLabel(device)}
      primary="—"
      level="none"
      editControls={editControls}
      onClick={() => onOpen(pageOfCategory(look.category))}
    />
  );
}

/** How many columns the grid has: measured where the page lays out, else two. */
function useColumns(): [React.RefObject<HTMLDivElement | null>, number] {
  const ref = useRef<HTMLDivElement>(null);
  const [columns, setColumns] = useState(2);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const width = element.clientWidth;
      if (width > 0) setColumns(Math.max(1, Math.floor(width / 230)));
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return [ref, columns];
}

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
  location: Location,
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
  const [levels, setLevels] = useState<ReadonlyMap<string, Level>>(new Map());
  const [, redraw] = useState(0);
  const [gridRef, columns] = useColumns();

  const onLevel = useCallback((id: string, level: Level) => {
    setLevels((current) => (current.get(id) === level ? current : new Map(current).set(id, level)));
  }, []);
  const setLayout = (next: DashLayout | null) => {
    writeLayout(vid, next);
    redraw((n) => n + 1);
  };

  const tileList = useMemo(() => tileDevices(devices, levels), [devices, levels]);
  const ids = tileList.map((d) => d.id);
  const byId = new Map(tileList.map((d) => [d.id, d]));
  const ordered = orderedTiles(ids, layout);
  const hidden = new Set(layout.hidden);
  const visible = ordered.filter((id) => !hidden.has(id));
  const hiddenTiles = ordered.filter((id) => hidden.has(id));

  const at = now();
  const recent = issues ? issues(vid, devices, at) : [];
  const crit = tileList.filter((d) => levels.get(d.id) === 'crit').length;
  const warn = tileList.filter((d) => levels.get(d.id) === 'warn').length;
  const chip = chipText(crit + recent.length, warn, tileList.length);
  const worst: Level = crit + recent.length > 0 ? 'crit' : warn > 0 ? 'warn' : tileList.length === 0 ? 'none' : 'ok';
  const addDevice = () => emitWindowEvent('navigate_view', 'devices');

  const editControls = (id: string) => (
    <>
      <button
        type="button"
        aria-label={MOVE_EARLIER}
        title={MOVE_EARLIER}
        onClick={() => setLayout(moveTile(id, -1, ids, layout))}
      >
        ←
      </button>
      <button
        type="button"
        aria-label={MOVE_LATER}
        title={MOVE_LATER}
        onClick={() => setLayout(moveTile(id, 1, ids, layout))}
      >
        →
      </button>
      <button
        type="button"
        aria-label={DOUBLE_WIDTH}
        title={DOUBLE_WIDTH}
        aria-pressed={layout.wide.includes(id)}
        onClick={() => setLayout(toggleWide(id, layout))}
      >
        ↔
      </button>
      <button
        type="button"
        aria-label={HIDE_TILE}
        title={HIDE_TILE}
        onClick={() => setLayout(toggleHidden(id, layout))}
      >
        🚫
      </button>
    </>
  );

  return (
    <div className="dashboard">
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
        {editing ? (
          <div className="dashboard-editing">
            <div className="dashboard-edit-row">
              <span>{EDIT_HINT}</span>
              <button type="button" className="btn-secondary" onClick={() => setLayout(null)}>
                {RESET_LAYOUT}
              </button>
            </div>
            <fieldset className="dashboard-edit-row">
              <legend>{PAGES}</legend>
              {SECTIONS.filter((s) => s.id !== 'dashboard').map((s) => {
                const shown = isPageShown(s.id, devices, visibility);
                return (
                  <button
                    key={s.id}
                    type="button"
                    aria-pressed={shown}
                    aria-label={pageToggleLabel(shown, s.title)}
                    className={shown ? 'btn-primary' : 'btn-secondary'}
                    onClick={() => {
                      writePageVisibility(vid, togglePage(s.id, devices, visibility));
                      redraw((n) => n + 1);
                    }}
                  >
                    {`${s.icon} ${s.title}`}
                  </button>
                );
              })}
            </fieldset>
            {hiddenTiles.length > 0 ? (
              <fieldset className="dashboard-edit-row">
                <legend>{hiddenCount(hiddenTiles.length)}</legend>
                {hiddenTiles.map((id) => (
                  <button key={id} type="button" onClick={() => setLayout(toggleHidden(id, layout))}>
                    {unhideLabel(deviceLabel(byId.get(id) as VesselDevice))}
                  </button>
                ))}
              </fieldset>
            ) : null}
          </div>
        ) : null}
        <fieldset className="dashboard-range">
          <legend>{HISTORY}</legend>
          {RANGES.map((r) => (
            <button
              key={r.key}
              type="button"
              aria-pressed={r.key === range}
              className={r.key === range ? 'btn-primary' : 'btn-secondary'}
              onClick={() => {
                writeRange(r.key);
                redraw((n) => n + 1);
              }}
            >
              {r.label}
            </button>
          ))}
        </fieldset>
        {recent.length > 0 ? (
          <ul className="dashboard-issues" aria-label="Recent issues">
            {recent.slice(0, 3).map((issue, i) => (
              // Issues have no id of their own; their place in the list is stable for one render.
              // biome-ignore lint/suspicious/noArrayIndexKey: see above
              <li key={i}>
                {`${ISSUE_ICONS[issue.type] ?? 'ℹ️'} ${issue.deviceName} — ${issue.message}`}
                {issue.ts !== null ? <span className="dashboard-age">{` ${formatAge(issue.ts, at)}`}</span> : null}
              </li>
            ))}
          </ul>
        ) : null}
        {tileList.length === 0 ? (
          <div className="dashboard-empty">
            <p>{NO_DEVICES}</p>
            <button type="button" className="btn-primary" onClick={addDevice}>
              {ADD_A_DEVICE}
            </button>
          </div>
        ) : visible.length === 0 ? (
          <p className="dashboard-empty">
            {ALL_HIDDEN_BEFORE}
            <strong>{CUSTOMIZE}</strong>
            {ALL_HIDDEN_AFTER}
          </p>
        ) : null}
        <div className="dashboard-grid" ref={gridRef}>
          {ordered.map((id) => {
            const device = byId.get(id) as VesselDevice;
            const Tile = tiles[String(device.type)] ?? PlainTile;
            // Hidden tiles stay mounted out of sight, so their level still counts.
            return (
              <div
                key={id}
                className="dashboard-cell"
                hidden={hidden.has(id)}
                style={{gridColumn: tileColumnSpan(layout.wide.includes(id), columns)}}
              >
                <Tile
                  device={device}
                  range={range}
                  editControls={editing ? editControls(id) : undefined}
                  onLevel={onLevel}
                  onOpen={onNavigate}
                  hubLastHeardAt={hubLastHeardAt}
                />
              </div>
            );
          })}
        </div>
      </div>
      <aside className="dashboard-rail">
        {Location ? <Location /> : null}
        <section className="rail-card" aria-label={SYSTEM_STATUS}>
          <h2>{SYSTEM_STATUS}</h2>
          {tileList.length === 0 && <p>{NO_DEVICES_STATUS}</p>}
          <ul>
            {tileList.map((device) => {
              const level = levels.get(device.id) ?? 'none';
              const word = LEVEL_WORDS[level];
              return (
                <li key={device.id}>
                  <span aria-hidden="true">{tileLook(device).icon}</span> {deviceLabel(device)}{' '}
                  <span style={{color: word.color}}>{word.word}</span>{' '}
                  <span className="status-dot" style={{background: word.color}} aria-hidden="true" />
                </li>
              );
            })}
          </ul>
        </section>
        <RecentActivity
          lines={activity ? activity(vid, devices).slice(0, 6) : []}
          now={at}
          onAll={() => onNavigate('alerts')}
        />
      </aside>
    </div>
  );
}

function RecentActivity({lines, now, onAll}: {lines: readonly ActivityLine[]; now: number; onAll: () => void}) {
  return (
    <section className="rail-card" aria-label={RECENT_ACTIVITY}>
      <h2>{RECENT_ACTIVITY}</h2>
      {lines.length === 0 ? (
        <p>{NO_EVENTS}</p>
      ) : (
        <ul>
          {lines.map((line) => (
            <li key={line.key}>
              {`${ISSUE_ICONS[line.type] ?? 'ℹ️'} ${line.deviceName} — ${line.message}`}
              {line.ts !== null ? <span className="dashboard-age">{` ${formatAge(line.ts, now)}`}</span> : null}
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="btn-link" onClick={onAll}>
        {VIEW_ALL}
      </button>
    </section>
  );
}
