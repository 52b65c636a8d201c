// The forms of the tokens a link carries into the app: a pairing token and a status page's token.
// Start-up reads them from its address before anything of the community has loaded.

export const PAIR_TOKEN = /^[A-Za-z0-9_-]{22}$/;
export const isPairToken = (value: unknown): value is string => typeof value === 'string' && PAIR_TOKEN.test(value);

export const STATUS_TOKEN = /^[a-z2-7]{32}$/;
export const isStatusToken = (value: unknown): value is string => typeof value === 'string' && STATUS_TOKEN.test(value);
