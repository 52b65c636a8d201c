// The dashboard's grid of tiles in the layout's order: each tile mounted from its device type's
// slot (a plain one for a kind nobody mounted), wide where the layout says, its edit controls while
// customising, and hidden tiles kept mounted out of sight so that their level still counts.

import {useEffect, useRef, useState} from 'react';
import {MetricCard} from '../../ui/MetricCard';
import type {SectionId} from '../../vessel/systems_sections';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import type {OnLevel, TileProps, TileSlots} from './dashboard_slots';
import {type DashLayout, moveTile, type RangeKey, tileColumnSpan, toggleHidden, toggleWide} from './layout';
import {DOUBLE_WIDTH, HIDE_TILE, MOVE_EARLIER, MOVE_LATER} from './texts';
import {deviceLabel, pageOfCategory, tileLook} from './tiles';

/** A tile for a kind nobody mounted yet: its name and no data. */
function PlainTile({device, editControls, onOpen}: TileProps) {
  const look = tileLook(device);
  return (
    <MetricCard
      icon={look.icon}
      iconColor={look.color}
      title={deviceLabel(device)}
      primary="—"
      level="none"
      editControls={editControls}
      onClick={() => onOpen(pageOfCategory(look.category))}
    />
  );
}

/** How many columns the grid has: measured where the page lays out, else two. */
function useColumns(): [React.RefObject<HTMLDivElement | null>, number] {
  const ref = useRef<HTMLDivElement>(null);
  const [columns, setColumns] = useState(2);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const width = element.clientWidth;
      // The theme's tiles: at least 250 pixels, 16 apart.
      if (width > 0) setColumns(Math.max(1, Math.floor((width + 16) / (250 + 16))));
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return [ref, columns];
}

interface EditControlsProps {
  id: string;
  ids: readonly string[];
  layout: DashLayout;
  setLayout: (next: DashLayout) => void;
}

function EditControls({id, ids, layout, setLayout}: EditControlsProps) {
  return (
    <>
      <button
        type="button"
        aria-label={MOVE_EARLIER}
        title={MOVE_EARLIER}
        onClick={() => setLayout(moveTile(id, -1, ids, layout))}
      >
        ←
      </button>
      <button
        type="button"
        aria-label={MOVE_LATER}
        title={MOVE_LATER}
        onClick={() => setLayout(moveTile(id, 1, ids, layout))}
      >
        →
      </button>
      <button
        type="button"
        aria-label={DOUBLE_WIDTH}
        title={DOUBLE_WIDTH}
        aria-pressed={layout.wide.includes(id)}
        onClick={() => setLayout(toggleWide(id, layout))}
      >
        ↔
      </button>
      <button
        type="button"
        aria-label={HIDE_TILE}
        title={HIDE_TILE}
        onClick={() => setLayout(toggleHidden(id, layout))}
      >
        🚫
      </button>
    </>
  );
}

export interface TileGridProps {
  /** The tile devices in their place on the page. */
  devices: readonly VesselDevice[];
  /** Every tile device's id in the page's own order, which moving counts from. */
  ids: readonly string[];
  layout: DashLayout;
  setLayout: (next: DashLayout) => void;
  tiles: TileSlots;
  range: RangeKey;
  editing: boolean;
  onLevel: OnLevel;
  onOpen: (page: SectionId) => void;
  hubLastHeardAt: number | null;
}

export function TileGrid({devices, ids, layout, setLayout, tiles, editing, ...given}: TileGridProps) {
  const [gridRef, columns] = useColumns();
  const hidden = new Set(layout.hidden);
  return (
    <div className="dashboard-grid dashboard-tiles" ref={gridRef}>
      {devices.map((device) => {
        const Tile = tiles[String(device.type)] ?? PlainTile;
        return (
          <div
            key={device.id}
            className="dashboard-cell"
            hidden={hidden.has(device.id)}
            style={{gridColumn: tileColumnSpan(layout.wide.includes(device.id), columns)}}
          >
            <Tile
              device={device}
              editControls={
                editing ? <EditControls id={device.id} ids={ids} layout={layout} setLayout={setLayout} /> : undefined
              }
              {...given}
            />
          </div>
        );
      })}
    </div>
  );
}
