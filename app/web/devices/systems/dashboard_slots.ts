// What other areas hand the dashboard: a tile per device type and the props every tile is given,
// and the lines of the vessel's issues and recent activity.

import type {ComponentType, ReactNode} from 'react';

import type {SectionId} from '../../vessel/systems_sections';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import type {RangeKey} from './layout';
import type {Level} from './texts';

export type OnLevel = (deviceId: string, level: Level, reporting?: boolean) => void;

/** What every tile is given. */
export interface TileProps {
  device: VesselDevice;
  range: RangeKey;
  /** The edit controls while customising; the tile shows them instead of its badge. */
  editControls?: ReactNode;
  /**
   * Tiles report their level as they load; the chip and the order follow. `reporting` is false
   * while the device has not reported within its freshness limit (nothing read yet, or too long
   * ago); left out, a tile with no data ("none") counts as not reporting.
   */
  onLevel: OnLevel;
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
