// The fresh-water page: one card per LinkTap valve of the vessel, refreshed when the device list
// changes. It stays mounted while the systems view is shown, so a flood closes the valves even
// while another section is on screen.

import {useMemo} from 'react';

import {useStoredText} from '../../base/use_stored';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {isDevice} from '../../vessel/vehicle_manager';
import {ValveCard} from './ValveCard';
import './valves.css';

export function FreshWaterPage({cloud}: {cloud?: CloudCallOptions}) {
  const text = useStoredText('lt_devices');
  const valves = useMemo(() => {
    try {
      const list: unknown = JSON.parse(text ?? '[]');
      return Array.isArray(list) ? list.filter(isDevice).filter((d) => d.type === 'linktap_valve') : [];
    } catch {
      return [];
    }
  }, [text]);
  return (
    <section aria-label="Fresh Water Systems">
      <h2>Fresh Water Systems</h2>
      {valves.length === 0 ? <p>No Fresh Water LinkTap devices configured.</p> : null}
      {valves.map((device) => (
        <ValveCard key={device.id} device={device} {...(cloud ? {cloud} : {})} />
      ))}
    </section>
  );
}
