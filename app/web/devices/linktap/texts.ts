// The LinkTap set-up's sentences: the Add LinkTap Valve dialog, the gateway address field and the
// readings source panel.

export const PREREQUISITE = {
  title: 'First, set up LinkTap',
  intro:
    "Your valves have to be paired in LinkTap's own app first — that part can't happen here. After that, Saltwhistler talks to the gateway directly, on your own network.",
  inApp: 'In the LinkTap app:',
  steps: [
    'Create a LinkTap account, or sign in to an existing one.',
    'Add your gateway.',
    'Add your valves to that gateway.',
  ],
  comeBack:
    "Then come back here — we'll find the gateway on this network ourselves. You won't need to give us your LinkTap password.",
  warningBold: "Once your valves are added, leave the LinkTap app's settings at their defaults.",
  warning:
    'Watering schedules, flow alerts, and volume limits set over there can conflict with Saltwhistler — set those here instead.',
  why: "LinkTap doesn't let other apps pair devices, so this part has to happen in their app.",
  getApp: 'Get the LinkTap app',
  getIphone: 'Get it for iPhone',
  getAndroid: 'Get it for Android',
  continue: 'Already done — continue',
};

export const DISCOVERING = 'Looking for your LinkTap gateway on this network…';
export const DISCOVERING_NOTE =
  "This only reads — it asks each address on your network whether it's a LinkTap gateway.";
export const FOUND_NO_VALVES =
  'Found your gateway, but it has no valves paired to it yet. Add the valve in the LinkTap app, then try again.';
export const NO_GATEWAY =
  'No LinkTap gateway answered on this network. Make sure this device is on the same network as the gateway — or enter its address below.';
export const ENTER_ADDRESS = 'Enter the address';
export const SEARCH_AGAIN = 'Search again';

export const MANUAL_INTRO =
  "Enter your gateway's address on the network. You'll find it in your router's device list, or in the LinkTap app under the gateway's settings.";
export const MANUAL_NO_LAN =
  "Adding a valve needs a device on the boat's network — this one has no route to your gateway. Use the desktop or mobile app while aboard, or install a hub on the vessel.";
export const asking = (address: string) => `Asking ${address} for its valves…`;
export const ANSWERED_NO_VALVES =
  'That gateway answered, but has no valves paired to it yet. Add the valve in the LinkTap app, then try again.';
export const nothingAt = (address: string) =>
  `Nothing at ${address} answered as a LinkTap gateway. Check the address and that this device is on the same network.`;

export const SELECT_TITLE = 'Select a Valve';
export const SELECT_INTRO = 'Select the valve you want to add to this vessel.';
export const NAME_LABEL = 'Name this valve';
export const NAME_HELP =
  'How it appears in the app. Leave blank to keep the LinkTap name. You can rename it later in Configuration.';
export const DONE_TITLE = 'Valve Added!';
const ADDED =
  "Your LinkTap valve has been added: the gateway's address and the valve's ID came straight off the gateway.";
/** What the added valve can do now: through the vessel's hub, or nothing but a close until it has one. */
export const doneText = (hasHub: boolean) =>
  hasHub
    ? `${ADDED} The vessel's hub reads it and opens it; fine-tune it any time in Settings → Devices → Configuration.`
    : `${ADDED} It is read and opened through the boat's hub, and this vessel has none yet: add one (+ Add a device → Hub) to see the valve and run it. Until then this computer can only close it at the gateway.`;

export const hubGatewayGiven = (host: string) =>
  `The hub was given the gateway's address (${host}); it asks the gateway for its valves within seconds.`;
export const hubGatewayFailed = (host: string, why: string) =>
  `The hub could not be given the gateway's address (${host}): ${why}`;

export const FIELD_LABEL = 'Local Gateway IP';
export const NO_GATEWAY_FOUND = 'No LinkTap gateway found on this network — enter its IP manually.';
export const gatewayFound = (address: string) => `Gateway found at ${address}.`;
export const gatewaysFound = (n: number) => `${n} gateways found — pick one.`;
export const scanError = (message: string) => `Scan error: ${message}`;
export const FIELD_HELP =
  "Enables the on-LAN fast path. Without it this valve runs cloud-only, and live data refreshes just on valve events — so it can look stale even on the boat's own network.";

export const SOURCE_TITLE = 'Where readings come from';
export const SOURCE_INTRO =
  "Saltwhistler talks to your gateway directly on the boat's network. No LinkTap account or password is needed.";
export const SOURCE_SHARED =
  'These settings are shared by every LinkTap valve on this vessel — changing them here changes them for all of them.';
export const SOURCE_LOCAL =
  "Read the gateway directly when on the boat's network (fastest, and the only live flow data)";
export const SOURCE_LOCAL_NEEDS_IP = 'Set a Local Gateway IP below first';
export const SOURCE_CLOUD = "Use Saltwhistler's cloud readings when away from the boat's network";
export const SOURCE_NOTE =
  "Away from the boat's network, controlling the valve needs a hub aboard. Without one you can still see its state, but not open or close it.";
