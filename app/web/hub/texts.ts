// The hub screens' sentences.

export const SERVICE_TEXTS = {
  checking: 'Checking this computer…',
  needsDesktop: 'The background service needs the desktop app.',
  noHubHere: 'No hub is answering on this computer.',
  windowsFirst: 'The background service is Windows-first for now.',
  adminPrompt: 'Installing, starting or removing it raises one administrator prompt. Nothing else here does.',
  needsCoOwner: 'Signing or removing a hub needs the vessel’s owner or a co-owner.',
  notSigned:
    'The hub is running but not signed to a vessel yet. Signing it here replaces whatever hub this vessel had — one vessel, one hub.',
  noMembersYet: '⚠️ has not synced this vessel’s members yet, so it will refuse everyone until it does',
  signedUnread:
    'This hub is signed to the vessel — it said so itself. What this app could not do is read its details, so its name, id and reporting cadence are not shown and the buttons that need its id are unavailable.',
  ownSettings:
    'Its name and how often it reports belong to the vessel’s hub, not to this machine’s service — so they live on its device row, alongside every other device.',
  noIdToOpen: 'This hub is signed to the vessel, but this app could not read its details, so it has no id to open.',
  emptyLog: 'The hub is running but has not written anything to its log yet.',
  addressNote:
    'Leave this as this computer if the hub runs here. It only affects the direct route on the vessel’s own network — from anywhere else the app reaches the hub through the cloud regardless.',
} as const;

export const ADD_HUB_TEXTS = {
  scanning: 'Looking for hubs on this computer and on your network…',
  window:
    'A hub is only offered while it is unclaimed and within 15 minutes of its service starting. If yours has been running longer, restart its service and scan again.',
  noLan:
    'This build cannot reach devices on your network, so it cannot scan for a hub or set one up. Use the desktop or mobile app.',
  nothingFound:
    'No hub answered on this computer or on your network. Install the hub service on the machine that will run it, then scan again — or enter its address.',
  manualNote:
    'Scanning only covers this computer’s own networks. A hub on another subnet, or on a very large one, needs its address typed in.',
  nothingAt: (address: string) =>
    `Nothing answered as a hub at ${address}. Check the address, and that the hub service is running there.`,
  setupFailed: 'The hub could not be set up.',
  appears: 'It appears under Devices, where you can change its name, heartbeat and settings.',
} as const;

/** How a found hub is offered: its label and what it means. */
export const HUB_LABELS = {
  damaged: [
    'Needs repair',
    'This hub’s configuration file is damaged. It is still holding the details of the vessel it belongs to, so it will not let itself be signed over. Repair or remove that file on the hub, then try again.',
  ],
  registered: ['Already set up', 'This hub is already signed to a vessel.'],
  adoptable: ['Ready to add', 'Unclaimed and waiting to be signed to this vessel.'],
  closed: [
    'Setup window closed',
    'This hub is unclaimed, but its 15-minute setup window has passed. Restart the hub service on that machine to open a new one.',
  ],
} as const;

export const CARD_TEXTS = {
  notAnswering: 'The hub is not answering.',
  checking: 'Checking…',
  nameSaved: 'Name saved.',
  heartbeatSaved: 'Heartbeat interval saved.',
  credential:
    'The hub holds its own cloud credential and never hands it out — not to this screen, and not to any app. Re-issuing or revoking it lives on the Hub Service page.',
  yourKey:
    'This app uses a key of your own to manage the hub on the boat’s network. If you think it has been exposed, rotate it: the hub stops accepting the old key and this app switches to the new one.',
  rotateAsk: 'Your current key stops working on the hub. Other members’ keys are not affected.',
  rotatedPushed: 'New hub key issued. The old key stops working on the hub within a few minutes.',
  rotatedLater: 'New hub key issued. The hub picks it up when it next connects; the old one stops working then.',
  updateStarted: 'Update started — the hub is installing it and will restart.',
  tooOld:
    'This hub is running a version too old to update itself remotely — update it from the app on its own computer (Hub Service).',
  checksOften:
    ' The hub checks for a newer version every few hours; installing when none is reported just confirms it is current.',
  serviceIntro:
    'First-time setup of the hub program on a Windows or Mac aboard — install it, start it, sign it in to this vessel. Not needed to update a hub that is already running.',
  limited: 'Changing hub or router settings is limited to the owner and co-owners.',
  heartbeatOffHub: ' Available once the hub is answering — this setting lives on the hub itself.',
} as const;

// The sentences of the routers the hub drives.
export const HUB_ROUTER_TEXTS = {
  signingIn: 'Asking the hub to sign in to the router…',
  issuingKey: 'Issuing this router a key…',
  handing: 'Handing the router to the hub…',
  managed: 'The hub is managing this router and reporting for it — nothing runs on the router itself.',
  noReporting: (error: string) =>
    `Added — the hub is managing it, but cloud reporting could not be set up: ${error || 'unknown error'}. You can retry from its settings.`,
  apnFailed: (message: string) =>
    `Added, but the APN could not be set: ${message || 'unknown error'}. You can retry from its settings.`,
  addFailed: 'The hub could not add the router.',
  notListed: 'The hub does not list this router — it may have been removed on the hub. Remove and re-add it.',
  notAnswering: 'The hub is not answering.',
  readError: (error: string) => `The hub could not read the router: ${error}`,
  readNow: 'Read from the router just now.',
  readFailed: 'The hub could not read the router.',
  enterAddress: 'Enter the router address.',
  addressSaved: 'Address saved — the hub signed in at the new address.',
  addressFailed: 'The hub could not reach the router at that address.',
  enterPassword: 'Enter the router’s admin password.',
  signInSaved: 'Sign-in verified by the hub and saved there.',
  signInRefused: 'That sign-in was refused by the router.',
  gpsOn: 'GPS is on — the hub switched it on in the router and now reports its position.',
  gpsOff: 'GPS is off — the router’s GPS device was removed.',
  gpsFailed: 'The hub could not change the router’s GPS setting.',
  apnCannotShow: (mode: string) =>
    `The router's APN is set to “${mode}”, which this panel cannot show. Change it on the router itself.`,
  apnRead: 'APN read from the router.',
  apnReadFailed: 'The hub could not read the APN.',
  enterApn: 'Enter the APN name.',
  apnManual: (apn: string) => `Applied — the router reports APN “${apn}”. The modem is reconnecting.`,
  apnAuto: 'Applied — the modem picks the carrier profile itself and is reconnecting.',
  apnFailedSet: 'The hub could not set the APN.',
  rebootAsk: (dish: boolean) =>
    `Reboot now? The vessel goes offline for ${dish ? 'a few minutes while the dish finds satellites again' : 'a minute or two'}.`,
  rebooted: 'Reboot requested — the router will be back in a minute or two.',
  rebootFailed: 'The hub could not reboot the router.',
  noKeyYet: 'Status stays on the hub — this router has no cloud key yet.',
  noKeyIssued: 'The server did not issue a key.',
  keyIssued: 'Key issued and handed to the hub — the router’s status now reaches the cloud.',
  keyFailed: 'Could not set up cloud reporting.',
} as const;
