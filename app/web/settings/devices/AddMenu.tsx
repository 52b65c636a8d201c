// The Devices tab's add menu: a tile per kind of device, those this build cannot set up turned off
// with the reason.

import {LORA_TEXTS} from '../../devices/lora/texts';
import {hasLanReach} from '../../hub/hub_client';
import {isNativeBuild} from '../../platform/build_flags';
import {PANEL_TEXTS as T} from './texts';

export type Dialog =
  | {kind: 'hub' | 'shelly' | 'linktap' | 'gps' | 'lora'}
  | {kind: 'router'; vendor?: string; gpsFirst?: boolean}
  | null;

/** What this build reaches on the boat's network: the hub, and devices such as a Shelly sensor. */
export interface LanReach {
  hub: boolean;
  devices: boolean;
}

const buildLanReach = (): LanReach => ({hub: hasLanReach(), devices: isNativeBuild});

export function AddMenu({
  onOpen,
  loraBlocked,
  chosen = null,
  lan = buildLanReach(),
}: {
  onOpen: (dialog: Dialog) => void;
  loraBlocked: string | null;
  /** The type whose form is open, shown chosen. */
  chosen?: NonNullable<Dialog>['kind'] | null;
  lan?: LanReach;
}) {
  const look = (kind: NonNullable<Dialog>['kind']) =>
    kind === chosen ? 'btn-secondary add-tile add-tile-chosen' : 'btn-secondary add-tile';
  // Set-up speaks to the hub and the sensor on the boat's network, which only the apps reach.
  const lanBlocked: Partial<Record<NonNullable<Dialog>['kind'], string>> = {
    ...(lan.hub ? {} : {hub: T.hubNeedsApp}),
    ...(lan.devices ? {} : {shelly: T.shellyNeedsApp}),
  };
  const tiles: [NonNullable<Dialog>['kind'], string, string, string][] = [
    ['hub', '🛰️', 'Hub', 'This computer, or a headless one on your network'],
    ['shelly', '⚡', 'Shelly Sensor', 'Power, Voltage, or Flood'],
    ['linktap', '🚰', 'LinkTap Valve', 'Water Shutoff Valve'],
    ['gps', '📡', 'GPS / Location', 'Router GPS, NMEA, or this device'],
    ['router', '📶', 'Router / Connectivity', 'Signal, data use, and its GPS'],
  ];
  const blockedNotes = Object.values(lanBlocked);
  return (
    <section className="glass-card">
      <h3>Add a New Device</h3>
      <p>Select the type of device you want to add to this vessel.</p>
      <div className="add-tiles">
        {tiles.map(([kind, icon, title, sub]) => (
          <button
            key={title}
            type="button"
            className={look(kind)}
            aria-pressed={kind === chosen}
            disabled={lanBlocked[kind] !== undefined}
            title={lanBlocked[kind]}
            onClick={() => onOpen({kind})}
          >
            {icon} {title} <span className="settings-muted">{sub}</span>
          </button>
        ))}
        <button
          type="button"
          className={look('lora')}
          aria-pressed={chosen === 'lora'}
          disabled={loraBlocked !== null}
          onClick={() => onOpen({kind: 'lora'})}
        >
          📻 {LORA_TEXTS.tileTitle} <span className="settings-muted">{LORA_TEXTS.tileNote}</span>
        </button>
      </div>
      {loraBlocked !== null && <p className="settings-muted">{loraBlocked}</p>}
      {blockedNotes.length > 0 && (
        <p className="settings-muted">
          {blockedNotes.join('. ')}. {T.setUpNeedsApp}
        </p>
      )}
    </section>
  );
}
