// How a fake cloud route answers: it returns the JSON body of a 200, returns a Reply for another
// status, or throws a CloudFailure, which becomes the API's error object {code, error}. A route
// that streams (the feed's event stream) returns a Takeover and writes the response itself.

import type {ServerResponse} from 'node:http';

/** The log entry every call leaves, with the status it was answered with. */
export interface LoggedCall {
  method: string;
  path: string;
  /** The caller, or null when the token was missing or unknown. */
  uid: string | null;
  body: unknown;
  status: number;
}

export class Reply {
  constructor(
    readonly status: number,
    readonly body: unknown = null,
  ) {}
}

export class CloudFailure extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

/** The route writes the response itself, after it was logged with status 200. */
export class Takeover {
  constructor(readonly start: (response: ServerResponse) => void) {}
}
