// The HTTP road a chart client is handed: its own module, so that the page's road and the
// environment that loads it lazily both name it without naming each other.

export interface ChartHttpRequest {
  method: 'GET' | 'POST';
  headers?: Record<string, string>;
  body?: string;
  timeoutMs: number;
}

export interface ChartHttpAnswer {
  status: number;
  text: string;
}

export interface ChartBytesAnswer {
  status: number;
  body: Uint8Array;
}

/** Both calls reject when no answer arrived at all; any status is an answer. */
export interface ChartHttp {
  text(url: string, request: ChartHttpRequest): Promise<ChartHttpAnswer>;
  bytes(url: string, request: {timeoutMs: number}): Promise<ChartBytesAnswer>;
}
