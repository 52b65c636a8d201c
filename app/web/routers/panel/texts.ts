// The router panel's sentences.

export const PANEL_TEXTS = {
  unsupported: "This router brand isn't supported yet.",
  noPermission: 'Changing hub or router settings is limited to the owner and co-owners.',
  noDriver: 'No driver for this vendor yet.',
  passwordNeeded: 'The router password is needed.',
  unreachable: 'The router could not be reached.',
  promptLead: '🔑 The router refused the saved password — it may have been changed. Enter the current admin password:',
  verifyAndSave: 'Verify & save',
  updatePassword: '🔑 Update router password',
  verifiedSaved: 'Password verified and saved.',
  saved: 'Password saved.',
  refused: 'That password was refused by the router.',
  refresh: '🔄 Refresh status',
  statusUpdated: 'Status updated.',
} as const;

export const HOST_KEY_TEXTS = {
  forget: 'Forget the recorded key…',
  confirm: (refusal: {presented: string; recorded: string; address: string; port: number}) =>
    `The router now shows the key ${refusal.presented}, not ${refusal.recorded}, which this computer recorded for it. Forget the recorded key only if you know why it changed (the router was reset or re-flashed, or another router took its address) — otherwise another device may be posing as it. Compare the key with the one the router itself shows: this computer then trusts ${refusal.presented} for ${refusal.address} port ${refusal.port}, and refuses any other key there.`,
  yes: 'Trust the key shown',
  trustFailed: 'The key shown could not be trusted.',
} as const;

export const CELLULAR_TEXTS = {
  apnLoaded: 'APN loaded from the router.',
  presetNote:
    "“Community recipe” presets are values reported to work by other users — not carrier-supported configurations. Your SIM's carrier must be compatible with this modem.",
  applyWarning:
    "⚠️ Applying a new APN reconnects the modem — the router's internet drops for up to a minute, including this app's cloud updates through it. Wrong values leave it offline until corrected here.",
  applied: (apn: string) => `Applied — the router reports APN “${apn}”.`,
  different: (read: string, wanted: string) =>
    `The router reports APN “${read}”, not “${wanted}” — it may still be reconnecting; reload in a moment.`,
  noReadBack: 'Applied — the modem is reconnecting; reload the APN in a moment to verify.',
  autoDetect: 'Modem set to detect its carrier settings automatically — it will reconnect.',
  since: (mb: number) => `Data since the modem last reset: ${mb} MB`,
  planHelp:
    "Set your SIM's monthly allowance and you'll be told at 80% and 100% — before the overage, not after. Leave blank for no plan tracking.",
  noUsage: 'No usage recorded yet this billing cycle.',
  allCellular: (size: string) => `All ${size} went over cellular this cycle — nothing avoided the data plan.`,
  noneCellular: (size: string) => `All ${size} avoided the data plan this cycle.`,
  some: (avoided: string, total: string, p: number) =>
    `${avoided} of ${total} (${p}%) avoided the data plan this cycle.`,
} as const;

export const NETWORK_TEXTS = {
  blurb: 'Router address, DHCP pool and guest network.',
  loaded: 'Network settings loaded from the router.',
  moveLead: "🛑 Changing the router's LAN address ",
  moveBold: 'disconnects every device on its network',
  moveRest: " until they rejoin at the new range — including this app's connection to it.",
  strandedLead: 'These saved devices will need their addresses updated afterwards:',
  moveButton: (ip: string) => `Yes, move to ${ip}`,
  moved: (ip: string) =>
    `LAN change sent. The router is moving to ${ip} — your device will get a new address from it shortly (rejoin its network if needed), then reload to verify.`,
  fixedLoaded: 'Loaded from the router.',
  fixedAdded: 'Fixed address added.',
  fixedRemoved: 'Fixed address removed.',
  forwardAdded: 'Port forward added.',
  forwardRemoved: 'Port forward removed.',
  badMac: 'That is not a valid hardware address (it looks like 00:1a:2b:3c:4d:5e).',
  needIp: 'Enter the device’s IP address on this network.',
  needPort: 'Enter a port number (or a range like 8000-8010).',
  portRange: 'Port numbers run from 1 to 65535.',
} as const;

export const CLIENT_TEXTS = {
  blocked: 'Blocked from the internet.',
  unblocked: 'Unblocked.',
  ownDevice: (name: string) =>
    `${name} is one of your own devices. Blocking it stops it reaching the internet, so its alerts will not get through until you unblock it.`,
  unknownDevice:
    'If this turns out to be your own phone or laptop, it will lose internet on this network until you unblock it here.',
  connected: (n: number) => `${n} connected`,
} as const;

