// What other areas hand the dashboard: a tile per device type and the props every tile is given,
// and the lines of the vessel's issues and recent activity.

import type {ComponentType, ReactNode} from 'react';

import type {SectionId} from '../../vessel/systems_sections';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import type {RangeKey} from './layout';
import type {Level} from './texts';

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
