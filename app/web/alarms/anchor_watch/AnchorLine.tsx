// The armed anchor watch in one line, for the dashboard's position card: its status and the
// watched distance, or that it cannot see the vessel since when. Nothing while it is not armed.

import {asList, parseJson} from '../../base/json';
import {useNow} from '../../base/use_now';
import {useStored, useStoredText} from '../../base/use_stored';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {readVesselLocation, staleAge} from '../../vessel/location';
import {isDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {useWatchView} from '../presence/use_watch_view';
import {readAnchorConfig} from './anchor_config';
import {anchorStatus} from './anchor_status';
import {anchorLine, unitDistance, unitSystemOf} from './texts';

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);

export function AnchorLine({clock = Date.now}: {clock?: () => number}) {
  useWatchView(clock);
  const now = useNow(clock);
  const devices = useStored(DEVICES_KEY, parseDevices);
  const unit = unitSystemOf(useStoredText('lt_unit'));
  const config = readAnchorConfig();
  if (!config) return null;
  const status = anchorStatus(config, readVesselLocation(), now, {devices});
  const distance = status.distance === null ? null : unitDistance(status.distance, unit);
  const age = status.fix ? staleAge(status.fix.ts, now) : null;
  const alert = status.badge === 'Dragging' || status.badge === 'No recent fix';
  return <p className={alert ? 'watch-alert anchor-line' : 'anchor-line'}>{anchorLine(status.badge, distance, age)}</p>;
}
