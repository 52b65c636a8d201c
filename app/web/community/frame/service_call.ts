// The community services' call convention (messaging, places, stays and marina services): a GET
// with a query or a POST with a JSON body to `{API base}/api/{service}/{operation}` with the user's
// bearer token, answered with `ok` true, else the service's `error` or "Failed ({status})"; a
// network failure reads "Network error" and a signed-out user "Sign in first.".

import {isRecord, type JsonRecord} from '../../base/json';
import {
  CLIENT_CODES,
  type CloudCallOptions,
  CloudWriteError,
  cloudWrite,
  refusedMessage,
} from '../../cloud/cloud_write';

export class ServiceError extends Error {
  override name = 'ServiceError';

  constructor(
    message: string,
    readonly status: number,
    readonly code: string,
    /** The service's own error text; "" when it gave none. */
    readonly serviceError: string,
    /** The rest of the refusal's body. */
    readonly details: JsonRecord = {},
  ) {
    super(message);
  }

  /** A text member of the refusal's body; "" when absent. */
  detail(name: string): string {
    const value = this.details[name];
    return typeof value === 'string' ? value : '';
  }
}

export const NOT_YET_OFFERED = 'Available with the next server update.';

/** A 400 or 404 whose error names an unknown … route: the service does not offer the call yet. */
export function notYetOffered(reason: unknown): boolean {
  return (
    reason instanceof ServiceError &&
    (reason.status === 400 || reason.status === 404) &&
    /unknown[\s\S]*route/i.test(reason.serviceError)
  );
}

export async function serviceCall(
  path: string,
  payload: JsonRecord = {},
  {
    method = 'POST',
    answerRefusals = false,
    ...options
  }: CloudCallOptions & {
    method?: 'GET' | 'POST' /** Answer an `ok` false body instead of failing. */;
    answerRefusals?: boolean;
  } = {},
): Promise<JsonRecord> {
  let url = path;
  if (method === 'GET') {
    const query = new URLSearchParams();
    for (const [k, v] of Object.entries(payload)) if (v !== undefined && v !== null) query.set(k, String(v));
    const text = query.toString();
    if (text !== '') url += `?${text}`;
  }
  let answer: unknown;
  try {
    answer = await cloudWrite(url, method === 'GET' ? undefined : payload, {method}, options);
  } catch (reason) {
    if (!(reason instanceof CloudWriteError)) throw reason;
    if (reason.code === CLIENT_CODES.noAuth) throw new ServiceError('Sign in first.', 0, reason.code, '');
    if (reason.code === CLIENT_CODES.unreachable) throw new ServiceError('Network error', 0, reason.code, '');
    const own = reason.message === refusedMessage(reason.status) ? '' : reason.message;
    throw new ServiceError(own || `Failed (${reason.status})`, reason.status, reason.code, own, reason.details);
  }
  const body = isRecord(answer) ? answer : {};
  if (body.ok !== true && !answerRefusals) {
    const own = typeof body.error === 'string' ? body.error : '';
    throw new ServiceError(own || 'Failed (200)', 200, '', own);
  }
  return body;
}
