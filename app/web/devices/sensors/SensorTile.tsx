// A Shelly sensor's dashboard tile: its metric, level and trend over the chosen range, "Not
// connected" once the offline rule says so, and the road its reading came by.

import {useEffect, useMemo, useState} from 'react';
import {asRecord} from '../../base/json';
import {useNow} from '../../base/use_now';
import {MetricCard, type MetricStat} from '../../ui/MetricCard';
import {formatAge} from '../../vessel/location';
import type {TileProps} from '../systems/dashboard_slots';
import {rangeMs} from '../systems/layout';
import {TrendLine} from '../systems/TrendLine';
import {NOT_CONNECTED} from '../systems/texts';
import {pageOfCategory, tileLook} from '../systems/tiles';
import {isDeviceOffline, readingHistory, recordReading, withinRange} from './readings';
import {humidity, sensorBattery, sensorMetric} from './sensor_metric';
import {useSensorStatus} from './use_sensor_status';

export interface SensorTileProps extends TileProps {
  now?: () => number;
}

const SOURCE_LABELS = {local: '🏠 Local', cloud: '☁️ Cloud'} as const;

export function SensorTile({
  device,
  range,
  editControls,
  onLevel,
  onOpen,
  hubLastHeardAt = null,
  now = Date.now,
}: SensorTileProps) {
  const status = useSensorStatus(device, 12000, now);
  const metric = useMemo(() => sensorMetric(device, status.data), [device, status.data]);
  const [, setStored] = useState(0);
  // Every age counts on while the dashboard is open.
  const at = useNow(now);
  const offline = isDeviceOffline(device, status.at, hubLastHeardAt, at);
  const level = offline ? (metric.level === 'crit' ? 'crit' : 'warn') : metric.level;

  // Reporting: something read, and not longer ago than the device's freshness limit.
  const reporting = !offline && status.data !== null;
  useEffect(() => onLevel(device.id, level, reporting), [device.id, level, reporting, onLevel]);
  useEffect(() => {
    if (metric.value !== null && recordReading(device.id, metric.value, now())) setStored((n) => n + 1);
  }, [device.id, metric.value, now]);

  const look = tileLook(device);
  const history = readingHistory(device.id, at);
  const points = withinRange(history, rangeMs(range), at);
  const data = asRecord(status.data);
  const stats: MetricStat[] = [];
  if (device.role === 'Environmental Sensor') {
    const rh = humidity(data);
    if (rh !== null) stats.push({label: 'Humidity', value: `${Math.round(rh)}%`, meter: rh, meterColor: look.color});
  }
  if (device.role === 'Flood Sensor') {
    const battery = sensorBattery(data);
    if (battery !== null)
      stats.push({
        label: 'Sensor battery',
        value: `${Math.round(battery)}%`,
        meter: battery,
        meterColor: battery <= 20 ? '#b3271b' : '#0b7a4c',
      });
  }
  const newest = status.at ?? history[history.length - 1]?.t ?? null;
  const name =
    typeof device.name === 'string' && device.name.trim() ? device.name.trim() : String(device.role ?? 'Sensor');
  return (
    <MetricCard
      icon={look.icon}
      iconColor={look.color}
      title={name}
      badge={offline ? null : metric.badge}
      primary={offline ? NOT_CONNECTED : metric.primary}
      unit={offline ? '' : metric.unit}
      secondary={offline ? '' : metric.secondary}
      stats={offline ? [] : stats}
      level={level}
      editControls={editControls}
      onClick={() => onOpen(pageOfCategory(look.category))}
      footer={
        <>
          {device.role !== 'Flood Sensor' ? <TrendLine points={points} color={look.color} unit={metric.unit} /> : null}
          <span>{status.source ? SOURCE_LABELS[status.source] : 'No data yet'}</span>
          {newest !== null ? <span>{` · ${formatAge(newest, at)}`}</span> : null}
        </>
      }
    />
  );
}
