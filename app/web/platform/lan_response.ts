// The response-like object that the LAN fetches answer, whichever road carried the request.

export interface LanResponse {
  /** Status 200..299. */
  ok: boolean;
  status: number;
  text(): Promise<string>;
  json(): Promise<unknown>;
}

export interface NativeFetchResponse extends LanResponse {
  /** A header's value, the name matched ignoring case; null when absent. */
  getHeader(name: string): string | null;
}

export function textResponse(
  status: number,
  body: string,
  headers: Iterable<[string, string]> = [],
): NativeFetchResponse {
  const byName = new Map<string, string>();
  for (const [name, value] of headers) byName.set(name.toLowerCase(), value);
  return {
    ok: status >= 200 && status <= 299,
    status,
    text: async () => body,
    json: async () => JSON.parse(body) as unknown,
    getHeader: (name) => byName.get(name.toLowerCase()) ?? null,
  };
}

export function pageResponse(response: Response): NativeFetchResponse {
  return {
    ok: response.ok,
    status: response.status,
    text: () => response.text(),
    json: () => response.json() as Promise<unknown>,
    getHeader: (name) => response.headers.get(name),
  };
}
