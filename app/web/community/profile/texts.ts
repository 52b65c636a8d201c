// The You segment's and the pairing dialog's sentences.

export const SCANNED_TITLE = 'You scanned a Saltwhistler code';
export const SIGN_IN_AND_WE_PICK_UP =
  'Sign in and we’ll pick this back up — the code is held until then. Nothing is sent until you press a button here.';
export const NOT_NOW = 'Not now';
export const ADD_YOUR_VESSEL_FIRST =
  'Add your vessel first — a pairing request comes from a boat, so there has to be one to send it from.';
export const CLOSE = 'Close';
export const DONE = 'Done';
export const CHECKING_CODE = 'Checking that code…';
export const NO_CONNECTION = 'No connection. Check your network and try again.';
export const LINK_NOT_VALID = 'That pairing link isn’t valid.';
export const LINK_EXPIRED = 'That pairing link has expired — ask them to show their code again.';
export const YOUR_OWN_CODE = 'That’s your own code — it’s for someone else to scan.';
export const belongsTo = (kind: 'person' | 'vessel') =>
  `It belongs to ${kind === 'person' ? 'a Saltwhistler member' : 'a vessel on Saltwhistler'}. Send them a friend request from your vessel? They still choose whether to accept — a code never gives anyone access to your boat, and it doesn’t give you access to theirs.`;
export const SEND_FROM = 'Send from:';
export const MY_VESSEL = 'My vessel';
export const fromVessel = (name: string) => `From ${name}.`;
export const SEND_FRIEND_REQUEST = 'Send friend request';
export const SENDING = 'Sending…';
export const REQUEST_SENT_LONG = 'Request sent. They’ll see it next time they open Saltwhistler.';
export const COULD_NOT_SEND_REQUEST = 'Could not send that request.';

export const HAVE_A_CODE = 'Have a pairing code?';
export const HAVE_A_CODE_NOTE =
  'If their vessel isn’t public, they can give you a code instead. Sending a request — they still choose whether to accept.';
export const CODE_PLACEHOLDER = 'SE4G';
export const CODE_LABEL = 'Pairing code';
export const SEND_REQUEST = 'Send request';
export const REQUEST_SENT = 'Request sent.';
export const CODE_NOT_RIGHT = 'That code isn’t right.';

export const QR_CAPTION_LINK =
  'Point a phone’s camera at this, or use Scan a code in Saltwhistler on Android. It opens Saltwhistler and asks them to confirm before any request is sent — and you still choose whether to accept.';
export const QR_LABEL_LINK = 'QR code that opens a Saltwhistler pairing request';
export const QR_CAPTION_CODE =
  'A phone’s camera app reads the code out of this square, so nobody has to spell it across a dock. They still type it into Saltwhistler — the app can’t scan a code itself yet.';
export const QR_LABEL_CODE = 'QR code for this pairing code';

export const shareText = (name: string, code: string) => `Add ${name} on Saltwhistler with pairing code ${code}`;
export const SHARED = 'Shared';
export const CODE_COPIED = 'Code copied.';
export const COULD_NOT_COPY_CODE = 'Could not copy — select the code and copy it by hand.';
export const SHOW_MY_CODE = 'Show my pairing code';
export const CODE_READY = 'Code ready.';
export const NEW_CODE = 'New code';
export const NEW_CODE_DONE = 'New code — the old one no longer works.';

export const DEMO_TITLE = 'The demo vessel is read-only';
export const DEMO_NOTE =
  'Who can see it, how it appears and who can message it are fixed for the shared demo. Add your own boat to set them for yours.';

export const HOW_YOU_APPEAR = 'How you appear';
export const HOW_YOU_APPEAR_NOTE =
  'The name crews see on your messages and in their friends list. Without one, they see only the e-mail address they invited.';
export const YOUR_NAME = 'Your name';
export const SAVE = 'Save';
export const SAVING = 'Saving…';
export const SAVED = 'Saved.';
export const NAME_SAVED = 'Name saved.';
export const YOUR_PHOTO = 'Your photo';
export const YOUR_PHOTO_NOTE =
  'Seen by people in a conversation with you and by the crews of boats you are a friend of — never by strangers. JPEG, PNG or WebP; resized on your device before it is sent.';
