// Every change in the cloud, and the calls that are not document reads, go through cloudWrite: one
// authenticated JSON call to one path of the cloud API (over the cloud road of cloud_call.ts),
// whose failures all arrive as a CloudWriteError with a code the caller can branch on and a
// sentence it can show.

import {isRecord, type JsonRecord} from '../base/json';
import {type CloudCallOptions, cloudCall} from './cloud_call';

// The options every cloud call takes, which its callers import beside cloudWrite.
export type {CloudCallOptions} from './cloud_call';

export const CLIENT_CODES = {
  noAuth: 'sw_client_no_auth',
  unreachable: 'sw_client_unreachable',
  noCode: 'sw_client_no_code',
  malformedError: 'sw_client_malformed_error',
  malformedBody: 'sw_client_malformed_body',
} as const;

export const NO_AUTH_MESSAGE = 'You must be signed in to do that.';
export const UNREACHABLE_MESSAGE = 'Could not reach the server. Check your connection and try again.';
export const MALFORMED_BODY_MESSAGE = 'The server sent back something this app could not read.';
export const refusedMessage = (status: number) => `The server refused this (HTTP ${status}).`;

export class CloudWriteError extends Error {
  override name = 'CloudWriteError';

  constructor(
    readonly code: string,
    readonly status: number,
    readonly path: string,
    message: string,
    readonly details: JsonRecord = {},
  ) {
    super(message);
  }
}

function parsed(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** The authenticated call: resolves with the answer's JSON value (undefined for an empty body). */
export async function cloudWrite(
  path: string,
  body?: unknown,
  {method = 'POST'}: {method?: string} = {},
  options: CloudCallOptions = {},
): Promise<unknown> {
  const answer = await cloudCall(path, {method, body, auth: 'member'}, options);
  if (answer.kind === 'signed-out') {
    if ('failure' in answer) throw answer.failure;
    throw new CloudWriteError(CLIENT_CODES.noAuth, 0, path, NO_AUTH_MESSAGE);
  }
  if (answer.kind === 'no-answer') throw new CloudWriteError(CLIENT_CODES.unreachable, 0, path, UNREACHABLE_MESSAGE);
  const value = answer.text === '' ? undefined : parsed(answer.text);
  if (!answer.ok) {
    if (!isRecord(value)) {
      throw new CloudWriteError(CLIENT_CODES.malformedError, answer.status, path, refusedMessage(answer.status));
    }
    const {code, error, message, ...details} = value;
    const sentence =
      typeof error === 'string' && error !== ''
        ? error
        : typeof message === 'string' && message !== ''
          ? message
          : refusedMessage(answer.status);
    const known = typeof code === 'string' && code !== '' ? code : CLIENT_CODES.noCode;
    throw new CloudWriteError(known, answer.status, path, sentence, details);
  }
  if (answer.text === '') return undefined;
  if (value === null)
    throw new CloudWriteError(CLIENT_CODES.malformedBody, answer.status, path, MALFORMED_BODY_MESSAGE);
  return value;
}
