// The add-position-source wizard's sentences.

export const GPS_WIZARD_TEXTS = {
  title: 'Add GPS / Location Source',
  sourceLead:
    "Where should this vessel's position come from? A router's GPS is set up through the router itself — it becomes a managed router — and a NMEA feed is read by your hub. The position shows on the Dashboard, for other members, and drives the anchor alarm and Away Mode's vessel moved alarm.",
  managedRouter: 'Set up as a managed router — signal, data use, and its GPS feed the vessel.',
  lanNeedsApp: 'Reading a router on your local network needs the desktop or mobile app.',
  nmeaNeedsDesktop: 'NMEA network feeds need the desktop app (raw sockets).',
  find: 'Find NMEA on the network',
  searching: (secs: number) => `The hub is listening for NMEA on the network — about ${secs} seconds.`,
  noneFound: 'The hub heard no NMEA on the usual ports. You can enter the address by hand below.',
  searchFailed: 'The hub could not search the network.',
  noFixYet: 'no fix yet',
  udpNote: 'For UDP broadcasts the address is ignored — the app listens on the port below.',
  tcp: 'TCP (connect to the source)',
  udp: 'UDP (listen for broadcasts)',
  credentialsNote: 'Stored only on this device — never synced or sent to our servers.',
  glinetNote:
    "Works with GL.iNet cellular routers on 3.x and 4.x firmware (Spitz X750 / X3000 and similar). On 4.x the modem's GPS must be switched on once — if the test says it's off, use the Enable GPS button that appears.",
  enterAddress: 'Enter the address of the source.',
  handing: 'Handing to hub…',
  hubUnreachable: 'the hub could not be reached',
  cannotAdd: (why: string) =>
    `Couldn't hand this to the vessel's hub${why ? ` (${why})` : ''}. From here the hub must read it; add it from the desktop app instead.`,
  completionTitle: 'GPS Source Added!',
  completionHub:
    'Your hub has the router sign-in and will read the position from now on — even when no phone is aboard — and share it to the cloud for the rest of your crew. Adjust it any time in Settings → Devices → Configuration.',
  completionApp:
    "The app will keep this vessel's position updated from it while the app is open, and share it to the cloud for the rest of your crew. Adjust it any time in Settings → Devices → Configuration.",
  handOverFailed: (why: string) =>
    `Couldn't hand this to the vessel's hub (${why}) — this device will poll it instead. Once a hub is set up, remove and re-add the source to move it there.`,
  hubAccepted: 'Hub accepted the sign-in.',
  test: '🧪 Test',
  fixAcquired: (position: string, acc?: number) =>
    `✓ Fix acquired: ${position}${acc !== undefined ? ` (±${Math.round(acc)} m)` : ''}`,
  testFailed: 'Test failed.',
  enableGps: '🛰️ Enable GPS on the router',
  enableFailed: 'Enabling GPS failed.',
  openLocationSettings: '🔓 Open Location Settings',
  modeLabel: 'Update mode',
  modePoll: 'On a schedule (battery-friendly)',
  modeListen: 'Live — continuous feed',
  modePollNote: 'Reads the source at the interval below and sends each fix to the cloud.',
  modeListenNote:
    'Keeps a connection open and follows every sentence while the app runs; the cloud hears of a fix when the vessel moves, and at the interval below while it lies still.',
  intervalPoll: 'Update every',
  intervalListen: 'Cloud update while stationary',
} as const;

export const GPS_DISCOVER_SECS = 12;

export const GPS_INTERVALS: readonly {secs: number; label: string}[] = [
  {secs: 30, label: '30 seconds'},
  {secs: 60, label: '1 minute'},
  {secs: 120, label: '2 minutes'},
  {secs: 300, label: '5 minutes'},
  {secs: 900, label: '15 minutes'},
];