export const PHOTO_UPDATED = 'Photo updated.';
export const DIRECT_MESSAGES = 'Direct messages';
export const ALLOW_DM = 'Allow direct messages from crews of boats I’m friends with';
export const ALLOW_DM_NOTE =
  'Off by default. You can always message them first; this is about who may start a conversation with you.';
export const DM_ON = 'Crews of boats you are a friend of can message you.';
export const DM_OFF = 'Direct messages to you are off.';
export const YOUR_PAIRING_CODE = 'Your pairing code';
export const YOUR_PAIRING_CODE_NOTE =
  'The only way a boat can find you. Give it to a boat’s crew and they can send you a friend request — you still choose whether to accept.';
export const SOMETHING_WRONG = 'Something went wrong.';
export const TRY_AGAIN = 'Try again';

export const COMMUNITY_SETTINGS = 'Community settings';
export const WHO_CAN_SEE = 'Who can see your vessel';
export const VISIBILITY_CHOICES = [
  {
    value: 'private',
    label: 'Private',
    note: 'Not listed on anyone’s map. Friends you share with directly can still see you.',
  },
  {
    value: 'radius',
    label: 'Nearby boats only',
    note: 'Listed only to people already within your chosen distance. Not findable by name.',
  },
  {value: 'public', label: 'Public', note: 'Listed to anyone looking, at any distance, and findable by vessel name.'},
] as const;
export const VISIBLE_WITHIN = 'Visible within';
export const miles = (n: number) => `${n} ${n === 1 ? 'mile' : 'miles'}`;
export const MEASURED_FROM_BOAT = 'Measured from your boat. Someone searching a wider area still won’t see you.';
export const visibilitySaved = (visibility: string, radius: number) =>
  visibility === 'private'
    ? 'Your vessel is private.'
    : visibility === 'public'
      ? 'Your vessel is public.'
      : `Visible to boats within ${radius} miles.`;

export const PROFILE_FIELDS = [
  {
    key: 'publicName',
    label: 'Vessel’s public name',
    placeholder: 'Serenity',
    note: 'What people see on the map — and, if you’re public, what they search for.',
  },
  {
    key: 'messagingName',
    label: 'Your name in messages',
    placeholder: 'Jonathan',
    note: 'Yours, not the boat’s — this follows you across every vessel you’re on.',
  },
  {key: 'vesselType', label: 'Vessel type', placeholder: 'downeast, sloop, trawler…', note: ''},
  {key: 'loa', label: 'Length overall', placeholder: '34 ft', note: ''},
  {key: 'homePort', label: 'Home port', placeholder: 'Newport, RI', note: ''},
] as const;

export const VESSEL_PHOTO = 'Vessel photo';
export const photoState = (has: boolean) =>
  `${has ? 'A photo is set.' : 'No photo yet.'} JPEG, PNG or WebP. Resized on your device before it’s sent, so it won’t eat your data allowance.`;

export const PRIVATE_PAIRING_CODE = 'Private pairing code';
export const PRIVATE_PAIRING_NOTE =
  'Only Public vessels can be found by name. Give someone this code and they can send you a friend request — you still choose whether to accept.';
export const WORKS_FOR_7_DAYS = 'Works for 7 days. Anyone with it can ask to be your friend — nothing more.';

export const STATUS_PAGE = 'Status page';
export const LAST_SEEN_NOTE = 'Friends see position and last seen only if you share your location with them.';
export const OWNER_ONLY = 'Only the vessel’s owner or a co-owner can change this.';
export const COPY_LINK = 'Copy link';
export const COULD_NOT_COPY_LINK = 'Could not copy — select the link and copy it manually.';
export const TICK_TO_CREATE = 'Tick what to share and Save to create your link.';
export const RESET_LINK = 'Reset link';
export const RESET_QUESTION =
  'Reset link? Anyone with the current link will no longer be able to open your status page.';
export const CANCEL = 'Cancel';
