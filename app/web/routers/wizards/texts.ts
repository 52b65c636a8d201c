// The add-router wizard's sentences.

export const WIZARD_TEXTS = {
  title: 'Add Router / Connectivity',
  looking: 'Looking for a router on this network…',
  found: (label: string, host: string) => `✓ Found your ${label} at ${host}.`,
  gpsFirst:
    "🛰️ A router's GPS is set up through the router: it becomes a managed router (signal, data use, its settings) and its position feeds the vessel when the router reports that it has GPS.",
  saltwhistler: 'Installed on a GL.iNet router from that router’s settings.',
  liteNoStarlink: 'Needs a Saltwhistler Hub — a hub-lite router does not read a Starlink.',
  needsHub:
    'Needs a Saltwhistler Hub aboard — the hub signs in to this router and manages it. Add a hub first (or update it).',
  checkingHub: 'Checking for this vessel’s hub…',
  glinetNeedsLan:
    'Set up over your local network — add it from the desktop or mobile app while connected to the vessel’s network.',
  teltonika: 'Teltonika is on the way.',
  noLanExplain:
    "A GL.iNet is set up over your local network, which a browser can't reach — add one from the desktop or mobile app while connected to the vessel's network. A Cradlepoint, Peplink or Starlink is set up by the vessel's hub and can be added from here.",
  checkRouter: 'Check this router',
  checkHelp: 'Finds out whether it still needs its first-time setup.',
  couldNotReach: 'Couldn’t reach the router at that address.',
  notSetUp: '🔒 This router hasn’t been set up yet — it has no password at all.',
  willSetUp:
    'Adding it will set its password to this vessel’s Device Password, and put it on the vessel’s Wi-Fi if one is saved. Nothing to type.',
  helpHub:
    'The password for the router’s own admin page. The hub signs in with it and keeps it — it is never stored on this device.',
  helpInitialized: 'This router has already been set up, so it has a password of its own.',
  helpPlain: 'The password for the router’s own admin page.',
  helpStored: ' Stored securely for this vessel’s admins — never shared with other members.',
  hubCouldNotReach: 'The hub could not reach the router.',
  nothingToSignIn:
    'This router hasn’t been set up yet, so there’s nothing to sign in to. Add it and the app will set its password.',
  testFailed: 'Test failed.',
  enterAddress: 'Enter the router address.',
  enterPassword: 'Enter the router’s admin password — or press Check to see if it still needs setting up.',
  usePosition: "Use this router as the vessel's position source",
  noGpsFound:
    'The test found no GPS signal on this router, so it is not the position source unless you tick it — once its GPS antenna is connected, it can be.',
  useWifi: 'Put this router on the vessel’s Wi-Fi',
  wifiBroadcasts: (ssid: string) =>
    `Broadcasts ${ssid} so the boat’s devices join it without being re-provisioned. Guest networks are left alone.`,
  noSavedWifi: 'This vessel has no saved Wi-Fi yet, so there is nothing to apply.',
  apnAuto: 'Automatic — the modem picks the carrier profile',
  apnManual: 'Set a name — some carriers and private plans need one',
  reviewLead: 'Nothing has been applied yet. Adding the router does the following:',
  noWifiWarning:
    "⚠️ This vessel has no saved Wi-Fi, so this router will come up on its own factory network. Sensors already set up for this vessel expect the vessel's network and will not be able to join — they go silent with no alerts.",
  noWifiAdvice: 'Save it first under Settings → Vessel → Advanced Vessel Settings → Vessel Wi-Fi, then add the router.',
  noDevicePassword:
    'Couldn’t get this vessel’s Device Password — you need co-owner access and a connection the first time.',
  settingPassword: 'Setting the router’s password…',
  firstTimeFailed: 'Could not complete the router’s first-time setup.',
  puttingOnWifi: 'Putting the router on the vessel’s Wi-Fi…',
  wifiFailed: (message: string) => `Added, but the Wi-Fi couldn't be set: ${message}`,
  addFailed: 'The router could not be added.',
  completionTitle: 'Router Added!',
  devicePasswordNow:
    "🔒 Its password is now this vessel's Device Password (Settings → Vessel → Advanced Vessel Settings).",
  adjust: 'You can adjust it any time in Settings → Devices → Configuration.',
} as const;

/** The hub's blurb for the vendors it manages. */
export const HUB_BLURBS: Readonly<Record<string, string>> = {
  starlink: 'Read by this vessel’s hub — obstructions, outages, speed, reboots and its GPS.',
  peplink: 'Managed by this vessel’s hub — signal, data use and its GPS.',
  cradlepoint: 'Managed by this vessel’s hub — signal, data use, APN, reboots and its GPS.',
};
