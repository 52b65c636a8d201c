// Cloud calls whose body is not JSON: an image sent as it is, and an image read back as bytes. The
// same bearer token, base and time limit as cloudWrite; a refusal carries the status.

import {type CloudCallOptions, DEFAULT_TIMEOUT_MS, resolveWorkerBase} from './cloud_write';
import {cloudSession} from './session';

export class CloudBinaryError extends Error {
  override name = 'CloudBinaryError';

  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

async function send(path: string, init: RequestInit, options: CloudCallOptions): Promise<Response> {
  const token = await (options.getIdToken ?? (() => cloudSession().idToken()))();
  if (!token) throw new CloudBinaryError(0, 'Sign in first.');
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), options.timeoutMs ?? DEFAULT_TIMEOUT_MS);
  try {
    const headers = {...(init.headers as Record<string, string>), Authorization: `Bearer ${token}`};
    return await (options.fetchFn ?? fetch)(`${resolveWorkerBase(options.workerBase)}${path}`, {
      ...init,
      headers,
      signal: abort.signal,
    });
  } catch {
    throw new CloudBinaryError(0, 'Network error');
  } finally {
    clearTimeout(timer);
  }
}

/** POSTs the bytes with their content type; resolves on a 2xx answer. */
export async function cloudUpload(path: string, body: Blob, contentType: string, options: CloudCallOptions = {}) {
  const response = await send(path, {method: 'POST', body, headers: {'Content-Type': contentType}}, options);
  if (!response.ok) throw new CloudBinaryError(response.status, `HTTP ${response.status}`);
}

/** GETs bytes; null when the cloud has none (404). */
export async function cloudDownload(path: string, options: CloudCallOptions = {}): Promise<Blob | null> {
  const response = await send(path, {method: 'GET'}, options);
  if (response.status === 404) return null;
  if (!response.ok) throw new CloudBinaryError(response.status, `HTTP ${response.status}`);
  return response.blob();
}
