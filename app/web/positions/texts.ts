// The position sources' sentences: reading a source, its live feed, the hand-over to the hub and
// the runner's event-log lines.

export const POSITION_TEXTS = {
  noAddress: 'No router address configured.',
  cradlepointNoFix: 'Router reachable, but no GPS fix reported — check the antenna and that GPS is enabled in NCOS.',
  peplinkRefused: 'Peplink API refused the request — enable admin access for the LAN, or check the sign-in.',
  peplinkNoFix: 'Router reachable, but no GPS fix reported — check that GPS is on under System → GPS Forwarding.',
  nmeaNeedsDesktop: "NMEA feeds need the desktop app — a browser or phone app can't open raw network sockets.",
  nmeaNoFix: 'Connected, but no valid position sentence (RMC/GGA) arrived — is the source actually sending NMEA 0183?',
  starlinkByHub: 'A Starlink’s position is read by the vessel’s hub, not by this app.',
  liveNeedsDesktop: 'Live NMEA needs the desktop app.',
  watchFailed: 'watch failed',
  httpStatus: (status: number) => `HTTP ${status}`,
  liveActive: 'live feed active',
  liveFailed: 'live feed failed to start',
  fixRestored: 'fix restored',
  pollFailed: 'poll failed',
  sourceName: 'GPS source',
  offNetwork: (host: string) =>
    `not read from here — this device is not on the network of ${host}. It is read by a device aboard, or by the hub.`,
  hubAccepted: 'Hub accepted the sign-in.',
  hubUnreachable: 'The hub could not be reached.',
} as const;
