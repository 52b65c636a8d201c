// The hosts of the map's tiles as the style tests name them: short, so that a test can spell out
// the URLs a style asks for.

import type {StyleInput} from '../ui/map/style_sources';

export const TEST_MAP_HOSTS: StyleInput['hosts'] = {
  osm: 'http://t/osm',
  cloudApi: 'http://api',
  usgsImagery: 'http://t/usgs',
  seamarks: 'http://t/sea',
  ienc: 'http://t/ienc',
  bathy: 'http://t/bathy',
  noaaCharts: 'http://t/noaa',
  openFreeMap: 'http://t/ofm',
};
