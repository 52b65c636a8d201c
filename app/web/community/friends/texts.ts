// The People segment's sentences: friends, friend watch and location sharing.

export const FRIENDS = 'Friends';
export const FRIEND_REQUESTS = 'Friend requests';
export const wantsToBeFriends = (name: string) => `${name || 'Someone'} wants to be friends.`;
export const ACCEPT = 'Accept';
export const DECLINE = 'Decline';
export const FRIENDS_NOW = 'You’re friends.';
export const DECLINED = 'Declined.';

export const WATCH_REQUESTS = 'Watch requests';
export const asksYouToWatch = (name: string, left: string) => `${name || 'A friend'} asks you to watch (${left})`;
export const ACCEPT_ONCE = 'Accept once';
export const ALWAYS_ACCEPT = 'Always accept from this vessel';
export const WATCHING_UNTIL_CLOSE = 'Watching until the window closes.';
export const ACCEPTED_ALWAYS = 'Accepted. You won’t be asked again for this vessel.';
export const ALWAYS_NOTE = '“Always” only skips this question next time — each watch still runs out on its own.';

export const AUTO_ACCEPTING = 'Accepting watches automatically';
export const ASK_EACH_TIME = 'Ask me each time';
export const ASKED_AGAIN = 'You’ll be asked again next time.';

export const BOATS_YOU_BEFRIEND = 'Boats you are a friend of';
export const NO_BOATS_YET =
  'No boats have added you yet. Give a boat’s crew your pairing code — it is under You — and accept their request when it arrives above.';
export const MESSAGE = 'Message';

export const vesselFriends = (name: string) => `${name || 'this vessel'}’s friends`;
export const NO_FRIENDS = 'No friends yet. Add friends.';
export const watchingLine = (categories: string, left: string) => `Watching ${categories} · ${left}`;
export const NOT_WATCHING = 'Friend · not watching anything right now';
export const REMOVE = 'Remove';
export const FRIEND_REMOVED = 'Friend removed.';
export const invitedWaiting = (email: string) => `${email} — invited, waiting`;
export const CANCEL = 'Cancel';
export const INVITATION_CANCELLED = 'Invitation cancelled.';

export const ADD_A_FRIEND = 'Add a friend';
export const ADD_A_FRIEND_NOTE =
  'Search for their vessel by name. Friends are permanent until you remove them — alerts are separate, and asked for below.';
export const SEARCH_PLACEHOLDER = 'Vessel name…';
export const SEARCH_LABEL = 'Search vessels by name';
export const KEEP_TYPING = 'Keep typing — 3 characters minimum.';
export const SEARCHING = 'Searching…';
export const NO_VESSELS_FOUND =
  'No vessels found. Only vessels set to Public can be searched — if theirs is private or nearby-only, they won’t appear here.';
export const ADD = 'Add';
export const invitationSent = (name: string) => `Invitation sent to ${name}.`;
export const INVITE_FAILED = 'Could not send that invitation.';

export const FRIEND_WATCH = 'Friend Watch';
export const FRIEND_WATCH_NOTE =
  'Ask friends to keep an eye on your alerts for a few hours — anchoring somewhere new, or leaving the boat for the night.';
export const ADD_FRIEND_FIRST =
  'Add a friend first — a watch can only be asked of someone you’re already friends with.';
export const ASK = 'Ask:';
export const ALERTS_TO_WATCH = 'Alerts to watch:';
export const FOR = 'For:';
export const STARTS_NOW = 'Starts now — if they accept later, they get whatever is left.';
export const ASK_FOR_WATCH = 'Ask for a watch';
export const WATCH_REQUESTED = 'Watch requested.';
export const askedWaiting = (email: string, left: string) => `${email} — asked, waiting · ${left}`;

export const SOMETHING_WRONG = 'Something went wrong.';

export const SHARED_WITH_ME = 'Shared with me';
export const SHARED_WITH_YOU = 'Shared with you';
export const A_FRIENDS_BOAT = 'A friend’s boat';
export const MAP = 'Map';
export const HIDE = 'Hide';

export const SHARE_LOCATION = 'Share location';
export const activeCount = (n: number) => (n > 0 ? `${n} active` : 'not sharing');
export const SHARE_LOCATION_NOTE =
  'Shares your position and nothing else — no sensors, no status, no controls. A share ends at the time you pick, or when you stop it if you choose "until I turn it off".';
export const FOR_WINDOW = 'For';
export const PUBLIC_LINK = 'Public link';
export const SHARES_UNTIL_OFF = 'Shares until you turn it off';
export const shareEnds = (left: string, at: string) => `${left} · ends ${at}`;
export const COPY_LINK = 'Copy link';
export const STOP = 'Stop';
export const SHARE_WITH_FRIEND = 'Share with a friend';
export const SHARE = 'Share';
export const NO_FRIENDS_TO_SHARE = 'Add a friend on this page to share your location with them.';
/** What a member who may not add friends cannot do here, for the sentence naming their role. */
export const SHARE_POSITION = 'share the boat’s position outside the crew';
export const COULD_NOT_LOAD_SHARES = 'Could not load shares.';
export const COULD_NOT_START_SHARING = 'Could not start sharing.';
export const COULD_NOT_STOP_SHARING = 'Could not stop sharing.';
export const COULD_NOT_COPY_LINK = 'Could not copy — select the link and copy it manually.';

export const MAP_TITLE = 'Friends';
export const MAP_NEEDS_POSITION =
  'The map needs your vessel’s position. Once a GPS fix arrives, your friends and nearby boats appear here.';
export const BACK_TO_FRIENDS = 'Back to friends';
/** "←" of a map opened from a segment of the frame. */
export const backTo = (segment: string) => `Back to ${segment}`;
export const A_FRIEND = 'A friend';
export const LEGEND = ['Friends', 'Nearby', 'Public'] as const;
export const CLOSE = 'Close';
