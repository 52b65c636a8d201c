// The dashboard's customising row: resetting the layout, the systems view's page buttons shown or
// hidden, and the hidden tiles, each brought back by a tap.

import {SECTIONS} from '../../vessel/systems_sections';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {
  type DashLayout,
  isPageShown,
  type PageVisibility,
  toggleHidden,
  togglePage,
  writePageVisibility,
} from './layout';
import {EDIT_HINT, hiddenCount, PAGES, pageToggleLabel, RESET_LAYOUT, unhideLabel} from './texts';
import {deviceLabel} from './tiles';

export interface CustomizePanelProps {
  vid: string;
  devices: readonly VesselDevice[];
  visibility: PageVisibility;
  layout: DashLayout;
  /** The hidden tiles' devices, in the layout's order. */
  hiddenTiles: readonly VesselDevice[];
  setLayout: (next: DashLayout | null) => void;
  /** The page buttons changed: the dashboard reads them again. */
  onPagesChanged: () => void;
}

export function CustomizePanel({
  vid,
  devices,
  visibility,
  layout,
  hiddenTiles,
  setLayout,
  onPagesChanged,
}: CustomizePanelProps) {
  return (
    <div className="dashboard-editing">
      <div className="dashboard-edit-row">
        <span>{EDIT_HINT}</span>
        <button type="button" className="btn-secondary" onClick={() => setLayout(null)}>
          {RESET_LAYOUT}
        </button>
      </div>
      <fieldset className="dashboard-edit-row">
        <legend>{PAGES}</legend>
        {SECTIONS.filter((s) => s.id !== 'dashboard').map((s) => {
          const shown = isPageShown(s.id, devices, visibility);
          return (
            <button
              key={s.id}
              type="button"
              aria-pressed={shown}
              aria-label={pageToggleLabel(shown, s.title)}
              className={shown ? 'btn-primary' : 'btn-secondary'}
              onClick={() => {
                writePageVisibility(vid, togglePage(s.id, devices, visibility));
                onPagesChanged();
              }}
            >
              {`${s.icon} ${s.title}`}
            </button>
          );
        })}
      </fieldset>
      {hiddenTiles.length > 0 ? (
        <fieldset className="dashboard-edit-row">
          <legend>{hiddenCount(hiddenTiles.length)}</legend>
          {hiddenTiles.map((device) => (
            <button key={device.id} type="button" onClick={() => setLayout(toggleHidden(device.id, layout))}>
              {unhideLabel(deviceLabel(device))}
            </button>
          ))}
        </fieldset>
      ) : null}
    </div>
  );
}
