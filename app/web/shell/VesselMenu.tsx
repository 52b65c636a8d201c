// The vessel and account menu of the header: the vessels of this device by name with the active
// one marked, managing or adding a vessel, the modes, and the account. A click outside closes it.

import {useEffect, useRef, useState} from 'react';

import {useStored} from '../base/use_stored';
import {useVesselValue} from '../vessel/use_vessel_value';
import {switchVehicle} from '../vessel/vehicle_manager';
import {readVehiclesMap, VEHICLES_KEY} from '../vessel/vessel_keys';
import {endSocialMember, useActiveVessel} from './frame_state';
import {openScreen} from './navigation';
import {
  ACCOUNT_PROFILE,
  ADD_A_VESSEL,
  ANCHOR_WATCH_MODE,
  AWAY_MODE,
  MANAGE_VESSEL,
  MENU_LABEL,
  NO_VESSEL,
  QUIET_MODE,
  SELECT_VESSEL,
  UNDERWAY_MODE,
} from './texts';

export interface MenuVessel {
  id: string;
  name: string;
}

/** The vessels by name (the id when unnamed), ignoring case; facilities are not vessels. */
export function menuVessels(): MenuVessel[] {
  return Object.values(readVehiclesMap())
    .map((entry) => {
      const name = entry.config.lt_vessel_name;
      return {id: entry.id, name: typeof name === 'string' && name.trim() !== '' ? name : entry.id};
    })
    .sort((a, b) => a.name.localeCompare(b.name, undefined, {sensitivity: 'base'}));
}

export const vesselIcon = (type: string) => (type === 'boat' ? '⛵' : '📍');

const readList = (_text: string | null) => menuVessels();

export function VesselMenu() {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const vessels = useStored(VEHICLES_KEY, readList);
  const active = useActiveVessel();
  const name = useVesselValue('lt_vessel_name');
  const type = useVesselValue('lt_vehicle_type');
  useEffect(() => {
    if (!open) return;
    const outside = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);
  const tooltip = vessels.length === 0 ? NO_VESSEL : active !== '' ? `${vesselIcon(type)} ${name}` : SELECT_VESSEL;
  const go = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  return (
    <div className="vessel-menu" ref={box}>
      <button
        type="button"
        className="header-button"
        aria-label={MENU_LABEL}
        aria-expanded={open}
        title={tooltip}
        onClick={() => setOpen(!open)}
      >
        👤
      </button>
      {open && (
        <ul className="vessel-menu-list" aria-label={MENU_LABEL}>
          {vessels.map((vessel) => (
            <li key={vessel.id}>
              <button
                type="button"
                aria-current={vessel.id === active ? 'true' : undefined}
                onClick={go(() => {
                  if (vessel.id !== active) switchVehicle(vessel.id);
                })}
              >
                {vessel.id === active ? `✓ ${vessel.name}` : vessel.name}
              </button>
            </li>
          ))}
          {vessels.length > 0 && <hr />}
          <li>
            {active !== '' ? (
              <button type="button" onClick={go(() => openScreen('settings', undefined, 'vehicle'))}>
                {MANAGE_VESSEL}
              </button>
            ) : (
              <button type="button" onClick={go(endSocialMember)}>
                {ADD_A_VESSEL}
              </button>
            )}
          </li>
          <li>
            <button type="button" onClick={go(() => openScreen('away'))}>
              {AWAY_MODE}
            </button>
          </li>
          <li>
            <button type="button" onClick={go(() => openScreen('anchor'))}>
              {ANCHOR_WATCH_MODE}
            </button>
          </li>
          <li>
            <button type="button" onClick={go(() => openScreen('underway'))}>
              {UNDERWAY_MODE}
            </button>
          </li>
          <li>
            <button type="button" onClick={go(() => openScreen('quiet'))}>
              {QUIET_MODE}
            </button>
          </li>
          <li>
            <button type="button" onClick={go(() => openScreen('account'))}>
              {ACCOUNT_PROFILE}
            </button>
          </li>
        </ul>
      )}
    </div>
  );
}
