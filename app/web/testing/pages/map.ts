// A page that draws the map for the browser tests, built from the real component: a vessel with
// an anchor's rings, a short track and a marker, fitted to the alarm ring, with the zoom it reports
// and an overlay that marks where the anchor is on screen, counting its frames.

import {provideStandIns} from '../stand_ins';
import '../../ui/theme.css';

import {createElement, useState} from 'react';
import {createRoot} from 'react-dom/client';

import {localStore} from '../../base/storage';
import {type MapView, MiniMap, type MiniMapProps} from '../../ui/map/MiniMap';

// Where start-up has not run: its seams' stand-ins (no chart or survey metadata and no street style,
// so the map's fall-backs).
provideStandIns();

declare global {
  interface Window {
    __map?: {zooms: number[]; overlayFrames: number};
  }
}

// The view to open in, "?view=chart"; by default the plain street tiles, whose host every test
// build has.
const view = new URLSearchParams(window.location.search).get('view') ?? 'street';
if (localStore.text('lt_map_view') === null) {
  localStore.setText('lt_map_view', JSON.stringify({view, seamarks: false}));
}

const zooms: number[] = [];
const seen = {zooms, overlayFrames: 0};
window.__map = seen;

const ANCHOR = {lat: 50.1, lon: -4.2};

function anchorSpot(view: MapView) {
  seen.overlayFrames += 1;
  const {x, y} = view.project(ANCHOR.lat, ANCHOR.lon);
  return createElement('span', {className: 'map-page-anchor-spot', 'data-x': Math.round(x), 'data-y': Math.round(y)});
}

function Page() {
  const [zoom, setZoom] = useState(15);
  return createElement(
    'div',
    {className: 'map-page'},
    createElement(MiniMap, {
      lat: ANCHOR.lat + 0.0001,
      lon: ANCHOR.lon,
      zoom,
      onZoom: (next: number) => {
        zooms.push(next);
        setZoom(next);
      },
      rings: [
        {...ANCHOR, radiusM: 30, color: '#ef4444'},
        {...ANCHOR, radiusM: 20, color: '#f59e0b'},
      ],
      track: [
        {lat: ANCHOR.lat, lon: ANCHOR.lon},
        {lat: ANCHOR.lat + 0.0001, lon: ANCHOR.lon},
      ],
      markers: [{id: 'anchor', ...ANCHOR, color: '#ef4444', label: 'Anchor', glyph: '⚓'}],
      fitTo: [
        [ANCHOR.lon - 0.0005, ANCHOR.lat - 0.0003],
        [ANCHOR.lon + 0.0005, ANCHOR.lat + 0.0003],
      ],
      maxZoom: 20,
      children: anchorSpot,
    } satisfies MiniMapProps),
  );
}

const container = document.getElementById('root');
if (container) createRoot(container).render(createElement(Page));
