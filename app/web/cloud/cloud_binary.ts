// Cloud calls whose body is not JSON: an image sent as it is, and an image read back as bytes. The
// cloud road's token and time limit; a refusal carries the status.

import {type CloudCallOptions, type CloudOutcome, cloudBytes, cloudCall} from './cloud_call';

export class CloudBinaryError extends Error {
  override name = 'CloudBinaryError';

  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

function answered<Answer>(outcome: CloudOutcome<Answer>) {
  if (outcome.kind === 'signed-out') {
    if ('failure' in outcome) throw outcome.failure;
    throw new CloudBinaryError(0, 'Sign in first.');
  }
  if (outcome.kind === 'no-answer') throw new CloudBinaryError(0, 'Network error');
  return outcome;
}

/** POSTs the bytes with their content type; resolves on a 2xx answer. */
export async function cloudUpload(path: string, body: Blob, contentType: string, options: CloudCallOptions = {}) {
  const answer = answered(
    await cloudCall(path, {method: 'POST', auth: 'member', bytes: {data: body, type: contentType}}, options),
  );
  if (!answer.ok) throw new CloudBinaryError(answer.status, `HTTP ${answer.status}`);
}

/** GETs bytes; null when the cloud has none (404). */
export async function cloudDownload(path: string, options: CloudCallOptions = {}): Promise<Blob | null> {
  const answer = answered(await cloudBytes(path, {method: 'GET', auth: 'member'}, options));
  if (answer.status === 404) return null;
  if (!answer.ok) throw new CloudBinaryError(answer.status, `HTTP ${answer.status}`);
  return answer.bytes;
}
