// The app shell's own sentences, word for word.

export const SIGNED_OUT_INTRO =
  'Sign in to access your vessels. Your data is tied to your account and synced to the cloud, so it’s available on any device — and never shared with anyone else on this one.';
export const LOADING_BOATS = 'Loading your boats…';
export const SIGNED_IN_START = "You're signed in. How do you want to start?";
export const DISMISS = 'Dismiss';
export const BOATS_FAILED = 'We couldn’t load your boats from the cloud.';
export const RETRY = 'Retry';
export const OR = 'OR';
export const LOAD_DEMO_BOAT = 'Load the demo boat';
export const ADD_MY_OWN_BOAT = 'Add my own boat';
export const ADD_MY_OWN_BOAT_NOTE =
  "Name your boat and start with the anchor alarm, using this device's location. No sensors needed.";
export const ADD_FIRST_VESSEL = 'Add your first vessel';
export const NAME = 'Name';
export const NAME_PLACEHOLDER = 'e.g. Sea Breeze';
export const CREATE_VESSEL = 'Create vessel';
export const BACK = '← Back';

// ---- the frame ----

export const SHORT_TITLE = 'Saltwhistler';
export const LONG_TITLE = 'SALTWHISTLER';
export const HELP = '?';
export const MENU_LABEL = 'Vessel and account menu';
export const NO_VESSEL = 'No vessel';
export const SELECT_VESSEL = 'Select vessel';
export const MANAGE_VESSEL = '⚙️ Manage Vessel';
export const ADD_A_VESSEL = '🚤 Add a vessel';
export const AWAY_MODE = '👋 Away Mode';
export const ANCHOR_WATCH_MODE = '⚓ Anchor Watch Mode';
export const UNDERWAY_MODE = '🧭 Underway Mode';
export const QUIET_MODE = '🔕 Quiet Mode';
export const ACCOUNT_PROFILE = '👤 Account Profile';
export const conversationsBadge = (count: number) =>
  `${count}${count === 1 ? ' conversation' : ' conversations'} with something new`;

// ---- the critical update ----

export const UPDATE_REQUIRED = 'Update required';
export const UPDATE_REQUIRED_NOTE =
  "This version of Saltwhistler has an issue serious enough that continuing on it isn't safe. Please update before carrying on.";
export const runningVersion = (version: string, minimum: string) =>
  `You are running v${version} — v${minimum} or newer is required.`;
export const GET_LATEST = '⬇️ Get the latest version';

// ---- first-run invitations ----

export const INVITED_YOU = 'You have been invited aboard';
export const DECLINE = 'Decline';

// The invitation rows' answers, which the vessel layer's transfer row shares.
export {ACCEPT, NO, YES} from '../vessel/texts';
