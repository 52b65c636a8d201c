// The page's own record of what went wrong, for support reports: console errors and warnings,
// uncaught errors and rejections, and requests that failed or answered outside 2xx. Everything
// kept is redacted first; only the newest records stay. Installed once at start, removable.

import {cleanUrl, redact} from '../base/redaction';

export interface ConsoleRecord {
  t: number;
  level: 'error' | 'warn';
  msg: string;
}

export interface FetchRecord {
  t: number;
  method: string;
  url: string;
  status: number | null;
  ms: number;
  error?: string;
}

export const MAX_CONSOLE_RECORDS = 100;
export const MAX_FETCH_RECORDS = 50;
const MAX_MESSAGE = 600;
const MAX_FETCH_ERROR = 200;

const consoleLog: ConsoleRecord[] = [];
const fetchLog: FetchRecord[] = [];

export const consoleRecords = (): readonly ConsoleRecord[] => [...consoleLog];
export const fetchRecords = (): readonly FetchRecord[] => [...fetchLog];

function keepNewest<T>(log: T[], record: T, limit: number): void {
  log.push(record);
  if (log.length > limit) log.splice(0, log.length - limit);
}

/** An error as its name and message, and where it was thrown from (three stack lines). */
function errorText(error: Error): string {
  const head = `${error.name}: ${error.message}`;
  if (!error.stack) return head;
  const lines = error.stack
    .split('\n')
    .slice(1, 4)
    .map((line) => line.trim())
    .filter((line) => line !== '');
  return lines.length > 0 ? `${head} @ ${lines.join(' | ')}` : head;
}

function valueText(value: unknown): string {
  if (value instanceof Error) return errorText(value);
  if (typeof value === 'string') return value;
  if (value === undefined || typeof value === 'function' || typeof value === 'symbol') return String(value);
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function record(level: ConsoleRecord['level'], args: readonly unknown[], now: number): void {
  const msg = redact(args.map(valueText).join(' ')).slice(0, MAX_MESSAGE);
  keepNewest(consoleLog, {t: now, level, msg}, MAX_CONSOLE_RECORDS);
}

function methodOf(input: RequestInfo | URL, init: RequestInit | undefined): string {
  return (init?.method ?? (input instanceof Request ? input.method : 'GET')).toUpperCase();
}

function urlOf(input: RequestInfo | URL): string {
  if (input instanceof Request) return input.url;
  return input instanceof URL ? input.href : String(input);
}

// By name: an abort may come from another realm's DOMException.
const isAbort = (reason: unknown) =>
  typeof reason === 'object' && reason !== null && (reason as {name?: unknown}).name === 'AbortError';

let installed: (() => void) | null = null;

/** Starts recording; answers the function that restores the console and fetch. */
export function installErrorCapture(now: () => number = Date.now): () => void {
  if (installed) return installed;
  const {error, warn} = console;
  const pageFetch = window.fetch;
  console.error = (...args: unknown[]) => {
    record('error', args, now());
    error.apply(console, args);
  };
  console.warn = (...args: unknown[]) => {
    record('warn', args, now());
    warn.apply(console, args);
  };
  const onError = (event: ErrorEvent) => {
    const text =
      event.error instanceof Error
        ? event.error
        : `${event.message} @ ${cleanUrl(event.filename ?? '')}:${event.lineno ?? 0}`;
    record('error', [text], now());
  };
  const onRejection = (event: PromiseRejectionEvent) => record('error', ['Unhandled rejection:', event.reason], now());
  window.addEventListener('error', onError);
  window.addEventListener('unhandledrejection', onRejection);
  if (typeof pageFetch === 'function') {
    window.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
      const started = now();
      const method = methodOf(input, init);
      const url = cleanUrl(urlOf(input));
      try {
        const response = await pageFetch.call(window, input, init);
        if (response.status < 200 || response.status > 299) {
          keepNewest(
            fetchLog,
            {t: started, method, url, status: response.status, ms: now() - started},
            MAX_FETCH_RECORDS,
          );
        }
        return response;
      } catch (reason) {
        if (!isAbort(reason)) {
          const message = redact(valueText(reason)).slice(0, MAX_FETCH_ERROR);
          keepNewest(
            fetchLog,
            {t: started, method, url, status: null, ms: now() - started, error: message},
            MAX_FETCH_RECORDS,
          );
        }
        throw reason;
      }
    };
  }
  const remove = () => {
    console.error = error;
    console.warn = warn;
    window.removeEventListener('error', onError);
    window.removeEventListener('unhandledrejection', onRejection);
    if (typeof pageFetch === 'function') window.fetch = pageFetch;
    installed = null;
  };
  installed = remove;
  return remove;
}

/**
 * Forgets the records, so each test reads only its own (signing out reloads the page, which does it).
 * @internal
 */
export function clearErrorCapture(): void {
  consoleLog.length = 0;
  fetchLog.length = 0;
}
