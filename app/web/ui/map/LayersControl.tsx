// The map's layers control: the button that opens it, the view to show with a line on what it shows
// here, the relief's opacity, and the overlays to add on top; each choice is kept in the map's prefs.

import {VIEW_LABELS} from './chart_coverage';
import {clampReliefOpacity, DEFAULT_MAP_PREFS, isChartLike, MAP_VIEWS, type MapPrefs, saveMapPrefs} from './map_prefs';

export const MAP_LAYERS = 'Map layers';
export const SEAMARKS_LABEL = 'Seamarks (OpenSeaMap)';
export const IENC_LABEL = 'Inland river charts (USACE)';

export function LayersControl({
  prefs,
  open,
  onOpen,
  here,
}: {
  prefs: MapPrefs;
  open: boolean;
  onOpen: (open: boolean) => void;
  here: string;
}) {
  const changed = prefs.view !== DEFAULT_MAP_PREFS.view || prefs.ienc !== DEFAULT_MAP_PREFS.ienc;
  const save = (change: Partial<MapPrefs>) => saveMapPrefs({...prefs, ...change});
  const chartLike = isChartLike(prefs.view);
  return (
    <>
      <button
        type="button"
        className={open || changed ? 'mini-map-layers-button mini-map-layers-on' : 'mini-map-layers-button'}
        aria-label={MAP_LAYERS}
        aria-expanded={open}
        title={MAP_LAYERS}
        onClick={() => onOpen(!open)}
      >
        <span aria-hidden="true">⚙</span>
        <span aria-hidden="true">MAP</span>
      </button>
      {open && (
        <section className="mini-map-layers" aria-label={MAP_LAYERS}>
          <fieldset>
            <legend>SHOW</legend>
            {MAP_VIEWS.map((view) => (
              <label key={view}>
                <input type="radio" name="mini-map-view" checked={prefs.view === view} onChange={() => save({view})} />
                {VIEW_LABELS[view]}
              </label>
            ))}
          </fieldset>
          <p className="mini-map-here" aria-live="polite">
            {here}
          </p>
          {prefs.view === 'relief' && (
            <label>
              Relief
              <input
                type="range"
                min={30}
                max={100}
                step={5}
                value={prefs.reliefOpacity}
                onChange={(event) => save({reliefOpacity: clampReliefOpacity(Number(event.target.value))})}
              />
              <span>{`${prefs.reliefOpacity}%`}</span>
            </label>
          )}
          <fieldset>
            <legend>ADD ON TOP</legend>
            <label>
              <input
                type="checkbox"
                disabled={chartLike}
                checked={!chartLike && prefs.seamarks}
                onChange={(event) => save({seamarks: event.target.checked})}
              />
              {SEAMARKS_LABEL}
              <small>{chartLike ? 'Already drawn by the chart' : 'Buoys and lights, crowd-mapped'}</small>
            </label>
            <label>
              <input type="checkbox" checked={prefs.ienc} onChange={(event) => save({ienc: event.target.checked})} />
              {IENC_LABEL}
              <small>Shown for reference. The planner does not check depths against it.</small>
            </label>
          </fieldset>
        </section>
      )}
    </>
  );
}
