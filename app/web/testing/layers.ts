// The front end's layer map: which folder may import which. A lower layer never imports a higher
// one; areas of layer 4 import each other only along the edges listed here, one way. The
// conventions test checks every import against it.

export const AREAS = [
  'alarms',
  'hub',
  'routers',
  'positions',
  'devices',
  'settings',
  'planner',
  'community',
  'account',
] as const;

/** The imports allowed between areas, one way each: a new edge needs a reason here. */
export const AREA_EDGES: Record<string, string[]> = {
  // The watches read the vessel's position from the hub's live feed and ask for its watch lease.
  // Besides, the offer to use this device's location registers it as the vessel's position
  // reporter.
  alarms: ['hub', 'positions'],
  // A position source may be a router's GPS, read through its driver, and reaches the hub the way
  // the routers do.
  positions: ['routers'],
  // The hub signs in to and reports for the vessel's Peplink, Cradlepoint and Starlink routers, and
  // provides the router modules their door to it.
  hub: ['routers'],
  // The valves are commanded and read through the hub, and raise their alarms through the alarm
  // engine and the watch alarms.
  devices: ['alarms', 'hub'],
  // The vessel's settings read the devices' event logs and this install's id for the diagnostics,
  // ask the hub whether this computer's hub is signed, and the Devices tab opens each device's
  // own set-up, panels and removal (routers, position sources, valves, Shelly and LoRa sensors).
  settings: ['alarms', 'hub', 'devices', 'routers', 'positions'],
  // The account screen edits the member's own destinations on each vessel, and support tickets
  // carry the diagnostics bundle, the devices' event logs and the quiet mode.
  account: ['settings', 'alarms'],
};

/**
 * The seams (`base/seam.ts`): a module's calls into code above it, which the import map cannot
 * see, and the folder whose modules wire it in (null: not wired yet, and why). A seam not listed
 * here, or listed and not wired where it says, fails the conventions test; start-up's test checks
 * that the wiring leaves no member unprovided.
 */
export const SEAMS: {name: string; module: string; provide: string; wiredBy: string | null; why: string}[] = [
  {
    name: 'the cloud session',
    module: 'cloud/session.ts',
    provide: 'provideCloudSession',
    wiredBy: 'shell',
    why: 'the cloud calls carry the signed-in user’s token; start-up provides nobody, the sign-in session (account) itself',
  },
  {
    name: 'the vessel services',
    module: 'vessel/vessel_services.ts',
    provide: 'provideVesselServices',
    wiredBy: 'shell',
    why: 'the vessel model keeps its secrets, refreshes its hub and follows its crew chat through devices, hub and community',
  },
  {
    name: 'the map sources',
    module: 'ui/map/map_sources.ts',
    provide: 'provideMapSources',
    wiredBy: 'shell',
    why: 'the chart map takes its chart metadata and street styles from the cloud',
  },
  {
    name: 'the hub door of the router modules',
    module: 'routers/hub_door.ts',
    provide: 'provideHubDoor',
    wiredBy: 'hub',
    why: 'routers and positions reach the hub through the hub client (hub → routers is the import edge)',
  },
  {
    name: 'the vessel of the router modules',
    module: 'routers/vessel_access.ts',
    provide: 'provideRouterVessel',
    wiredBy: 'routers',
    why: 'the vessel model by default; tests put one in memory in its place',
  },
  {
    name: 'the vessel secrets of the router modules',
    module: 'routers/vessel_access.ts',
    provide: 'provideVesselSecrets',
    wiredBy: 'shell',
    why: 'the router set-up sends the Device Password and saved Wi-Fi the secrets client (devices) holds',
  },
  {
    name: 'the sensor hub',
    module: 'devices/shelly/sensor_hub.ts',
    provide: 'provideSensorHub',
    wiredBy: 'shell',
    why: 'the sensor wiring reaches the vessel’s hub through the hub client (hub → devices is not an edge)',
  },
  {
    name: 'the sensor wiring of the router panel',
    module: 'routers/panel/sensor_routing.ts',
    provide: 'provideSensorWiring',
    wiredBy: null,
    why: 'pointing sensors at a router’s relay is not built yet: the panel’s button says the wiring is missing',
  },
];

export const LAYER_OF: Record<string, number> = {
  base: 0,
  platform: 0,
  ui: 1,
  cloud: 2,
  auth: 2,
  vessel: 3,
  ...Object.fromEntries(AREAS.map((area) => [area, 4])),
  shell: 5,
};

const FOUNDATION = ['base', 'platform', 'ui', 'cloud', 'auth', 'vessel'];
const APP_FOLDERS = Object.keys(LAYER_OF);

/** The folders each folder's modules may import, besides their own. */
export const MAY_IMPORT: Record<string, readonly string[]> = {
  base: [],
  platform: ['base'],
  ui: ['base'],
  cloud: ['base', 'platform'],
  auth: ['base', 'platform'],
  vessel: ['base', 'platform', 'ui', 'cloud', 'auth'],
  ...Object.fromEntries(AREAS.map((area) => [area, [...FOUNDATION, ...(AREA_EDGES[area] ?? [])]])),
  // The roof: start-up, the frame and the background services; nothing imports it.
  shell: APP_FOLDERS.filter((folder) => folder !== 'shell'),
  // Fakes, the harness and test pages, for tests only; benchmarks, for `make bench` only: they may
  // reach everything, and nothing of the app imports them.
  testing: APP_FOLDERS,
  bench: APP_FOLDERS,
};

/** Folders that hold no modules of the app: the page's static files. */
export const NOT_CODE = ['public', 'node_modules', 'dist', 'dist-test-pages'];
