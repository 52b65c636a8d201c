// The dashboard's tiles of the vessel's hubs and routers: each one's headline from what the cloud
// last heard of it (a router's summary, the hub's status), its level for the dashboard's order and
// chip (a router that is down or a hub that stopped reporting needs attention), and the way to the
// Connectivity page.

import {type ReactNode, useEffect} from 'react';

import {type Level, MetricCard} from '../../ui/MetricCard';
import {routerVessel, type VesselDevice} from '../vessel_access';
import {useHubHeardAt, useRouterSample, useSensorState} from './cloud_readings';
import {useHubLanAnswer} from './hub_lan';
import {hubStatus, isHubDevice, readHubRecord} from './hub_status';
import {agoText, UPLINK_WORDS} from './router_sample';
import {routerSummary} from './router_summary';
import {CARD_TEXTS as T} from './texts';
import {deviceOfflineThresholdMs, hubOfflineThresholdMs} from './thresholds';

/** The headline's colour when it is itself a warning: orange that reads on a tile. */
const WARNING = '#b45309';

/** What the dashboard gives each of its tiles, as far as these use it. */
export interface NetworkTileProps {
  device: VesselDevice;
  /** The edit controls while the dashboard is customised, in the badge's place. */
  editControls?: ReactNode;
  /** The tile's level, for the dashboard's order and chip, and whether it reports within its limit. */
  onLevel: (deviceId: string, level: Level, reporting?: boolean) => void;
  /** Opens a page of the systems view: these open the Connectivity page. */
  onOpen: (page: 'connectivity') => void;
}

type TileWithClock = NetworkTileProps & {now?: () => number};

const nameOf = (device: VesselDevice, fallback: string) =>
  (typeof device.name === 'string' && device.name.trim()) || fallback;

const noData = (device: VesselDevice) => (device.netAgentEnrolled === true ? T.waitingReport : T.notReporting);

function useLevel({device, onLevel}: NetworkTileProps, level: Level, reporting: boolean) {
  useEffect(() => onLevel(device.id, level, reporting), [onLevel, device.id, level, reporting]);
}

export function RouterTile(props: TileWithClock) {
  const {device, editControls, onOpen, now = Date.now} = props;
  const sample = useRouterSample(device.id);
  const at = now();
  const summary = routerSummary(
    sample,
    at,
    device.netManagedBy === 'hub' ? 'hub' : 'router',
    null,
    deviceOfflineThresholdMs(),
  );
  const {headline, wan} = summary;
  const warning = headline !== null && (summary.summary.stale || !headline.ok);
  const level: Level = headline === null ? 'none' : warning ? 'warn' : 'ok';
  useLevel(props, level, headline !== null && !summary.summary.stale);
  const uplink = wan ? (wan.wan === 'none' ? 'no uplink' : `${UPLINK_WORDS[wan.wan]}${wan.up ? '' : ' (down)'}`) : null;
  const secondary = [summary.signal, uplink].filter((part): part is string => part !== null).join(' · ');
  return (
    <MetricCard
      icon="📶"
      iconColor="#a78bfa"
      title={nameOf(device, 'Router')}
      primary={headline ? `${headline.icon} ${headline.title}` : noData(device)}
      {...(warning ? {primaryColor: WARNING} : {})}
      {...(secondary ? {secondary} : {})}
      level={level}
      onClick={() => onOpen('connectivity')}
      editControls={editControls}
      {...(summary.summary.provenance ? {footer: <span>{summary.summary.provenance}</span>} : {})}
    />
  );
}

export function HubTile(props: TileWithClock) {
  const {device, editControls, onOpen, now = Date.now} = props;
  const record = useSensorState(device.id);
  const heardAt = useHubHeardAt();
  const lan = useHubLanAnswer(routerVessel().activeVesselId() ?? '');
  const hub = readHubRecord(record, heardAt);
  const at = now();
  const status = hubStatus(hub, at, lan.answering, hubOfflineThresholdMs(), lan.silentSince);
  const {headline} = status;
  const warning = headline !== null && ((status.stale && !lan.answering) || !headline.ok);
  const level: Level = headline === null ? 'none' : warning ? 'warn' : 'ok';
  useLevel(props, level, headline !== null && (lan.answering || (!status.stale && lan.silentSince === null)));
  const version = status.version ? `v${status.version}` : T.versionUnknown;
  const heartbeat = hub && hub.at > 0 ? ` · ${T.heartbeat(agoText(at - hub.at))}` : '';
  const update = hub?.updateAvailable ? T.updateAvailable(hub.updateAvailable) : '';
  return (
    <MetricCard
      icon="📶"
      iconColor="#a78bfa"
      title={nameOf(device, hub?.name ?? T.hubTitle)}
      primary={headline ? `${headline.icon} ${headline.brief ?? headline.text}` : noData(device)}
      {...(warning ? {primaryColor: WARNING} : {})}
      secondary={`${headline?.detail ? `${headline.detail} · ` : ''}${version}${heartbeat}${update}`}
      level={level}
      onClick={() => onOpen('connectivity')}
      editControls={editControls}
    />
  );
}

/** A network device's tile: the hub's for a hub, else a router's. */
export function NetworkDeviceTile(props: NetworkTileProps) {
  return isHubDevice(props.device) ? <HubTile {...props} /> : <RouterTile {...props} />;
}
