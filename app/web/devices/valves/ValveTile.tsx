// A valve's dashboard tile: the cloud's state of the valve, its faults or whether it is open, the
// flow, battery, signal and the day's water, and its level for the dashboard's order and chip.
// While a flood goes on, a close the valve has not confirmed is what the tile says first.

import {useEffect} from 'react';

import {useStoredText} from '../../base/use_stored';
import {MetricCard} from '../../ui/MetricCard';
import {closeBadge, FLOOD_SECONDARY} from '../flood/texts';
import {useFloodView} from '../flood/use_flood';
import {isDeviceOffline} from '../sensors/readings';
import type {TileProps} from '../systems/dashboard_slots';
import {unitOf, valveKeyOf, volumeIn} from './run_profile';
import {useValveServerState} from './use_valve_server_state';
import {serverFaults, valveFaultText, valveLevel, waterUsedToday} from './valve_state';

const age = (at: number, now: number) => {
  const minutes = Math.max(0, Math.round((now - at) / 60000));
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  return hours < 48 ? `${hours} h ago` : `${Math.round(hours / 24)} d ago`;
};

export function ValveTile({device, editControls, onLevel, onOpen, now = Date.now}: TileProps & {now?: () => number}) {
  const state = useValveServerState(device);
  const imperial = unitOf(useStoredText('lt_unit')) === 'imperial';
  const at = now();
  const source = {
    faults: state ? serverFaults(state) : {broken: null, leak: null, clog: null, cutoff: null},
    alarm: state?.alarm,
    isWatering: state?.isWatering ?? null,
  };
  const judged = valveLevel(source);
  const offline = state?.at !== undefined && isDeviceOffline(device, state.at, null, at);
  const flood = useFloodView();
  const floodClose = flood.floods.length > 0 ? (flood.closes.get(valveKeyOf(device))?.state ?? 'asked') : null;
  const unconfirmed = floodClose !== null && floodClose !== 'closed';
  const level = unconfirmed ? 'crit' : offline ? (judged === 'crit' ? 'crit' : 'warn') : judged;
  const reporting = state !== null && state !== undefined && !offline;
  useEffect(() => onLevel(device.id, level, reporting), [onLevel, device.id, level, reporting]);
  const fault = valveFaultText(source);
  const open = state?.isWatering;
  const flow = state?.flow;
  const today = waterUsedToday(state, at);
  const battery = state?.battery;
  const signal = state?.signal;
  const meterColour = (n: number) => (n <= 20 ? '#dc2626' : '#0b7a4c');
  return (
    <MetricCard
      icon="💧"
      iconColor="#3b82f6"
      title={String(device.name ?? '') || 'Fresh Water Valve'}
      badge={
        unconfirmed && floodClose
          ? {t: closeBadge(floodClose), c: '#b3271b'}
          : offline
            ? null
            : fault
              ? {t: fault.toUpperCase(), c: '#b3271b'}
              : open === undefined
                ? null
                : {t: open ? 'OPEN' : 'CLOSED', c: '#0b7a4c'}
      }
      primary={
        offline
          ? 'Not connected'
          : open
            ? flow !== undefined
              ? volumeIn(flow, imperial ? 'imperial' : 'metric').toFixed(1)
              : 'Open'
            : open === false
              ? 'Closed'
              : '—'
      }
      {...(!offline && open && flow !== undefined ? {unit: imperial ? 'gal/min' : 'L/min'} : {})}
      {...(unconfirmed ? {secondary: FLOOD_SECONDARY} : offline ? {} : {secondary: 'Fresh water'})}
      stats={
        offline
          ? []
          : [
              ...(battery !== undefined
                ? [{label: 'Valve battery', value: `${battery}%`, meter: battery, meterColor: meterColour(battery)}]
                : []),
              ...(signal !== undefined ? [{label: 'Signal', value: `${signal}%`, meter: signal}] : []),
              ...(today !== null
                ? [
                    {
                      label: 'Water today',
                      value: `${volumeIn(today, imperial ? 'imperial' : 'metric').toFixed(1)} ${imperial ? 'gal' : 'L'}`,
                    },
                  ]
                : []),
            ]
      }
      level={level}
      onClick={() => onOpen('water')}
      editControls={editControls}
      footer={
        <span>
          {open ? '〰️ ' : ''}Tap for flow & control{state?.at ? ` · ${age(state.at, at)}` : ''}
        </span>
      }
    />
  );
}
