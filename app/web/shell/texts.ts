// The app shell's own sentences, word for word.

export const SIGNED_OUT_INTRO =
  'Sign in to access your vessels. Your data is tied to your account and synced to the cloud, so it’s available on any device — and never shared with anyone else on this one.';
export const LOADING_BOATS = 'Loading your boats…';
export const SIGNED_IN_START = "You're signed in. How do you want to start?";
export const DISMISS = 'Dismiss';
export const BOATS_FAILED = 'We couldn’t load your boats from the cloud.';
export const RETRY = 'Retry';
