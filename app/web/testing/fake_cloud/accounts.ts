// The test accounts, shared by the fake cloud (which accepts their ID tokens) and the fake
// sign-in service (which signs them in with their passwords and hands out the same tokens).

export interface Account {
  uid: string;
  email: string;
  password: string;
  displayName: string;
  /** The ID token the fake sign-in issues and the fake cloud accepts as "Bearer {idToken}". */
  idToken: string;
}

export const ACCOUNTS = {
  ann: {uid: 'ann', email: 'ann@example.test', password: 'ann-sails-1', displayName: 'Ann', idToken: 'token-ann'},
  bob: {uid: 'bob', email: 'bob@example.test', password: 'bob-rows-2', displayName: 'Bob', idToken: 'token-bob'},
} satisfies Record<string, Account>;

export type AccountName = keyof typeof ACCOUNTS;