export const WIFI_TEXTS = {
  shortKey: 'Wi-Fi passwords must be at least 8 characters.',
  updated: 'Wi-Fi updated.',
  sentMain: 'Sent. The Wi-Fi restarted, so this app may have lost its connection — rejoin the network and reload.',
  sentOther: 'Sent, but the router did not answer the read-back; reload in a moment to confirm.',
  badPower: 'Enter the transmit power as a whole number of dBm, such as 20.',
} as const;

export const UPLINK_TEXTS = {
  policyUpdated: 'Updated.',
  policyNotKept: 'The router did not keep that change — it still reports the setting shown here.',
  policyLegend: 'Wi-Fi as the internet source',
  auto: 'Join saved networks automatically when one is in range',
  band: 'Band',
} as const;

export const UPKEEP_TEXTS = {
  mismatch: "The two entries don't match.",
  writeDown:
    '⚠️ Write this password down somewhere first. If the app loses it, the only way back into the router is its physical reset button — which erases everything on it.',
  changedNotSaved:
    'The router accepted the new password, but the app could not save it. Write it down now — you will be asked for it the next time this panel opens.',
  changed: 'Password changed on the router and saved.',
  installWarning:
    '🛑 The router downloads and installs the update, then reboots itself. The whole vessel network is down for several minutes, and it must not lose power during it.',
  resetsWarning: 'This update resets the router to factory settings.',
  updateStarted: 'Update started. The router downloads, installs and reboots on its own — leave it powered.',
  pingHelp: 'Runs from the router, so it tells you whether the vessel is offline or just this device is.',
  notKeep:
    'This update CANNOT keep the router’s settings. Everything on it resets — network name, password, addresses, and the cloud-reporting agent — and all of it has to be set up again afterwards, on site.',
} as const;

export const ACTION_TEXTS = {
  remoteSummary: 'Report now · restart modem · reboot · lockdown',
  remoteHelp:
    "Sent to the router wherever you are: aboard it runs at once, away it runs at the router's next check-in.",
  remoteConfirm: (consequence: string) => `${consequence} It runs as soon as the router can be reached.`,
  yesSend: 'Yes, send',
  cancel: 'Cancel',
  rebootWarning: '⚠️ Rebooting the router takes the whole vessel network down for a minute or two.',
  modemWarning: '⚠️ Restarting the modem drops cellular for ~30 seconds (Wi-Fi and LAN stay up).',
  rebooting: 'Rebooting — the router will be back in a minute or two.',
  modemRestarting: 'Modem restarting — cellular drops for ~30 seconds.',
} as const;

export const CLOUD_TEXTS = {
  title: '☁️ Cloud reporting',
  connected: 'connected',
  connect: 'Connect to cloud',
  reissue: 'Re-issue key',
  revoke: 'Revoke',
  revokeConfirm:
    '⚠️ Revoking stops this router reporting on its own — the vessel only updates while someone has the app open aboard.',
  yesRevoke: 'Yes, revoke',
  blurb:
    'Lets this router send position and signal to the cloud on its own — so the vessel keeps reporting when nobody has the app open aboard.',
  desktop: 'The app sets this up on the router for you.',
  notDesktop: 'Setting it up on the router needs the desktop app.',
  manual: 'Set it up manually instead',
  saveAs: 'Save that as /etc/ovik-hub-lite.conf on the router, then:',
} as const;

export const SENSOR_ROUTING_TEXTS = {
  title: '📡 Route sensors through this router',
  toRouter: 'Route through the router',
  toCloud: 'Send sensors back to the cloud',
  confirmRouter:
    'This reconfigures every sensor on this network to report to the router instead of the cloud. Do it while aboard, on the vessel’s network — a sensor that is asleep or off-network keeps its current setting and can be routed later.',
  confirmCloud:
    'This restores every sensor to reporting to the cloud directly. Do it before removing the router, or the sensors would have nowhere to hand off to.',
  noSensors: 'No reachable sensors on this network yet — open the app aboard, let them poll once, then try again.',
  noneReachable: 'No reachable sensors to route — add or wake them on this network first.',
  all: (n: number) => `${n} ${n === 1 ? 'sensor' : 'sensors'} routed through the router.`,
  some: (ok: number, failed: number, names: string) =>
    `${ok} routed; ${failed} could not be reached (${names}). Wake them and try again.`,
  failed: 'Sensor routing failed.',
} as const;
