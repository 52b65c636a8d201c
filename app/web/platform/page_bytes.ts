// Binary downloads over the page's own fetch (vector chart tiles): the shell's HTTP road carries
// text only.

export interface BytesAnswer {
  status: number;
  body: Uint8Array;
}

export async function fetchBytes(url: string, options: {timeoutMs?: number} = {}): Promise<BytesAnswer> {
  const init: RequestInit = {};
  if (options.timeoutMs !== undefined) init.signal = AbortSignal.timeout(options.timeoutMs);
  const response = await fetch(url, init);
  return {status: response.status, body: new Uint8Array(await response.arrayBuffer())};
}
