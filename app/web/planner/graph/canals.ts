// The New York State canals as their operator publishes them, read on 2026-09-12: depths and
// clearances in feet. A canal lane is judged against its controlling depth, not the chart under it.

export interface CanalFigures {
  label: string;
  controllingDepthFt: number;
  lowestBridgeFt: number;
  clearanceIsMinimum: boolean;
}

export const FEET_PER_METRE = 3.28084;

export const CANALS = {
  erieEast: {
    label: 'Erie Canal (Waterford–Oswego)',
    controllingDepthFt: 11,
    lowestBridgeFt: 21,
    clearanceIsMinimum: true,
  },
  erieWest: {
    label: 'Erie Canal (west of Three Rivers)',
    controllingDepthFt: 9,
    lowestBridgeFt: 15.5,
    clearanceIsMinimum: false,
  },
  oswego: {label: 'Oswego Canal', controllingDepthFt: 11, lowestBridgeFt: 21, clearanceIsMinimum: true},
  champlain: {label: 'Champlain Canal', controllingDepthFt: 9.5, lowestBridgeFt: 17, clearanceIsMinimum: true},
  cayugaSeneca: {label: 'Cayuga–Seneca Canal', controllingDepthFt: 8, lowestBridgeFt: 16, clearanceIsMinimum: false},
} as const satisfies Record<string, CanalFigures>;

export const CANAL_LOCKS = 'Locks are 296 ft × 44.45 ft usable; 43.5 ft is the recommended maximum beam.';
export const CANAL_SEASON = 'Open mid-May to mid-October, 8 am – 5 pm daily, with some locks on their own schedule.';

const ERIE_EAST_FROM_LON = -76.32;

export const isCanalLane = (lane: string | null): boolean =>
  lane === 'ERIE CANAL' || lane === 'OSWEGO CANAL' || lane === 'CHAMPLAIN CANAL' || lane === 'CAYUGA-SENECA CANAL';

/** The figures of a canal lane at a longitude (the Erie's differ east and west of Three Rivers). */
export function canalFigures(lane: string | null, lon: number): CanalFigures | null {
  switch (lane) {
    case 'ERIE CANAL':
      return lon >= ERIE_EAST_FROM_LON ? CANALS.erieEast : CANALS.erieWest;
    case 'OSWEGO CANAL':
      return CANALS.oswego;
    case 'CHAMPLAIN CANAL':
      return CANALS.champlain;
    case 'CAYUGA-SENECA CANAL':
      return CANALS.cayugaSeneca;
    default:
      return null;
  }
}

export const controllingDepthM = (figures: CanalFigures): number => figures.controllingDepthFt * 0.3048;
