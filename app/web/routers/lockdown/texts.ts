// The sentences of a router's lockdown and of the password rules its screens enforce.

export const MAC_TEXTS = {
  notMac: 'That is not a valid hardware address (it looks like 00:1a:2b:3c:4d:5e).',
  broadcast: 'That is a broadcast address, not a single device.',
  placeholder: 'That address is a placeholder, not a real device.',
  privateWifi:
    'This looks like a private (randomised) Wi-Fi address. Phones change these periodically, and when it changes this device will lose access. Turn off “Private Wi-Fi Address” for this network on the device, or let the app keep its own entry up to date.',
} as const;

export const DEVICE_ACL_LABELS = {
  off: 'Off',
  wired: 'Wired only',
  wireless: 'Wi-Fi only',
  both: 'Wired and Wi-Fi',
} as const;

export const NOT_ON_THIS_ROUTER = '(not on this router)';

export const ENTRY_LABELS = {
  self: 'This device',
  manual: 'Added by address',
  keepsInternet: 'Keeps internet',
} as const;

export const MODE_TEXTS = {
  notRouting: (mode: string) =>
    `This router is in ${mode} mode, so it is not routing traffic and cannot enforce any of this. Another router on the network is in control.`,
  unrecognised: (mode: string) =>
    `This router reports “${mode}” mode, which we don’t recognise — we cannot confirm these restrictions are being applied.`,
  unreported:
    'The router has not reported which mode it is in, so we cannot confirm these restrictions are being applied.',
} as const;

export const SECURITY_TEXTS = {
  readFailed: 'Could not read the router’s firewall.',
  desktopOnly:
    "🖥️ These settings can be viewed here but changed only from the desktop app. This router's firmware cannot remove a firewall rule over its own API — only add one — so the app applies them a different way, which needs the desktop build.",
  takesTenSeconds: 'Changes take about ten seconds to come into effect on the router.',
  applied: 'Security settings applied — the router confirmed them.',
  appliedDifferent: 'Applied, but the router reports a different rule set than expected — reload to inspect.',
  applyFailed: 'The security settings could not be applied.',
  drift:
    "🛑 The router's firewall does not match what this app last applied — it was changed some other way. What is shown below is what the router is actually enforcing; applying will overwrite it.",
  releasedLead: '🛑 ',
  releasedBold: 'The restrictions were switched off automatically.',
  releasedRest:
    ' The router could not reach your hub, so it released them to keep the vessel reporting — the network is unrestricted right now. Check the hub is running, then apply these settings again.',
  noHost: 'This router has no saved address.',
  noPassword: 'The router’s admin password is needed.',
} as const;

export const CONSEQUENCE_TEXTS = {
  noGeneralInternet:
    'Phones and laptops on this network will have no general internet — no browsing, streaming or email through it. They can still reach Saltwhistler.',
  otherProducts:
    'Other connected products (a TV, a games console, a different vendor’s app) will stop working through this router.',
  wired: 'A device plugged into a LAN port that is not on the approved list will not be able to use this network.',
  wireless:
    'A device joining over Wi-Fi that is not on the approved list will be refused, even with the correct Wi-Fi password.',
  appStillWorks:
    'This app still works from anywhere over your phone’s own mobile data — it does not need this network.',
  linktap:
    'Your water valve is controlled through LinkTap’s service. Its gateway must be in the keep-internet list above, or the valve — including automatic flood shutoff — stops responding.',
  shelly:
    'Your sensors currently report to the cloud directly. Until their webhooks point at this router’s relay, sensors NOT in the keep-internet list will stop reporting.',
} as const;

export const SUMMARY_TEXTS = {
  both: {
    title: 'Devices and traffic restricted',
    text: 'Only approved devices can use this network, and they can only reach Saltwhistler. This narrows what the connection carries — it is not an absolute block.',
  },
  devices: {
    title: 'Devices restricted',
    text: 'Only approved devices can use this network. Those devices still reach the internet normally.',
  },
  traffic: {
    title: 'Traffic restricted',
    text: 'Any device can join, but the connection only carries Saltwhistler traffic. This narrows what the connection carries — it is not an absolute block.',
  },
  off: {title: 'Lockdown off', text: 'This router works as a normal internet connection for anything on it.'},
} as const;

export const ADVICE_TEXTS = {
  wired: {
    tone: 'ok',
    text: 'Recommended. A LAN port has no password, so this closes the gap Wi-Fi already covers — and wired addresses never change, so nothing gets locked out later.',
  },
  wireless: {
    tone: 'warn',
    text: 'Wi-Fi already requires the password, so this adds little — and phones change their Wi-Fi address periodically, which can lock them out.',
  },
  both: {
    tone: 'info',
    text: 'The strictest setting. Covers the LAN ports and Wi-Fi, but phones change their Wi-Fi address periodically and can lock themselves out.',
  },
  off: {tone: 'info', text: 'Any device that can reach this network may use it.'},
} as const;

export const PASSWORD_TEXTS = {
  tooShort: 'Use at least 8 characters.',
  factory: 'That is a factory default password — it is the first thing anyone tries on a shared marina network.',
  same: 'That is the password it already has.',
  spaces: 'Leading or trailing spaces are too easy to mistype later.',
  factoryWarning:
    '🛑 This router is still using its factory admin password. On a marina or campground network that is the first thing anyone tries — change it below.',
  wifiTooShort: 'A Wi-Fi password must be at least 8 characters.',
  wifiTooLong: 'A Wi-Fi password must be 63 characters or fewer.',
} as const;
