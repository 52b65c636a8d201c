// The sentences of router OS flashing, agent enrolment over SSH and the router's USB GPS.

export const FLASH_TEXTS = {
  noPermission: 'Changing hub or router settings is limited to the owner and co-owners.',
  needsDesktopOnLan: 'Installing Saltwhistler OS needs the desktop app, on the vessel’s network.',
  needsDesktop: 'Installing Saltwhistler OS needs the desktop app.',
  noAddress: 'This router has no saved address.',
  noPasswordUpdate: 'The router’s admin password is needed — update it above first.',
  noPassword: 'The router’s admin password is needed.',
  noBoard: 'The router answered, but did not say what board it is.',
  unreachable: 'The router could not be reached over SSH.',
  alreadySwOs: 'This router already runs Saltwhistler OS.',
  noBuild: (board: string) => `There is no Saltwhistler OS build for this router (${board}) yet.`,
  noCloudKey: 'The router has no cloud key to carry across — nothing was flashed.',
  unconfirmed: 'The router did not confirm the result — check it before trying again.',
  didNotRun: 'The flash did not run.',
  available: (version: string) => `Saltwhistler OS ${version} is available for this router.`,
  install: (version: string) => `Install Saltwhistler OS ${version}…`,
  warning:
    '🛑 This replaces the router’s firmware. It reboots, and the whole vessel network is down for several minutes — it must not lose power during it. The maker’s own web page goes away; this app manages the router from then on. Do this aboard, not from away.',
  checking: 'Checking…',
  workingDryRun: 'Downloading and checking everything on the router — nothing will be flashed…',
  workingFlash: 'Downloading, checking and handing over — keep the router powered…',
  installing: (version: string) =>
    `Installing Saltwhistler OS ${version}. The router reboots and the vessel network is down for several minutes — keep it powered. This page switches over when it answers.`,
  dryRunPassed: (lines: string) => `Every check passed — nothing was flashed. The router would carry across: ${lines}`,
  notYet:
    'The router has not answered as Saltwhistler OS yet. Leave it powered; when it answers on its usual address, reopen the app and this router moves over by itself.',
  nowRuns: (firmware: string) => `This router now runs ${firmware}.`,
  couldNotConnect: 'Could not connect this router to the cloud.',
} as const;

export const ENROL_TEXTS = {
  keyIssuedManual: 'Key issued. Putting it on the router needs the desktop app — the manual steps are below.',
  putting: 'Putting the new key on the router…',
  needsDesktop: 'Putting the key on the router needs the desktop app.',
  noPassword: "The router's admin password is needed.",
  connected: 'Connected — the router now reports on its own.',
  notPut: 'The key could not be put on the router.',
  revoked: 'Revoked — this router can no longer report on its own.',
  revokeFailed: 'Revoke failed.',
  manualOnce: '⚠️ Manual setup — shown once. Copy it now; re-issuing later replaces this key.',
} as const;

export const USB_GPS_TEXTS = {
  needsDesktop: 'Installing USB GPS drivers needs the desktop app.',
  failed: 'The USB GPS setup failed.',
  done: 'Done.',
  listNeeds: 'Listing serial devices needs the desktop app and the router password.',
  listFailed: 'Could not list the router’s serial devices.',
  chooseNeedsDesktop: 'Choosing the GPS device needs the desktop app.',
  chooseFailed: 'The GPS setting could not be applied.',
  passwordNeeded: 'The router password is needed.',
  passwordLead: 'The router’s admin password:',
  installing: 'Installing the USB serial drivers on the router…',
  reinstalling: 'Reinstalling the USB serial drivers on the router…',
  found: (n: number) => `Found ${n} serial ${n === 1 ? 'device' : 'devices'}.`,
  noneFound: 'No serial devices found — plug the receiver in, or install the drivers if it stays invisible.',
  choiceFailed: 'Could not apply the receiver choice.',
  receiverApplied: 'Receiver applied.',
} as const;
