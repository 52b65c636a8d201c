// The device panel's own sentences.

export const PANEL_TEXTS = {
  changeThese: 'change this device’s settings',
  changeOrRemove: 'change this device’s settings or remove it',
  alertsUrgent: '⚠️ Alerts not verified',
  alertsPlain: 'Reporting not verified',
  setUpAlerts: 'Set up alerts for this sensor',
  bluetoothButton: '📵 Turn Bluetooth off',
  bluetoothOff: '✓ Bluetooth switched off — it stays off until a factory reset.',
  bluetoothNote: 'Set-up is done over Wi-Fi from here; Bluetooth only lets anyone nearby open the device.',
  noLocalAddress: 'No local address for this device.',
  versionUnknown: 'Version unknown — check below.',
  localIpHelp: 'Set this so the app can poll the device directly on your network (faster than cloud).',
  syncButton: "📟 Sync °C/°F to the device's own display",
  syncNote:
    "Pushes the unit above onto the sensor's e-ink screen. Battery sensor — wake it first (button press), then click.",
  calibrationHelp:
    'Correction offset for the Shelly Plus Uni voltmeter, written to the device — so the app and the cloud both read the corrected voltage. Offset = (true voltage) − (device reading). Set 0 to clear.',
  hubNeedsApp: 'Setting up a hub needs the desktop or mobile app',
  shellyNeedsApp: 'Adding a Shelly sensor needs the desktop or mobile app',
  setUpNeedsApp: "Set-up talks to devices on the boat's own network, which only the desktop and mobile apps can reach.",
  volumePending: 'Not saved yet — press Apply.',
  historyHelp:
    "Clears this valve's water-usage chart on every device, so it restarts on freshly measured data. Older entries recorded before v1.0.82 can mix two measurement scales; clearing is the clean fix. The event log is kept.",
  historyForbidden: 'Local history cleared, but only an admin, co-owner or the owner can clear the cloud copy.',
} as const;
