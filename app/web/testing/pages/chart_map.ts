// A page that draws the chart view for the browser tests, built from the real component with the
// real metadata provider over the test build's cloud address; `window.__chart.moveTo` moves the
// vessel, and with it the map's centre.

import {provideStandIns} from '../stand_ins';
import '../../ui/theme.css';

import {createElement, useState} from 'react';
import {createRoot} from 'react-dom/client';

import {localStore} from '../../base/storage';
import {mapMetadata} from '../../cloud/map_metadata';
import {MiniMap} from '../../ui/map/MiniMap';
import {provideMapSources} from '../../ui/map/map_sources';

// Where start-up has not run: its seams' stand-ins, which this page provides over where it needs more.
provideStandIns();

declare global {
  interface Window {
    __chart?: {moveTo(lat: number, lon: number): void};
  }
}

localStore.setText('lt_map_view', JSON.stringify({view: 'chart'}));
provideMapSources(mapMetadata());

const params = new URLSearchParams(window.location.search);
const start = {lat: Number(params.get('lat') ?? 42.2), lon: Number(params.get('lon') ?? -70.4)};

function Page() {
  const [at, setAt] = useState(start);
  window.__chart = {moveTo: (lat, lon) => setAt({lat, lon})};
  return createElement(
    'div',
    {className: 'map-page', style: {width: '640px'}},
    createElement(MiniMap, {lat: at.lat, lon: at.lon, zoom: Number(params.get('zoom') ?? 13)}),
  );
}

const container = document.getElementById('root');
if (container) createRoot(container).render(createElement(Page));
