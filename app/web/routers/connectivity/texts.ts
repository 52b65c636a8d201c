// The Connectivity page's and cards' sentences.

export const CARD_TEXTS = {
  hubChip: 'HUB',
  liteChip: 'HUB-LITE',
  reporting: '☁️ reporting',
  checkNow: '🔄 Check now',
  checking: 'Checking…',
  hubCouldNotRead: (error: string) => `The hub could not read the router: ${error}`,
  hubNotReadYet: 'The hub has not read the router yet.',
  hubUnreachable: 'The hub could not be reached.',
  routerUnreachable: 'The router could not be reached.',
  noStatusLan:
    'No status yet — use Check now while you are on the vessel’s network, or turn on cloud reporting so it reports by itself.',
  noStatusWeb:
    'No status yet. Turn on cloud reporting in this router’s settings (desktop app) so it reports even when nobody is aboard.',
  waitingFirst: 'Waiting for the first reading…',
  staleNote: ' — it has not reported recently; it may be offline or powered down.',
  hubTitle: 'Hub',
  versionUnknown: 'version unknown',
  waitingReport: 'Waiting for its first report…',
  notReporting: 'Not reporting to the cloud yet',
  hubNote:
    "The hub carries the vessel's sensors and managed routers; it has no cellular link of its own — the routers below show the signal.",
  noHeartbeat: 'No heartbeat in the cloud yet',
  heartbeat: (ago: string) => `Heartbeat reached the cloud ${ago}`,
  updateAvailable: (version: string) => ` · update ${version} available`,
  noRouterIcon: '📶',
  noRouter: 'No router added yet',
  noRouterText:
    "Add the router or cellular gateway that keeps this vessel online and you'll see its signal, carrier, uplink and data use here — and it can report to the cloud on its own, so the vessel keeps reporting when nobody is aboard.",
  noRouterPath: 'Settings → Devices → + Add a device → Router / Connectivity',
  outageFailed: 'Could not read the outage history.',
  outageChecking: 'Checking…',
  outageNone: 'No uptime to report for this range.',
  showOutages: (n: number) => `Show outages (${n})`,
  hideOutages: 'Hide outages',
  uplinkDown: 'Uplink down',
  unreadable: 'Can not connect to device',
  soFar: ' so far',
  truncated: 'Only the most recent changes are shown for this range.',
} as const;

export const SEVERITY_ICONS = {error: '⛔', warn: '⚠️', info: 'ℹ️', ok: '✅'} as const;
